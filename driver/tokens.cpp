// tokens.cpp - NextToken and FindLast over byte strings.
//
// Faithful: both work in the 16-bit arithmetic of their fields, as the DOS program's did:
// positions, lengths and limits are 16-bit words, and FindLast compares its limits
// unsigned, so a negative start other than kNoLimit lifts the limit rather than giving an
// empty search.
#include "driver/tokens.h"

namespace driver {

namespace {

// ============================================================================================
// Static records
// ============================================================================================

TokenRecord gToken;
FindRecord gFind;

// Characters that NextToken passes over in front of a word (and keeps in its result).
bool IsLeadingWhitespace(char c) { return c == ' ' || c == '\t' || c == '\0'; }

bool IsDelimiter(char c, const runtime::Text& delimiters) { return delimiters.find(c) != runtime::Text::npos; }

constexpr char kAnyCharacter = '?';

}  // namespace

// ============================================================================================
// NextToken
// ============================================================================================

runtime::Text NextToken(int16_t& position, const runtime::Text& text, const runtime::Text& delimiters) {
    const size_t length = text.size();
    const size_t k = position > 1 ? static_cast<size_t>(position - 1) : 0;
    position = static_cast<int16_t>(k);
    gToken = {static_cast<int16_t>(k), 0};
    if (k > length) return {};

    size_t scan = k;
    while (scan < length && IsLeadingWhitespace(text[scan])) ++scan;
    if (scan == length) {
        // The text ended before a word started: the result is the whitespace passed over.
        position = static_cast<int16_t>(scan);
        gToken.length = static_cast<int16_t>(scan - k);
        return text.substr(k, scan - k);
    }

    // The word runs from `scan` to the first delimiter or the end of the text.
    size_t end = scan;
    while (end < length && !IsDelimiter(text[end], delimiters)) ++end;
    const bool delimited = end < length;
    // 1-based position of the character after the delimiter, or length + 1.
    position = static_cast<int16_t>(delimited ? end + 2 : length + 1);
    gToken.length = static_cast<int16_t>(end - k);
    return text.substr(k, end - k);
}

const TokenRecord& LastToken() { return gToken; }

// ============================================================================================
// FindLast
// ============================================================================================

int16_t FindLast(int16_t start, const runtime::Text& text, const runtime::Text& pattern) {
    const uint16_t patternLength = static_cast<uint16_t>(pattern.size());
    const uint16_t textLength = static_cast<uint16_t>(text.size());
    uint16_t end = textLength;
    if (start != kNoLimit) {
        const uint16_t limit = static_cast<uint16_t>(start + patternLength - 1);
        if (limit <= textLength) end = limit;
    }
    gFind = {patternLength, end};
    if (patternLength > textLength) return 0;

    // From the right: the first candidate that matches is the rightmost match.
    for (size_t e = end; e >= patternLength; --e) {
        const size_t first = e - patternLength;  // 0-based offset of the candidate's first byte
        bool matched = true;
        for (size_t i = patternLength; i > 0 && matched; --i) {
            matched = pattern[i - 1] == kAnyCharacter || pattern[i - 1] == text[first + i - 1];
        }
        if (matched) return static_cast<int16_t>(first + 1);
        if (e == 0) break;
    }
    return 0;
}

const FindRecord& LastFind() { return gFind; }

}  // namespace driver
