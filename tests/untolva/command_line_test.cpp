// command_line_test.cpp - untolva's arguments as a table: each usable line with the mode
// and switches it gives, each unusable one refused with a reason.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "untolva/command_line.h"
#include "untolva/modes.h"

namespace untolva {
namespace {

// Checks ParseCommandLine on argument lists written as single strings, which are first split into
// words at white space. An empty error text means that the line was accepted; the tables of usable
// lines then compare the parsed options with the expected ones. Refused lines are checked only for
// a non-empty error, so the wording of a reason can change freely. The splitting knows no quoting:
// a word cannot contain a blank, and an empty string gives no words, which stands for a run
// without arguments.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

TEST(UntolvaCommandLine, UsableLines) {
    struct Case {
        std::string line;
        Mode mode;
        std::string directory;
        bool force;
        bool quiet;
        std::vector<std::string> files;
    };
    // The switch spellings matter here: -dOUT carries its value in the same word, while in -qfd
    // OUT the bundle ends in d and the value is the next word. After "--" even "-l" and "-" are
    // files. "--help -x" is accepted although -x is refused elsewhere.
    const Case cases[] = {
        {"A.VRN", Mode::Extract, ".", false, false, {"A.VRN"}},
        {"-l A.VRN B.VRN", Mode::List, ".", false, false, {"A.VRN", "B.VRN"}},
        {"-t -q A.VRN", Mode::Test, ".", false, true, {"A.VRN"}},
        {"A.VRN -c", Mode::Compare, ".", false, false, {"A.VRN"}},
        {"-p A.VRN", Mode::Pipe, ".", false, false, {"A.VRN"}},
        {"-r SRC A.VRN", Mode::Restore, ".", false, false, {"SRC", "A.VRN"}},
        // -r by crash records: none, or records and sources of any number.
        {"-r", Mode::Restore, ".", false, false, {}},
        {"-r A.VRN", Mode::Restore, ".", false, false, {"A.VRN"}},
        {"-r SRC A.VRN B.VRN", Mode::Restore, ".", false, false, {"SRC", "A.VRN", "B.VRN"}},
        {"-r --forget TOLVA000.TCR", Mode::Restore, ".", false, false, {"TOLVA000.TCR"}},
        {"-d OUT -f A.VRN", Mode::Extract, "OUT", true, false, {"A.VRN"}},
        {"-dOUT A.VRN", Mode::Extract, "OUT", false, false, {"A.VRN"}},
        {"-qfd OUT A.VRN", Mode::Extract, "OUT", true, true, {"A.VRN"}},
        {"-l -l A.VRN", Mode::List, ".", false, false, {"A.VRN"}},
        {"-- -l -", Mode::Extract, ".", false, false, {"-l", "-"}},
        {"--help -x", Mode::Help, ".", false, false, {}},
        {"--version", Mode::Version, ".", false, false, {}},
    };
    for (const Case& c : cases) {
        const Parsed parsed = ParseCommandLine(Words(c.line));
        // A refused line ends the whole test here, so later rows are not tried; the option checks
        // below go on after a mismatch.
        ASSERT_EQ(parsed.error, "") << c.line;
        EXPECT_EQ(parsed.options.mode, c.mode) << c.line;
        EXPECT_EQ(parsed.options.directory, c.directory) << c.line;
        EXPECT_EQ(parsed.options.force, c.force) << c.line;
        EXPECT_EQ(parsed.options.quiet, c.quiet) << c.line;
        EXPECT_EQ(parsed.options.files, c.files) << c.line;
    }
}

TEST(UntolvaCommandLine, KeyAndMask) {
    const Parsed parsed = ParseCommandLine(Words("--key 12345678 --mask 0102030405FF A.VRN"));
    ASSERT_EQ(parsed.error, "");
    // Both must be set before they are dereferenced below, since reading an empty optional is
    // undefined.
    ASSERT_TRUE(parsed.options.key && parsed.options.mask);
    // The key keeps the digits as characters, '1' and not 1, whereas the mask turns pairs of hex
    // digits into bytes: twelve digits give six bytes, the last pair FF giving 0xFF.
    EXPECT_EQ(*parsed.options.key, (explode::ScrambleKey{'1', '2', '3', '4', '5', '6', '7', '8'}));
    EXPECT_EQ(*parsed.options.mask, (explode::KeyMask{1, 2, 3, 4, 5, 0xFF}));
    const Parsed plain = ParseCommandLine(Words("A.VRN"));
    EXPECT_FALSE(plain.options.key || plain.options.mask);
}

TEST(UntolvaCommandLine, UnusableLines) {
    // Many rows are one step away from a usable line: -p with no file or two instead of one, a key
    // of seven or nine characters or with a letter in it, a mask of ten digits or with a G.
    const char* const lines[] = {
        "",
        "-q",
        "-x A.VRN",
        "--bogus A.VRN",
        "-l -t A.VRN",
        "-c -p A.VRN",
        "-p",
        "-p A.VRN B.VRN",
        "-l -d OUT A.VRN",
        "-t -f A.VRN",
        "-r -f SRC A.VRN",
        "--forget TOLVA000.TCR",
        "-l --forget A.VRN",
        "-r --forget",
        "-d",
        "--key",
        "--key 1234567 A.VRN",
        "--key 123456789 A.VRN",
        "--key 1234567A A.VRN",
        "--mask 0102030405 A.VRN",
        "--mask 01020304050G A.VRN",
    };
    for (const char* line : lines) {
        EXPECT_NE(ParseCommandLine(Words(line)).error, "") << line;
    }
}

// Two files of which the second is a packed file by its name are the partial-file form of
// -r; every other list of -r is records and sources.
TEST(UntolvaCommandLine, TheFormsOfRestoreAreToldApart) {
    struct Case {
        const char* line;
        bool partialFile;
    };
    // The lower-case a.vrn shows that the ending is matched in either case, and "A.VRN SRC" that
    // the order counts. The last row has the same two files as the first, so --forget alone makes
    // the difference.
    for (const Case& c : {Case{"-r SRC A.VRN", true}, Case{"-r SRC a.vrn", true}, Case{"-r", false},
                          Case{"-r SRC", false}, Case{"-r A.VRN SRC", false}, Case{"-r SRC A.VRN B.VRN", false},
                          Case{"-r TOLVA000.TCR TOLVA001.TCR", false}, Case{"-r --forget SRC A.VRN", false}}) {
        const Parsed parsed = ParseCommandLine(Words(c.line));
        ASSERT_EQ(parsed.error, "") << c.line;
        EXPECT_EQ(IsPartialFileForm(parsed.options), c.partialFile) << c.line;
    }
}

}  // namespace
}  // namespace untolva
