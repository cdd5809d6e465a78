// match_finder.h - FindMatch: the longest earlier occurrence of the bytes at a window
// position, within the dictionary and the block's position index (private to implode/).
#pragma once

#include <cstdint>

#include "implode/candidate_index.h"
#include "implode/work_area.h"
#include "platform/check.h"

namespace implode {

// A search's result: the best length in the low 16 bits (0 when there is none), its
// distance value above them. Handed back in a register rather than through the work area,
// so that the token choice need not wait for a store to be read back.
using Match = uint32_t;

inline Match MatchOf(unsigned length, unsigned distanceValue) { return length | distanceValue << 16; }
inline unsigned LengthOf(Match match) { return match & 0xFFFFu; }
inline unsigned DistanceOf(Match match) { return match >> 16; }

// The search once P's pair is known to have a position in range, the newest one at
// `pairPosition`: kept out of line, so that the many searches that end at the pair cost
// no call.
Match FindMatchOfPair(WorkArea& area, unsigned p, unsigned floor, unsigned lowest, unsigned pairPosition);

// A hint to fetch the cache line of `address`; a no-op where the compiler has no such hint.
inline void Prefetch(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

// Candidates are the indexed positions q with q >= P - dictionary size + 1 and q <= P - 2
// whose first two bytes equal those at P; a candidate's length is the number of bytes
// equal in step, at most 516, whatever the bytes past the end of the data hold.
// Examined oldest first, a length at least the best so far becomes the best, so among
// equal lengths the newest wins, except that the first to reach 516 ends the search.
// Faithful: this choice, and distance 1 never used, are the DOS program's search; they fix
// the distance of every copy.
// Gives the best length, or 0 when there is no candidate, and leaves the best candidate's
// distance value P - q - 1 in area.matchDistance. With a `floor` (at most 8) a best length
// below it comes back as 0 and leaves area.matchDistance alone: for a caller that only
// needs to know whether some candidate reaches the floor. So a result is 0 or a length of
// at least 2 and at least the floor (the test builds check it). Calls of one call of the
// encoder must come at rising positions (the same one again is allowed): every position up
// to P - 2 enters the candidate index first, in order, once.
// This form takes the block's fields from `block`, which it keeps up to date (the insert
// position), and gives the length and the distance value as one Match, leaving the work
// area's distance value alone; the one below reads the fields from the work area.
inline Match FindMatch(WorkArea& area, BlockSearch& block, unsigned p, unsigned floor) {
    InsertCandidates(area, block, p - kMinMatchLength);
    // Positions rise: the index holds every position up to P - 2 and none above it (none at
    // all while P is the input's first position).
    TOLVA_CHECK(block.insertPosition + 1u == p || (block.insertPosition == p && p == block.indexStart));
    const unsigned dictionaryLowest = p + 1 - block.dictionarySize;
    const unsigned lowest = block.indexStart > dictionaryLowest ? block.indexStart : dictionaryLowest;

    const uint8_t* window = block.window;
    const uint8_t* here = window + p;
    // The next position's entries, which its search and later its insertion will touch,
    // are fetched now, while this search runs.
    Prefetch(&area.quads.newest[QuadHash(here + 1)]);
    Prefetch(&area.pairNewest[PairOf(here + 1)]);
    // No position in range holds P's pair: no candidate at all (most positions of data
    // that does not repeat). The pair table holds stamps (their low 16 bits); one that names
    // a position in range holding P's pair is the newest there, since every position in
    // range entered the table after any older stamp it could stand for.
    const unsigned pair = PairOf(here);
    const unsigned distance = static_cast<uint16_t>(p + block.base - area.pairNewest[pair]);
    if (distance < kMinMatchLength || distance > p - lowest) return 0;
    if (PairOf(here - distance) != pair) return 0;
    return FindMatchOfPair(area, p, floor, lowest, p - distance);
}

inline uint16_t FindMatch(WorkArea& area, uint16_t position, uint16_t floor = 0) {
    BlockSearch block = BlockSearchOf(area);
    const Match match = FindMatch(area, block, position, floor);
    area.insertPosition = static_cast<uint16_t>(block.insertPosition);
    if (LengthOf(match) != 0) area.matchDistance = static_cast<uint16_t>(DistanceOf(match));
    return static_cast<uint16_t>(LengthOf(match));
}

}  // namespace implode
