// position_index.cpp - BuildIndex: the counting sort that lays out the position index and
// the bucket table of the last input block.
//
// Two linear passes and no allocation: count the keys, turn the counts into bucket ends,
// then place the positions from the last down so that every bucket ascends and every
// counter ends on its bucket's first slot.
#include "implode/position_index.h"

#include <cstring>

namespace implode {

// ============================================================================================
// Counting sort
// ============================================================================================

void BuildIndex(WorkArea& area, uint16_t first, uint16_t last) {
    uint16_t* counter = area.bucketHeads;
    const uint8_t* window = WindowBytes(area);  // the last key may take the byte after it
    std::memset(counter, 0, sizeof(area.bucketHeads));
    for (uint32_t p = first; p <= last; ++p) ++counter[PairKey(window, static_cast<uint16_t>(p))];

    uint16_t end = 0;  // slot just past the bucket, buckets in key order from slot 0
    for (uint16_t key = 0; key < kKeyCount; ++key) {
        end = static_cast<uint16_t>(end + counter[key]);
        counter[key] = end;
    }

    for (uint32_t p = last + 1; p-- > first;) {
        area.positionIndex[--counter[PairKey(window, static_cast<uint16_t>(p))]] = static_cast<uint16_t>(p);
    }
}

}  // namespace implode
