// start_test.cpp - the start sequence: the DOS version, memory, the break flag, the
// vectors 23h and 24h, and what the end sequence puts back.
#include <gtest/gtest.h>

#include <string>

#include "runtime/channels.h"
#include "tests/runtime/runtime_fixture.h"

namespace runtime::testing {
namespace {

using platform::seam::Answer;

// ============================================================================================
// DOS version
// ============================================================================================

// A version and how the start ends for it: -1 when it goes on to the driver.
struct VersionCase {
    // The major and minor numbers are the ones ScriptVersion puts into DOS's answer, with the
    // minor in hundredths: 2 and 10 stand for DOS 2.10.
    uint8_t major;
    uint8_t minor;
    int exitCode;
    const char* output;
};

// DOS 1 leaves silently; DOS 2.00 to 2.09 get the R6004 text and 255; 2.10 and later run.
const VersionCase kVersionCases[] = {
    {0, 0, 0, ""},
    {1, 25, 0, ""},
    {2, 0, 255, "\r\nrun-time error R6004\r\n- DOS 2.10 or later required"},
    {2, 5, 255, "\r\nrun-time error R6004\r\n- DOS 2.10 or later required"},
    {2, 9, 255, "\r\nrun-time error R6004\r\n- DOS 2.10 or later required"},
    {2, 10, -1, ""},
    {3, 0, -1, ""},
    {5, 0, -1, ""},
};

// Each row of the table runs as a test of its own, with a new fixture, so a start that ended early
// leaves no script or output behind for the next row.
class VersionTest : public RuntimeTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionTest, EndsOrGoesOnAsTheVersionSays) {
    const VersionCase& version = GetParam();
    // The major number goes into the low byte and the minor into the high byte, so 2.10 is
    // answered as 0A02h.
    ScriptVersion(version.major, version.minor);
    const platform::InterruptVector breakBefore = platform::GetVector(platform::kBreakInterrupt);
    // ExitCodeIfEnded holds no value when Start returns normally. The -1 put in its place cannot
    // be mistaken for the 0 or 255 of a real end.
    const int exitCode = ExitCodeIfEnded([] { Start(); }).value_or(-1);
    EXPECT_EQ(exitCode, version.exitCode);
    EXPECT_EQ(output_, version.output);
    if (exitCode >= 0) {
        // Ended before anything was changed or asked: no end sequence ran.
        EXPECT_EQ(platform::GetVector(platform::kBreakInterrupt), breakBefore);
        // An empty log shows that the version is judged before memory is resized or a device is
        // asked about.
        EXPECT_TRUE(Requests(kResizeMemory).empty());
        EXPECT_TRUE(Requests(kDeviceInformation).empty());
    } else {
        // Without this check, a start that returned early without ending the process would pass as
        // a good version.
        EXPECT_FALSE(Requests(kResizeMemory).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, VersionTest, ::testing::ValuesIn(kVersionCases));

// ============================================================================================
// Memory
// ============================================================================================

// DOS's answers to the two 4Ah requests and the text the start ends with ("" runs on).
struct MemoryCase {
    // The name becomes the last part of the test's name, so it must be unique in the table and
    // hold only letters, digits and underscores.
    const char* name;
    // The answers are used up in order and later requests go to DOS itself, so an empty list
    // leaves even the first request unscripted.
    std::vector<Answer> answers;
    const char* output;
};

// A refusal with code 8 (not enough memory) also carries the size of the largest block available,
// in paragraphs of 16 bytes.
Answer Largest(uint16_t paragraphs) {
    Answer answer = Answer::Failure(8);
    answer.value = paragraphs;
    return answer;
}

// The two Largest rows sit on either side of the limit: 4096 paragraphs are 65536 bytes and run
// on, 4095 are 65520 and do not. Codes 7, 9 and 5 on the first request, and 7 on the second, all
// give the arena text.
const MemoryCase kMemoryCases[] = {
    {"HostGrantsAtOnce", {}, ""},
    {"LargestHoldsTheDataArea", {Largest(4096), Answer::PassOn()}, ""},
    {"LargestTooSmall", {Largest(4095), Answer::PassOn()}, "Out of memory"},
    {"ChainDamaged", {Answer::Failure(7)}, "DOS memory-arena error"},
    {"BadBlock", {Answer::Failure(9)}, "DOS memory-arena error"},
    {"SecondRequestRefused", {Largest(8000), Answer::Failure(7)}, "DOS memory-arena error"},
    {"UnexpectedCode", {Answer::Failure(5)}, "DOS memory-arena error"},
};

class MemoryTest : public RuntimeTest, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(MemoryTest, EndsWithTheTextAloneAndCodeZero) {
    const MemoryCase& memory = GetParam();
    ScriptInTurn(kResizeMemory, memory.answers);
    const platform::InterruptVector breakBefore = platform::GetVector(platform::kBreakInterrupt);
    const platform::InterruptVector criticalBefore = platform::GetVector(platform::kCriticalErrorInterrupt);
    const int exitCode = ExitCodeIfEnded([] { Start(); }).value_or(-1);
    EXPECT_EQ(output_, memory.output);
    // Rows without a text run on, and a completed start has replaced the vectors, so the checks
    // further down hold only for the rows that ended.
    if (std::string(memory.output).empty()) {
        EXPECT_EQ(exitCode, -1);
        return;
    }
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(Requests(kDeviceInformation).empty());
    // Both vectors must be as they were, because these ends come before the start takes them over.
    EXPECT_EQ(platform::GetVector(platform::kBreakInterrupt), breakBefore);
    EXPECT_EQ(platform::GetVector(platform::kCriticalErrorInterrupt), criticalBefore);
}

INSTANTIATE_TEST_SUITE_P(Answers, MemoryTest, ::testing::ValuesIn(kMemoryCases),
                         [](const auto& instance) { return std::string(instance.param.name); });

// ============================================================================================
// Break flag and vectors
// ============================================================================================

using StartStateTest = RuntimeTest;

TEST_F(StartStateTest, BreakCheckingIsOffDuringTheRunAndRestoredAtTheEnd) {
    // Both values are needed. With false alone, a run that never touched the flag would pass; with
    // true alone, an end that simply switched it on would.
    for (const bool atStart : {true, false}) {
        platform::SetBreakFlag(atStart);
        Start();
        EXPECT_FALSE(platform::GetBreakFlag());
        // EndProgram throws instead of ending the process, which lets the loop start the program a
        // second time.
        EXPECT_EQ(ExitCodeOf([] { EndProgram(); }), 0);
        EXPECT_EQ(platform::GetBreakFlag(), atStart);
    }
}

// A run-time error leaves by RaiseError and not by a direct call of EndProgram, so the restoring
// has to be proved on that path as well.
TEST_F(StartStateTest, BreakCheckingIsRestoredAfterAFailureReportToo) {
    platform::SetBreakFlag(true);
    Start();
    EXPECT_EQ(ExitCodeOf([] { RaiseError(ErrorNumber::kDiskFull); }), 255);
    EXPECT_TRUE(platform::GetBreakFlag());
}

TEST_F(StartStateTest, VectorsAreTakenAtStartAndPutBackAtTheEnd) {
    const platform::InterruptVector breakBefore = platform::GetVector(platform::kBreakInterrupt);
    const platform::InterruptVector criticalBefore = platform::GetVector(platform::kCriticalErrorInterrupt);
    Start();
    const platform::InterruptVector breakDuring = platform::GetVector(platform::kBreakInterrupt);
    // This must be an ASSERT: the pointer is called below, and a null one would crash the whole
    // test program.
    ASSERT_NE(breakDuring.brk, nullptr);
    EXPECT_NE(breakDuring, breakBefore);
    breakDuring.brk();  // the break handler returns at once
    EXPECT_EQ(platform::GetVector(platform::kCriticalErrorInterrupt).critical, &ChannelCriticalErrorHandler);
    // The code 1 differs from the default 0 of the other tests, which shows that EndProgram hands
    // its argument through.
    EXPECT_EQ(ExitCodeOf([] { EndProgram(1); }), 1);
    EXPECT_EQ(platform::GetVector(platform::kBreakInterrupt), breakBefore);
    EXPECT_EQ(platform::GetVector(platform::kCriticalErrorInterrupt), criticalBefore);
}

TEST_F(StartStateTest, ANormalStartWritesNothing) {
    Start();
    // The output is checked before and after the end, so that a failure tells which of the two
    // sequences wrote something.
    EXPECT_EQ(output_, "");
    EXPECT_EQ(ExitCodeOf([] { EndProgram(); }), 0);
    EXPECT_EQ(output_, "");
}

}  // namespace
}  // namespace runtime::testing
