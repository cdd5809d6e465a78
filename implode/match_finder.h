// match_finder.h - FindMatch: the longest earlier occurrence of the bytes at a window
// position, within the dictionary and the block's position index (private to implode/).
#pragma once

#include <cstdint>

#include "implode/work_area.h"

namespace implode {

// Candidates are the indexed positions q with q >= P - dictionary size + 1 and q <= P - 2
// whose first two bytes equal those at P; a candidate's length is the number of bytes
// equal in step, at most 516, whatever the bytes past the end of the data hold.
// Examined oldest first, a length at least the best so far becomes the best, so among
// equal lengths the newest wins, except that the first to reach 516 ends the search.
// Gives the best length, or 0 when there is no candidate, and leaves the best candidate's
// distance value P - q - 1 in area.matchDistance. Calls of one block must come at rising
// positions: the bucket heads advance for good past positions that left the dictionary.
uint16_t FindMatch(WorkArea& area, uint16_t position);

}  // namespace implode
