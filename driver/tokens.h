// tokens.h - the driver's two string routines: NextToken and FindLast.
//
// Both are general routines with a wider contract than the driver uses (it takes the
// first word of the command tail and finds the last separator of the specification).
// Each keeps the working values of its last call in a static record of its own,
// rewritten at every call; the accessors below let tests read them, the program never
// does. Neither routine touches the toolbox's error state.
#pragma once

#include <cstdint>

#include "runtime/runtime.h"

namespace driver {

// ============================================================================================
// NextToken
// ============================================================================================

// The result of the last NextToken: where it begins in the caller's text and how long it
// is. The next call overwrites it.
struct TokenRecord {
    int16_t start = 0;   // 0-based offset of the result within the text scanned
    int16_t length = 0;  // bytes of the result
};

// The word of `text` that begins at the 1-based `position` (0 or below: the first
// character). Blanks, tabs and NULs in front of the word belong to the result; the word
// ends at the first character of `delimiters`, which is consumed but not part of the
// result, or at the end of the text.
//
// `position` is written: afterwards it is the 1-based position of the character after
// the delimiter, or the text's length + 1 when the word ran to the end. When the scan
// starts beyond the text, or the text ends before a word starts, the result is whatever
// whitespace was passed over and `position` is the 0-based offset where the scan stopped.
// Faithful: it is a 16-bit field, as the DOS program's was, and a word that runs to the end
// of a text of 32767 bytes leaves it wrapped to -32768.
runtime::Text NextToken(int16_t& position, const runtime::Text& text, const runtime::Text& delimiters);

const TokenRecord& LastToken();

// ============================================================================================
// FindLast
// ============================================================================================

// The working values of the last FindLast.
struct FindRecord {
    uint16_t patternLength = 0;  // L, the pattern's length
    uint16_t endPosition = 0;    // E, the last 1-based position at which a match may end
};

inline constexpr int16_t kNoLimit = -1;  // FindLast start: search the whole text

// The 1-based position at which the rightmost match of `pattern` in `text` begins, or 0.
// A "?" in the pattern matches any one character (in the text it is an ordinary one).
// `start` other than kNoLimit is the last position at which a match may begin, unless
// start + pattern length - 1 lies beyond the text (taken unsigned), which lifts the
// limit. Faithful: the unsigned test and the empty pattern's answer (the end limit + 1)
// are the DOS program's.
int16_t FindLast(int16_t start, const runtime::Text& text, const runtime::Text& pattern);

const FindRecord& LastFind();

}  // namespace driver
