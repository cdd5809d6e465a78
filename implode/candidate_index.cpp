// candidate_index.cpp - reset and slide of the running candidate index.
//
// Nothing moves in a slide: the lists hold stamps, and a reset rarely empties them; the
// pair table holds stamps too (their low 16 bits), and the match finder checks the bytes of
// the position such a stamp names.
#include "implode/candidate_index.h"

#include "platform/check.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace implode {

namespace {

// Every 2^30 slid bytes the lists out of reach are set to a stamp well out of reach, so
// that no stamp a walk compares (a newest, or a link copied from one) ever gets 2^31 old
// and is taken for a new one.
constexpr uint64_t kRestampPeriod = uint64_t{1} << 30;
constexpr uint32_t kGoneAge = uint32_t{1} << 20;  // the age of the stamp of an empty list

template <unsigned HashCount>
void Restamp(DescendingLists<HashCount>& lists, uint32_t now) {
    const uint32_t gone = now - kGoneAge;
    for (uint32_t& newest : lists.newest) {
        // Entered within the period, or set out of reach at its start: never older.
        TOLVA_CHECK(now - newest <= kRestampPeriod + kGoneAge);
        if (static_cast<int32_t>(now - newest) > static_cast<int32_t>(kListReach)) newest = gone;
    }
}

}  // namespace

// A call's stamps go on from where the last call's stopped, past its whole window and the
// reach of a list, so that every stamp the last call left is out of reach and the lists
// need no emptying. They are emptied, and the stamps start again from 0, in a work area
// whose check does not match (a fresh one, all zero, or one not left by a call), and once
// the stamps have come this far, which keeps a call that starts below it far from a
// restamp with a list entered before that call.
static_assert(kStampsRestartAt <= kRestampPeriod / 2);

void ResetCandidates(WorkArea& area, uint16_t first) {
    uint64_t base = (area.slidBytes + kWindowSize + kListReach + kBlockSize - 1) / kBlockSize * kBlockSize;
    if (area.stampsCheck != ~area.slidBytes || area.slidBytes >= kStampsRestartAt || base >= kStampsRestartAt) {
        const uint32_t gone = first - kGoneAge;
        std::fill(std::begin(area.quads.newest), std::end(area.quads.newest), gone);
        std::fill(std::begin(area.triples.newest), std::end(area.triples.newest), gone);
        base = 0;
    }
    area.insertPosition = first;
    area.slidBytes = base;
    area.stampsCheck = ~base;
}

void SlideCandidates(WorkArea& area) {
    area.insertPosition =
        static_cast<uint16_t>(area.insertPosition > kBlockSize ? area.insertPosition - kBlockSize : 0);
    area.slidBytes += kBlockSize;
    area.stampsCheck = ~area.slidBytes;
    if (area.slidBytes % kRestampPeriod == 0) {
        const uint32_t now = static_cast<uint32_t>(area.insertPosition + area.slidBytes);
        Restamp(area.quads, now);
        Restamp(area.triples, now);
    }
}

}  // namespace implode
