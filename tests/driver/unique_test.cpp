// unique_test.cpp - UniqueName with a scripted tick count, over the test's own current
// directory.
#include <filesystem>
#include <string>
#include <vector>

#include "driver/unique.h"
#include "tests/driver/driver_test.h"

namespace driver::test {
namespace {

class UniqueNameTest : public DriverTest {
protected:
    static void SetTick(uint32_t ticks) {
        seam::SetTickSource([ticks] { return ticks; });
    }

    // The names that DosExists searched for, in order.
    static std::vector<std::string> Candidates() {
        std::vector<std::string> names;
        for (const seam::Request& request : Requests(kFindFirst)) names.push_back(request.name);
        return names;
    }
};

// ============================================================================================
// The number
// ============================================================================================

TEST_F(UniqueNameTest, CountsUpFromTheTickWordPastTakenNames) {
    const struct {
        uint32_t ticks;
        std::vector<std::string> files;        // present in the directory
        std::vector<std::string> directories;  // present too, but not files
        std::string number;
        std::string firstCandidate;
        size_t lookups;
    } cases[] = {
        {0x0000, {}, {}, "0", "0", 1},
        {0x04D2, {"1234", "1235"}, {}, "1236", "1234", 3},
        {0xFFFF, {}, {}, "1", "1", 1},          // -1 taken as signed
        {0x8000, {}, {}, "32768", "32768", 1},  // -32768: its absolute value, in 32 bits
        {0x8000, {"32768"}, {}, "32769", "32768", 2},
        {0x7FFF, {}, {}, "32767", "32767", 1},
        {0x8001, {}, {}, "32767", "32767", 1},
        {0x1504D2, {}, {}, "1234", "1234", 1},          // only the low word of the count
        {0x04D2, {"1234.VRN"}, {}, "1234", "1234", 1},  // a bare name: the extension does not count
        {0x04D2, {}, {"1234"}, "1234", "1234", 1},      // a directory does not take the number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        for (const std::string& file : c.files) MakeFile(file);
        for (const std::string& directory : c.directories) MakeHostDirectory(directory);
        SetTick(c.ticks);
        seam::ClearLog();
        runtime::Text directory;  // the current directory, as PackFile asks
        EXPECT_EQ(UniqueName(directory), c.number);
        EXPECT_EQ(directory, "");
        const std::vector<std::string> candidates = Candidates();
        ASSERT_FALSE(candidates.empty());
        EXPECT_EQ(candidates.front(), c.firstCandidate);
        EXPECT_EQ(candidates.size(), c.lookups);
        for (const std::string& entry : c.files) std::filesystem::remove(HostPath(entry));
        for (const std::string& entry : c.directories) std::filesystem::remove(HostPath(entry));
    }
}

// The packed file's search: a number is taken by a file of the bare number or of the
// number with the extension, and the folder is asked once, whatever it holds; a given
// first number stands in for the tick word.
TEST_F(UniqueNameTest, ThePackedFileSearchPassesBothNamesOfANumber) {
    const struct {
        int32_t from;
        std::vector<std::string> files;
        std::vector<std::string> directories;
        std::string number;
    } cases[] = {
        {kFromTick, {}, {}, "1234"},
        {kFromTick, {"1234.VRN"}, {}, "1235"},
        {kFromTick, {"1234"}, {}, "1235"},
        {kFromTick, {"1234", "1235.VRN", "1236.VRN", "1237"}, {}, "1238"},
        {kFromTick, {"1235", "1237.VRN"}, {}, "1234"},
        {kFromTick, {"1234.TXT", "01234.VRN"}, {}, "1234"},  // other names of the number take nothing
        {kFromTick, {}, {"1234.VRN", "1234"}, "1234"},       // nor do directories
        {2000, {"1234"}, {}, "2000"},
        {2000, {"2000.VRN"}, {}, "2001"},
    };
    SetTick(0x04D2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number + " from " + std::to_string(c.from));
        for (const std::string& file : c.files) MakeFile(file);
        for (const std::string& directory : c.directories) MakeHostDirectory(directory);
        seam::ClearLog();
        runtime::Text directory;
        EXPECT_EQ(UniqueName(directory, ".VRN", c.from), c.number);
        const std::vector<seam::Request> asked = Requests(seam::DosFunction::kFirstFreeNumber);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].name, "*.VRN");
        for (const std::string& file : c.files) std::filesystem::remove(HostPath(file));
        for (const std::string& entry : c.directories) std::filesystem::remove(HostPath(entry));
    }
}

// What one search found taken is not taken for the next: a number that another program
// frees between two searches of a run is the next search's answer.
TEST_F(UniqueNameTest, ANumberFreedDuringTheRunIsTakenAgainAtItsTurn) {
    SetTick(0x04D2);
    for (int number = 1234; number < 1244; ++number) MakeFile(std::to_string(number));
    runtime::Text directory;
    EXPECT_EQ(UniqueName(directory, ".VRN"), "1244");
    MakeFile("1244.VRN");
    for (int number = 1236; number < 1244; ++number) std::filesystem::remove(HostPath(std::to_string(number)));
    EXPECT_EQ(UniqueName(directory, ".VRN"), "1236");
    // And taken again when the folder fills once more.
    MakeFile("1236.VRN");
    EXPECT_EQ(UniqueName(directory, ".VRN"), "1237");
}

// A search that fails (a path that is not there, a drive not ready) ends at its first
// number, as a failing lookup does.
TEST_F(UniqueNameTest, AFailingPackedFileSearchEndsAtItsFirstNumber) {
    MakeFile("1234.VRN");
    SetTick(0x04D2);
    for (const seam::Answer& failure : {seam::Answer::Failure(3), seam::Answer::CriticalError(2)}) {
        Script({{seam::DosFunction::kFirstFreeNumber, failure}});
        runtime::Text directory;
        EXPECT_EQ(UniqueName(directory, ".VRN"), "1234");
    }
    runtime::Text missing = "NOFOLDER";
    seam::SetHook({});
    EXPECT_EQ(UniqueName(missing, ".VRN"), "NOFOLDER\\1234");
    EXPECT_EQ(toolbox::DosErrorCode(), ErrorNumber::kPathNotFound);
}

// ============================================================================================
// The directory
// ============================================================================================

TEST_F(UniqueNameTest, TheDirectoryGetsItsBackslashInTheCallersVariable) {
    // No lookup finds a file, so the first candidate is the result whatever the directory.
    Script({{kFindFirst, seam::Answer::Failure(2)}});
    SetTick(0x04D2);
    const struct {
        std::string directory;
        std::string after;
        std::string result;
    } cases[] = {
        {"C:\\OUT", "C:\\OUT\\", "C:\\OUT\\1234"},
        {"C:\\OUT\\", "C:\\OUT\\", "C:\\OUT\\1234"},
        {"", "", "1234"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory);
        runtime::Text directory = c.directory;
        EXPECT_EQ(UniqueName(directory), c.result);
        EXPECT_EQ(directory, c.after);
    }
}

// A lookup that fails (path not found, a drive not ready) is not a "yes": the search ends
// at that candidate even though a file of its name is there.
TEST_F(UniqueNameTest, AFailingLookupEndsTheSearchAtItsCandidate) {
    MakeFile("1234");
    SetTick(0x04D2);
    for (const seam::Answer& failure : {seam::Answer::Failure(3), seam::Answer::CriticalError(2)}) {
        Script({{kFindFirst, failure}});
        runtime::Text directory;
        EXPECT_EQ(UniqueName(directory), "1234");
        EXPECT_EQ(Requests(kFindFirst).size(), 1u);
    }
}

// ============================================================================================
// The module name
// ============================================================================================

TEST_F(UniqueNameTest, RunsAsTheUniqueModuleAndPutsThePreviousNameBack) {
    std::string during;
    seam::SetHook([&during](const seam::Request& request) {
        if (request.function == kFindFirst) {
            during = runtime::SetModule(runtime::kModuleUnique);  // reads it, leaves it
        }
        return seam::Answer::PassOn();
    });
    SetTick(0);
    runtime::Text directory;
    UniqueName(directory);
    EXPECT_EQ(during, "UNIQUE  ");
    EXPECT_STREQ(runtime::SetModule(runtime::kModuleTolva), "TOLVA   ");
}

TEST_F(UniqueNameTest, ARunTimeErrorInsideItNamesTheUniqueModule) {
    // A directory of the longest text: appending the backslash exceeds it (error 5).
    runtime::Text directory(runtime::kMaxTextLength, 'D');
    EXPECT_EQ(ExitCodeOf([&] { UniqueName(directory); }), 255);
    EXPECT_NE(output_.find("Illegal function call in module UNIQUE   at address "), std::string::npos) << output_;
}

}  // namespace
}  // namespace driver::test
