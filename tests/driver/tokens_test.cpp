// tokens_test.cpp - NextToken and FindLast on tables of texts, from the plain word and the
// last separator of a path to the edge cases.
#include <gtest/gtest.h>

#include <string>

#include "driver/tokens.h"
#include "toolbox/toolbox.h"

namespace driver::test {
namespace {

using namespace std::string_literals;

const runtime::Text kBlank = " ";

// ============================================================================================
// NextToken
// ============================================================================================

struct TokenCase {
    std::string text;
    int16_t start;
    std::string delimiters;
    std::string result;
    int16_t positionAfter;
};

// Words split at one blank, a leading blank kept with its word, a word that runs to the end
// of the text, a run of blanks of which the first ends the word and the rest lead the
// next; then the edge cases: an empty text or a start beyond the text, a start of 0 or
// below, leading whitespace only, tabs and NULs in front of a word and inside it, a word
// that starts on a delimiter.
const TokenCase kTokenCases[] = {
    {"AB C", 1, " ", "AB", 4},
    {" AB C", 1, " ", " AB", 5},
    {"AB", 1, " ", "AB", 3},
    {"AB  CD", 1, " ", "AB", 4},
    {"AB  CD", 4, " ", " CD", 7},
    {"", 1, " ", "", 0},
    {"AB", 5, " ", "", 4},        // beyond the text: empty, position stays k
    {"AB", 3, " ", "", 2},        // just past the end: empty
    {"AB C", 0, " ", "AB", 4},    // 0 starts at the first character
    {"AB C", -7, " ", "AB", 4},   // so does a negative start
    {"  \t", 1, " ", "  \t", 3},  // whitespace only: all of it, position where it ended
    {"\t\0X Y"s, 1, " ", "\t\0X"s, 5},
    {"A\tB C", 1, " ", "A\tB", 5},  // a tab is part of a word unless it is a delimiter
    {"A,B", 1, ",", "A", 3},
    {",AB", 1, ",", "", 2},      // the first character of the word is a delimiter
    {"AB C", 1, "", "AB C", 5},  // no delimiters: the word runs to the end
};

TEST(NextToken, WordsAtBlanksAndEdgeCases) {
    for (const TokenCase& c : kTokenCases) {
        SCOPED_TRACE("text \"" + c.text + "\" from " + std::to_string(c.start));
        int16_t position = c.start;
        EXPECT_EQ(NextToken(position, c.text, c.delimiters), c.result);
        EXPECT_EQ(position, c.positionAfter);
    }
}

TEST(NextToken, WalksTheWordsOfATextAndLeavesTheTextAndErrorStateAlone) {
    const runtime::Text text = "ONE TWO  THREE";
    toolbox::DosSetError(ErrorNumber::kFileNotFound);
    int16_t position = 1;
    EXPECT_EQ(NextToken(position, text, kBlank), "ONE");
    EXPECT_EQ(NextToken(position, text, kBlank), "TWO");
    EXPECT_EQ(NextToken(position, text, kBlank), " THREE");
    EXPECT_EQ(position, static_cast<int16_t>(text.size() + 1));
    EXPECT_EQ(NextToken(position, text, kBlank), "");
    EXPECT_EQ(text, "ONE TWO  THREE");
    EXPECT_EQ(toolbox::DosErrorCode(), ErrorNumber::kFileNotFound);
}

// ============================================================================================
// FindLast
// ============================================================================================

struct FindCase {
    int16_t start;
    std::string text;
    std::string pattern;
    int16_t result;
};

// The last "\" of a path, none in a text without one, "?" in the pattern matching any
// character, a start that limits the search to the text before it, a pattern longer than
// the text; then: "?" in the text is an ordinary character, an empty pattern gives E + 1,
// a start whose limit lies beyond the text lifts the limit, a start that leaves no room
// finds nothing, a negative start other than -1 is a huge unsigned limit.
const FindCase kFindCases[] = {
    {-1, "A\\B\\C", "\\", 4}, {-1, "ABC", "\\", 0},    {-1, "XABCAXC", "A?C", 5}, {3, "A\\B\\C", "\\", 2},
    {-1, "AB", "ABC", 0},     {-1, "A?C", "B?C", 0},   {-1, "XYZ", "?", 3},       {-1, "ABC", "", 4},
    {2, "ABC", "", 2},        {9, "A\\B\\C", "\\", 4}, {0, "A\\B\\C", "\\", 0},   {1, "\\B\\C", "\\", 1},
    {-2, "A\\B\\C", "\\", 4}, {5, "ABCABC", "BC", 5},  {4, "ABCABC", "BC", 2},    {3, "ABCABC", "BC", 2},
    {-1, "", "", 1},
};

TEST(FindLast, PatternsInPathsAndEdgeCases) {
    for (const FindCase& c : kFindCases) {
        SCOPED_TRACE("\"" + c.pattern + "\" in \"" + c.text + "\" from " + std::to_string(c.start));
        toolbox::DosSetError(ErrorNumber::kDiskFull);
        EXPECT_EQ(FindLast(c.start, c.text, c.pattern), c.result);
        EXPECT_EQ(toolbox::DosErrorCode(), ErrorNumber::kDiskFull);
    }
}

}  // namespace
}  // namespace driver::test
