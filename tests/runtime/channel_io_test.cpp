// channel_io_test.cpp - what the channels do with the bytes of real files: blocks with
// zero fill, the read position and the read-ahead, bytes and lines printed unchanged, the
// output buffer, the pending truncation, blank-padded names, created and read-only files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/runtime/channel_harness.h"

namespace runtime::testing {
namespace {

using enum ErrorNumber;

// Files in these tests are sized around this block: 2049 bytes, for example, fill one block and
// leave a single byte for the second.
constexpr int kBlockSize = 2048;
using Block = std::array<uint8_t, kBlockSize>;
using platform::seam::Answer;

// `count` bytes that differ from their neighbours and from zero.
std::string Pattern(size_t count) {
    // Byte n is 1 + n % 251, so values run from 1 to 251 and a zero can only come from the fill.
    // 2048 % 251 is 40, so neighbouring blocks start with different bytes and a block read from
    // the wrong place shows.
    std::string bytes;
    for (size_t at = 0; at < count; ++at) {
        bytes.push_back(static_cast<char>(1 + at % 251));
    }
    return bytes;
}

// A block filled with a byte that no read leaves there by chance.
Block Dirty() {
    // Tests refill the block before a read whose zeros matter, because zeros left over from an
    // earlier read would hide a fill that did not happen.
    Block block;
    block.fill(0xAA);
    return block;
}

// The explicit length keeps embedded zeros in the string. `count` must not exceed the block's
// size, since nothing here checks it.
std::string Head(const Block& block, size_t count) { return {reinterpret_cast<const char*>(block.data()), count}; }

// `from` may equal the block's size: the loop then runs zero times and the answer is true.
bool ZeroFrom(const Block& block, size_t from) {
    for (size_t at = from; at < block.size(); ++at) {
        if (block[at] != 0) {
            return false;
        }
    }
    return true;
}

class ChannelIoTest : public ChannelTest {};

// ============================================================================================
// Binary channels: blocks, zero fill, position
// ============================================================================================

TEST_F(ChannelIoTest, AnEmptyFileHasLengthZeroAndReadsAsZeros) {
    WriteHostFile("EMPTY.DAT", "");
    OpenChannel(DosPath("EMPTY.DAT"), 1, ChannelMode::Binary);
    EXPECT_EQ(ChannelLength(1), 0);
    Block block = Dirty();
    // Reading an empty file raises no error; all 2048 bytes of 0xAA must have been overwritten
    // with zeros.
    ReadBlock(1, block.data(), kBlockSize);
    EXPECT_TRUE(ZeroFrom(block, 0));
    CloseChannel(1);
}

TEST_F(ChannelIoTest, ReadsFixedBlocksAndFillsWhatTheFileLacksWithZeros) {
    const std::string content = Pattern(2049);
    WriteHostFile("SOURCE.DAT", content);
    OpenChannel(DosPath("SOURCE.DAT"), 1, ChannelMode::Binary);
    EXPECT_EQ(ChannelLength(1), 2049);

    Block block = Dirty();
    ReadBlock(1, block.data(), kBlockSize);
    EXPECT_EQ(Head(block, kBlockSize), content.substr(0, kBlockSize));

    // The length in between moves DOS's position and puts it back.
    EXPECT_EQ(ChannelLength(1), 2049);
    block = Dirty();
    ReadBlock(1, block.data(), kBlockSize);
    // The expected value is 1 + 2048 % 251 = 41. The cast matters because char may be signed while
    // the block holds unsigned bytes.
    EXPECT_EQ(block[0], static_cast<uint8_t>(content[2048]));
    EXPECT_TRUE(ZeroFrom(block, 1));
    // The whole file came with the first read; the second block's missing bytes asked DOS
    // once more and found the end.
    EXPECT_EQ(Counts(kRead), (std::vector<uint16_t>{kChannelBufferSize, kChannelBufferSize}));
    CloseChannel(1);
}

// Reads of the given sizes, one after the other, from a file of `size` bytes.
struct ReadAheadCase {
    const char* what;
    size_t size;
    // A count may be 0; such a read returns nothing and leaves the position alone, so the 3 bytes
    // after it continue where the last read stopped.
    std::vector<int> counts;
    std::vector<uint16_t> dosReads;  // the counts that DOS is asked for, in order
};

TEST_F(ChannelIoTest, BlocksComeFromTheReadAheadAsTheFileHoldsThem) {
    constexpr uint16_t kWhole = kChannelBufferSize;
    // Two blocks more than the two full buffers hold: one for the last 100 bytes and one wholly
    // behind the end.
    const std::vector<int> blocks(2 * kWhole / kBlockSize + 2, kBlockSize);
    // In the first case DOS is asked four times: for two full buffers, for the last 100 bytes, and
    // once more to find the end. In the case across the buffer's end, the 2-byte block takes the
    // last byte of the first buffer and the first byte of the second, and the 5-byte block needs
    // no further request.
    const ReadAheadCase cases[] = {
        {"blocks over two buffers and a bit", 2 * kWhole + 100, blocks, {kWhole, kWhole, kWhole, kWhole}},
        {"blocks of a file of exactly one buffer",
         kWhole,
         std::vector<int>(kWhole / kBlockSize + 1, kBlockSize),
         {kWhole, kWhole}},
        {"a block across the buffer's end", 3 * kWhole, {kWhole - 1, 2, 5}, {kWhole, kWhole}},
        {"blocks of the buffer's size or more go straight to DOS",
         3 * kWhole,
         {kWhole, 40000, 7},
         {kWhole, 40000, kWhole}},
        {"the largest block", 70000, {65535, 65535}, {65535, 65535}},
        {"a block of nothing asks DOS nothing", 100, {0, 3, 0, 3}, {kWhole}},
    };
    for (const ReadAheadCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string content = Pattern(c.size);
        WriteHostFile("AHEAD.DAT", content);
        OpenChannel(DosPath("AHEAD.DAT"), 1, ChannelMode::Binary);
        // The log runs on through the whole test, so without this the reads of earlier cases would
        // be counted again.
        platform::seam::ClearLog();
        size_t at = 0;
        for (const int count : c.counts) {
            std::string block(static_cast<size_t>(count), '\xAA');
            ReadBlock(1, reinterpret_cast<uint8_t*>(block.data()), count);
            // substr throws when its start lies behind the end, and `at` can get there because it
            // advances by the count asked for, not by the bytes the file had.
            std::string expected = at < content.size() ? content.substr(at, static_cast<size_t>(count)) : "";
            // Pads the expected block with zeros, which is what ReadBlock must supply for the
            // bytes the file lacks.
            expected.resize(static_cast<size_t>(count), '\0');
            ASSERT_EQ(block, expected) << "block at " << at;
            at += static_cast<size_t>(count);
        }
        EXPECT_EQ(Counts(kRead), c.dosReads);
        // Each case rewrites the same file and opens channel 1 again, so the channel has to be
        // free by then.
        CloseChannel(1);
    }
}

TEST_F(ChannelIoTest, ACharacterDeviceIsReadOnlyAsFarAsAsked) {
    WriteHostFile("DEVICE", Pattern(5000));
    // The host file stays an ordinary one; only the scripted answer makes it look like a device.
    // It must be in place before the open.
    Respond(kDeviceInformation, Answer::WithValue(kCharacterDevice));
    OpenChannel(DosPath("DEVICE"), 1, ChannelMode::Binary);
    Block block = Dirty();
    for (int read = 0; read < 3; ++read) {
        ReadBlock(1, block.data(), kBlockSize);
    }
    // The requests are for 2048 bytes each, not for a whole buffer as with a file. The third is
    // also for 2048, though only 904 of the 5000 bytes are left.
    EXPECT_EQ(Counts(kRead), (std::vector<uint16_t>{kBlockSize, kBlockSize, kBlockSize}));
    CloseChannel(1);
}

TEST_F(ChannelIoTest, AReadAtTheEndLeavesThePositionWhereTheFileEnds) {
    WriteHostFile("GROW.DAT", "abc");
    OpenChannel(DosPath("GROW.DAT"), 1, ChannelMode::Binary);
    Block block = Dirty();
    ReadBlock(1, block.data(), kBlockSize);
    EXPECT_EQ(Head(block, 3), "abc");
    block = Dirty();
    ReadBlock(1, block.data(), kBlockSize);
    EXPECT_TRUE(ZeroFrom(block, 0));

    // Bytes added behind the end are what the next read gives: the position stayed at 3.
    std::ofstream(HostPath("GROW.DAT"), std::ios::binary | std::ios::app) << "defg";
    // The temporary stream was destroyed at the end of its statement, so the four bytes are
    // already in the file when this read asks for them.
    block = Dirty();
    ReadBlock(1, block.data(), kBlockSize);
    EXPECT_EQ(Head(block, 4), "defg");
    EXPECT_TRUE(ZeroFrom(block, 4));
    CloseChannel(1);
}

TEST_F(ChannelIoTest, AMissingNameOpensInBinaryModeAsANewEmptyFile) {
    OpenChannel(DosPath("NEW.DAT"), 1, ChannelMode::Binary);
    EXPECT_TRUE(HostFileExists("NEW.DAT"));
    EXPECT_EQ(ChannelLength(1), 0);
    Block block = Dirty();
    ReadBlock(1, block.data(), kBlockSize);
    EXPECT_TRUE(ZeroFrom(block, 0));
    CloseChannel(1);
    // The zeros of the fill exist only in the caller's block; reading past the end must not make
    // the file longer.
    EXPECT_EQ(std::filesystem::file_size(HostPath("NEW.DAT")), 0u);
    EXPECT_EQ(Requests(kCreate).size(), 1u);
}

// The child's verdicts, as its exit status.
enum ChildVerdict : int {
    // The parent sees only the low 8 bits of an exit status, so each verdict needs its own value
    // from 0 to 255.
    kChildPassed = 0,
    kChildCannotDropPrivileges = 10,
    kChildRaisedError = 11,
    kChildReadWrongBytes = 12,
    kChildWrongAccess = 13,
};

// Opening and reading a read-only file, as a user that may not write it.
int ReadReadOnlyFile(const std::string& dosName, const std::string& content, bool dropPrivileges) {
    constexpr uid_t kNobody = 65534;
    // The group goes first: once the user id is no longer root's, the process may not change its
    // group any more.
    if (dropPrivileges && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
        return kChildCannotDropPrivileges;
    }
    try {
        // The child inherits a copy of the parent's log; clearing it leaves only the requests of
        // this open and read for the comparison below.
        platform::seam::ClearLog();
        OpenChannel(dosName, 1, ChannelMode::Binary);
        Block block = Dirty();
        ReadBlock(1, block.data(), kBlockSize);
        CloseChannel(1);
        // The 12 bytes of the content must come first, and the zero fill must start right behind
        // them at index 12.
        if (Head(block, content.size()) != content || !ZeroFrom(block, content.size())) {
            return kChildReadWrongBytes;
        }
    } catch (const ProcessExit&) {
        // An exception that left this function would skip the _exit around the call and let the
        // child carry on as a second test runner.
        return kChildRaisedError;
    }
    std::vector<uint8_t> accesses;
    for (const platform::seam::Request& request : platform::seam::Log()) {
        if (request.function == kOpen) {
            // AL carries the access code of an open request; the order of the attempts is kept,
            // because the comparison depends on it.
            accesses.push_back(request.al);
        }
    }
    // The open tries read and write, then write only, then read only. The file's permissions
    // refuse the first two, so the third attempt is the one that succeeds.
    const std::vector<uint8_t> expected = {platform::kAccessReadWrite, platform::kAccessWrite, platform::kAccessRead};
    return accesses == expected ? kChildPassed : kChildWrongAccess;
}

TEST_F(ChannelIoTest, AReadOnlySourceOpensWithReadAccessAndReads) {
    const std::string content = "read me only";
    WriteHostFile("LOCKED.TXT", content);
    namespace fs = std::filesystem;
    const fs::perms readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    // Search permission on the directory lets the other user reach the file inside it; without it
    // the open would fail for a reason that has nothing to do with the file.
    const fs::perms searchable = fs::perms::group_exec | fs::perms::others_exec;
    fs::permissions(HostPath("LOCKED.TXT"), readable);
    fs::permissions(Directory(), fs::perms::owner_all | readable | searchable);

    // Root may write any file; the check runs as an ordinary user in a child process.
    const bool dropPrivileges = geteuid() == 0;
    // Giving up root cannot be undone within a process, so only a child does it and the test
    // runner keeps its rights.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // _exit ends the child without the fixture's teardown and without flushing copied stdio
        // buffers, both of which belong to the parent.
        _exit(ReadReadOnlyFile(DosPath("LOCKED.TXT"), content, dropPrivileges));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WEXITSTATUS means something only after a normal exit, so a child killed by a signal has to
    // fail here first.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kChildCannotDropPrivileges) {
        GTEST_SKIP() << "running as root and cannot become user 65534 to make a file read-only";
    }
    EXPECT_EQ(WEXITSTATUS(status), kChildPassed);
    EXPECT_EQ(ReadHostFile("LOCKED.TXT"), content);
}

// ============================================================================================
// Output channels: bytes, lines, buffer, truncation
// ============================================================================================

TEST_F(ChannelIoTest, BytesPrintedOneAtATimeArriveUnchangedWithNothingAdded) {
    // The length 7 is given because the string holds a zero, at which the conversion from a plain
    // literal would stop. 0x1A is DOS's end-of-file character for text and must pass through like
    // any other byte.
    const std::string bytes("\x1a\r\n\0\x1a\n\r", 7);
    OpenChannel(DosPath("OUT.VRN"), 2, ChannelMode::Output);
    for (const char byte : bytes) {
        PrintToChannel(2, Text(1, byte), false);
    }
    CloseChannel(2);
    // Equality of the whole file also shows that the close appends no end-of-file character.
    EXPECT_EQ(ReadHostFile("OUT.VRN"), bytes);
}

TEST_F(ChannelIoTest, ALineEndIsExactlyCarriageReturnAndLineFeed) {
    const std::string trailer = "OUTPUTFILENAMEC:\\DATA\\A.TXT       ";
    OpenChannel(DosPath("LINE.VRN"), 2, ChannelMode::Output);
    PrintToChannel(2, "\x01", false);
    PrintToChannel(2, trailer, true);
    // An empty text with a line end writes just the two bytes, which gives the second "\r\n" of
    // the expected content. The blanks that end the trailer must survive as well.
    PrintToChannel(2, "", true);
    CloseChannel(2);
    EXPECT_EQ(ReadHostFile("LINE.VRN"), "\x01" + trailer + "\r\n\r\n");
}

TEST_F(ChannelIoTest, TheBufferGoesToDosInWritesOfItsSize) {
    // Two full buffers and 276 bytes more, so that a remainder is left for the close to write.
    const std::string bytes = Pattern(2 * kChannelBufferSize + 276);
    // Printed a byte at a time, as chunks that do and do not divide the buffer, whole.
    for (const size_t piece : {size_t{1}, size_t{2048}, size_t{7777}, bytes.size()}) {
        SCOPED_TRACE(piece);
        OpenChannel(DosPath("BIG.VRN"), 2, ChannelMode::Output);
        platform::seam::ClearLog();
        for (size_t at = 0; at < bytes.size(); at += piece) {
            // True for the one piece that takes the total past the buffer's size. With pieces of 1
            // byte that is at == kChannelBufferSize: the buffer is exactly full by then, yet DOS
            // has seen no write, not even the cut.
            if (at <= kChannelBufferSize && kChannelBufferSize < at + piece) {
                EXPECT_TRUE(Counts(kWrite).empty()) << "a full buffer waits for the next byte";
            }
            // substr shortens the last piece to what is left, so the pieces need not divide the
            // total.
            PrintToChannel(2, bytes.substr(at, piece), false);
        }
        // The cut of the pending truncation, then two full buffers; the rest waits for the close.
        EXPECT_EQ(Counts(kWrite), (std::vector<uint16_t>{0, kChannelBufferSize, kChannelBufferSize}));
        // The first round creates the file and later rounds find the previous content; the
        // zero-byte write that cuts the file is expected in both cases.
        CloseChannel(2);
        EXPECT_EQ(Counts(kWrite), (std::vector<uint16_t>{0, kChannelBufferSize, kChannelBufferSize, 276}));
        EXPECT_EQ(ReadHostFile("BIG.VRN"), bytes);
    }
}

TEST_F(ChannelIoTest, AnExistingFileIsCutAtTheFirstWriteNotAtTheOpen) {
    const std::string old(5000, 'x');
    WriteHostFile("OLD.VRN", old);
    OpenChannel(DosPath("OLD.VRN"), 2, ChannelMode::Output);
    EXPECT_EQ(ReadHostFile("OLD.VRN"), old);
    PrintToChannel(2, "abc", false);
    EXPECT_EQ(ChannelLength(2), 3);  // the length writes the buffer out first
    CloseChannel(2);
    // Without the cut, 4997 old bytes would still follow the three new ones.
    EXPECT_EQ(ReadHostFile("OLD.VRN"), "abc");

    WriteHostFile("OLD.VRN", old);
    OpenChannel(DosPath("OLD.VRN"), 2, ChannelMode::Output);
    // Nothing was printed, so the close itself has to carry out the pending truncation.
    CloseChannel(2);
    EXPECT_EQ(std::filesystem::file_size(HostPath("OLD.VRN")), 0u);
}

TEST_F(ChannelIoTest, OutputNewCreatesANewFileAndRefusesAnExistingOne) {
    OpenChannel(DosPath("1.VRN"), 2, ChannelMode::OutputNew);
    PrintToChannel(2, "new", false);
    CloseChannel(2);
    EXPECT_EQ(ReadHostFile("1.VRN"), "new");
    EXPECT_EQ(Counts(kWrite), (std::vector<uint16_t>{3})) << "a new file has nothing to cut";
    // The create-new request already yields the handle, so no separate open follows, unlike in the
    // other modes.
    EXPECT_TRUE(Requests(kOpen).empty());

    // Blanks and lower case vanish in the canonical name, so all three spellings mean the file
    // that is already there.
    for (const char* name : {"1.VRN", "1.VRN       ", "1.vrn"}) {
        SCOPED_TRACE(name);
        ExpectError(kFileAlreadyExists, [&] { OpenChannel(DosPath(name), 2, ChannelMode::OutputNew); });
        EXPECT_EQ(ReadHostFile("1.VRN"), "new");
    }
}

// For the packed file, a name that is taken is an answer: false, nothing opened, the entry
// untouched, whatever its kind. A new file is reported created before the open goes on.
TEST_F(ChannelIoTest, OpenNewChannelAnswersATakenNameWithoutAnError) {
    WriteHostFile("FILE.VRN", "file");
    std::filesystem::create_directory(HostPath("DIR.VRN"));
    // On the host, opening a FIFO can wait for a partner at the other end, so an attempt to open
    // this entry instead of just refusing it could hang the test.
    ASSERT_EQ(mkfifo(HostPath("FIFO.VRN").c_str(), 0600), 0);
    for (const char* name : {"FILE.VRN", "file.vrn    ", "DIR.VRN", "FIFO.VRN"}) {
        SCOPED_TRACE(name);
        bool created = false;
        EXPECT_FALSE(OpenNewChannel(DosPath(name), 2, created));
        EXPECT_FALSE(created);
        // Channel 2 must be unused after the refusal, so using it ends in the error for a bad
        // channel number.
        ExpectError(kBadFileNameOrNumber, [] {
            CloseChannel(2);
            PrintToChannel(2, "x", false);
        });
    }
    EXPECT_EQ(ReadHostFile("FILE.VRN"), "file");

    bool created = false;
    EXPECT_TRUE(OpenNewChannel(DosPath("NEW.VRN"), 2, created));
    EXPECT_TRUE(created);
    PrintToChannel(2, "new", false);
    CloseChannel(2);
    EXPECT_EQ(ReadHostFile("NEW.VRN"), "new");
}

// ============================================================================================
// Names
// ============================================================================================

TEST_F(ChannelIoTest, TheBlanksOfA12CharacterFieldOpenTheSameFile) {
    WriteHostFile("A.TXT", "alpha");
    WriteHostFile("README", "readme");
    WriteHostFile("ABCDEFGH.TX", "eight");
    const struct {
        const char* field;
        const char* content;
    } cases[] = {
        {"A.TXT       ", "alpha"},
        {"README      ", "readme"},
        {"ABCDEFGH.TX ", "eight"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.field);
        // The canonical name can keep blanks, as in "C:\README  .   " for README, and must still
        // lead to the host's README.
        OpenChannel(DosPath(entry.field), 1, ChannelMode::Binary);
        Block block = Dirty();
        ReadBlock(1, block.data(), kBlockSize);
        CloseChannel(1);
        const std::string content = entry.content;
        // One byte more than the content is compared: for "alpha" the sixth byte must be the zero
        // of the fill, which shows that the file ended there.
        EXPECT_EQ(Head(block, content.size() + 1), content + '\0');
    }
    EXPECT_TRUE(Requests(kCreate).empty()) << "no file of another name was created";
}

TEST_F(ChannelIoTest, APackedFileNameInItsFieldIsCreatedWithoutTheBlanks) {
    OpenChannel(DosPath("1234.VRN    "), 2, ChannelMode::Output);
    PrintToChannel(2, "x", false);
    CloseChannel(2);
    int entries = 0;
    // Listing the directory catches what a lookup by name would miss: a file with the blanks in
    // its name, or a second file beside the right one.
    for (const auto& entry : std::filesystem::directory_iterator(Directory())) {
        EXPECT_EQ(entry.path().filename(), "1234.VRN");
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace runtime::testing
