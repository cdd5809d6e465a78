// trailer_test.cpp - the trailer parser over a table of well-formed and malformed trailer
// lines, each fault with the offset where it shows, and the DOS names it accepts.
#include <gtest/gtest.h>

#include <string>

#include "explode/explode.h"

namespace {

using explode::TrailerFault;

// Builds trailer lines from a mark, a prefix, a padded name and a line end, and checks which
// fields or which fault the parser gives for them. Parse hands over the string's bytes by pointer
// and length, so a zero byte inside a line is passed on like any other. Good lines must give back
// their fields without the padding; bad ones must give a fault, an offset counted from the start
// of the mark and empty fields.
explode::Trailer Parse(const std::string& text) {
    return explode::ParseTrailer(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// The mark is 14 bytes long, so the prefix, or the name when there is none, starts at offset 14.
const std::string kMark = "OUTPUTFILENAME";
const std::string kEnd = "\r\n";

TEST(Trailer, ReadsThePrefixAndTheName) {
    struct Case {
        std::string prefix;
        std::string name;
    };
    const Case cases[] = {
        {"", "A.TXT"},          {"C:\\DATA\\", "A.TXT"},
        {"", "README"},         {"", "12345678.ABC"},
        {"C:SUB/", "X"},        {"C:..\\", "A.B"},
        {"C:\\", "~1$_{}.@#!"}, {"C:\\" + std::string(124, 'D') + "\\", "Z"},  // the longest prefix, 128 bytes
    };
    for (const Case& c : cases) {
        // Pads the name to its 12-byte field. A name in the table must not be longer than that, or
        // the subtraction would wrap; 12345678.ABC fills the field and gets no space.
        const std::string fields = c.prefix + c.name + std::string(12 - c.name.size(), ' ');
        const explode::Trailer trailer = Parse(kMark + fields + kEnd);
        ASSERT_TRUE(trailer.ok()) << fields << ": " << explode::DescribeTrailerFault(trailer.fault) << " at "
                                  << trailer.faultOffset;
        EXPECT_EQ(trailer.prefix, c.prefix);
        EXPECT_EQ(trailer.name, c.name);
        EXPECT_EQ(trailer.Source(), c.prefix + c.name);
    }
}

TEST(Trailer, NamesEachFaultAndWhereItShows) {
    struct Case {
        std::string text;
        TrailerFault fault;
        size_t offset;
    };
    const std::string name = "A.TXT       ";
    // The name field is the last 12 bytes before the line end, and what stands between it and the
    // mark is the prefix. A prefix of 3 + 125 + 1 = 129 bytes makes a line of 157, refused at 156,
    // the first byte past the longest line. A badly formed name is reported at its start, offset
    // 14, but a stray byte after the padding at its own place: the X in "A.TXT  X" stands at 14 +
    // 7 = 21. The name with a zero byte is given its length, as it would otherwise end there.
    const Case cases[] = {
        {"", TrailerFault::Missing, 0},
        {"OUTPUTFILEXAME" + name + kEnd, TrailerFault::NoMark, 10},
        {"outputfilename" + name + kEnd, TrailerFault::NoMark, 0},
        {"OUTPUT", TrailerFault::NoLineEnd, 6},
        {kMark + name, TrailerFault::NoLineEnd, 26},
        {kMark + name + "\n", TrailerFault::NoLineEnd, 27},
        {kMark + name + "\r", TrailerFault::NoLineEnd, 27},
        {kMark + name + kEnd + "X", TrailerFault::NotLastLine, 28},
        {kMark + name + kEnd + kEnd, TrailerFault::NotLastLine, 28},
        {kMark + "A\r\nB        " + kEnd, TrailerFault::NotLastLine, 17},
        {kMark + "A.TXT" + kEnd, TrailerFault::TooShort, 19},
        {kMark + kEnd, TrailerFault::TooShort, 14},
        {kMark + "C:\\" + std::string(125, 'D') + "\\" + name + kEnd, TrailerFault::TooLong, 156},
        {kMark + "c:\\DATA\\" + name + kEnd, TrailerFault::BadPrefix, 14},
        {kMark + "C;\\DATA\\" + name + kEnd, TrailerFault::BadPrefix, 15},
        {kMark + "C:\\data\\" + name + kEnd, TrailerFault::BadPrefix, 17},
        {kMark + "C:\\D\tA\\" + name + kEnd, TrailerFault::BadPrefix, 18},
        {kMark + "C:\\DATA" + name + kEnd, TrailerFault::BadPrefix, 20},
        {kMark + "C:" + name + kEnd, TrailerFault::BadPrefix, 15},
        {kMark + "X" + name + kEnd, TrailerFault::BadPrefix, 15},
        {kMark + "            " + kEnd, TrailerFault::BadName, 14},
        {kMark + "A..TXT      " + kEnd, TrailerFault::BadName, 14},
        {kMark + ".TXT        " + kEnd, TrailerFault::BadName, 14},
        {kMark + "A.          " + kEnd, TrailerFault::BadName, 14},
        {kMark + "A.TXTX      " + kEnd, TrailerFault::BadName, 14},
        {kMark + "ABCDEFGHI   " + kEnd, TrailerFault::BadName, 14},
        {kMark + "a.txt       " + kEnd, TrailerFault::BadName, 14},
        {kMark + "..          " + kEnd, TrailerFault::BadName, 14},
        {kMark + "A/B         " + kEnd, TrailerFault::BadName, 14},
        {kMark + std::string("A.T\0X       ", 12) + kEnd, TrailerFault::BadName, 14},
        {kMark + "A.TXT  X    " + kEnd, TrailerFault::BadName, 21},
        {kMark + "A.TXT      \x01" + kEnd, TrailerFault::BadName, 25},
    };
    for (const Case& c : cases) {
        const explode::Trailer trailer = Parse(c.text);
        EXPECT_EQ(trailer.fault, c.fault) << c.text << ": " << explode::DescribeTrailerFault(trailer.fault);
        EXPECT_EQ(trailer.faultOffset, c.offset) << c.text;
        // A fault leaves both fields empty, even when only the name was bad, so a caller cannot
        // pick up half a path.
        EXPECT_TRUE(trailer.name.empty() && trailer.prefix.empty()) << c.text;
    }
}

TEST(Trailer, DosNames) {
    // These reach the limits of a name: eight characters before the dot and three after it, or no
    // dot at all.
    for (const char* good :
         {"A", "README", "12345678", "A.B", "A.TXT", "12345678.123", "!#$%&'()", "-@^_`{}~", "~-.{}", "{}.~"}) {
        EXPECT_TRUE(explode::IsDosName(good)) << good;
    }
    // A dot needs something on both sides and may appear only once. Lower case, spaces, path
    // separators, wildcards and bytes from 0x7F up are refused as well.
    for (const char* bad : {"",     ".",   "..", ".A", "A.",    "123456789", "A.1234", "A.B.C", "a",   "A B", "A/B",
                            "A\\B", "A:B", "A*", "A?", "A\x7f", "A\xC4",     "A+B",    "A,B",   "A;B", "A=B", "A[B]"}) {
        EXPECT_FALSE(explode::IsDosName(bad)) << bad;
    }
}

}  // namespace
