// position_index.h - the position index of one input block: its window positions grouped
// by pair key, ascending inside each bucket (private to implode/).
#pragma once

#include <cstdint>

#include "implode/work_area.h"

namespace implode {

// Indexes every window position from `first` to `last`, both included, by a counting sort
// in two passes: afterwards bucketHeads[key] is the slot of the bucket's first position.
void BuildIndex(WorkArea& area, uint16_t first, uint16_t last);

}  // namespace implode
