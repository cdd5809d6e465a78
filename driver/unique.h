// unique.h - the UNIQUE module: a numeric name that no file has yet.
//
// The number starts from the BIOS timer tick count, so that runs at different times
// start from different numbers, and counts up past names that are taken. While it runs
// the module name is "UNIQUE  ", so that a run-time error raised inside it names this
// module in the failure report.
#pragma once

#include <cstdint>

#include "runtime/runtime.h"

namespace driver {

// ============================================================================================
// UniqueName
// ============================================================================================

// The directory followed by the first decimal number, from the absolute value of the
// tick word (0 to 32768) up, for which no file of exactly that name exists (DosExists:
// files only, so a directory of that name does not take the number). An empty directory
// is the current directory; a directory that does not end with "\" gets one appended, in
// the caller's variable itself. A failing lookup ends the search at that candidate.
runtime::Text UniqueName(runtime::Text& directory);

// The first number of the packed-file search: the tick word, as for UniqueName above.
inline constexpr int32_t kFromTick = -1;

// The same search for a packed file's name, in which a number is also taken when a file of
// that number followed by `extension` (".VRN") exists. It is asked of the folder at once
// rather than a number at a time, so a folder full of packed files costs no more than an
// empty one; the answer is the folder's as it is now, so a number freed during a run is
// free again at the next search. `from`, when it is not kFromTick, is the first number
// instead of the tick word.
runtime::Text UniqueName(runtime::Text& directory, const runtime::Text& extension, int32_t from = kFromTick);

}  // namespace driver
