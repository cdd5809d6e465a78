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

// The packed file's search: the bare number and the number with the extension are both
// asked about, except for the numbers known to be taken (noted, or found taken by an
// earlier search of the run), which are passed over without a lookup; a given first
// number stands in for the tick word.
TEST_F(UniqueNameTest, ThePackedFileSearchAsksOnceAboutEachTakenNumber) {
    const struct {
        std::vector<int32_t> noted;  // in this order
        int32_t from;
        std::vector<std::string> files;
        std::string number;
        std::vector<std::string> lookups;
    } cases[] = {
        {{}, kFromTick, {}, "1234", {"1234", "1234.VRN"}},
        {{}, kFromTick, {"1234.VRN"}, "1235", {"1234", "1234.VRN", "1235", "1235.VRN"}},
        {{}, kFromTick, {"1234"}, "1235", {"1234", "1235", "1235.VRN"}},
        {{1234, 1235}, kFromTick, {}, "1236", {"1236", "1236.VRN"}},
        {{1236, 1234, 1235}, kFromTick, {}, "1237", {"1237", "1237.VRN"}},  // runs joined in any order
        {{1235}, kFromTick, {}, "1234", {"1234", "1234.VRN"}},
        {{1235, 1237}, kFromTick, {"1234", "1236.VRN"}, "1238", {"1234", "1236", "1236.VRN", "1238", "1238.VRN"}},
        {{}, 2000, {}, "2000", {"2000", "2000.VRN"}},
        {{2000}, 2000, {}, "2001", {"2001", "2001.VRN"}},
    };
    SetTick(0x04D2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number + " from " + std::to_string(c.from));
        ForgetTaken();
        for (const int32_t number : c.noted) NoteTaken(number);
        for (const std::string& file : c.files) MakeFile(file);
        seam::ClearLog();
        runtime::Text directory;
        EXPECT_EQ(UniqueName(directory, ".VRN", c.from), c.number);
        EXPECT_EQ(Candidates(), c.lookups);
        // Searched again, only the free number is asked about.
        seam::ClearLog();
        EXPECT_EQ(UniqueName(directory, ".VRN", c.from), c.number);
        EXPECT_EQ(Candidates(), (std::vector<std::string>{c.number, c.number + ".VRN"}));
        for (const std::string& file : c.files) std::filesystem::remove(HostPath(file));
    }
    // The plain search knows nothing of packed files.
    ForgetTaken();
    NoteTaken(1234);
    runtime::Text directory;
    EXPECT_EQ(UniqueName(directory), "1234");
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
