// seam_test.cpp - the test seam: what the hook sees and how each kind of answer acts, the
// request and port logs, output capture, the exit hook and Reset.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/platform/platform_test.h"
#include "tests/support/seam_script.h"

namespace platform::testsupport {
namespace {

using namespace dos_functions;

// Checks the seam that stands between the program's DOS requests and the host. A request is logged
// and shown to the hook, whose answer either passes it on, replaces the result, makes it fail or
// shortens a transfer. Most tests install such an answer with AnswerAll, make the request and
// compare the result, the log or the host file. The hook, the logs and the output capture are
// shared by the whole process, so a test has to clear or replace what it sets before it relies on
// normal behaviour.
class Seam : public TempDirectoryTest {
protected:
    void SetUp() override {
        TempDirectoryTest::SetUp();
        WriteHostFile("F.TXT", "0123456789");
    }

    // Answers every request of `function` with `answer`.
    static void AnswerAll(platform::seam::DosFunction function, seam::Answer answer) {
        // The closure copies the function and the answer, because it runs long after this call has
        // returned. Setting a hook replaces the one before, so one function at a time is answered
        // and other requests pass on to the platform.
        seam::SetHook([=](const seam::Request& request) {
            return request.function == function ? answer : seam::Answer::PassOn();
        });
    }
};

TEST_F(Seam, EveryDosRequestIsLoggedWithItsArguments) {
    // The log must begin empty, since the entries are compared with the table by position.
    seam::ClearLog();
    FindRecord record;
    // The vector is written back as it was read, so both requests are logged and the critical
    // error handler stays in place.
    const InterruptVector vector = GetVector(kCriticalErrorInterrupt);
    SetVector(kCriticalErrorInterrupt, vector);
    GetVersion();
    SetBreakFlag(true);
    GetBreakFlag();
    // 40h is a DOS sharing mode. It is logged in al with the access bits, and the expected 40h
    // shows that it is not stripped.
    const uint16_t handle = OpenFile("F.TXT", kAccessRead | 0x40).value;
    char bytes[3];
    ReadFile(handle, bytes, 3);
    WriteFile(handle, bytes, 2);
    MoveFilePointer(handle, 0, kSeekFromEnd);
    GetDeviceInformation(handle);
    SetDeviceInformation(handle, 0x20);
    GetFileTime(handle);
    SetFileTime(handle, 0);
    CloseFile(handle);
    CreateFile("NEW.TXT", kAttributeReadOnly);
    CreateNewFile("NEW2.TXT", 0);
    DeleteFile("NEW2.TXT");
    SetDta(&record);
    GetDta();
    FindFirst("*.TXT", 0x27);
    FindNext();
    ResetDisk();
    // Selecting counts drives from 0 and free space counts them from 1, so 2 here and 3 below both
    // mean C:.
    SelectDrive(2);
    GetCurrentDrive();
    GetFreeSpace(3);
    std::string path;
    GetCurrentDirectory(0, path);
    uint16_t largest = 0;
    ResizeMemory(0x1000, largest);
    DirectConsoleOutput('x');
    GetExtendedError();
    // BIOS and ports are no DOS requests.
    PeekWord(0, 0x46C);
    PortIn(kPortSpeaker);
    GetScreenGeometry();

    // The fields follow the DOS registers, so some hold values that their names do not suggest:
    // count takes the file attribute and the search mask, and drive takes the new break flag and
    // the character for the console. Handle 5 is the first one after DOS's five standard handles.
    const struct {
        seam::DosFunction function;
        uint8_t al;
        uint16_t handle;
        uint16_t count;
        uint8_t drive;
        const char* name;
    } expected[] = {
        {kGetVector, 0x24, 0, 0, 0, ""},
        {kSetVector, 0x24, 0, 0, 0, ""},
        {kVersion, 0, 0, 0, 0, ""},
        {kBreakFlag, 1, 0, 0, 1, ""},
        {kBreakFlag, 0, 0, 0, 0, ""},
        {kOpen, 0x40, 0, 0, 0, "F.TXT"},
        {kRead, 0, 5, 3, 0, ""},
        {kWrite, 0, 5, 2, 0, ""},
        {kSeek, 2, 5, 0, 0, ""},
        {kDeviceInformation, 0, 5, 0, 0, ""},
        {kSetDeviceInformation, 0, 5, 0, 0, ""},
        {kGetFileTime, 0, 5, 0, 0, ""},
        {kSetFileTime, 0, 5, 0, 0, ""},
        {kClose, 0, 5, 0, 0, ""},
        {kCreate, 0, 0, 1, 0, "NEW.TXT"},
        {kCreateNew, 0, 0, 0, 0, "NEW2.TXT"},
        {kDelete, 0, 0, 0, 0, "NEW2.TXT"},
        {kSetDta, 0, 0, 0, 0, ""},
        {kGetDta, 0, 0, 0, 0, ""},
        {kFindFirst, 0, 0, 0x27, 0, "*.TXT"},
        {kFindNext, 0, 0, 0, 0, ""},
        {kResetDisk, 0, 0, 0, 0, ""},
        {kSelectDrive, 0, 0, 0, 2, ""},
        {kGetDrive, 0, 0, 0, 0, ""},
        {kFreeSpace, 0, 0, 0, 3, ""},
        {kCurrentDirectory, 0, 0, 0, 0, ""},
        {kResizeMemory, 0, 0, 0x1000, 0, ""},
        {kDirectConsole, 0, 0, 0, 'x', ""},
        {kExtendedError, 0, 0, 0, 0, ""},
    };
    const std::vector<seam::Request>& log = seam::Log();
    // An equal size also proves that the BIOS and port calls above added no entry, and it keeps
    // the loop within the table.
    ASSERT_EQ(log.size(), std::size(expected));
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].function, expected[i].function) << i;
        EXPECT_EQ(log[i].al, expected[i].al) << i;
        EXPECT_EQ(log[i].handle, expected[i].handle) << i;
        EXPECT_EQ(log[i].count, expected[i].count) << i;
        EXPECT_EQ(log[i].drive, expected[i].drive) << i;
        EXPECT_EQ(log[i].name, expected[i].name) << i;
    }
}

TEST_F(Seam, ValueAnswersInDosPlace) {
    // The file does not exist, so success can come from the hook alone. No file is open behind
    // handle 17.
    AnswerAll(kOpen, seam::Answer::WithValue(17));
    const DosAnswer opened = OpenFile("MISSING", kAccessRead);
    EXPECT_FALSE(opened.failed);
    EXPECT_EQ(opened.value, 17);

    AnswerAll(kVersion, seam::Answer::WithValue(0x1E03));  // AL 3, AH 30: DOS 3.30
    EXPECT_EQ(GetVersion().major, 3);
    EXPECT_EQ(GetVersion().minor, 30);

    AnswerAll(kDeviceInformation, seam::Answer::WithValue(0x82));
    EXPECT_EQ(GetDeviceInformation(1).value, 0x82);

    AnswerAll(kFlushKeyboard, seam::Answer::WithValue('k'));
    EXPECT_EQ(FlushKeyboardAndRead(0x07), 'k');

    AnswerAll(kFreeSpace, seam::Answer::WithValue(4));
    // Drive 1 is A:, which would give FFFFh if the request were passed on.
    EXPECT_EQ(GetFreeSpace(1).value, 4);

    FindRecord record;
    // The fill pattern would be overwritten if the search were carried out and found a name.
    std::memset(record.bytes, 0x11, sizeof record.bytes);
    SetDta(&record);
    AnswerAll(kFindFirst, seam::Answer::WithValue(0));
    EXPECT_FALSE(FindFirst("NOTHING", 0).failed);
    EXPECT_EQ(record.bytes[kFindNameOffset], 0x11);  // nothing was carried out

    // The wide answers take the value as their position or time.
    AnswerAll(kSeek, seam::Answer::WithValue(1234));
    const DosPosition moved = MoveFilePointer(0, 0, kSeekFromEnd);
    EXPECT_FALSE(moved.failed);
    EXPECT_EQ(moved.position, 1234);
    AnswerAll(kGetFileTime, seam::Answer::WithValue(99));
    const DosFileTime time = GetFileTime(0);
    EXPECT_FALSE(time.failed);
    EXPECT_EQ(time.nanoseconds, 99);
}

TEST_F(Seam, FailAnswersWithTheCode) {
    AnswerAll(kOpen, seam::Answer::Failure(kErrorSharingViolation));
    const DosAnswer opened = OpenFile("F.TXT", kAccessRead);
    EXPECT_TRUE(opened.failed);
    EXPECT_EQ(opened.value, kErrorSharingViolation);

    AnswerAll(kFreeSpace, seam::Answer::Failure(kErrorInvalidDrive));
    // Free space reports failure as FFFFh in the value, not as the error code that the hook gave.
    EXPECT_EQ(GetFreeSpace(3).value, 0xFFFF);

    // This failure carries two numbers: the error code becomes the answer's value, and 0800h comes
    // back as the largest size to be had.
    seam::Answer memory = seam::Answer::Failure(kErrorInsufficientMemory);
    memory.value = 0x0800;
    AnswerAll(kResizeMemory, memory);
    uint16_t largest = 0;
    const DosAnswer resized = ResizeMemory(0xFFFF, largest);
    EXPECT_TRUE(resized.failed);
    EXPECT_EQ(resized.value, kErrorInsufficientMemory);
    EXPECT_EQ(largest, 0x0800);
    AnswerAll(kResizeMemory, seam::Answer::Failure(7));
    EXPECT_EQ(ResizeMemory(0x1000, largest).value, 7);
}

TEST_F(Seam, ShortLimitsTheBytesTransferred) {
    // One handle serves both the reads and the writes, so they share a file pointer.
    const uint16_t handle = OpenOrFail("F.TXT");
    AnswerAll(kRead, seam::Answer::ShortTransfer(4));
    char bytes[10] = {};
    EXPECT_EQ(ReadFile(handle, bytes, 10).value, 4);
    EXPECT_EQ(std::string(bytes, 4), "0123");
    AnswerAll(kWrite, seam::Answer::ShortTransfer(2));
    // The short read left the pointer at 4, so the two bytes let through, "ab", replace "45" in
    // the file.
    const DosAnswer written = WriteFile(handle, "abcdef", 6);
    EXPECT_FALSE(written.failed);
    EXPECT_EQ(written.value, 2);
    // In DOS a write of zero bytes cuts the file off at the pointer. A transfer shortened to zero
    // must not do that: the "6789" behind the pointer is still there at the end.
    AnswerAll(kWrite, seam::Answer::ShortTransfer(0));
    EXPECT_EQ(WriteFile(handle, "abcdef", 6).value, 0);
    seam::SetHook(nullptr);
    EXPECT_EQ(ReadHostFile("F.TXT"), "0123ab6789");
}

TEST_F(Seam, TheHookMayReplaceItselfAndKeepsItsState) {
    int calls = 0;
    // The count lives inside the closure, so the seam has to call the same stored hook again; a
    // fresh copy per call would leave calls at 1. On the second request the hook removes itself
    // while it is still running, and the third goes by unseen.
    seam::SetHook([&calls, count = 0](const seam::Request&) mutable {
        ++count;
        calls = count;
        if (count == 2) seam::SetHook(nullptr);
        return seam::Answer::PassOn();
    });
    GetVersion();
    GetVersion();
    GetVersion();
    EXPECT_EQ(calls, 2);
}

TEST_F(Seam, CaptureTakesEverythingBoundForStandardOutput) {
    std::string captured;
    seam::CaptureOutput(&captured);
    // The three calls take different ways to the screen: a file write to handle 1, DOS console
    // output and BIOS video. Their text has to arrive in the order of the calls.
    EXPECT_EQ(WriteFile(1, "one ", 4).value, 4);
    DirectConsoleOutput('2');
    VideoWriteCharacter('3');
    WriteFile(2, "", 0);  // standard error is not captured
    EXPECT_EQ(captured, "one 23");
    // The capture points at a local string, so it is ended before that string goes away.
    seam::CaptureOutput(nullptr);
}

TEST_F(Seam, ExitHookCatchesTheEndOfTheProcess) {
    // This has to come first, or ExitProcess would end the test runner itself.
    ThrowOnExit();
    seam::ClearLog();
    EXPECT_EQ(ExitCodeOf([] { ExitProcess(7); }), 7);
    ASSERT_EQ(seam::Log().size(), 1u);
    EXPECT_EQ(seam::Log()[0].function, kExit);
    EXPECT_EQ(seam::Log()[0].al, 7);
}

TEST_F(Seam, ExitWithoutTheHookEndsTheProcess) {
    // A real exit needs a process of its own. If ExitProcess returned, the child would end with 1,
    // so 42 can come from the exit alone.
    const int status = StatusOfChild([] {
        seam::Reset();
        ExitProcess(42);
        return false;
    });
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42);
}

TEST_F(Seam, ResetBringsBackTheHealthyHost) {
    std::string captured;
    seam::CaptureOutput(&captured);
    // The high word of this count is FFh, above the 18h allowed at the end, so a source that
    // survived Reset would be noticed.
    seam::SetTickSource([] { return 0xFF0000u; });
    AnswerAll(kVersion, seam::Answer::WithValue(2));
    // An empty vector replaces the handler, so a handler found after Reset must have been put back
    // by it.
    SetVector(kCriticalErrorInterrupt, InterruptVector{});
    PortOut(kPortSpeaker, 0);
    seam::Reset();
    // The logs are looked at before the calls below, which add entries of their own.
    EXPECT_TRUE(seam::Log().empty());
    EXPECT_TRUE(seam::PortLog().empty());
    EXPECT_EQ(GetVersion().major, 5);
    EXPECT_NE(GetVector(kCriticalErrorInterrupt).critical, nullptr);
    EXPECT_LE(PeekWord(0x40, 0x6E), 0x18);  // the host clock again: at most 1800AFh ticks a day
}

}  // namespace
}  // namespace platform::testsupport
