// errors_test.cpp - critical errors through interrupt 24h and the handler's answers,
// vectors 23h and 24h, and the extended error (59h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/platform_test.h"
#include "tests/support/seam_script.h"

namespace platform::testsupport {
namespace {

using namespace dos_functions;

// What the test's interrupt 24h handler saw and answers.
struct HandlerState {
    // In call order, so a retried request adds one entry for each time the handler ran.
    std::vector<CriticalError> calls;
    std::vector<uint16_t> extendedSeen;  // 59h asked from inside the handler
    // Fail ends the request after one call, which suits tests that choose no answer.
    CriticalAction answer = CriticalAction::Fail;
};
// The handler is a plain function that gets just the error, so its record and its answer have to
// be global. SetUp replaces the whole object, or one test's calls would count in the next.
HandlerState gHandler;

// Asking for the extended error here, and not after the request returns, is what shows that the
// code was already set when the handler ran.
CriticalAction RecordingHandler(const CriticalError& error) {
    gHandler.calls.push_back(error);
    gHandler.extendedSeen.push_back(GetExtendedError().code);
    return gHandler.answer;
}

class CriticalErrors : public TempDirectoryTest {
protected:
    // The base class goes first because the file is written into its directory. F.TXT is opened
    // before a test installs a hook, so handle_ is a good handle even where later opens raise
    // critical errors.
    void SetUp() override {
        TempDirectoryTest::SetUp();
        gHandler = HandlerState{};
        SetVector(kCriticalErrorInterrupt, InterruptVector{RecordingHandler, nullptr});
        WriteHostFile("F.TXT", "0123456789");
        handle_ = OpenOrFail("F.TXT");
    }

    // Raises critical error `code` on the next `times` requests of `function`.
    void CriticalOn(platform::seam::DosFunction function, uint8_t code, int times = 1000, uint16_t extended = 0) {
        // The countdown belongs to the hook, which is why the lambda is mutable: a new CriticalOn
        // starts a new count, while raised_ keeps adding up in the fixture. With times = 3, three
        // requests of the function raise the error and the fourth passes on to the real file.
        seam::SetHook([=, this, left = times](const seam::Request& request) mutable {
            if (request.function != function || left == 0) return seam::Answer::PassOn();
            --left;
            ++raised_;
            // An extended error of 0 leaves the platform to derive it from the critical code, as
            // 19 + 2 = 21 for code 2. Another value, such as 32, is reported in its place.
            return seam::Answer::CriticalError(code, true, extended);
        });
    }

    uint16_t handle_ = 0;
    int raised_ = 0;
};

TEST_F(CriticalErrors, HandlerGetsDosCallingConvention) {
    // The direction is that of the operation on the disk: create and delete change the directory
    // and so count as writes, while open and search count as reads.
    const struct {
        platform::seam::DosFunction function;
        bool isWrite;
    } cases[] = {{kRead, false}, {kWrite, true}, {kOpen, false}, {kCreate, true}, {kDelete, true}, {kFindFirst, false}};
    for (const auto& test : cases) {
        // A fresh record for each case keeps the call count below at one and the answer at Fail.
        gHandler = HandlerState{};
        CriticalOn(test.function, 2);
        char bytes[4] = {};
        switch (test.function) {
            case kRead: ReadFile(handle_, bytes, 4); break;
            case kWrite: WriteFile(handle_, bytes, 4); break;
            case kOpen: OpenFile("F.TXT", kAccessRead); break;
            case kCreate: CreateFile("NEW.TXT", 0); break;
            case kDelete: DeleteFile("F.TXT"); break;
            default: FindFirst("*.*", 0); break;
        }
        // The hook would raise the error up to 1000 times, so a single call shows that Fail does
        // not repeat the request. The assertion also guards the indexing that follows.
        ASSERT_EQ(gHandler.calls.size(), 1u) << test.function;
        EXPECT_EQ(gHandler.calls[0].code, 2);
        EXPECT_TRUE(gHandler.calls[0].isDisk);
        EXPECT_EQ(gHandler.calls[0].isWrite, test.isWrite) << test.function;
        // Drives count from 0 for A:, so 2 is C:.
        EXPECT_EQ(gHandler.calls[0].drive, 2);
        // The extended error is set before the handler runs: 19 + the critical code.
        EXPECT_EQ(gHandler.extendedSeen[0], 21);
    }
    // The failed delete and the failed create must have left the host directory as it was.
    EXPECT_TRUE(HostFileExists("F.TXT"));
    EXPECT_FALSE(HostFileExists("NEW.TXT"));
}

TEST_F(CriticalErrors, IgnoreCompletesWithNothingTransferred) {
    gHandler.answer = CriticalAction::Ignore;
    CriticalOn(kRead, 11);
    // Known contents, so that a read which touches the buffer shows.
    char bytes[4] = {'a', 'b', 'c', 'd'};
    const DosAnswer answer = ReadFile(handle_, bytes, 4);
    // To the program, Ignore looks like a successful read at the end of the file: no error and a
    // count of 0. Just the count tells it that nothing arrived.
    EXPECT_FALSE(answer.failed);
    EXPECT_EQ(answer.value, 0);
    EXPECT_EQ(std::string(bytes, 4), "abcd");
    seam::SetHook(nullptr);
    // The file pointer did not move either, so a later read starts at the same byte.
    EXPECT_EQ(MoveFilePointer(handle_, 0, kSeekFromCurrent).position, 0);
}

TEST_F(CriticalErrors, RetryMakesTheRequestAgain) {
    gHandler.answer = CriticalAction::Retry;
    // Three attempts fail and the handler answers Retry each time. The fourth attempt reaches the
    // file and delivers "0123".
    CriticalOn(kRead, 2, 3);
    char bytes[4] = {};
    const DosAnswer answer = ReadFile(handle_, bytes, 4);
    EXPECT_EQ(raised_, 3);
    EXPECT_EQ(gHandler.calls.size(), 3u);
    EXPECT_FALSE(answer.failed);
    EXPECT_EQ(answer.value, 4);
    EXPECT_EQ(std::string(bytes, 4), "0123");
    // The program made one request; the log holds it once.
    int reads = 0;
    for (const seam::Request& request : seam::Log()) reads += request.function == kRead;
    EXPECT_EQ(reads, 1);
}

TEST_F(CriticalErrors, FailGivesError83AndKeepsTheExtendedError) {
    gHandler.answer = CriticalAction::Fail;
    CriticalOn(kOpen, 2, 1, 32);  // a sharing violation that DOS raises as a critical error
    const DosAnswer answer = OpenFile("F.TXT", kAccessRead);
    EXPECT_TRUE(answer.failed);
    // Two codes are kept apart here. The call returns the answer for a failed interrupt 24h, while
    // 59h still names the cause; writing the first over the second would lose the 32.
    EXPECT_EQ(answer.value, kErrorFailOnInt24);
    EXPECT_EQ(gHandler.extendedSeen[0], 32);
    EXPECT_EQ(GetExtendedError().code, 32);
}

TEST_F(CriticalErrors, TerminateEndsTheProcessWith255) {
    gHandler.answer = CriticalAction::Terminate;
    // This has to come before the write, because ending the real process would end the test run
    // with it. ExitCodeOf then yields the code.
    ThrowOnExit();
    CriticalOn(kWrite, 0);
    char byte = 'x';
    EXPECT_EQ(ExitCodeOf([&] { WriteFile(handle_, &byte, 1); }), 255);
    EXPECT_EQ(ReadHostFile("F.TXT"), "0123456789");
}

TEST_F(CriticalErrors, ThePlatformsOwnHandlerFails) {
    // Without this the vector set in SetUp would still lead to RecordingHandler.
    seam::Reset();  // vector 24h back to the start value
    CriticalOn(kRead, 12);
    char bytes[4];
    const DosAnswer answer = ReadFile(handle_, bytes, 4);
    EXPECT_TRUE(answer.failed);
    EXPECT_EQ(answer.value, kErrorFailOnInt24);
    // 19 + 12: the built-in handler's Fail leaves the derived extended error in place, just as a
    // program's own handler does.
    EXPECT_EQ(GetExtendedError().code, 31);
}

TEST_F(CriticalErrors, AnswerOutsideDosFourIsFail) {
    // The cast lets a handler return a value that is none of Ignore, Retry, Terminate and Fail.
    // The platform has to settle on one of them, and Fail returns control to the program without
    // looping.
    SetVector(kCriticalErrorInterrupt,
              InterruptVector{[](const CriticalError&) { return static_cast<CriticalAction>(7); }, nullptr});
    CriticalOn(kRead, 2);
    char bytes[4];
    EXPECT_EQ(ReadFile(handle_, bytes, 4).value, kErrorFailOnInt24);
}

// ============================================================================================
// Vectors
// ============================================================================================

void MyBreak() {}

TEST(InterruptVectors, HoldWhatWasSetAndResetToTheStartValues) {
    // The start values are read next, so vectors left by an earlier test must be gone first.
    seam::Restart();
    const InterruptVector startBreak = GetVector(kBreakInterrupt);
    const InterruptVector startCritical = GetVector(kCriticalErrorInterrupt);
    EXPECT_NE(startBreak.brk, nullptr);
    EXPECT_NE(startCritical.critical, nullptr);
    // The start handler can be called directly and says Fail even for a CriticalError with no
    // fields filled in.
    EXPECT_EQ(startCritical.critical(CriticalError{}), CriticalAction::Fail);

    // The first member serves the critical error vector and the second the break vector; the
    // unused one stays null.
    const InterruptVector mine{RecordingHandler, nullptr};
    SetVector(kCriticalErrorInterrupt, mine);
    SetVector(kBreakInterrupt, InterruptVector{nullptr, MyBreak});
    EXPECT_EQ(GetVector(kCriticalErrorInterrupt), mine);
    EXPECT_EQ(GetVector(kBreakInterrupt).brk, &MyBreak);
    // One Reset has to bring back both vectors, and the comparisons cover the whole
    // InterruptVector.
    seam::Reset();
    EXPECT_EQ(GetVector(kBreakInterrupt), startBreak);
    EXPECT_EQ(GetVector(kCriticalErrorInterrupt), startCritical);
}

// ============================================================================================
// Extended error
// ============================================================================================

using ExtendedErrors = TempDirectoryTest;

TEST_F(ExtendedErrors, DescribeTheLastFailure) {
    EXPECT_EQ(GetExtendedError().code, 0);
    EXPECT_TRUE(OpenFile("MISSING", kAccessRead).failed);
    ExtendedError error = GetExtendedError();
    EXPECT_EQ(error.code, kErrorFileNotFound);
    EXPECT_EQ(error.errorClass, 8);  // not found
    EXPECT_EQ(error.locus, 2);       // a block device
    // A success does not clear it.
    WriteHostFile("F", "");
    const DosAnswer opened = OpenFile("F", kAccessRead);
    EXPECT_FALSE(opened.failed);
    EXPECT_EQ(GetExtendedError().code, kErrorFileNotFound);
    // A scripted failure gives its code, or the extended error it names.
    seam::SetHook([](const seam::Request& request) {
        // The first code is what the call returns and the second is what 59h reports afterwards.
        // Without a second code, as for kCreate below, 59h reports the returned one.
        if (request.function == kOpen) return seam::Answer::Failure(kErrorAccessDenied, 33);
        if (request.function == kCreate) return seam::Answer::Failure(kErrorAccessDenied);
        return seam::Answer::PassOn();
    });
    EXPECT_EQ(OpenFile("F", kAccessRead).value, kErrorAccessDenied);
    error = GetExtendedError();
    EXPECT_EQ(error.code, 33);
    EXPECT_EQ(error.errorClass, 10);  // locked
    EXPECT_EQ(CreateFile("F", 0).value, kErrorAccessDenied);
    // The earlier 33 must not linger: a new failure replaces the extended error even when it names
    // none of its own.
    EXPECT_EQ(GetExtendedError().code, kErrorAccessDenied);
    // 59h itself can be answered.
    seam::SetHook([](const seam::Request& request) {
        // Asking for the extended error is itself a request that passes through the hook, and the
        // value answered becomes the code.
        return request.function == kExtendedError ? seam::Answer::WithValue(82) : seam::Answer::PassOn();
    });
    EXPECT_EQ(GetExtendedError().code, 82);
}

}  // namespace
}  // namespace platform::testsupport
