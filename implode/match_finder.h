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
// Faithful: this choice, and distance 1 never used, are the DOS program's search; they fix
// the distance of every copy.
// Gives the best length, or 0 when there is no candidate, and leaves the best candidate's
// distance value P - q - 1 in area.matchDistance. With a `floor` (at most 8) a best length
// below it comes back as 0 and leaves area.matchDistance alone: for a caller that only
// needs to know whether some candidate reaches the floor. So a result is 0 or a length of
// at least 2 and at least the floor (the test builds check it). Calls of one call of the
// encoder must come at rising positions (the same one again is allowed): every position up
// to P - 2 enters the candidate index first, in order, once.
uint16_t FindMatch(WorkArea& area, uint16_t position, uint16_t floor = 0);

}  // namespace implode
