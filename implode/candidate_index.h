// candidate_index.h - the running index of earlier window positions that the match finder
// draws its candidates from (private to implode/).
//
// Every position enters once, in order, just before the match finder needs it, and the
// index slides with the window; nothing is rebuilt per block. Three views of one set of
// positions: ascending lists by a hash of the first four bytes (walked oldest first, so a
// match of 516 ends the walk at once), chains by a hash of the first three bytes (walked
// newest first), and the newest position of each byte pair. Hashes collide, so every
// candidate found is checked on its bytes.
#pragma once

#include <cstdint>

#include "implode/work_area.h"

namespace implode {

// ============================================================================================
// Keys
// ============================================================================================

inline uint32_t LoadTriple(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
}

inline uint32_t LoadQuad(const uint8_t* p) { return LoadTriple(p) | static_cast<uint32_t>(p[3]) << 24; }

inline unsigned QuadHash(const uint8_t* p) { return (LoadQuad(p) * 0x9E3779B1u) >> (32 - kListHashBits); }

inline unsigned TripleHash(const uint8_t* p) {
    return (LoadTriple(p) * 0x9E3779B1u) >> (32 - kTripleHashBits);
}

inline unsigned PairOf(const uint8_t* p) { return static_cast<unsigned>(p[0]) << 8 | p[1]; }

// ============================================================================================
// Upkeep
// ============================================================================================

// Empties the index; `first` is the window position of the input's first byte.
void ResetCandidates(WorkArea& area, uint16_t first);

// Appends `position` to the list of `key`.
inline void Append(AscendingLists& lists, unsigned key, uint16_t position) {
    const uint16_t oldest = lists.oldest[key];
    const bool empty = oldest == kNoPosition;
    lists.next[empty ? 0 : lists.newest[key]] = position;  // entry 0 is never read
    lists.oldest[key] = empty ? position : oldest;
    lists.newest[key] = position;
    lists.next[position] = kNoPosition;
}

// Enters every position from the insert position up to `last`, both included. A position's
// keys take the bytes up to 3 after it, which must already hold their final values.
inline void InsertCandidates(WorkArea& area, unsigned last) {
    const uint8_t* window = WindowBytes(area);
    for (unsigned x = area.insertPosition; x <= last; ++x) {
        const uint8_t* bytes = window + x;
        const uint16_t position = static_cast<uint16_t>(x);
        Append(area.quads, QuadHash(bytes), position);
        const unsigned triple = TripleHash(bytes);
        area.triplePrevious[x] = area.tripleNewest[triple];
        area.tripleNewest[triple] = position;
        area.pairNewest[PairOf(bytes)] = static_cast<uint16_t>(x + area.slidBytes);
    }
    if (last + 1 > area.insertPosition) area.insertPosition = static_cast<uint16_t>(last + 1);
}

// Just before the window moves down by one block: drops the positions that leave it and
// moves the others down with their bytes.
void SlideCandidates(WorkArea& area);

}  // namespace implode
