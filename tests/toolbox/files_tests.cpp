// files_tests.cpp - the binary file routines on real scratch files, with DOS's failures
// and short transfers scripted where a healthy host does not give them.
#include <filesystem>

#include "tests/toolbox/toolbox_test.h"

namespace toolbox::test {
namespace {

class FilesTest : public ToolboxTest {
protected:
    // Opens `name` (made with `bytes` first), expecting success.
    int16_t Open(const std::string& name, const std::string& bytes) {
        // The file has to exist before DosOpen, which does not create one. The checks below are
        // EXPECT and not ASSERT because a fatal assertion returns without a value and cannot stand
        // in a function that returns a handle. The handle is left open for the caller.
        MakeFile(name, bytes);
        int16_t handle = 0;
        EXPECT_GE(DosOpen(Path(name), handle), 5);
        EXPECT_EQ(DosErrorCode(), ErrorNumber::kNone);
        return handle;
    }
};

// ============================================================================================
// DosOpen and DosClose
// ============================================================================================

TEST_F(FilesTest, OpenGivesTheHandleForReadingAndWriting) {
    MakeFile("DATA.BIN", "abc");
    int16_t handle = 0;
    // The lower-case name has to find DATA.BIN, and the result and the variable have to carry the
    // same handle.
    const int16_t result = DosOpen(Path("data.bin"), handle);
    EXPECT_EQ(result, handle);
    EXPECT_GE(handle, 5);
    ASSERT_EQ(Requests(kOpen).size(), 1u);
    EXPECT_EQ(Requests(kOpen)[0].al, platform::kAccessReadWrite);
    // A new handle stands at position 0 and the open does not truncate, so one byte replaces the
    // "a" and "bc" stays.
    DosWrite(handle, "X");
    EXPECT_EQ(DosErrorCode(), ErrorNumber::kNone);
    DosClose(handle);
    EXPECT_EQ(DosErrorCode(), ErrorNumber::kNone);
    EXPECT_EQ(FileBytes("DATA.BIN"), "Xbc");
}

TEST_F(FilesTest, OpenFailuresGiveMinusOneAndTheirErrors) {
    int16_t handle = 0;
    EXPECT_EQ(DosOpen(Path("NOSUCH.BIN"), handle), -1);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(DosErrorCode(), ErrorNumber::kFileNotFound);
    EXPECT_FALSE(std::filesystem::exists(Path("NOSUCH.BIN"))) << "DosOpen never creates a file";

    MakeFile("DATA.BIN", "abc");
    const struct {
        uint16_t code;
        int16_t number;
    } cases[] = {{2, 53}, {3, 76}, {4, 78}, {5, 75}, {12, 127}};
    for (const auto& c : cases) {
        // DATA.BIN exists and could be opened, so the failure comes from the scripted code alone.
        // The handle is reset each time, or the -1 of the round before would hide a missing store.
        Script({{kOpen, seam::Answer::Failure(c.code)}});
        handle = 0;
        EXPECT_EQ(DosOpen(Path("DATA.BIN"), handle), -1);
        EXPECT_EQ(handle, -1);
        EXPECT_EQ(NumberOf(DosErrorCode()), c.number) << "DOS code " << c.code;
    }
}

TEST_F(FilesTest, CloseRefusesTheStandardHandlesAndAsksDosForTheRest) {
    // Handles 0 to 4 are turned away before DOS is asked; the empty log tells this from a refusal
    // by DOS, which sets the same error.
    for (int16_t handle = 0; handle <= 4; ++handle) {
        seam::ClearLog();
        DosClose(handle);
        EXPECT_EQ(DosErrorCode(), ErrorNumber::kBadFileNameOrNumber) << handle;
        EXPECT_FALSE(Asked(kClose)) << handle;
    }
    seam::ClearLog();
    // -1 lies outside 0 to 4, so it does go to DOS, as the unsigned 16-bit value 0xFFFF, and is
    // refused there.
    DosClose(-1);
    EXPECT_EQ(DosErrorCode(), ErrorNumber::kBadFileNameOrNumber);
    ASSERT_EQ(Requests(kClose).size(), 1u);
    EXPECT_EQ(Requests(kClose)[0].handle, 0xFFFF);

    const int16_t handle = Open("DATA.BIN", "abc");
    DosClose(handle);
    EXPECT_EQ(DosErrorCode(), ErrorNumber::kNone);
    DosClose(handle);  // no longer open
    EXPECT_EQ(DosErrorCode(), ErrorNumber::kBadFileNameOrNumber);
}

// ============================================================================================
// DosRead and DosWrite
// ============================================================================================

TEST_F(FilesTest, ReadFillsTheBufferInPlaceAndReportsAShortRead) {
    const int16_t handle = Open("DATA.BIN", "01234");
    // The steps share one handle and depend on their order. The first moves the position to 2, the
    // second asks for 6 bytes and gets the 3 that are left, and the third starts at the end and
    // gets none.
    const struct {
        size_t length;
        std::string expected;
        int16_t number;
    } steps[] = {
        {2, "01", 0},       // a full read
        {6, "234xxx", 62},  // the end came first: the rest keeps its bytes
        {4, "xxxx", 62},    // at the very end nothing changes
    };
    for (const auto& step : steps) {
        // Filled with "x" so that bytes the read did not deliver can be told from file data.
        std::string buffer(step.length, 'x');
        DosRead(handle, buffer);
        EXPECT_EQ(buffer, step.expected);
        EXPECT_EQ(NumberOf(DosErrorCode()), step.number);
    }
}

TEST_F(FilesTest, BuffersThatDosCannotTakeAreRefusedWithoutARequest) {
    const int16_t handle = Open("DATA.BIN", "01234");
    // The count has 16 bits: 65536 would wrap to 0, so it is refused along with the empty buffer,
    // one byte above the limit tested below.
    for (const size_t length : {size_t{0}, size_t{65536}}) {
        SCOPED_TRACE(length);
        std::string buffer(length, 'x');
        seam::ClearLog();
        DosRead(handle, buffer);
        EXPECT_EQ(DosErrorCode(), ErrorNumber::kBadBuffer);
        EXPECT_EQ(buffer, std::string(length, 'x'));
        DosWrite(handle, buffer);
        EXPECT_EQ(DosErrorCode(), ErrorNumber::kBadBuffer);
        EXPECT_FALSE(Asked(kRead));
        EXPECT_FALSE(Asked(kWrite));
    }
    EXPECT_EQ(FileBytes("DATA.BIN"), "01234");

    // The largest transfer goes to DOS whole.
    std::string largest(65535, 'x');
    seam::ClearLog();
    // The refused reads did not move the position, so this one starts at 0. It gets 5 of 65535
    // bytes, which is a short read, and the sixth byte is still "x".
    DosRead(handle, largest);
    ASSERT_EQ(Requests(kRead).size(), 1u);
    EXPECT_EQ(Requests(kRead)[0].count, 65535);
    EXPECT_EQ(DosErrorCode(), ErrorNumber::kInputPastEndOfFile);
    EXPECT_EQ(largest.substr(0, 6), "01234x");
}

TEST_F(FilesTest, TransferFailuresAndShortWritesGiveTheirErrors) {
    const int16_t handle = Open("DATA.BIN", "0123456789");
    // A short transfer is an error of its own (61), though DOS reports no failure; codes 5 and 6
    // become 75 and 52 in both directions. The short write has to come first, while the position
    // is still 0, for the file check at the end to hold.
    const struct {
        const char* label;
        platform::seam::DosFunction function;
        seam::Answer answer;
        int16_t number;
    } cases[] = {
        {"short write", kWrite, seam::Answer::ShortTransfer(3), 61},
        {"write denied", kWrite, seam::Answer::Failure(5), 75},
        {"write bad handle", kWrite, seam::Answer::Failure(6), 52},
        {"read denied", kRead, seam::Answer::Failure(5), 75},
        {"read bad handle", kRead, seam::Answer::Failure(6), 52},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Script({{c.function, c.answer}});
        // Made anew for each case, so that no read can alter what a later case would write.
        std::string buffer = "abcdef";
        if (c.function == kWrite) {
            DosWrite(handle, buffer);
        } else {
            DosRead(handle, buffer);
        }
        EXPECT_EQ(NumberOf(DosErrorCode()), c.number);
    }
    EXPECT_EQ(FileBytes("DATA.BIN"), "abc3456789") << "the short write wrote its 3 bytes";
}

// ============================================================================================
// DosSeek and DosFileSize
// ============================================================================================

TEST_F(FilesTest, SeekPositionsFromTheStartAndRefusesOnlyHandle0) {
    const int16_t handle = Open("DATA.BIN", "0123456789");
    // Going to 6 and then to 0 tells an absolute seek from a relative one: after the first read
    // the position is 8, and a relative seek by 0 would read "89" and not "01".
    for (const int64_t position : {int64_t{6}, int64_t{0}}) {
        DosSeek(handle, position);
        EXPECT_EQ(DosErrorCode(), ErrorNumber::kNone);
        std::string buffer(2, ' ');
        DosRead(handle, buffer);
        EXPECT_EQ(buffer, std::string("0123456789").substr(static_cast<size_t>(position), 2));
    }

    seam::ClearLog();
    // Only handle 0 is refused here without a request, unlike DosClose, which refuses 0 to 4.
    DosSeek(0, 5);
    EXPECT_EQ(DosErrorCode(), ErrorNumber::kBadFileNameOrNumber);
    EXPECT_FALSE(Asked(kSeek));

    // The standard handles 1 to 4 go to DOS like any other (answered here, so that the
    // test's own output stays where it is).
    Script({{kSeek, seam::Answer::WithValue(0)}});
    for (int16_t standard = 1; standard <= 4; ++standard) DosSeek(standard, 0);
    const std::vector<seam::Request> seeks = Requests(kSeek);
    ASSERT_EQ(seeks.size(), 4u);
    // The requests come in call order, so entry i belongs to handle i + 1.
    for (uint16_t i = 0; i < 4; ++i) {
        EXPECT_EQ(seeks[i].handle, i + 1);
        EXPECT_EQ(seeks[i].al, platform::kSeekFromStart);
    }

    const struct {
        uint16_t code;
        int16_t number;
    } failures[] = {{1, 127}, {6, 52}};
    for (const auto& f : failures) {
        Script({{kSeek, seam::Answer::Failure(f.code)}});
        DosSeek(handle, 1);
        EXPECT_EQ(NumberOf(DosErrorCode()), f.number) << f.code;
    }
}

TEST_F(FilesTest, FileSizeKeepsThePosition) {
    const int16_t handle = Open("DATA.BIN", "0123456789");
    std::string buffer(4, ' ');
    DosRead(handle, buffer);
    // Finding the size moves the position to the end and back. It was 4 after the first read, so
    // the second read has to give "4567"; without the way back it would meet the end of the file.
    EXPECT_EQ(DosFileSize(handle), 10);
    EXPECT_EQ(DosErrorCode(), ErrorNumber::kNone);
    DosRead(handle, buffer);
    EXPECT_EQ(buffer, "4567");

    const int16_t empty = Open("EMPTY.BIN", "");
    // A size of 0 is a valid answer and leaves no error; failure is -1.
    EXPECT_EQ(DosFileSize(empty), 0);
    EXPECT_EQ(DosErrorCode(), ErrorNumber::kNone);
}

TEST_F(FilesTest, FileSizeStopsAtTheFirstFailedRequest) {
    const int16_t handle = Open("DATA.BIN", "0123456789");
    // DosFileSize seeks three times: to ask for the position, to reach the end, and to go back.
    // Even a failure of the third gives -1, though the size is known by then.
    const struct {
        int occurrence;
        uint16_t code;
        int16_t number;
    } cases[] = {{1, 6, 52}, {2, 1, 127}, {3, 6, 52}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.occurrence);
        Script({{kSeek, seam::Answer::Failure(c.code), c.occurrence}});
        EXPECT_EQ(DosFileSize(handle), -1);
        EXPECT_EQ(NumberOf(DosErrorCode()), c.number);
        // As many seeks as the number of the failing one means that nothing was asked after it.
        EXPECT_EQ(Requests(kSeek).size(), static_cast<size_t>(c.occurrence));
    }
}

TEST_F(FilesTest, PositionsAndSizesBeyond4GiBAreKept) {
    // 5368709123 bytes, past the 32-bit limit of 4294967296. Cut to 32 bits it would read as
    // 1073741827, so a narrowed size or position shows up at once.
    constexpr int64_t kSize = (int64_t{5} << 30) + 3;
    MakeFile("HUGE.BIN", "");
    std::error_code sparse;
    // Growing the file this way fills it with zeros, mostly without using disk space. The
    // error_code form does not throw, so a host that cannot do it skips the test.
    std::filesystem::resize_file(Path("HUGE.BIN"), static_cast<uintmax_t>(kSize), sparse);
    if (sparse) GTEST_SKIP() << "no room for a sparse file: " << sparse.message();
    int16_t handle = 0;
    ASSERT_GE(DosOpen(Path("HUGE.BIN"), handle), 5);
    EXPECT_EQ(DosFileSize(handle), kSize);
    // Two bytes before the end: the read of 4 gets two zero bytes and leaves two "x".
    DosSeek(handle, kSize - 2);
    std::string buffer(4, 'x');
    DosRead(handle, buffer);
    EXPECT_EQ(DosErrorCode(), ErrorNumber::kInputPastEndOfFile);
    // The length is given because the literal starts with a zero byte and would otherwise make an
    // empty string.
    EXPECT_EQ(buffer, std::string("\0\0xx", 4));
}

}  // namespace
}  // namespace toolbox::test
