// transfer_test.cpp - what ends a read or write of several host calls: the end of a file
// and a full disk give a short count; any other failure, after some bytes or none, fails
// the whole request, with the position back where it began.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

#include "tests/platform/platform_test.h"
#include "tests/support/command_line.h"

namespace platform::testsupport {
namespace {

// The interrupt 24h handler of these tests: records the call, answers as told.
std::vector<CriticalError> gCriticalCalls;
CriticalAction gCriticalAnswer = CriticalAction::Fail;

CriticalAction RecordCritical(const CriticalError& error) {
    gCriticalCalls.push_back(error);
    return gCriticalAnswer;
}

// Host-call scripts: each entry answers one host call in turn; calls after the script
// are made as usual.
constexpr size_t kHalf = SIZE_MAX - 1;  // stands for "half of what the call asks"
struct Step {
    size_t most;
    int error;
};
const Step kHalfOfIt{kHalf, 0};
Step FailWith(int error) { return {SIZE_MAX, error}; }

class HostTransfers : public TempDirectoryTest {
protected:
    void SetUp() override {
        TempDirectoryTest::SetUp();
        gCriticalCalls.clear();
        gCriticalAnswer = CriticalAction::Fail;
        SetVector(kCriticalErrorInterrupt, InterruptVector{RecordCritical, nullptr});
        for (size_t i = 0; i < kFileSize; ++i) contents_ += static_cast<char>('a' + i % 26);
        WriteHostFile("DATA.BIN", contents_);
    }

    // Scripts the host calls of requests in the direction `write`.
    void Script(bool write, std::vector<Step> steps) {
        seam::SetHostHook([write, steps, next = size_t{0}](const seam::HostCall& call) mutable {
            seam::HostFault fault;
            if (call.write != write || next == steps.size()) return fault;
            const Step step = steps[next++];
            fault.most = step.most == kHalf ? call.count / 2 : step.most;
            fault.error = step.error;
            return fault;
        });
    }

    int64_t Position(uint16_t handle) { return MoveFilePointer(handle, 0, kSeekFromCurrent).position; }

    static constexpr size_t kFileSize = 3000;
    static constexpr uint16_t kAsked = 2000;
    std::string contents_;
};

TEST_F(HostTransfers, ReadsEndShortOnlyAtTheEndOfTheFile) {
    const struct {
        const char* what;
        std::vector<Step> script;
        int64_t start;
        bool critical;    // critical error 11, a read fault, answered with fail
        uint16_t answer;  // the byte count, or the error code when it failed
    } cases[] = {
        {"half, then an I/O error", {kHalfOfIt, FailWith(EIO)}, 0, true, kErrorFailOnInt24},
        {"an I/O error at once", {FailWith(EIO)}, 0, true, kErrorFailOnInt24},
        // At the size the host gave for the file, a short read is its end: nothing is read after it.
        {"half near the end reaches the end, and no I/O error", {kHalfOfIt, FailWith(EIO)}, 2500, false, 500},
        {"half, then denied", {kHalfOfIt, FailWith(EACCES)}, 0, false, kErrorAccessDenied},
        {"half, then the rest", {kHalfOfIt}, 0, false, kAsked},
        {"half, interrupted, the rest", {kHalfOfIt, FailWith(EINTR)}, 0, false, kAsked},
        {"half, then the end of the file", {kHalfOfIt}, 2500, false, 500},
    };
    for (const auto& test : cases) {
        gCriticalCalls.clear();
        const uint16_t handle = OpenOrFail("DATA.BIN", kAccessRead);
        ASSERT_EQ(MoveFilePointer(handle, test.start, kSeekFromStart).position, test.start);
        Script(false, test.script);
        std::string bytes(kAsked, '\0');
        const DosAnswer answer = ReadFile(handle, bytes.data(), kAsked);
        seam::SetHostHook(nullptr);
        const bool failed = test.critical || test.answer == kErrorAccessDenied;
        EXPECT_EQ(answer.failed, failed) << test.what;
        EXPECT_EQ(answer.value, test.answer) << test.what;
        ASSERT_EQ(gCriticalCalls.size(), test.critical ? 1u : 0u) << test.what;
        if (test.critical) {
            EXPECT_EQ(gCriticalCalls[0].code, 11) << test.what;
            EXPECT_FALSE(gCriticalCalls[0].isWrite) << test.what;
        }
        // A failed read moved nothing; a read that came back moved what it gives.
        EXPECT_EQ(Position(handle), test.start + (failed ? 0 : answer.value)) << test.what;
        if (!failed) {
            const auto moved = static_cast<size_t>(answer.value);
            EXPECT_EQ(bytes.substr(0, moved), contents_.substr(static_cast<size_t>(test.start), moved)) << test.what;
        }
        CloseFile(handle);
    }
}

TEST_F(HostTransfers, WritesEndShortOnlyOnAFullDisk) {
    const std::string block(kAsked, 'W');
    const struct {
        const char* what;
        std::vector<Step> script;
        bool critical;  // critical error 10, a write fault, answered with fail
        bool failed;
        uint16_t answer;
    } cases[] = {
        {"half, then an I/O error", {kHalfOfIt, FailWith(EIO)}, true, true, kErrorFailOnInt24},
        {"an I/O error at once", {FailWith(EIO)}, true, true, kErrorFailOnInt24},
        {"half, then a broken pipe", {kHalfOfIt, FailWith(EPIPE)}, false, true, kErrorGeneralFailure},
        {"half, then no space", {kHalfOfIt, FailWith(ENOSPC)}, false, false, kAsked / 2},
        {"half, then over quota", {kHalfOfIt, FailWith(EDQUOT)}, false, false, kAsked / 2},
        {"half, then over the size limit", {kHalfOfIt, FailWith(EFBIG)}, false, false, kAsked / 2},
        {"no space at once", {FailWith(ENOSPC)}, false, false, 0},
        {"half, then the rest", {kHalfOfIt}, false, false, kAsked},
        {"half, interrupted, the rest", {kHalfOfIt, FailWith(EINTR)}, false, false, kAsked},
    };
    for (const auto& test : cases) {
        gCriticalCalls.clear();
        WriteHostFile("DATA.BIN", contents_);
        const uint16_t handle = OpenOrFail("DATA.BIN", kAccessReadWrite);
        ASSERT_EQ(MoveFilePointer(handle, 100, kSeekFromStart).position, 100);
        Script(true, test.script);
        const DosAnswer answer = WriteFile(handle, block.data(), kAsked);
        seam::SetHostHook(nullptr);
        EXPECT_EQ(answer.failed, test.failed) << test.what;
        EXPECT_EQ(answer.value, test.answer) << test.what;
        ASSERT_EQ(gCriticalCalls.size(), test.critical ? 1u : 0u) << test.what;
        if (test.critical) {
            EXPECT_EQ(gCriticalCalls[0].code, 10) << test.what;
            EXPECT_TRUE(gCriticalCalls[0].isWrite) << test.what;
        }
        EXPECT_EQ(Position(handle), 100 + (test.failed ? 0 : answer.value)) << test.what;
        CloseFile(handle);
    }
}

TEST_F(HostTransfers, ARetryAfterAPartlyDoneRequestRepeatsItExactly) {
    gCriticalAnswer = CriticalAction::Retry;
    // A read: half the bytes, an I/O error, and the retry reads the same bytes again.
    const uint16_t reading = OpenOrFail("DATA.BIN", kAccessRead);
    Script(false, {kHalfOfIt, FailWith(EIO)});
    std::string bytes(kAsked, '\0');
    const DosAnswer read = ReadFile(reading, bytes.data(), kAsked);
    EXPECT_FALSE(read.failed);
    EXPECT_EQ(read.value, kAsked);
    EXPECT_EQ(bytes, contents_.substr(0, kAsked));
    EXPECT_EQ(Position(reading), kAsked);
    CloseFile(reading);
    // A write: the retry puts the bytes where the request began, once.
    const uint16_t writing = OpenOrFail("DATA.BIN", kAccessReadWrite);
    ASSERT_EQ(MoveFilePointer(writing, 10, kSeekFromStart).position, 10);
    Script(true, {kHalfOfIt, FailWith(EIO)});
    const std::string block(kAsked, 'W');
    const DosAnswer written = WriteFile(writing, block.data(), kAsked);
    seam::SetHostHook(nullptr);
    EXPECT_FALSE(written.failed);
    EXPECT_EQ(written.value, kAsked);
    EXPECT_EQ(Position(writing), 10 + kAsked);
    CloseFile(writing);
    EXPECT_EQ(gCriticalCalls.size(), 2u);
    EXPECT_EQ(ReadHostFile("DATA.BIN"), contents_.substr(0, 10) + block + contents_.substr(10 + kAsked));
}

TEST_F(HostTransfers, AnInterruptedCallIsNotMadeAgainWithATerminatingSignalRecorded) {
    CommandLine line({"tolva"});
    PlatformStart(line.Count(), line.Words());
    HoldTermination(true);
    raise(SIGTERM);
    const std::string block(kAsked, 'W');
    for (const bool write : {false, true}) {
        const uint16_t handle = OpenOrFail("DATA.BIN", kAccessReadWrite);
        Script(write, {kHalfOfIt, FailWith(EINTR)});
        std::string bytes(kAsked, '\0');
        const DosAnswer answer =
            write ? WriteFile(handle, block.data(), kAsked) : ReadFile(handle, bytes.data(), kAsked);
        seam::SetHostHook(nullptr);
        // The request fails and moved nothing, and the program finds the signal.
        EXPECT_TRUE(answer.failed) << write;
        EXPECT_EQ(answer.value, kErrorGeneralFailure) << write;
        EXPECT_EQ(Position(handle), 0) << write;
        CloseFile(handle);
    }
    EXPECT_TRUE(gCriticalCalls.empty());
    EXPECT_EQ(TakeTerminationSignal(), SIGTERM);
    HoldTermination(false);
}

}  // namespace
}  // namespace platform::testsupport
