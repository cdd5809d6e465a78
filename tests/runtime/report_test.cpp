// report_test.cpp - the failure report, the end sequence, the key prompt and the exit
// codes.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "tests/runtime/failing_allocation.h"
#include "tests/runtime/runtime_fixture.h"

extern "C" char __executable_start;

namespace runtime::testing {
namespace {

using platform::seam::Answer;

constexpr const char* kKeyPrompt = "\r\nHit any key to return to system";

// The report line without its location: CR LF, text, " in ", "module ", the module name.
std::string ReportStart(const std::string& text, const std::string& module) {
    return "\r\n" + text + " in module " + module + " at address ";
}

// The 9 characters "XXXX:XXXX" (upper-case hexadecimal) at `at` in `output`, and the
// offset they spell; nullopt when they are not there.
std::optional<uint32_t> LocationAt(const std::string& output, size_t at) {
    constexpr size_t kLength = 9;
    constexpr size_t kColon = 4;
    if (at + kLength > output.size()) {
        return std::nullopt;
    }
    uint32_t offset = 0;
    for (size_t i = 0; i < kLength; ++i) {
        const char ch = output[at + i];
        if (i == kColon) {
            if (ch != ':') {
                return std::nullopt;
            }
            continue;
        }
        const bool digit = ch >= '0' && ch <= '9';
        const bool letter = ch >= 'A' && ch <= 'F';
        if (!digit && !letter) {
            return std::nullopt;
        }
        offset = offset << 4 | static_cast<uint32_t>(digit ? ch - '0' : ch - 'A' + 10);
    }
    return offset;
}

// The offset of a whole report of `text` in module TOLVA that `output` is exactly.
std::optional<uint32_t> WholeReport(const std::string& output, const std::string& text) {
    const std::string start = ReportStart(text, "TOLVA   ");
    const std::optional<uint32_t> location = LocationAt(output, start.size());
    const bool whole = output.size() == start.size() + 9 + 2 && output.rfind(start, 0) == 0 &&
                       output.substr(start.size() + 9) == "\r\n";
    return whole ? location : std::nullopt;
}

// ============================================================================================
// Report
// ============================================================================================

class ReportTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        ScriptConsole(false, false);
        Start();
    }
};

// An error number and the text its report shows.
struct ReportCase {
    int number;
    const char* text;
};

TEST_F(ReportTest, WritesTheOneLineReportAndEndsWith255) {
    const ReportCase cases[] = {
        {61, "Disk full"},         {75, "Path/File access error"}, {2, "Syntax error"},        {1, "Unprintable error"},
        {60, "Unprintable error"}, {254, "Unprintable error"},     {255, "Unprintable error"},
    };
    for (const ReportCase& report : cases) {
        SCOPED_TRACE(report.number);
        output_.clear();
        Start();
        EXPECT_EQ(ExitCodeOf([&] { RaiseError(static_cast<ErrorNumber>(report.number)); }), 255);
        EXPECT_TRUE(WholeReport(output_, report.text).has_value()) << output_;
    }
}

TEST_F(ReportTest, GoesOutByDirectConsoleOutputWhileRedirected) {
    platform::seam::ClearLog();
    EXPECT_EQ(ExitCodeOf([] { RaiseError(ErrorNumber::kFileNotFound); }), 255);
    EXPECT_TRUE(Requests(kWrite).empty());
    EXPECT_TRUE(Requests(kFlushKeyboard).empty());
    EXPECT_EQ(output_.rfind(ReportStart("File not found", "TOLVA   "), 0), 0u);
}

TEST_F(ReportTest, NamesTheModuleThatIsRunning) {
    EXPECT_EQ(SetModule(kModuleUnique), std::string(kModuleTolva));
    EXPECT_EQ(ExitCodeOf([] { RaiseError(ErrorNumber::kDiskFull); }), 255);
    EXPECT_EQ(output_.rfind(ReportStart("Disk full", "UNIQUE  "), 0), 0u) << output_;
}

TEST_F(ReportTest, TheModuleGivesWayToThePreviousOne) {
    const char* previous = SetModule(kModuleUnique);
    EXPECT_EQ(SetModule(previous), std::string(kModuleUnique));
    EXPECT_EQ(ExitCodeOf([] { RaiseError(ErrorNumber::kDiskFull); }), 255);
    EXPECT_EQ(output_.rfind(ReportStart("Disk full", "TOLVA   "), 0), 0u) << output_;
}

// ============================================================================================
// Location
// ============================================================================================

// A known call site: the report's location must fall inside this function.
[[gnu::noinline]] void RaiseFromKnownPlace() { RaiseError(ErrorNumber::kDiskFull); }

// A service that fails inside another: the location is that of the outer call.
const Text kLongestText(kMaxTextLength, 'a');
[[gnu::noinline]] void JoinFromKnownPlace() { (void)Join(kLongestText, kLongestText); }

uint32_t OffsetOf(void (*function)()) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(function) -
                                 reinterpret_cast<uintptr_t>(&__executable_start));
}

TEST_F(ReportTest, TheLocationIsTheCallIntoTheService) {
    // The call lies a few instructions into the caller; sanitizer builds add some more.
    constexpr uint32_t kCallerReach = 512;
    const std::pair<void (*)(), const char*> callers[] = {
        {&RaiseFromKnownPlace, "Disk full"},
        {&JoinFromKnownPlace, "Illegal function call"},
    };
    for (const auto& [caller, text] : callers) {
        output_.clear();
        Start();
        EXPECT_EQ(ExitCodeOf(caller), 255);
        const std::optional<uint32_t> location = WholeReport(output_, text);
        ASSERT_TRUE(location.has_value()) << output_;
        EXPECT_GT(*location, OffsetOf(caller));
        EXPECT_LT(*location, OffsetOf(caller) + kCallerReach);
    }
}

// ============================================================================================
// Key prompt
// ============================================================================================

// The console state and whether the end after a failure shows the key prompt.
struct PromptCase {
    bool inputIsConsole;
    bool outputIsConsole;
    bool prompts;
};

class KeyPromptTest : public RuntimeTest, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(KeyPromptTest, OnlyWhenBothHandlesAreTheConsole) {
    const PromptCase& prompt = GetParam();
    ScriptConsole(prompt.inputIsConsole, prompt.outputIsConsole);
    Script(kFlushKeyboard, Answer::WithValue('k'));
    Start();
    platform::seam::ClearLog();
    EXPECT_EQ(ExitCodeOf([] { RaiseError(ErrorNumber::kDiskNotReady); }), 255);
    const std::string report = ReportStart("Disk not ready", "TOLVA   ");
    ASSERT_EQ(output_.rfind(report, 0), 0u) << output_;
    const size_t reportEnd = output_.find("\r\n", report.size());
    ASSERT_NE(reportEnd, std::string::npos);
    const std::string after = output_.substr(reportEnd + 2);
    const auto keyboard = Requests(kFlushKeyboard);
    if (prompt.prompts) {
        EXPECT_EQ(after, std::string(kKeyPrompt) + "\r\n");
        ASSERT_EQ(keyboard.size(), 2u);
        EXPECT_EQ(keyboard[0].al, 0x07);  // discard type-ahead, wait for one key
        EXPECT_EQ(keyboard[1].al, 0x00);  // discard what is left
    } else {
        EXPECT_EQ(after, "");
        EXPECT_TRUE(keyboard.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(ConsoleStates, KeyPromptTest,
                         ::testing::Values(PromptCase{true, true, true}, PromptCase{false, true, false},
                                           PromptCase{true, false, false}, PromptCase{false, false, false}));

TEST_F(RuntimeTest, ANormalEndOnTheConsoleHasNoPrompt) {
    ScriptConsole(true, true);
    Start();
    platform::seam::ClearLog();
    EXPECT_EQ(ExitCodeOf([] { EndProgram(1); }), 1);
    EXPECT_EQ(output_, "");
    EXPECT_TRUE(Requests(kFlushKeyboard).empty());
}

// ============================================================================================
// Exit codes
// ============================================================================================

TEST_F(RuntimeTest, EndProgramSetsTheLowEightBitsOfTheCode) {
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {257, 1}, {255, 255}, {-1, 255}};
    for (const auto& [code, exitCode] : cases) {
        Start();
        EXPECT_EQ(ExitCodeOf([code = code] { EndProgram(code); }), exitCode) << code;
    }
    Start();
    EXPECT_EQ(ExitCodeOf([] { EndProgram(); }), 0);
}

// ============================================================================================
// Failure cleanup and errors during the end
// ============================================================================================

std::string* gOutputAtCleanup = nullptr;
int gCleanups = 0;
std::string gSeenAtCleanup;

void NoteCleanup() {
    ++gCleanups;
    gSeenAtCleanup = *gOutputAtCleanup;
}

void FailingCleanup() {
    ++gCleanups;
    RaiseError(ErrorNumber::kDeviceIoError);
}

// A cleanup of two steps whose first fails: each step is marked taken before it is tried.
bool gFirstStepTaken = false;
bool gSecondStepDone = false;
void CleanupFailingAtItsFirstStep() {
    ++gCleanups;
    if (!std::exchange(gFirstStepTaken, true)) RaiseError(ErrorNumber::kDeviceIoError);
    gSecondStepDone = true;
}

class FailureCleanupTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        ScriptConsole(true, true);
        Script(kFlushKeyboard, Answer::WithValue('k'));
        gOutputAtCleanup = &output_;
        gCleanups = 0;
        gSeenAtCleanup.clear();
        Start();
    }
};

TEST_F(FailureCleanupTest, RunsOnceAfterTheReportAndBeforeThePrompt) {
    SetFailureCleanup(&NoteCleanup);
    EXPECT_EQ(ExitCodeOf([] { RaiseError(ErrorNumber::kDiskFull); }), 255);
    EXPECT_EQ(gCleanups, 1);
    EXPECT_NE(gSeenAtCleanup.find(" at address "), std::string::npos);
    EXPECT_EQ(gSeenAtCleanup.find("Hit any key"), std::string::npos);
    EXPECT_NE(output_.find(kKeyPrompt), std::string::npos);
}

TEST_F(FailureCleanupTest, DoesNotRunAtANormalEnd) {
    SetFailureCleanup(&NoteCleanup);
    EXPECT_EQ(ExitCodeOf([] { EndProgram(); }), 0);
    EXPECT_EQ(gCleanups, 0);
}

// An error inside the cleanup adds no report: the first one stands alone, the cleanup
// goes on with its next step, and the end sequence runs to the end. A cleanup that fails
// at every call is given up after a bounded number of calls.
TEST_F(FailureCleanupTest, AnErrorDuringTheCleanupAddsNoReportAndTheCleanupGoesOn) {
    struct Case {
        const char* what;
        void (*cleanup)();
        bool secondStepDone;
    };
    const Case cases[] = {
        {"its first step fails", &CleanupFailingAtItsFirstStep, true},
        {"every call fails", &FailingCleanup, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        output_.clear();
        gCleanups = 0;
        gFirstStepTaken = false;
        gSecondStepDone = false;
        platform::SetBreakFlag(true);
        Start();
        SetFailureCleanup(test.cleanup);
        EXPECT_EQ(ExitCodeOf([] { RaiseError(ErrorNumber::kDiskFull); }), 255);
        EXPECT_GE(gCleanups, 2);
        EXPECT_EQ(gSecondStepDone, test.secondStepDone);
        EXPECT_EQ(output_.rfind(ReportStart("Disk full", "TOLVA   "), 0), 0u) << output_;
        EXPECT_EQ(output_.find(" in module "), output_.rfind(" in module ")) << output_;
        EXPECT_EQ(output_.find("Device I/O error"), std::string::npos) << output_;
        EXPECT_EQ(output_.find("Hit any key"), output_.rfind("Hit any key"));
        EXPECT_NE(output_.find("Hit any key"), std::string::npos);
        EXPECT_TRUE(platform::GetBreakFlag());
    }
}

// A channel whose buffered bytes cannot be written out when the end closes it: the end
// reports that once and finishes, instead of closing the channels again.
TEST_F(RuntimeTest, AChannelThatFailsToCloseAtTheEndIsReportedOnce) {
    ScriptConsole(false, false);
    Start();
    OpenChannel(DosPath("OUT.VRN"), 2, ChannelMode::Output);
    PrintToChannel(2, "PACKED", false);
    Script(kWrite, Answer::Failure(5));
    EXPECT_EQ(ExitCodeOf([] { EndProgram(); }), 255);
    EXPECT_TRUE(WholeReport(output_, "Path/File access error").has_value()) << output_;
}

// ============================================================================================
// Running out of memory
// ============================================================================================

// A block of memory, allocated with the plain operator new (the one the test replaces),
// kept where the allocation cannot be left out.
struct Block {
    char bytes[64];
};
Block* volatile gBlock = nullptr;

void AllocateABlock() {
    FailNextAllocation();
    gBlock = new Block;
}

void AllocateInUnique() {
    SetModule(kModuleUnique);
    AllocateABlock();
}

void AllocateTheNameList() {
    FailNextAllocation();
    (void)MakeNameList(100);
}

// A text built first: its own error goes with it.
void AllocateAfterAText() {
    (void)Join("LEFT ", Text(40, 'r'));
    AllocateABlock();
}

// Where an allocation fails, and the module and text of the report it gives.
struct AllocationCase {
    const char* where;
    void (*allocate)();
    const char* module;
    const char* text;
};

TEST_F(FailureCleanupTest, AnAllocationFailureIsOutOfMemoryWithTheWholeEnd) {
    const AllocationCase cases[] = {
        {"outside the services", &AllocateABlock, "TOLVA   ", "Out of memory"},
        {"in another module", &AllocateInUnique, "UNIQUE  ", "Out of memory"},
        {"for the name list", &AllocateTheNameList, "TOLVA   ", "Out of memory"},
        {"after a text", &AllocateAfterAText, "TOLVA   ", "Out of memory"},
    };
    for (const AllocationCase& allocation : cases) {
        SCOPED_TRACE(allocation.where);
        output_.clear();
        gCleanups = 0;
        Start();
        SetFailureCleanup(&NoteCleanup);
        EXPECT_EQ(ExitCodeOf(allocation.allocate), 255);
        EXPECT_EQ(output_.rfind(ReportStart(allocation.text, allocation.module), 0), 0u) << output_;
        EXPECT_EQ(gCleanups, 1);
        EXPECT_NE(output_.find(kKeyPrompt), std::string::npos);
    }
    delete gBlock;
}

int gCountedCleanups = 0;
void CountCleanup() { ++gCountedCleanups; }

// Memory gone for good when the report begins: the report, the closing of a channel with
// bytes in its buffer, the failure cleanup and the key prompt need none, so there is one
// report and the bytes reach the file. The first round has memory: the test's own seam
// grows its records at the first use of each request, which the second round then reuses.
TEST_F(FailureCleanupTest, TheReportAndTheEndNeedNoMemory) {
    const std::string dosName = DosPath("OUT.VRN");
    for (const bool memoryGone : {false, true}) {
        SCOPED_TRACE(memoryGone);
        Start();
        SetFailureCleanup(&CountCleanup);
        gCountedCleanups = 0;
        OpenChannel(dosName, 2, ChannelMode::Output);
        PrintToChannel(2, "PACKED", false);
        output_.clear();
        output_.reserve(1024);
        platform::seam::ClearLog();
        FailAllocations(memoryGone);
        const int exitCode = ExitCodeOf([] { RaiseError(ErrorNumber::kDiskFull); });
        FailAllocations(false);
        EXPECT_EQ(exitCode, 255);
        EXPECT_EQ(output_.rfind(ReportStart("Disk full", "TOLVA   "), 0), 0u) << output_;
        EXPECT_EQ(output_.find(" in module "), output_.rfind(" in module ")) << output_;
        EXPECT_NE(output_.find(kKeyPrompt), std::string::npos);
        EXPECT_EQ(gCountedCleanups, 1);
        EXPECT_EQ(ReadHostFile("OUT.VRN"), "PACKED");
    }
}

}  // namespace
}  // namespace runtime::testing
