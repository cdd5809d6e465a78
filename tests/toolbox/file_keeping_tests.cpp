// file_keeping_tests.cpp - modification times by handle and removal by name, on real
// scratch files, with the failures that a healthy host does not give scripted.
#include <sys/stat.h>

#include <filesystem>

#include "tests/toolbox/toolbox_test.h"

namespace toolbox::test {
namespace {

int64_t HostModificationTime(const std::string& path) {
    // Zeroed, so that a failed stat yields time 0 beside the failed expectation, not stray memory.
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0);
    // Widened to 64 bits before the multiplication, since nanoseconds since 1970 overflow 32 bits
    // at once.
    return static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

using FileKeepingTest = ToolboxTest;

TEST_F(FileKeepingTest, TimeSurvivesAWriteWhenPutBack) {
    MakeFile("KEEP.BIN", "abcdef");
    int16_t handle = 0;
    ASSERT_GE(DosOpen(Path("KEEP.BIN"), handle), 5);
    // 1500000000 seconds make 1.5e18 nanoseconds, well inside int64_t. The uneven tail 123456789
    // would not survive rounding to microseconds or coarser.
    constexpr int64_t kOld = 1000000000LL * 1500000000 + 123456789;  // nanoseconds kept exactly
    DosSetFileTime(handle, kOld);
    ASSERT_EQ(DosErrorCode(), ErrorNumber::kNone);

    int64_t before = 0;
    EXPECT_EQ(DosGetFileTime(handle, before), -1);
    EXPECT_EQ(before, kOld);
    DosWrite(handle, "XY");
    // Must follow the write, because writing moves the modification time on the host; the close
    // after it must not move it again.
    DosSetFileTime(handle, before);
    DosClose(handle);
    EXPECT_EQ(DosErrorCode(), ErrorNumber::kNone);
    EXPECT_EQ(HostModificationTime(Path("KEEP.BIN")), kOld);
    EXPECT_EQ(FileBytes("KEEP.BIN"), "XYcdef");
}

TEST_F(FileKeepingTest, TimeFailuresSetTheErrorAndKeepTheVariable) {
    // 42 is a marker: a failed query has to leave the caller's variable as it was.
    int64_t time = 42;
    EXPECT_EQ(DosGetFileTime(999, time), 0);
    EXPECT_EQ(DosErrorCode(), ErrorNumber::kBadFileNameOrNumber);
    EXPECT_EQ(time, 42);

    MakeFile("KEEP.BIN", "a");
    int16_t handle = 0;
    ASSERT_GE(DosOpen(Path("KEEP.BIN"), handle), 5);
    Script({{kSetFileTime, seam::Answer::CriticalError(kDriveNotReady)}});
    DosSetFileTime(handle, 0);
    EXPECT_EQ(DosErrorCode(), ErrorNumber::kDiskNotReady);
    Script({{kGetFileTime, seam::Answer::Failure(5)}});
    EXPECT_EQ(DosGetFileTime(handle, time), 0);
    EXPECT_EQ(DosErrorCode(), ErrorNumber::kPathFileAccessError);
    DosClose(handle);
}

TEST_F(FileKeepingTest, DeleteRemovesTheFileAndReportsWhatDosSays) {
    MakeFile("GONE.VRN", "x");
    // The file was made as GONE.VRN, so this also shows that the case of a name does not matter.
    DosDelete(Path("gone.vrn"));
    EXPECT_EQ(DosErrorCode(), ErrorNumber::kNone);
    EXPECT_FALSE(std::filesystem::exists(Path("GONE.VRN")));

    DosDelete(Path("GONE.VRN"));
    EXPECT_EQ(DosErrorCode(), ErrorNumber::kFileNotFound);
    // 65 bytes is one more than the longest name accepted, and is refused as a bad name, not as a
    // missing file.
    DosDelete(std::string(65, 'A'));
    EXPECT_EQ(DosErrorCode(), ErrorNumber::kBadFileName);
    // ANY.VRN is never made, so without the scripted answer this would report kFileNotFound.
    Script({{kDelete, seam::Answer::CriticalError(kDriveNotReady)}});
    DosDelete(Path("ANY.VRN"));
    EXPECT_EQ(DosErrorCode(), ErrorNumber::kDiskNotReady);
}

}  // namespace
}  // namespace toolbox::test

namespace toolbox::test {
namespace {

// An exclusive open of a file that another exclusive handle holds is a sharing violation
// (86); an ordinary open is not refused, and both reach the same file.
TEST_F(FileKeepingTest, AnExclusiveHandleKeepsOtherExclusiveOpensOut) {
    MakeFile("HELD.BIN", "held");
    int16_t held = -1;
    ASSERT_GE(DosOpenExclusive(Path("HELD.BIN"), held), 5);
    // Starts at 0 so that the -1 seen below must have been stored by the refused open.
    int16_t refused = 0;
    EXPECT_EQ(DosOpenExclusive(Path("HELD.BIN"), refused), -1);
    EXPECT_EQ(refused, -1);
    EXPECT_EQ(DosErrorCode(), ErrorNumber::kSharingViolation);

    int16_t shared = -1;
    ASSERT_GE(DosOpen(Path("HELD.BIN"), shared), 5);
    EXPECT_EQ(DosSameFile(held, shared), -1);
    EXPECT_EQ(DosErrorCode(), ErrorNumber::kNone);
    // Handle 19 is not open. The answer 0 also has to serve for two different files, so a caller
    // tells the failure from it by the error state.
    EXPECT_EQ(DosSameFile(held, 19), 0);
    EXPECT_EQ(DosErrorCode(), ErrorNumber::kBadFileNameOrNumber);
    DosClose(shared);
    DosClose(held);
    // Both handles are closed by now, which shows that the hold ends with the handle and leaves
    // nothing behind on the file.
    ASSERT_GE(DosOpenExclusive(Path("HELD.BIN"), held), 5);
    DosClose(held);
}

}  // namespace
}  // namespace toolbox::test
