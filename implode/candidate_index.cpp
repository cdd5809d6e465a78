// candidate_index.cpp - reset and slide of the running candidate index.
//
// A slide moves only the triple chains (one pass over their table and links). The lists
// hold stamps, which need no moving, and a reset rarely empties them; the pair table holds input offsets (their low 16
// bits), and the match finder checks the bytes of the position such an offset names.
#include "implode/candidate_index.h"

#include "platform/check.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace implode {

namespace {

// Window position p moves to p - kBlockSize; positions up to kBlockSize leave the window
// (or would be taken for the empty mark) and become kNoPosition. Written so that the
// compiler turns whole tables of it into saturating subtractions.
inline uint16_t Moved(uint16_t p) { return static_cast<uint16_t>(p > kBlockSize ? p - kBlockSize : 0); }

template <size_t N>
void MoveAll(uint16_t (&table)[N]) {
    for (uint16_t& p : table) p = Moved(p);
}

// Every 2^30 slid bytes the lists out of reach are set to a stamp well out of reach, so
// that no stamp a walk compares (a newest, or a link copied from one) ever gets 2^31 old
// and is taken for a new one.
constexpr uint64_t kRestampPeriod = uint64_t{1} << 30;
constexpr uint32_t kGoneAge = uint32_t{1} << 20;  // the age of the stamp of an empty list

void Restamp(DescendingLists& lists, uint32_t now) {
    const uint32_t gone = now - kGoneAge;
    for (uint32_t& newest : lists.newest) {
        // Entered within the period, or set out of reach at its start: never older.
        TOLVA_CHECK(now - newest <= kRestampPeriod + kGoneAge);
        if (static_cast<int32_t>(now - newest) > static_cast<int32_t>(kListReach)) newest = gone;
    }
}

}  // namespace

// A call's stamps go on from where the last call's stopped, past its whole window and the
// reach of a list, so that every stamp the last call left is out of reach: the lists need
// no emptying (a fresh work area's lists hold stamp 0, out of reach too). Once the stamps have come this far they start
// again from 0 over emptied lists, which keeps them far from the first restamp of a call that starts below it.
constexpr uint64_t kStampsRestartAt = kRestampPeriod / 2;

void ResetCandidates(WorkArea& area, uint16_t first) {
    uint64_t base = (area.slidBytes + kWindowSize + kListReach + kBlockSize - 1) / kBlockSize * kBlockSize;
    if (base >= kStampsRestartAt) {
        const uint32_t gone = first - kGoneAge;
        std::fill(std::begin(area.quads.newest), std::end(area.quads.newest), gone);
        base = 0;
    }
    std::memset(area.tripleNewest, 0, sizeof area.tripleNewest);
    area.insertPosition = first;
    area.slidBytes = base;
}

void SlideCandidates(WorkArea& area) {
    const unsigned kept = area.insertPosition > kBlockSize ? area.insertPosition - kBlockSize : 0;
    MoveAll(area.tripleNewest);
    for (unsigned p = 0; p < kept; ++p) area.triplePrevious[p] = Moved(area.triplePrevious[p + kBlockSize]);
    area.insertPosition = static_cast<uint16_t>(kept);
    area.slidBytes += kBlockSize;
    if (area.slidBytes % kRestampPeriod == 0)
        Restamp(area.quads, static_cast<uint32_t>(area.insertPosition + area.slidBytes));
}

}  // namespace implode
