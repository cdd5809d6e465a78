// directory_tests.cpp - DosExists, DosCountFiles and DosReadNames over a real scratch
// directory, with DOS's failure codes scripted where a healthy host does not give them.
#include <filesystem>
#include <optional>

#include "tests/toolbox/toolbox_test.h"

namespace toolbox::test {
namespace {

class DirectoryTest : public ToolboxTest {
protected:
    void SetUp() override {
        ToolboxTest::SetUp();
        // In directory order: a 3-character name, a 12-character one, a plain one; and a
        // directory, which no search reports.
        for (const char* name : {"A.B", "ABCDEFGH.TXT", "MIDDLE.C"}) MakeFile(name, "x");
        std::filesystem::create_directory(Path("SUBDIR"));
    }
};

const std::string kBlankName(12, ' ');
const std::string kUntouched(12, '#');

// ============================================================================================
// DosExists and DosCountFiles
// ============================================================================================

TEST_F(DirectoryTest, ExistsAndCountOnTheRealDirectory) {
    const struct {
        std::string spec;
        int16_t exists;
        std::optional<int16_t> existsNumber;  // unset: DOS's code for "none" decides it
        int32_t count;
        int16_t countNumber;
    } cases[] = {
        {"MIDDLE.C", -1, 0, 1, 0},         {"middle.c", -1, 0, 1, 0}, {"*.*", -1, 0, 3, 0}, {"A*.*", -1, 0, 2, 0},
        {"SUBDIR", 0, std::nullopt, 0, 0},  // a directory only
        {"*.ZZZ", 0, std::nullopt, 0, 0},   // nothing matches: not an error for the count
        {"NOSUCH/*.*", 0, 76, 0, 76},       // a path that does not exist
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        DosSetError(static_cast<ErrorNumber>(-1));
        EXPECT_EQ(DosExists(Path(c.spec)), c.exists);
        if (c.existsNumber) {
            EXPECT_EQ(NumberOf(DosErrorCode()), *c.existsNumber);
        }
        DosSetError(static_cast<ErrorNumber>(-1));
        EXPECT_EQ(DosCountFiles(Path(c.spec)), c.count);
        EXPECT_EQ(NumberOf(DosErrorCode()), c.countNumber);
    }
}

TEST_F(DirectoryTest, FindFirstCodesGiveTheirErrors) {
    const struct {
        uint16_t code;
        int16_t existsNumber;
        int16_t countNumber;
    } cases[] = {
        {2, 0, 0},     // file not found: a plain no for both
        {18, 53, 0},   // no more files: a failure for DosExists only
        {3, 76, 76},   // path not found
        {15, 77, 77},  // invalid drive
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Script({{kFindFirst, seam::Answer::Failure(c.code)}});
        EXPECT_EQ(DosExists(Path("*.*")), 0);
        EXPECT_EQ(NumberOf(DosErrorCode()), c.existsNumber);
        EXPECT_EQ(DosCountFiles(Path("*.*")), 0);
        EXPECT_EQ(NumberOf(DosErrorCode()), c.countNumber);
    }
}

TEST_F(DirectoryTest, SearchesUseTheirOwnRecordAndTheFileMask) {
    platform::FindRecord before;
    platform::SetDta(&before);
    seam::ClearLog();
    EXPECT_EQ(DosCountFiles(Path("*.*")), 3);
    ASSERT_EQ(Requests(kFindFirst).size(), 1u);
    EXPECT_EQ(Requests(kFindFirst)[0].count, 0x27);
    EXPECT_EQ(Requests(kFindNext).size(), 3u);  // the third ends the count
    EXPECT_TRUE(Asked(kSetDta));
    // The toolbox's record stays the transfer area, and every search uses the same one.
    const platform::FindRecord* toolboxRecord = platform::GetDta();
    EXPECT_NE(toolboxRecord, &before);
    EXPECT_EQ(DosExists(Path("A.B")), -1);
    EXPECT_EQ(platform::GetDta(), toolboxRecord);
}

TEST_F(DirectoryTest, CountIsNotCutTo16Bits) {
    // Find next succeeds 65535 times before DOS runs out of names: 65536 files.
    Script({{kFindFirst, seam::Answer::WithValue(0)},
            {kFindNext, seam::Answer::Failure(18), 65536},
            {kFindNext, seam::Answer::WithValue(0)}});
    EXPECT_EQ(DosCountFiles(Path("*.*")), 65536);
    EXPECT_EQ(DosErrorCode(), ErrorNumber::kNone);
}

// ============================================================================================
// DosReadNames
// ============================================================================================

TEST_F(DirectoryTest, ReadNamesFillsElementsUntilTheFirstThatCannotTakeAName) {
    const struct {
        const char* label;
        std::vector<std::string> elements;  // elements 1 and later, before the call
        std::vector<std::string> expected;  // ... and after it
        int16_t number;
    } cases[] = {
        {"all three", {kBlankName, kBlankName, kBlankName}, {"A.B         ", "ABCDEFGH.TXT", "MIDDLE.C    "}, 0},
        {"longer elements keep their tail",
         {kUntouched + "tail", kUntouched + "!"},
         {"A.B         tail", "ABCDEFGH.TXT!"},
         0},
        {"element 1 of 11 bytes", {std::string(11, '#'), kUntouched}, {std::string(11, '#'), kUntouched}, 83},
        {"element 3 of 11 bytes",
         {kUntouched, kUntouched, std::string(11, '#')},
         {"A.B         ", "ABCDEFGH.TXT", std::string(11, '#')},
         83},
        {"stops at the array's end", {kUntouched, kUntouched}, {"A.B         ", "ABCDEFGH.TXT"}, 0},
        {"no receiving element", {}, {}, 0},
        {"more elements than names",
         {kUntouched, kUntouched, kUntouched, kUntouched},
         {"A.B         ", "ABCDEFGH.TXT", "MIDDLE.C    ", kUntouched},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> names{Path("*.*")};
        names.insert(names.end(), c.elements.begin(), c.elements.end());
        DosSetError(static_cast<ErrorNumber>(-1));
        DosReadNames(names);
        EXPECT_EQ(NumberOf(DosErrorCode()), c.number);
        ASSERT_EQ(names.size(), c.elements.size() + 1);
        EXPECT_EQ(names[0], Path("*.*"));
        EXPECT_EQ(std::vector<std::string>(names.begin() + 1, names.end()), c.expected);
    }
}

TEST_F(DirectoryTest, ReadNamesFailsWhenTheSearchFindsNothing) {
    const struct {
        std::vector<std::string> names;
        int16_t number;
    } cases[] = {
        {{Path("*.ZZZ"), kUntouched}, 53},
        {{Path("NOSUCH/*.*"), kUntouched}, 76},
        {{std::string(65, 'A'), kUntouched}, 64},
        {{std::string(), kUntouched}, 64},
        {{}, 64},  // not even the file specification
    };
    for (const auto& c : cases) {
        std::vector<std::string> names = c.names;
        DosReadNames(names);
        EXPECT_EQ(NumberOf(DosErrorCode()), c.number) << (names.empty() ? "" : names[0]);
        EXPECT_EQ(names, c.names);
    }
}

}  // namespace
}  // namespace toolbox::test
