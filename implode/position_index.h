// position_index.h - the position index of the last input block: its window positions
// grouped by pair key, ascending inside each bucket (private to implode/). The match
// finder draws its candidates from the candidate index; this one lies behind the window,
// where a match near the end of the input is measured past the window's end.
#pragma once

#include <cstdint>

#include "implode/work_area.h"

namespace implode {

// Indexes every window position from `first` to `last`, both included, by a counting sort
// in two passes: afterwards bucketHeads[key] is the slot of the bucket's first position.
void BuildIndex(WorkArea& area, uint16_t first, uint16_t last);

}  // namespace implode
