// candidate_index.h - the running index of earlier window positions that the match finder
// draws its candidates from (private to implode/).
//
// Every position enters once, in order, just before the match finder needs it, and the
// index slides with the window; nothing is rebuilt per block. Three views of one set of
// positions: lists by a hash of the first four bytes and by a hash of the first three
// (both walked newest first), and the newest position of each byte pair. Hashes collide,
// so every candidate found is checked on its bytes.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "implode/work_area.h"
#include "platform/check.h"

namespace implode {

// ============================================================================================
// Keys
// ============================================================================================

// The four bytes at p, the first in the low bits.
inline uint32_t LoadQuad(const uint8_t* p) {
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t quad;
        std::memcpy(&quad, p, sizeof quad);
        return quad;
    } else {
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
    }
}

inline uint32_t LoadTriple(const uint8_t* p) { return LoadQuad(p) & 0xFFFFFFu; }

inline unsigned QuadHashOf(uint32_t quad) { return (quad * 0x9E3779B1u) >> (32 - kListHashBits); }
inline unsigned TripleHashOf(uint32_t quad) { return ((quad & 0xFFFFFFu) * 0x9E3779B1u) >> (32 - kTripleHashBits); }
inline unsigned PairOfQuad(uint32_t quad) { return quad & 0xFFFFu; }

inline unsigned QuadHash(const uint8_t* p) { return QuadHashOf(LoadQuad(p)); }
inline unsigned TripleHash(const uint8_t* p) { return TripleHashOf(LoadQuad(p)); }
inline unsigned PairOf(const uint8_t* p) { return PairOfQuad(LoadQuad(p)); }

// ============================================================================================
// Upkeep
// ============================================================================================

// Starts an empty index, one whose positions are all out of reach; `first` is the window
// position of the input's first byte.
void ResetCandidates(WorkArea& area, uint16_t first);

// Appends the position of `stamp` to the list of `key`: it links to the list's newest,
// which it becomes. Nothing is ever unlinked; a walk stops at the first position that has
// left the dictionary.
template <unsigned HashCount>
inline void Append(DescendingLists<HashCount>& lists, unsigned key, uint32_t stamp) {
    TOLVA_CHECK(static_cast<int32_t>(stamp - lists.newest[key]) > 0);  // newer than the list's newest
    lists.previous[stamp & kLinkMask] = lists.newest[key];
    lists.newest[key] = stamp;
}

// What the searches of one block read of the work area's fields, held by the caller for the
// block: the work area's own bytes are stored through byte pointers (the output buffer), so
// fields read from it would be read again after every token.
struct BlockSearch {
    const uint8_t* window;    // the window as bytes of the whole record
    uint32_t base;            // stamp of window position 0 (low 32 bits of slidBytes)
    unsigned indexStart;      // I
    unsigned dictionarySize;  // 1024, 2048 or 4096
    unsigned insertPosition;  // the next position to enter the index
};

inline BlockSearch BlockSearchOf(WorkArea& area) {
    return {WindowBytes(area), static_cast<uint32_t>(area.slidBytes), area.indexStart, area.dictionarySize,
            area.insertPosition};
}

// Enters every position from the insert position up to `last`, both included. A position's
// keys take the bytes up to 3 after it, which must already hold their final values.
inline void InsertCandidates(WorkArea& area, BlockSearch& block, unsigned last) {
    const unsigned first = block.insertPosition;
    if (last < first) return;
    const uint8_t* window = block.window;
    uint32_t stamp = first + block.base;
    for (unsigned x = first; x <= last; ++x, ++stamp) {
        const uint32_t quad = LoadQuad(window + x);
        Append(area.quads, QuadHashOf(quad), stamp);
        Append(area.triples, TripleHashOf(quad), stamp);
        area.pairNewest[PairOfQuad(quad)] = static_cast<uint16_t>(stamp);
    }
    block.insertPosition = last + 1;
}

// Just before the window moves down by one block: the stamp of window position 0 moves up
// with it, so that every position keeps its stamp.
void SlideCandidates(WorkArea& area);

}  // namespace implode
