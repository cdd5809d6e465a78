// tolva.h - the TOLVA module's program-wide variables (private to driver/).
//
// RunTolva sets them once at start and PackFile reads them for every file; they live for
// the whole run. The built-in values they start from are named here once.
// Faithful: the constants are copied into these variables at start and read from them, as
// the DOS program's main module did, rather than used where they are needed.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/runtime.h"

#ifndef TOLVA_VERSION
#error "the version is set by the build (TOLVA_VERSION)"
#endif

namespace driver {

// ============================================================================================
// Built-in values
// ============================================================================================

inline constexpr int16_t kDictionarySize = 4096;  // first compressor parameter
inline constexpr int16_t kLiteralMode = 0;        // second: binary literals
// Faithful: the banner's version is the DOS program's, " v1.00a". The build gives the same
// string (TOLVA_VERSION) to untolva and the package, and the manual pages name it.
inline constexpr const char* kVersion = " v" TOLVA_VERSION;
inline constexpr const char* kDelimiters = " ";  // the argument scan's delimiter set

// ============================================================================================
// Program-wide variables
// ============================================================================================

extern int16_t gDictionarySize;
extern int16_t gLiteralMode;
extern runtime::Text gVersion;
extern runtime::Text gDelimiters;
extern runtime::Text gScrambleKey;            // handed to both scramble passes of a file
extern runtime::Text gFileSpecification;      // upper case, with drive, no trailing blanks
extern runtime::Text gDirectoryPrefix;        // set at most once; empty without a separator
extern std::vector<runtime::Text> gNameList;  // entry 0 the specification, then the names

// ============================================================================================
// Packing
// ============================================================================================

// Runs PackFile for every entry of `names` from entry 1 on, in list order, with the source
// name `prefix` followed by the entry (blank padding included). Entries that hold only
// blanks (files gone between the count and the listing) are passed over. Gives the number
// of files handed to PackFile. With `aheadWorkers` threads, later files are packed ahead
// of their turn; what the run shows and leaves is the same.
int32_t PackListedFiles(const std::vector<runtime::Text>& names, const runtime::Text& prefix, int aheadWorkers = 0);

}  // namespace driver
