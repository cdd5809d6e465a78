// candidate_index.cpp - reset and slide of the running candidate index.
//
// A slide costs a pass over the leaving positions, the hash tables and the per-position
// links, not over the pair table: pairs are kept as input offsets (their low 16 bits),
// which need no moving, and the match finder checks the bytes of the position such an
// offset names.
#include "implode/candidate_index.h"

#include <algorithm>
#include <cstring>

namespace implode {

namespace {

// Window position p moves to p - kBlockSize; positions up to kBlockSize leave the window
// (or would be taken for the empty mark) and become kNoPosition. Written so that the
// compiler turns whole tables of it into saturating subtractions.
inline uint16_t Moved(uint16_t p) { return static_cast<uint16_t>(p - std::min<uint16_t>(p, kBlockSize)); }

template <size_t N>
void MoveAll(uint16_t (&table)[N]) {
    for (uint16_t& p : table) p = Moved(p);
}

// A list whose oldest positions leave passes to its first survivor. Leaving positions are
// visited in ascending order, each the oldest of its list or not in front at all, so one
// look per position suffices; their bytes are still in place.
template <unsigned (*Hash)(const uint8_t*)>
void Slide(AscendingLists& lists, const uint8_t* window, unsigned leaving, unsigned kept) {
    for (unsigned x = 1; x <= leaving; ++x) {
        uint16_t& oldest = lists.oldest[Hash(window + x)];
        if (oldest == x) oldest = lists.next[x];  // stores only then: a run stays fast
    }
    MoveAll(lists.oldest);
    MoveAll(lists.newest);
    for (unsigned p = 0; p < kept; ++p) lists.next[p] = Moved(lists.next[p + kBlockSize]);
}

}  // namespace

void ResetCandidates(WorkArea& area, uint16_t first) {
    std::memset(area.quads.oldest, 0, sizeof area.quads.oldest);
    std::memset(area.tripleNewest, 0, sizeof area.tripleNewest);
    area.insertPosition = first;
    area.slidBytes = 0;
}

void SlideCandidates(WorkArea& area) {
    const uint8_t* window = WindowBytes(area);
    const unsigned leaving = std::min<unsigned>(kBlockSize, area.insertPosition - 1u);
    const unsigned kept = area.insertPosition > kBlockSize ? area.insertPosition - kBlockSize : 0;
    Slide<QuadHash>(area.quads, window, leaving, kept);
    MoveAll(area.tripleNewest);
    for (unsigned p = 0; p < kept; ++p) area.triplePrevious[p] = Moved(area.triplePrevious[p + kBlockSize]);
    area.insertPosition = static_cast<uint16_t>(kept);
    area.slidBytes += kBlockSize;
}

}  // namespace implode
