// extents_test.cpp - the sharing mode deny read/write of 3Dh, whether two handles reach
// one file, and the holes of sparse files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/platform/platform_test.h"

namespace platform::testsupport {
namespace {

using DosExtents = TempDirectoryTest;

constexpr uint8_t kDenyAll = uint8_t{kAccessReadWrite} | uint8_t{kShareDenyReadWrite};

// One handle in deny read/write mode keeps every other such open out, in this process or
// another, until it is closed; opens in compatibility mode are not affected.
TEST_F(DosExtents, DenyReadWriteHoldsTheFileAgainstEveryOtherSuchOpen) {
    WriteHostFile("SOURCE.BIN", "bytes");
    const DosAnswer first = OpenFile("SOURCE.BIN", kDenyAll);
    ASSERT_FALSE(first.failed) << first.value;

    const DosAnswer second = OpenFile("SOURCE.BIN", kDenyAll);
    EXPECT_TRUE(second.failed);
    EXPECT_EQ(second.value, kErrorAccessDenied);
    EXPECT_EQ(GetExtendedError().code, kErrorSharingViolation);
    const int status = StatusOfChild([] {
        const DosAnswer other = OpenFile("SOURCE.BIN", kDenyAll);
        return other.failed && other.value == kErrorAccessDenied && GetExtendedError().code == kErrorSharingViolation;
    });
    EXPECT_EQ(status, 0) << "another process got the file";

    const DosAnswer shared = OpenFile("SOURCE.BIN", kAccessRead);
    EXPECT_FALSE(shared.failed);
    EXPECT_FALSE(CloseFile(shared.value).failed);

    EXPECT_FALSE(CloseFile(first.value).failed);
    const DosAnswer again = OpenFile("SOURCE.BIN", kDenyAll);
    EXPECT_FALSE(again.failed) << "the lock outlived its handle";
    EXPECT_FALSE(CloseFile(again.value).failed);
}

// A lock of any kind that another holder has on the file refuses an open in deny
// read/write mode as a sharing violation, until it is let go: whole-file flock(2) locks
// and record locks, shared ones included. The holder is another open of the file, which
// these locks tell apart from the platform's as they tell processes apart.
TEST_F(DosExtents, DenyReadWriteIsRefusedWhileAnotherHolderLocksTheFile) {
    const auto recordLock = [](int fd, short type, int command) {
        struct flock lock {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        return fcntl(fd, command, &lock) == 0;
    };
    const struct {
        const char* what;
        std::function<bool(int)> take;
    } cases[] = {
        {"flock, exclusive", [](int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }},
        {"flock, shared", [](int fd) { return flock(fd, LOCK_SH | LOCK_NB) == 0; }},
        {"a record read lock", [=](int fd) { return recordLock(fd, F_RDLCK, F_OFD_SETLK); }},
        {"a record write lock", [=](int fd) { return recordLock(fd, F_WRLCK, F_OFD_SETLK); }},
        {"a process's read lock", [=](int fd) { return recordLock(fd, F_RDLCK, F_SETLK); }},
    };
    WriteHostFile("SOURCE.BIN", "bytes");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int holder = open(HostPath("SOURCE.BIN").c_str(), O_RDWR);
        ASSERT_GE(holder, 0);
        ASSERT_TRUE(c.take(holder));
        const DosAnswer refused = OpenFile("SOURCE.BIN", kDenyAll);
        EXPECT_TRUE(refused.failed);
        EXPECT_EQ(refused.value, kErrorAccessDenied);
        EXPECT_EQ(GetExtendedError().code, kErrorSharingViolation);
        close(holder);
        const DosAnswer freed = OpenFile("SOURCE.BIN", kDenyAll);
        ASSERT_FALSE(freed.failed) << freed.value;
        EXPECT_FALSE(CloseFile(freed.value).failed);
    }
}

// The identity of a handle is the file's, not its name's.
TEST_F(DosExtents, SameFileFollowsTheFileNotTheName) {
    WriteHostFile("A.BIN", "a");
    WriteHostFile("B.BIN", "b");
    const uint16_t a = OpenOrFail("A.BIN");
    const uint16_t alsoA = OpenOrFail("A.BIN", kAccessRead);
    const uint16_t b = OpenOrFail("B.BIN");
    EXPECT_EQ(SameFile(a, alsoA).value, 1);
    EXPECT_EQ(SameFile(a, b).value, 0);

    std::filesystem::rename(HostPath("A.BIN"), HostPath("MOVED.BIN"));
    std::filesystem::create_symlink("MOVED.BIN", HostPath("LINK.BIN"));
    const uint16_t byLink = OpenOrFail("LINK.BIN", kAccessRead);
    EXPECT_EQ(SameFile(a, byLink).value, 1);

    std::filesystem::rename(HostPath("B.BIN"), HostPath("MOVED.BIN"));  // another file under that name
    const uint16_t overIt = OpenOrFail("MOVED.BIN", kAccessRead);
    EXPECT_EQ(SameFile(a, overIt).value, 0);
    EXPECT_EQ(SameFile(b, overIt).value, 1);

    const DosAnswer closed = SameFile(a, 19);
    EXPECT_TRUE(closed.failed);
    EXPECT_EQ(closed.value, kErrorInvalidHandle);
}

// A file of data, hole, data, hole to the end: the holes are found in order, the
// position is kept, and a punched range reads as zeros and has no data.
TEST_F(DosExtents, HolesAreFoundAndPunched) {
    constexpr int64_t kSize = 1 << 20;
    const std::string path = HostPath("SPARSE.BIN");
    WriteHostFile("SPARSE.BIN", std::string(4096, 'x'));
    std::filesystem::resize_file(path, kSize);
    const uint16_t handle = OpenOrFail("SPARSE.BIN");
    ASSERT_EQ(MoveFilePointer(handle, 512 << 10, kSeekFromStart).position, 512 << 10);
    ASSERT_EQ(WriteFile(handle, std::string(4096, 'y').data(), 4096).value, 4096);
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    if (status.st_blocks * 512 > kSize / 4) GTEST_SKIP() << "this file system keeps no holes";

    ASSERT_EQ(MoveFilePointer(handle, 100, kSeekFromStart).position, 100);
    const DosExtent first = FindHole(handle, 0);
    ASSERT_FALSE(first.failed);
    EXPECT_EQ(first.start, 4096);
    EXPECT_EQ(first.length, (512 << 10) - 4096);
    const DosExtent second = FindHole(handle, first.start + first.length);
    EXPECT_EQ(second.start, (512 << 10) + 4096);
    EXPECT_EQ(second.start + second.length, kSize);
    EXPECT_EQ(FindHole(handle, kSize).length, 0);
    EXPECT_EQ(MoveFilePointer(handle, 0, kSeekFromCurrent).position, 100);

    const DosAnswer punched = PunchHole(handle, 512 << 10, 4096);
    if (punched.failed) GTEST_SKIP() << "this file system cannot punch holes";
    const DosExtent merged = FindHole(handle, 4096);
    EXPECT_EQ(merged.start, 4096);
    EXPECT_EQ(merged.start + merged.length, kSize);
    char bytes[16] = {1};
    ASSERT_EQ(MoveFilePointer(handle, 512 << 10, kSeekFromStart).position, 512 << 10);
    EXPECT_EQ(ReadFile(handle, bytes, sizeof bytes).value, sizeof bytes);
    EXPECT_EQ(std::string(bytes, sizeof bytes), std::string(sizeof bytes, '\0'));
    EXPECT_EQ(std::filesystem::file_size(path), static_cast<uintmax_t>(kSize));

    EXPECT_EQ(PunchHole(handle, 0, 0).value, kErrorInvalidFunction);
    EXPECT_EQ(FindHole(19, 0).error, kErrorInvalidHandle);
}

}  // namespace
}  // namespace platform::testsupport
