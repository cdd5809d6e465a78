// file_list_test.cpp - the command-line checks (TakeSpecification) and the name list
// (ListFiles) over real directories, with the counts that a healthy host cannot
// give in a test (more than 16383 files) scripted through the seam.
#include <string>
#include <vector>

#include "driver/file_list.h"
#include "tests/driver/driver_test.h"

namespace driver::test {
namespace {

const runtime::Text kBlank = " ";

std::string Padded(const std::string& name) { return name + std::string(kNameEntryLength - name.size(), ' '); }

// ============================================================================================
// The file specification
// ============================================================================================

// With C: current and no drive but C: accepted.
TEST(TakeSpecification, UsageDriveAndPrefix) {
    const struct {
        std::string tail;
        Argument argument;
        std::string fileSpec;
        std::string prefix;
    } cases[] = {
        {"", Argument::Usage, "", ""},
        {"/?", Argument::Usage, "/?", ""},
        {"/H", Argument::Usage, "/H", ""},
        {"/h *.TXT", Argument::Usage, "/H", ""},
        {"Q:*.*", Argument::InvalidDrive, "Q:*.*", ""},
        {"q:*.*", Argument::InvalidDrive, "Q:*.*", ""},
        {"*.TXT", Argument::Accepted, "C:*.TXT", ""},
        {"*.TXT *.DOC", Argument::Accepted, "C:*.TXT", ""},  // the first word only
        {"c:\\data\\*.txt", Argument::Accepted, "C:\\DATA\\*.TXT", "C:\\DATA\\"},
        {"\\DATA\\*.TXT", Argument::Accepted, "C:\\DATA\\*.TXT", "C:\\DATA\\"},
        {"DATA\\*.TXT", Argument::Accepted, "C:DATA\\*.TXT", "C:DATA\\"},
        {"..\\*.*", Argument::Accepted, "C:..\\*.*", "C:..\\"},
        {"X", Argument::Accepted, "C:X", ""},            // one character: no drive in it
        {"C:*.TXT", Argument::Accepted, "C:*.TXT", ""},  // a drive, no separator: no prefix
        {"C:", Argument::Accepted, "C:", ""},
        // "/" ends the prefix as "\" does, whichever comes last.
        {"sub/*.txt", Argument::Accepted, "C:SUB/*.TXT", "C:SUB/"},
        {"c:/data/sub/*.txt", Argument::Accepted, "C:/DATA/SUB/*.TXT", "C:/DATA/SUB/"},
        {"A\\B/C\\*.X", Argument::Accepted, "C:A\\B/C\\*.X", "C:A\\B/C\\"},
        {"A/B\\C/*.X", Argument::Accepted, "C:A/B\\C/*.X", "C:A/B\\C/"},
        // Whitespace in front of the word belongs to it (only blanks are taken off the tail).
        {"\t*.TXT", Argument::Accepted, "C:\t*.TXT", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("tail \"" + c.tail + "\"");
        const Specification spec = TakeSpecification(c.tail, kBlank);
        EXPECT_EQ(spec.argument, c.argument);
        EXPECT_EQ(spec.fileSpec, c.fileSpec);
        EXPECT_EQ(spec.prefix, c.prefix);
    }
}

TEST(TakeSpecification, TrailingBlanksAreRemovedAfterThePrefixIsTaken) {
    // The delimiter set decides where the word ends; with a comma, blanks stay in it.
    const Specification spec = TakeSpecification("SUB\\*.TXT  ,MORE", ",");
    EXPECT_EQ(spec.fileSpec, "C:SUB\\*.TXT");
    EXPECT_EQ(spec.prefix, "C:SUB\\");
}

// ============================================================================================
// The name list over real directories
// ============================================================================================

class ListFilesTest : public DriverTest {};

// Host names that are not valid 8.3 names, or clash, are listed under their aliases, and
// the list is in directory order (DOS names, bytewise); directories are not listed.
TEST_F(ListFilesTest, NamesAreTheDosNamesInDirectoryOrder) {
    for (const char* name : {"b.txt", "A.TXT", "Long_File_Name.txt", "README.TXT", "readme.txt", "release notes.text",
                             ".bashrc", "NOEXT"}) {
        MakeFile(name, "x");
    }
    MakeHostDirectory("DIR.TXT");
    const Specification spec = TakeSpecification("*.*", kBlank);
    ASSERT_EQ(spec.argument, Argument::Accepted);
    const std::vector<runtime::Text> expected = {
        "C:*.*",         Padded("A.TXT"),      Padded("B.TXT"),        Padded("BASHRC~1"),     Padded("LONG_F~1.TXT"),
        Padded("NOEXT"), Padded("README.TXT"), Padded("README~1.TXT"), Padded("RELEAS~1.TEX"),
    };
    EXPECT_EQ(ListFiles(spec.fileSpec), expected);
    EXPECT_EQ(spec.prefix, "");
}

// The specifications a user types for files one directory down, with "\" and with "/":
// the files of that directory are listed, and the prefix reaches them.
TEST_F(ListFilesTest, APathListsTheFilesOfItsDirectoryUnderItsPrefix) {
    MakeHostDirectory("sub");
    MakeFile("sub/one.txt", "1");
    MakeFile("sub/two.txt", "2");
    MakeFile("three.txt", "3");  // beside sub, not in it
    for (const char* typed : {"sub/*.txt", "SUB\\*.TXT", "c:sub/*.txt", "C:SUB\\*.TXT"}) {
        SCOPED_TRACE(typed);
        const Specification spec = TakeSpecification(typed, kBlank);
        ASSERT_EQ(spec.argument, Argument::Accepted);
        const std::vector<runtime::Text> names = ListFiles(spec.fileSpec);
        ASSERT_EQ(names.size(), 3u);
        EXPECT_EQ(names[1], Padded("ONE.TXT"));
        EXPECT_EQ(names[2], Padded("TWO.TXT"));
        for (size_t i = 1; i < names.size(); ++i) {
            EXPECT_EQ(toolbox::DosExists(spec.prefix + names[i]), -1) << spec.prefix + names[i];
        }
    }
}

TEST_F(ListFilesTest, NoMatchGivesEntryZeroAlone) {
    MakeHostDirectory("ONLY.DIR");
    const std::vector<std::string> specs = {"C:*.TXT", "C:*.DIR", "C:NOSUCH\\*.*",
                                            "C:" + std::string(63, 'A')};  // 65 characters
    for (const std::string& spec : specs) {
        SCOPED_TRACE(spec);
        seam::ClearLog();
        EXPECT_EQ(ListFiles(spec), std::vector<runtime::Text>{spec});
        EXPECT_LE(Requests(kFindFirst).size(), 1u) << "only the count searches";
    }
}

// ============================================================================================
// Counts that change, and counts beyond the list
// ============================================================================================

// Three files; a scripted find-next of the listing search (the count's three find-nexts
// come first) ends the listing early, or ends the count early.
TEST_F(ListFilesTest, FewerFilesAtListingLeaveBlankEntriesAndMoreDoNotGrowTheList) {
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) MakeFile(name, "x");
    const std::string spec = "C:*.TXT";

    Script({{kFindNext, seam::Answer::Failure(18), 4}});
    const std::vector<runtime::Text> fewer = ListFiles(spec);
    ASSERT_EQ(fewer.size(), 4u);
    EXPECT_EQ(fewer[1], Padded("A.TXT"));
    EXPECT_FALSE(IsBlankEntry(fewer[1]));
    EXPECT_TRUE(IsBlankEntry(fewer[2]));
    EXPECT_TRUE(IsBlankEntry(fewer[3]));
    EXPECT_EQ(fewer[3], runtime::Blanks(kNameEntryLength));

    Script({{kFindNext, seam::Answer::Failure(18), 2}});
    const std::vector<runtime::Text> more = ListFiles(spec);
    ASSERT_EQ(more.size(), 3u);
    EXPECT_EQ(more[1], Padded("A.TXT"));
    EXPECT_EQ(more[2], Padded("B.TXT"));
}

TEST_F(ListFilesTest, SixteenThousandThreeHundredEightyThreeNamesFitTheList) {
    ScriptMatches(16383);
    EXPECT_EQ(ListFiles("C:*.*").size(), 16384u);
}

TEST_F(ListFilesTest, MoreMatchesThanTheListHoldsAreErrorNineNeverAWrappedCount) {
    for (int32_t matches : {16384, 65536, 65537}) {
        SCOPED_TRACE(matches);
        BeginFreshRun();
        ScriptMatches(matches);
        output_.clear();
        EXPECT_EQ(ExitCodeOf([] { ListFiles("C:*.*"); }), 255);
        EXPECT_NE(output_.find("Subscript out of range in module TOLVA    at address "), std::string::npos) << output_;
    }
}

}  // namespace
}  // namespace driver::test
