// files_test.cpp - the handle table and the file functions: create, create-new, open,
// read, write, cut, seek, close, delete, device information and file times.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>
#include <vector>

#include "platform/directory_watch.h"
#include "platform/dos_request.h"
#include "platform/internal.h"
#include "tests/platform/platform_test.h"

namespace platform::testsupport {
namespace {

using DosFiles = TempDirectoryTest;

// The loop counts with the handle numbers themselves, so the first open must give 5, the fifteenth
// 19, and each one in between the lowest number still free. The handles stay open on purpose: the
// checks after the loop need a full table.
TEST_F(DosFiles, HandlesRunFrom5To19) {
    WriteHostFile("F.TXT", "f");
    std::vector<uint16_t> handles;
    for (uint16_t expected = kFirstFileHandle; expected < kHandleCount; ++expected) {
        const DosAnswer answer = OpenFile("F.TXT", kAccessRead);
        ASSERT_FALSE(answer.failed);
        EXPECT_EQ(answer.value, expected);
        handles.push_back(answer.value);
    }
    // The 16th file finds no handle left, whether it opens or creates.
    EXPECT_EQ(OpenFile("F.TXT", kAccessRead).value, kErrorTooManyOpenFiles);
    EXPECT_TRUE(CreateFile("G.TXT", 0).failed);
    EXPECT_EQ(CreateFile("G.TXT", 0).value, kErrorTooManyOpenFiles);
    EXPECT_EQ(CreateNewFile("G.TXT", 0).value, kErrorTooManyOpenFiles);
    // A create refused for want of a handle must leave nothing on the host. An empty G.TXT left
    // behind would make a later create-new of that name fail with "file exists".
    EXPECT_FALSE(HostFileExists("G.TXT"));
    // A closed handle is the next one given.
    EXPECT_FALSE(CloseFile(9).failed);
    // 9 is the one free slot in a full table, so no other number would be right here.
    EXPECT_EQ(OpenFile("F.TXT", kAccessRead).value, 9);
}

// The numbers are picked at the edges: 3 and 4 lie below the first file handle, 5 and 19 are the
// ends of the file range with nothing open on them, 20 is the first number past the table, and
// 0xFFFF is the largest a handle can be. A range check that is off by one shows at 4 or 20.
TEST_F(DosFiles, ReservedAndUnusedHandlesAreInvalid) {
    // A real one-byte buffer, so that the handle is the one thing wrong with the reads and writes
    // below.
    char byte = 0;
    for (uint16_t handle : std::initializer_list<uint16_t>{3, 4, 5, 19, 20, 0xFFFF}) {
        EXPECT_EQ(CloseFile(handle).value, kErrorInvalidHandle) << handle;
        EXPECT_EQ(ReadFile(handle, &byte, 1).value, kErrorInvalidHandle) << handle;
        EXPECT_EQ(WriteFile(handle, &byte, 1).value, kErrorInvalidHandle) << handle;
        EXPECT_EQ(MoveFilePointer(handle, 0, kSeekFromStart).error, kErrorInvalidHandle) << handle;
        EXPECT_EQ(GetDeviceInformation(handle).value, kErrorInvalidHandle) << handle;
        EXPECT_EQ(GetFileTime(handle).error, kErrorInvalidHandle) << handle;
        // The extended error is that of the latest failed call, here GetFileTime.
        EXPECT_EQ(GetExtendedError().code, kErrorInvalidHandle);
    }
}

// One handle goes through the whole test, so each step starts at the position the step before it
// left. A line moved or added here changes the numbers expected further down.
TEST_F(DosFiles, ReadWriteSeekAndCut) {
    const DosAnswer created = CreateFile("DATA.BIN", 0);
    ASSERT_FALSE(created.failed);
    const uint16_t handle = created.value;
    EXPECT_EQ(WriteFile(handle, "hello, world", 12).value, 12);
    EXPECT_EQ(MoveFilePointer(handle, 0, kSeekFromCurrent).position, 12);
    // The file is 12 bytes long, so 5 back from the end is 12 - 5 = 7, the "w" of "world".
    EXPECT_EQ(MoveFilePointer(handle, -5, kSeekFromEnd).position, 7);
    char bytes[16] = {};
    EXPECT_EQ(ReadFile(handle, bytes, 16).value, 5);  // fewer at the end
    EXPECT_EQ(std::string(bytes, 5), "world");
    // The read before ended at position 12, the end of the file; reading there gives a count of 0.
    EXPECT_EQ(ReadFile(handle, bytes, 16).value, 0);
    EXPECT_EQ(MoveFilePointer(handle, 5, kSeekFromStart).position, 5);
    // The position is 5 from the seek above, so the 12 bytes are cut to the first 5.
    EXPECT_EQ(WriteFile(handle, "", 0).value, 0);  // count 0 cuts the file here
    EXPECT_EQ(ReadHostFile("DATA.BIN"), "hello");
    // Positions are 64-bit.
    const int64_t far = (int64_t{1} << 32) + 3;
    // A position cut to 32 bits would come out as 3, inside the 5 bytes that are left, and the
    // write below would then overwrite a letter and leave the length at 5 in place of far + 1.
    EXPECT_EQ(MoveFilePointer(handle, far, kSeekFromStart).position, far);
    EXPECT_EQ(WriteFile(handle, "!", 1).value, 1);
    EXPECT_EQ(MoveFilePointer(handle, 0, kSeekFromEnd).position, far + 1);
    // 3 is none of the three seek origins and is refused as an invalid function. A valid origin
    // that leads to a position before the start of the file is a different failure, checked on the
    // next line.
    EXPECT_EQ(MoveFilePointer(handle, 0, 3).error, kErrorInvalidFunction);
    EXPECT_EQ(MoveFilePointer(handle, -1, kSeekFromStart).error, kErrorGeneralFailure);
    EXPECT_FALSE(CloseFile(handle).failed);
    EXPECT_EQ(CloseFile(handle).value, kErrorInvalidHandle);
}

// The DOS name REPORT.TXT stands for the host file report.txt. Create has to find that file and
// empty it; making a second one in capitals would leave the old contents in place under the other
// name.
TEST_F(DosFiles, CreateTruncatesThroughTheMapping) {
    WriteHostFile("report.txt", "old contents");
    const DosAnswer created = CreateFile("REPORT.TXT", 0);
    ASSERT_FALSE(created.failed);
    CloseFile(created.value);
    EXPECT_EQ(ReadHostFile("report.txt"), "");
    EXPECT_FALSE(HostFileExists("REPORT.TXT"));
    // Normal attributes: the umask applies to 0666.
    const mode_t mask = umask(022);
    // umask(2) tells the old mask only by setting a new one, so the mask is put back at once,
    // before a file is created under the wrong one.
    umask(mask);
    const DosAnswer fresh = CreateFile("FRESH", 0);
    ASSERT_FALSE(fresh.failed);
    CloseFile(fresh.value);
    struct stat status;
    ASSERT_EQ(stat(HostPath("FRESH").c_str(), &status), 0);
    // With a mask of 022, for example, 0666 & ~022 gives 0644.
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
    // Creating a directory or a volume label is refused.
    EXPECT_EQ(CreateFile("LABEL", kAttributeVolume).value, kErrorAccessDenied);
    EXPECT_EQ(CreateFile("DIR", kAttributeDirectory).value, kErrorAccessDenied);
}

// A name is taken whatever stands behind it: a file found by its exact name, in another case or by
// its short alias, a directory, a pipe, or a link that leads nowhere. stat(2) follows links and
// reports the last of these as missing, so asking it alone would not be enough.
TEST_F(DosFiles, CreateNewRefusesEveryExistingName) {
    WriteHostFile("taken.txt", "keep");
    WriteHostFile("long file name.txt", "keep too");
    MakeHostDirectory("SUBDIR");
    MakeHostFifo("PIPE");
    ASSERT_EQ(symlink("nowhere", HostPath("DANGLING").c_str()), 0);
    // LONGFI~1.TXT is the short alias of "long file name.txt": the spaces dropped, six letters
    // kept, and a number added.
    for (const char* name : {"TAKEN.TXT", "taken.txt", "LONGFI~1.TXT", "SUBDIR", "PIPE", "DANGLING"}) {
        const DosAnswer answer = CreateNewFile(name, 0);
        EXPECT_TRUE(answer.failed) << name;
        EXPECT_EQ(answer.value, kErrorFileExists) << name;
    }
    EXPECT_EQ(ReadHostFile("taken.txt"), "keep");
    EXPECT_EQ(ReadHostFile("long file name.txt"), "keep too");
    const DosAnswer created = CreateNewFile("1234.VRN", 0);
    ASSERT_FALSE(created.failed);
    CloseFile(created.value);
    EXPECT_TRUE(HostFileExists("1234.VRN"));
    // The file made just above is found in lower case too, so a new file takes part in the mapping
    // at once.
    EXPECT_EQ(CreateNewFile("1234.vrn", 0).value, kErrorFileExists);
}

// A plain open(2) of a pipe for reading waits until a writer comes. No writer ever comes here, so
// an open that waits would hang the test instead of failing it.
TEST_F(DosFiles, OnlyFilesCanBeOpenedAndNothingBlocks) {
    MakeHostFifo("PIPE");
    MakeHostDirectory("SUBDIR");
    ASSERT_EQ(symlink("/dev/null", HostPath("DEVICE").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", HostPath("DANGLING").c_str()), 0);
    // The host treats the access codes differently: a directory, for one, can be opened for
    // reading by open(2) but not for writing. The refusal therefore has to come from the kind of
    // file, and each code is tried.
    for (uint8_t access : {kAccessRead, kAccessWrite, kAccessReadWrite}) {
        EXPECT_EQ(OpenFile("PIPE", access).value, kErrorAccessDenied);
        EXPECT_EQ(OpenFile("SUBDIR", access).value, kErrorAccessDenied);
        EXPECT_EQ(OpenFile("DEVICE", access).value, kErrorAccessDenied);
        EXPECT_EQ(OpenFile("DANGLING", access).value, kErrorAccessDenied);
    }
    for (const char* name : {"PIPE", "SUBDIR", "DEVICE", "DANGLING"}) {
        EXPECT_EQ(CreateFile(name, 0).value, kErrorAccessDenied) << name;
        // unlink(2) would remove the pipe or the links themselves, so a delete passed straight to
        // the host would succeed for those names.
        EXPECT_EQ(DeleteFile(name).value, kErrorAccessDenied) << name;
    }
    // Nothing was created through the dangling link.
    EXPECT_FALSE(HostFileExists("nowhere"));
    // A link to a file is the file.
    WriteHostFile("TARGET", "target");
    // A relative target is resolved from the folder that holds the link, so this leads to the
    // TARGET written above.
    ASSERT_EQ(symlink("TARGET", HostPath("LINK").c_str()), 0);
    const uint16_t handle = OpenOrFail("LINK", kAccessRead);
    char bytes[6];
    EXPECT_EQ(ReadFile(handle, bytes, 6).value, 6);
    CloseFile(handle);
}

// The read and write handles on F.TXT are separate opens, each with its own access code and its
// own position.
TEST_F(DosFiles, AccessCodesAreKept) {
    WriteHostFile("F.TXT", "contents");
    char byte = 'x';
    const uint16_t reading = OpenOrFail("F.TXT", kAccessRead);
    EXPECT_EQ(WriteFile(reading, &byte, 1).value, kErrorAccessDenied);
    EXPECT_EQ(ReadFile(reading, &byte, 1).value, 1);
    const uint16_t writing = OpenOrFail("F.TXT", kAccessWrite);
    // On the host, read(2) on a descriptor open for writing fails with EBADF, which the table of
    // host errors further down turns into "invalid handle". The handle is valid here, and the
    // answer has to be "access denied".
    EXPECT_EQ(ReadFile(writing, &byte, 1).value, kErrorAccessDenied);
    EXPECT_EQ(WriteFile(writing, "C", 1).value, 1);
    // The write went to position 0, although the other handle had already read a byte, and opening
    // for writing did not empty the file: one letter changes and the rest stays.
    EXPECT_EQ(ReadHostFile("F.TXT"), "Contents");
    // The sharing and inheritance bits of AL do not matter; codes above 2 are invalid.
    const DosAnswer shared = OpenFile("F.TXT", 0x40 | 0x80 | kAccessRead);
    EXPECT_FALSE(shared.failed);
    EXPECT_EQ(OpenFile("F.TXT", 3).value, kErrorInvalidAccessCode);
    EXPECT_EQ(OpenFile("F.TXT", 7).value, kErrorInvalidAccessCode);
}

TEST_F(DosFiles, DeleteRemovesTheMappedFile) {
    WriteHostFile("gone soon.txt", "x");
    EXPECT_FALSE(DeleteFile("GONESO~1.TXT").failed);
    EXPECT_FALSE(HostFileExists("gone soon.txt"));
    EXPECT_EQ(DeleteFile("GONESO~1.TXT").value, kErrorFileNotFound);
    EXPECT_EQ(DeleteFile("*.TXT").value, kErrorFileNotFound);
    // A missing folder on the way is "path not found"; a missing last part of the name, as above,
    // is "file not found".
    EXPECT_EQ(DeleteFile("NODIR\\X").value, kErrorPathNotFound);
    // The name stays with its host entry: a new file under the DOS name gets that host name.
    const DosAnswer created = CreateFile("GONESO~1.TXT", 0);
    ASSERT_FALSE(created.failed);
    CloseFile(created.value);
    EXPECT_TRUE(HostFileExists("gone soon.txt"));
}

// Permission bits do not hold root back, so the requests run as an unprivileged user. That happens
// in a child process, which leaves the test's own process with the rights it had.
TEST_F(DosFiles, ReadOnlyFilesAreNotWrittenOrDeleted) {
    if (!CanRunUnprivileged()) GTEST_SKIP() << "no unprivileged user to run as";
    WriteHostFile("LOCKED.TXT", "locked");
    ASSERT_EQ(chmod(HostPath("LOCKED.TXT").c_str(), 0444), 0);
    WriteHostFile("SECRET.TXT", "secret");
    ASSERT_EQ(chmod(HostPath("SECRET.TXT").c_str(), 0600), 0);
    const int status = StatusOfChild([] {
        if (!DropPrivileges()) return false;
        const DosAnswer read = OpenFile("LOCKED.TXT", kAccessRead);
        if (read.failed) return false;
        CloseFile(read.value);
        // Host permissions on the folder, not on the file, decide whether a name can be unlinked,
        // while in DOS a read-only file cannot be deleted; the last-but-one of these checks covers
        // that.
        return OpenFile("LOCKED.TXT", kAccessReadWrite).value == kErrorAccessDenied &&
               CreateFile("LOCKED.TXT", 0).value == kErrorAccessDenied &&
               DeleteFile("LOCKED.TXT").value == kErrorAccessDenied &&
               OpenFile("SECRET.TXT", kAccessRead).value == kErrorAccessDenied;
    });
    // The child's result is its exit status, 0 when the function returned true. WIFEXITED also
    // rules out a child that was ended by a signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The refused create must not have emptied the file before it failed.
    EXPECT_EQ(ReadHostFile("LOCKED.TXT"), "locked");
}

// Bit 7 (0x80) tells a device from a file, and the low bits mean different things on each side of
// it. For a file they are the drive, 2 being C:; for a device 1 marks console input and 2 console
// output. So 0x02 is a file on C:, while 0x82 is 0x80 + 0x02, the console's output.
TEST_F(DosFiles, DeviceInformationTellsFilesDevicesAndTheConsole) {
    WriteHostFile("F.TXT", "f");
    const uint16_t file = OpenOrFail("F.TXT");
    EXPECT_EQ(GetDeviceInformation(file).value, 0x02);  // a disk file on C:
    EXPECT_FALSE(SetDeviceInformation(file, 0x20).failed);
    EXPECT_EQ(SetDeviceInformation(3, 0x20).value, kErrorInvalidHandle);

    const int null = open("/dev/null", O_RDWR);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    {
        const RedirectedDescriptor input(0, null);
        const RedirectedDescriptor output(1, pipeEnds[1]);
        EXPECT_EQ(GetDeviceInformation(0).value, 0x80);  // a character device, not the console
        EXPECT_EQ(GetDeviceInformation(1).value, 0x02);  // a pipe counts as a file
    }
    // A pseudo-terminal serves as the console, so the test also works where no terminal is
    // attached. grantpt and unlockpt have to come before its other end is opened, and O_NOCTTY
    // keeps it from becoming the controlling terminal of the process.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    {
        const RedirectedDescriptor input(0, terminal);
        const RedirectedDescriptor output(1, terminal);
        EXPECT_EQ(GetDeviceInformation(0).value, 0x81);
        EXPECT_EQ(GetDeviceInformation(1).value, 0x82);
    }
    for (int fd : {null, pipeEnds[0], pipeEnds[1], terminal, master}) close(fd);
}

TEST_F(DosFiles, FileTimesRoundTripWithNanoseconds) {
    WriteHostFile("T.TXT", "t");
    // The first entry sets the access time to a value that can be recognized at the end;
    // UTIME_OMIT in the second leaves the modification time alone.
    const timespec access[2] = {{1000000000, 123}, {0, UTIME_OMIT}};
    ASSERT_EQ(utimensat(AT_FDCWD, HostPath("T.TXT").c_str(), access, 0), 0);
    const uint16_t handle = OpenOrFail("T.TXT");
    // The host wants whole seconds and 0 to 999999999 nanoseconds, so a time before 1970 has to be
    // rounded down: -1500000001 is -2 s + 499999999 ns. Plain division would give -1 s and
    // -500000001 ns, which the host refuses.
    const int64_t when[] = {1234567890123456789, -1500000001, 0};
    for (int64_t nanoseconds : when) {
        EXPECT_FALSE(SetFileTime(handle, nanoseconds).failed);
        const DosFileTime got = GetFileTime(handle);
        EXPECT_FALSE(got.failed);
        EXPECT_EQ(got.nanoseconds, nanoseconds);
    }
    CloseFile(handle);
    struct stat status;
    ASSERT_EQ(stat(HostPath("T.TXT").c_str(), &status), 0);
    EXPECT_EQ(status.st_atim.tv_sec, 1000000000);  // the access time stays
    EXPECT_EQ(status.st_atim.tv_nsec, 123);
}

// Of 1000 bytes allowed, the first block takes 700, the second gets the remaining 300, and the
// third none. DOS reports a full disk by a count smaller than the one asked for, not by an error,
// so all three writes succeed.
TEST_F(DosFiles, AFileSizeLimitIsAFullDisk) {
    const DosAnswer created = CreateFile("LIMITED", 0);
    ASSERT_FALSE(created.failed);
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    // Going over the limit raises SIGXFSZ, which ends the process by default. When it is ignored,
    // write(2) fails with EFBIG instead.
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    // Only the soft limit is lowered; with the hard limit untouched, the old value can be set
    // again without special rights.
    limited.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::string block(700, 'b');
    const DosAnswer first = WriteFile(created.value, block.data(), 700);
    const DosAnswer second = WriteFile(created.value, block.data(), 700);
    const DosAnswer third = WriteFile(created.value, block.data(), 700);
    // The limit and the signal are put back before the results are checked, since both hold for
    // the whole process, including whatever the test writes about a failure.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_FALSE(first.failed);
    EXPECT_EQ(first.value, 700);
    EXPECT_FALSE(second.failed);  // a short write, not an error
    EXPECT_EQ(second.value, 300);
    EXPECT_FALSE(third.failed);
    EXPECT_EQ(third.value, 0);
    CloseFile(created.value);
}

TEST_F(DosFiles, TooManyHostFilesIsTooManyOpenFiles) {
    WriteHostFile("F.TXT", "f");
    // The folder watch gives way to a file when descriptors run short: it is given up
    // first, so that nothing is left to give way.
    detail::GiveBackWatches();
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Room for the descriptors open now and no more.
    int highest = dup(0);
    close(highest);
    rlimit limited = saved;
    // dup gave the lowest free descriptor, so all those below it are in use, and the limit is one
    // more than the highest number allowed. If dup gave 7, a limit of 7 allows 0 to 6, all of them
    // taken.
    limited.rlim_cur = static_cast<rlim_t>(highest);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limited), 0);
    const DosAnswer opened = OpenFile("F.TXT", kAccessRead);
    const DosAnswer created = CreateFile("G.TXT", 0);
    // Both answers are collected first and checked after the limit is back, because the lack of
    // descriptors would hit the test framework as well.
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(opened.value, kErrorTooManyOpenFiles);
    EXPECT_EQ(created.value, kErrorTooManyOpenFiles);
}

TEST_F(DosFiles, AClosedPipeIsAFailedWrite) {
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    // Writing to a pipe that nobody reads raises SIGPIPE, which would end the test run. Ignored,
    // it becomes EPIPE, which the table of host errors maps to a general failure.
    sigaction(SIGPIPE, &ignore, &previous);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    close(pipeEnds[0]);
    // Declared outside the block so that the answer outlives the redirection and is checked after
    // it.
    DosAnswer answer;
    {
        const RedirectedDescriptor output(1, pipeEnds[1]);
        answer = WriteFile(1, "lost", 4);
    }
    close(pipeEnds[1]);
    sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_TRUE(answer.failed);
    EXPECT_EQ(answer.value, kErrorGeneralFailure);
}

TEST_F(DosFiles, StandardHandlesReachTheHostStreams) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    {
        const RedirectedDescriptor output(1, pipeEnds[1]);
        EXPECT_EQ(WriteFile(1, "out", 3).value, 3);
        // lseek(2) fails on a pipe with ESPIPE; the program gets position 0 and no such failure.
        EXPECT_EQ(MoveFilePointer(1, 0, kSeekFromEnd).position, 0);  // a pipe has no position
        EXPECT_EQ(WriteFile(1, "", 0).value, 0);                     // and nothing to cut
    }
    char bytes[3];
    ASSERT_EQ(read(pipeEnds[0], bytes, 3), 3);
    EXPECT_EQ(std::string(bytes, 3), "out");
    // Closing a standard handle closes it for DOS only.
    EXPECT_FALSE(CloseFile(2).failed);
    EXPECT_EQ(WriteFile(2, "x", 1).value, kErrorInvalidHandle);
    // F_GETFD fails only for a descriptor that is not open, so this shows that the host's standard
    // error is still there after DOS handle 2 is gone.
    EXPECT_NE(fcntl(2, F_GETFD), -1);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

// ============================================================================================
// Host errors
// ============================================================================================

TEST(HostErrors, MapToDosAnswers) {
    using detail::HostOperation;
    using detail::Outcome;
    // The three EIO rows show why the operation is passed along: the same host error gives code
    // 10, 11 or 12 depending on what was being done. EROFS counts as a write even when the
    // operation is Other. isWrite has a meaning for critical outcomes alone; in the other rows it
    // is a filler that the loop does not compare.
    const struct {
        int error;
        HostOperation operation;
        Outcome::Kind kind;
        uint16_t code;
        bool isWrite;
    } cases[] = {
        {ENOENT, HostOperation::Other, Outcome::Error, kErrorFileNotFound, false},
        {ENOTDIR, HostOperation::Other, Outcome::Error, kErrorPathNotFound, false},
        {EACCES, HostOperation::Other, Outcome::Error, kErrorAccessDenied, false},
        {EPERM, HostOperation::Write, Outcome::Error, kErrorAccessDenied, false},
        {EISDIR, HostOperation::Read, Outcome::Error, kErrorAccessDenied, false},
        {ETXTBSY, HostOperation::Other, Outcome::Error, kErrorAccessDenied, false},
        {EMFILE, HostOperation::Other, Outcome::Error, kErrorTooManyOpenFiles, false},
        {ENFILE, HostOperation::Other, Outcome::Error, kErrorTooManyOpenFiles, false},
        {EBADF, HostOperation::Read, Outcome::Error, kErrorInvalidHandle, false},
        {EROFS, HostOperation::Other, Outcome::Critical, 0, true},
        {EIO, HostOperation::Write, Outcome::Critical, 10, true},
        {EIO, HostOperation::Read, Outcome::Critical, 11, false},
        {EIO, HostOperation::Other, Outcome::Critical, 12, false},
        {EPIPE, HostOperation::Write, Outcome::Error, kErrorGeneralFailure, false},
        {ELOOP, HostOperation::Other, Outcome::Error, kErrorGeneralFailure, false},
        {EINVAL, HostOperation::Other, Outcome::Error, kErrorGeneralFailure, false},
    };
    for (const auto& test : cases) {
        const Outcome outcome = detail::FromHostError(test.error, test.operation);
        EXPECT_EQ(outcome.kind, test.kind) << test.error;
        EXPECT_EQ(outcome.code, test.code) << test.error;
        if (test.kind == Outcome::Critical) {
            EXPECT_EQ(outcome.isWrite, test.isWrite) << test.error;
        }
    }
}

// A new handler is a plain function without arguments, so its calls can be counted only in a
// variable outside the test.
int gNewHandlerCalls = 0;
void CountNewHandlerCall() { ++gNewHandlerCalls; }

// A host without memory goes to the program's new handler first, as a failed allocation
// does; a handler that returns, or none, leaves DOS's "insufficient memory".
TEST(HostErrors, NoMemoryCallsTheNewHandlerFirst) {
    const std::new_handler previous = std::set_new_handler(CountNewHandlerCall);
    gNewHandlerCalls = 0;
    const detail::Outcome handled = detail::FromHostError(ENOMEM, detail::HostOperation::Other);
    // operator new would call a handler that returns again and again; here it is called once, and
    // then the error is given.
    EXPECT_EQ(gNewHandlerCalls, 1);
    std::set_new_handler(nullptr);
    const detail::Outcome unhandled = detail::FromHostError(ENOMEM, detail::HostOperation::Read);
    std::set_new_handler(previous);
    for (const detail::Outcome& outcome : {handled, unhandled}) {
        EXPECT_EQ(outcome.kind, detail::Outcome::Error);
        EXPECT_EQ(outcome.code, kErrorInsufficientMemory);
    }
    // Still 1: the second request, made with no handler set, did not reach the one set before.
    EXPECT_EQ(gNewHandlerCalls, 1);
}

// A process short of descriptors gives back what it holds for its convenience before a
// request fails: the folder watch first, then the second descriptor of a file that two
// handles have open, which then share one, each with its own position. Only when no such
// descriptor is left does the request fail, with "too many open files".
TEST_F(DosFiles, ShortOfDescriptorsTheConveniencesGiveWay) {
    WriteHostFile("A.TXT", "0123456789");
    WriteHostFile("B.TXT", "b");
    constexpr uint8_t kHeld = uint8_t{kAccessReadWrite} | uint8_t{kShareDenyReadWrite};
    const int status = StatusOfChild([] {
        detail::AllowWatches(true);  // a watch from the folder's first read, to give way
        FindRecord record;
        // The DTA is where a search puts its record, so it has to be set before FindFirst.
        SetDta(&record);
        if (FindFirst("*.*", 0).failed) return false;  // the folder is read, and watched where it can be
        const int next = dup(0);
        close(next);
        // With next as the lowest free descriptor, a limit of next + 1 leaves one free. The opens
        // below need more than that, so they have to live on what is given back. The hard limit is
        // lowered too and could not be raised again without special rights, one more reason for a
        // child process.
        const rlimit limit{static_cast<rlim_t>(next + 1), static_cast<rlim_t>(next + 1)};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
        const auto read = [](uint16_t handle, uint16_t count) {
            std::string bytes(count, '\0');
            const DosAnswer got = ReadFile(handle, bytes.data(), count);
            // A failed read turns into a text that the file does not contain, so it cannot pass
            // for an empty or short one.
            return got.failed ? std::string("failed") : bytes.substr(0, got.value);
        };
        const DosAnswer held = OpenFile("A.TXT", kHeld);
        const DosAnswer second = OpenFile("A.TXT", kAccessReadWrite);
        const DosAnswer created = CreateNewFile("C.TXT", 0);
        const DosAnswer reader = OpenFile("A.TXT", kAccessRead);
        const DosAnswer other = OpenFile("B.TXT", kAccessRead);
        EXPECT_FALSE(held.failed || second.failed || created.failed || reader.failed);
        EXPECT_TRUE(other.failed);
        EXPECT_EQ(other.value, kErrorTooManyOpenFiles);
        EXPECT_EQ(SameFile(held.value, second.value).value, 1);
        // The reads are interleaved to show that handles sharing a descriptor keep their own
        // positions. held takes 0 to 2 and later goes on at 3 with "34", although second and
        // reader have read from 0 in between. With one common position, second's first read would
        // give "34" instead of "01".
        EXPECT_EQ(read(held.value, 3), "012");
        EXPECT_EQ(read(second.value, 2), "01");
        EXPECT_EQ(read(reader.value, 4), "0123");
        EXPECT_EQ(read(held.value, 2), "34");
        EXPECT_EQ(MoveFilePointer(second.value, -3, kSeekFromEnd).position, 7);
        EXPECT_FALSE(CloseFile(held.value).failed);
        // 10 - 3 = 7, so of the 5 bytes asked for three are left. held is closed by now, and its
        // end must not take the descriptor away from the handles that share it.
        EXPECT_EQ(read(second.value, 5), "789");
        EXPECT_EQ(read(reader.value, 1), "4");
        // The lock went with the handle that held it.
        EXPECT_EQ(WriteFile(created.value, "c", 1).value, 1);
        EXPECT_FALSE(CloseFile(created.value).failed);
        // second and reader are still open on A.TXT, but in compatibility mode, which does not
        // stand in the way of a deny read/write open.
        const DosAnswer again = OpenFile("A.TXT", kHeld);
        EXPECT_FALSE(again.failed) << again.value;
        // Failed expectations in the child are unknown to the parent's test, so they are turned
        // into the exit status here.
        return !::testing::Test::HasFailure();
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A request that only asks about a file may use what the one before it learned of the
// file; a request that changes it, or any other request, makes that old.
TEST_F(DosFiles, WhatARequestLearnsOfAFileIsUsedOnlyUntilTheFileChanges) {
    WriteHostFile("A.TXT", "0123456789");
    const DosAnswer opened = OpenFile("A.TXT", kAccessReadWrite);
    ASSERT_FALSE(opened.failed);
    const uint16_t handle = opened.value;
    EXPECT_EQ(MoveFilePointer(handle, 0, kSeekFromEnd).position, 10);
    EXPECT_EQ(WriteFile(handle, "abcde", 5).value, 5);
    // The seek before learned a size of 10, and the write then added 5 bytes. An answer from what
    // was learned would still be 10.
    EXPECT_EQ(MoveFilePointer(handle, 0, kSeekFromEnd).position, 15);
    const DosFileTime before = GetFileTime(handle);
    // Five seconds back, far enough that the time read before cannot be taken for the new one.
    ASSERT_FALSE(SetFileTime(handle, before.nanoseconds - 5'000'000'000).failed);
    EXPECT_EQ(GetFileTime(handle).nanoseconds, before.nanoseconds - 5'000'000'000);
    // Another program's change shows once any other request has come between.
    const DosAnswer other = OpenFile("A.TXT", kAccessRead);
    ASSERT_FALSE(other.failed);
    // This seek learns the size, 15, just before the file is changed behind the platform's back; a
    // stale answer below would show as 15.
    EXPECT_EQ(MoveFilePointer(other.value, 0, kSeekFromEnd).position, 15);
    WriteHostFile("A.TXT", "short");
    // This request changes nothing in the file. It stands here as "any other request", after which
    // the size has to be asked of the host again: 5, the length of "short".
    EXPECT_FALSE(SetDeviceInformation(handle, 0).failed);
    EXPECT_EQ(MoveFilePointer(handle, 0, kSeekFromEnd).position, 5);
    CloseFile(other.value);
    CloseFile(handle);
}

}  // namespace
}  // namespace platform::testsupport
