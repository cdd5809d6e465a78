// scramble_test.cpp - ScrambleXor, the working key, the block-length rule and the
// scramble pass over real files, with the toolbox's requests read from the seam's log
// and failures scripted where a healthy host does not give them.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/scramble.h"
#include "tests/driver/driver_test.h"
#include "tests/support/replaced/counted_allocation.h"

namespace driver::test {

using platform::testsupport::AllocationsCounted;
using platform::testsupport::CountAllocations;
namespace {

// A key of the scramble key's form (8 decimal digits); the pass takes any key.
const runtime::Text kKey = "31415926";
constexpr int32_t kKeyLength = 8;

// What one pass makes of `bytes`: byte x XORed with working-key byte ((x mod B) mod K).
std::string Scrambled(std::string bytes, const runtime::Text& key) {
    const runtime::Text working = WorkingKey(key);
    const size_t block =
        static_cast<size_t>(BlockLength(static_cast<int64_t>(bytes.size()), static_cast<int32_t>(working.size())));
    for (size_t x = 0; x < bytes.size(); ++x) {
        bytes[x] = static_cast<char>(bytes[x] ^ working[(x % block) % working.size()]);
    }
    return bytes;
}

// ============================================================================================
// ScrambleXor and the working key
// ============================================================================================

TEST(ScrambleXor, XorsWithTheKeyRepeatedFromItsFirstByte) {
    const runtime::Text key = "\x01\x02\x04\x08";
    runtime::Text target(10, '\0');
    ScrambleXor(target, key);
    EXPECT_EQ(target, std::string("\x01\x02\x04\x08\x01\x02\x04\x08\x01\x02", 10));
    EXPECT_EQ(target[4], key[0]);
    EXPECT_EQ(target[8], key[0]);
    ScrambleXor(target, key);  // every call starts again at the key's first byte
    EXPECT_EQ(target, runtime::Text(10, '\0'));
}

TEST(ScrambleXor, AnEmptyTargetOrKeyChangesNothingAndTheErrorStateIsLeftAlone) {
    toolbox::DosSetError(ErrorNumber::kInputPastEndOfFile);
    runtime::Text empty;
    ScrambleXor(empty, "KEY");
    EXPECT_TRUE(empty.empty());
    runtime::Text target = "UNCHANGED";
    ScrambleXor(target, "");
    EXPECT_EQ(target, "UNCHANGED");
    ScrambleXor(target, "K");
    EXPECT_EQ(toolbox::DosErrorCode(), ErrorNumber::kInputPastEndOfFile);
}

// The word-at-a-time XOR gives the bytes of the byte-at-a-time rule, for keys that fit a
// word and keys that do not, at every alignment and every tail length.
TEST(ScrambleXor, GivesTheBytesOfTheRuleForEveryLengthKeyAndAlignment) {
    const std::string bytes = RandomBytes(100, 31);
    for (const runtime::Text& key : {runtime::Text("\x5a"), runtime::Text("\x01\x80"), runtime::Text("\x11\x22\x33"),
                                     runtime::Text("\xa1\xb2\xc3\xd4"), runtime::Text("\x01\x02\x03\x04\x05\x06"),
                                     runtime::Text("\x6e\xf3\x20\xbf\x5d\x8b\x69\xf5"), RandomBytes(13, 32)}) {
        for (size_t offset = 0; offset < 8; ++offset) {
            for (size_t length = 0; length + offset <= 40; ++length) {
                std::string target = bytes;
                ScrambleXor(target.data() + offset, length, key.data(), key.size());
                std::string expected = bytes;
                for (size_t i = 0; i < length; ++i) expected[offset + i] ^= key[i % key.size()];
                ASSERT_EQ(target, expected) << "key " << key.size() << ", offset " << offset << ", length " << length;
            }
        }
    }
}

TEST(WorkingKey, IsTheKeyXoredWithTheSixByteMask) {
    const runtime::Text mask = KeyMask();
    ASSERT_EQ(mask.size(), 6u);
    const runtime::Text working = WorkingKey(kKey);
    ASSERT_EQ(working.size(), kKey.size());
    for (size_t i = 0; i < kKey.size(); ++i) {
        EXPECT_EQ(working[i], static_cast<char>(kKey[i] ^ mask[i % mask.size()])) << "byte " << i;
    }
}

// ============================================================================================
// Block layout
// ============================================================================================

struct Layout {
    int64_t size;
    int32_t block;
    std::vector<uint16_t> blocks;    // the block lengths, in order
    std::vector<uint16_t> requests;  // the lengths read and written, in order: runs of whole blocks
};

// Block layouts for a key of 8 bytes: an empty file, a file shorter than a block, files
// that end in a short block and files of whole blocks, each moved in one request; then files
// of more than 15 blocks, moved in runs of 15 blocks at most.
const Layout kLayouts[] = {
    {0, 0, {}, {}},
    {5, 5, {5}, {5}},
    {100, 96, {96, 4}, {100}},
    {4096, 4096, {4096}, {4096}},
    {4099, 4093, {4093, 6}, {4099}},
    {10000, 4096, {4096, 4096, 1808}, {10000}},
    {10003, 4093, {4093, 4093, 1817}, {10003}},
    {61440, 4096, std::vector<uint16_t>(15, 4096), {61440}},
    {61441,
     4095,
     [] {
         std::vector<uint16_t> blocks(15, 4095);
         blocks.push_back(16);
         return blocks;
     }(),
     {61425, 16}},
    {131079,
     4089,
     [] {
         std::vector<uint16_t> blocks(32, 4089);
         blocks.push_back(231);
         return blocks;
     }(),
     {61335, 61335, 8409}},
};

class ScrambleFileTest : public DriverTest {};

TEST_F(ScrambleFileTest, BlockLayoutsFollowTheFileSize) {
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.size);
        EXPECT_EQ(BlockLength(layout.size, kKeyLength), layout.block);
        int64_t covered = 0;
        for (uint16_t length : layout.blocks) covered += length;
        EXPECT_EQ(covered, layout.size);
        EXPECT_EQ(BlockCount(layout.size, layout.block), static_cast<int64_t>(layout.blocks.size()));
        MakeFile("LAYOUT.BIN", RandomBytes(static_cast<size_t>(layout.size), 7));
        seam::ClearLog();
        const ScrambleResult result = ScrambleFile("LAYOUT.BIN", kKey);
        EXPECT_EQ(result.status, ScrambleStatus::Complete);
        EXPECT_EQ(result.size, layout.size);
        EXPECT_EQ(result.blockLength, layout.block);
        EXPECT_EQ(result.blocksDone, static_cast<int64_t>(layout.blocks.size()));
        EXPECT_EQ(result.error, ErrorNumber::kNone);
        std::vector<uint16_t> reads, writes;
        for (const seam::Request& r : Requests(kRead)) reads.push_back(r.count);
        for (const seam::Request& r : Requests(kWrite)) writes.push_back(r.count);
        EXPECT_EQ(reads, layout.requests);                              // the empty file is not read ...
        EXPECT_EQ(writes, layout.requests);                             // ... nor written
        EXPECT_EQ(Requests(kSeek).size(), 3 + layout.requests.size());  // the size's three, one a run
        EXPECT_EQ(Requests(kOpen).size(), 1u);
        EXPECT_EQ(Requests(kClose).size(), 1u);
        EXPECT_EQ(std::filesystem::file_size(HostPath("LAYOUT.BIN")), static_cast<uintmax_t>(layout.size));
    }
}

TEST_F(ScrambleFileTest, KeyBytesStartAgainAtEveryBlockBoundary) {
    const runtime::Text working = WorkingKey(kKey);
    const struct {
        size_t size;
        std::vector<std::pair<size_t, size_t>> positions;  // byte of the file, working-key byte
    } cases[] = {
        {5, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {4099, {{4092, 4}, {4093, 0}, {4098, 5}}},  // blocks of 4093: the key starts again
        {4104, {{4095, 7}, {4096, 0}, {4101, 5}}},  // a multiple of 8: the key runs on
        // Blocks of 4095, 15 to a run: the key starts again inside a run and at its end.
        {61441, {{4094, 6}, {4095, 0}, {61424, 6}, {61425, 0}, {61440, 7}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        MakeFile("ZEROS.BIN", std::string(c.size, '\0'));
        EXPECT_EQ(ScrambleFile("ZEROS.BIN", kKey).status, ScrambleStatus::Complete);
        const std::string bytes = FileBytes("ZEROS.BIN");
        ASSERT_EQ(bytes.size(), c.size);
        for (const auto& [x, keyByte] : c.positions) EXPECT_EQ(bytes[x], working[keyByte]) << "byte " << x;
        EXPECT_EQ(bytes, Scrambled(std::string(c.size, '\0'), kKey));
    }
}

// ============================================================================================
// Two passes
// ============================================================================================

TEST_F(ScrambleFileTest, TwoPassesGiveBackEveryFile) {
    const runtime::Text working = WorkingKey(kKey);
    ASSERT_EQ(working.find('\0'), runtime::Text::npos) << "a zero key byte would hide a missed byte";
    std::vector<size_t> sizes = {0, 1, 7, 8, 9, 12289, 61441, 131079, 200003};
    for (size_t size = 4095; size <= 4105; ++size) sizes.push_back(size);
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        const std::string original = RandomBytes(size, static_cast<unsigned>(size));
        MakeFile("SOURCE.DAT", original);
        ScrambleFile("SOURCE.DAT", kKey);
        EXPECT_EQ(FileBytes("SOURCE.DAT"), Scrambled(original, kKey));
        ScrambleFile("SOURCE.DAT", kKey);
        EXPECT_EQ(FileBytes("SOURCE.DAT"), original);
    }
}

// The blocks of a measured pass, XORed again from any block on, undo exactly those
// blocks, even when the file has grown since it was measured.
TEST_F(ScrambleFileTest, BlocksOfAMeasuredPassAreUndoneByTheSameGeometry) {
    const std::string original = RandomBytes(10003, 5);  // blocks of 4093, 4093, 1817
    MakeFile("SOURCE.DAT", original);
    const ScrambleResult measured = ScrambleFile("SOURCE.DAT", kKey);
    ASSERT_EQ(measured.blocksDone, 3);
    const std::string scrambled = Scrambled(original, kKey);

    ScrambleResult undo;
    int16_t handle = -1;
    ASSERT_NE(toolbox::DosOpen("SOURCE.DAT", handle), -1);
    ScrambleBlocks(handle, kKey, measured, 1, 3, measured.modifiedAt, undo);
    EXPECT_EQ(undo.status, ScrambleStatus::Complete);
    EXPECT_EQ(undo.blocksDone, 2);
    EXPECT_EQ(FileBytes("SOURCE.DAT"), scrambled.substr(0, 4093) + original.substr(4093));

    WriteHostFile("SOURCE.DAT", FileBytes("SOURCE.DAT") + "appended");
    ScrambleBlocks(handle, kKey, measured, 0, 1, measured.modifiedAt, undo);
    EXPECT_EQ(FileBytes("SOURCE.DAT"), original + "appended");
    toolbox::DosClose(handle);
}

TEST_F(ScrambleFileTest, APassKeepsTheModificationTime) {
    MakeFile("SOURCE.DAT", RandomBytes(5000, 9));
    const std::filesystem::file_time_type old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(50);
    std::filesystem::last_write_time("SOURCE.DAT", old);
    EXPECT_EQ(ScrambleFile("SOURCE.DAT", kKey).status, ScrambleStatus::Complete);
    EXPECT_EQ(std::filesystem::last_write_time("SOURCE.DAT"), old);
}

TEST_F(ScrambleFileTest, TheWorkingKeyIsTheSameForEveryPassAndTheKeyIsLeftAlone) {
    const runtime::Text key = kKey;
    MakeFile("FIRST.BIN", std::string(8, '\0'));
    MakeFile("SECOND.BIN", std::string(8, '\0'));
    ScrambleFile("FIRST.BIN", key);
    ScrambleFile("SECOND.BIN", key);
    EXPECT_EQ(FileBytes("FIRST.BIN"), WorkingKey(kKey));
    EXPECT_EQ(FileBytes("SECOND.BIN"), WorkingKey(kKey));
    EXPECT_EQ(key, kKey);
}

TEST_F(ScrambleFileTest, ABlankPaddedNameReachesTheFile) {
    const std::string original = RandomBytes(300, 3);
    MakeFile("A.TXT", original);
    const runtime::Text padded = "A.TXT       ";
    EXPECT_EQ(ScrambleFile(padded, kKey).status, ScrambleStatus::Complete);
    EXPECT_EQ(FileBytes("A.TXT"), Scrambled(original, kKey));
}

// ============================================================================================
// Failures
// ============================================================================================

TEST_F(ScrambleFileTest, AFileThatCannotBeOpenedIsLeftAsItWas) {
    seam::ClearLog();
    const ScrambleResult missing = ScrambleFile("NOSUCH.TXT", kKey);
    EXPECT_EQ(missing.status, ScrambleStatus::NotOpened);
    EXPECT_EQ(missing.error, ErrorNumber::kFileNotFound);
    EXPECT_EQ(missing.blocksDone, 0);
    EXPECT_EQ(Requests(kOpen).size(), 1u);
    for (platform::seam::DosFunction function : {kRead, kWrite, kSeek, kClose}) {
        EXPECT_TRUE(Requests(function).empty()) << function;
    }
    EXPECT_FALSE(HostFileExists("NOSUCH.TXT"));

    // Access denied (a read-only file; the tests may run with the rights to write it).
    const std::string original = RandomBytes(50, 5);
    MakeFile("LOCKED.TXT", original);
    Script({{kOpen, seam::Answer::Failure(5)}});
    const ScrambleResult denied = ScrambleFile("LOCKED.TXT", kKey);
    EXPECT_EQ(denied.status, ScrambleStatus::NotOpened);
    EXPECT_EQ(denied.error, ErrorNumber::kPathFileAccessError);
    EXPECT_TRUE(Requests(kRead).empty());
    EXPECT_TRUE(Requests(kClose).empty());
    EXPECT_EQ(FileBytes("LOCKED.TXT"), original);
}

// A time that cannot be read could not be put back: the pass leaves the file as it is.
TEST_F(ScrambleFileTest, AFileWhoseTimeCannotBeReadIsLeftAsItWas) {
    const std::string original = RandomBytes(5000, 12);
    MakeFile("SOURCE.DAT", original);
    Script({{kGetFileTime, seam::Answer::Failure(6)}});
    const ScrambleResult result = ScrambleFile("SOURCE.DAT", kKey);
    EXPECT_EQ(result.status, ScrambleStatus::NoTime);
    EXPECT_EQ(result.error, ErrorNumber::kBadFileNameOrNumber);
    EXPECT_TRUE(Requests(kWrite).empty());
    EXPECT_EQ(Requests(kClose).size(), 1u);
    EXPECT_EQ(FileBytes("SOURCE.DAT"), original);
}

// A pass holds the file against every other pass until its handle is closed.
TEST_F(ScrambleFileTest, AFileHeldForAnotherPassIsLeftAsItWas) {
    const std::string original = RandomBytes(300, 13);
    MakeFile("SOURCE.DAT", original);
    ScrambleResult held;
    const int16_t handle = OpenForScramble("SOURCE.DAT", held);
    ASSERT_NE(handle, -1);
    const ScrambleResult refused = ScrambleFile("SOURCE.DAT", kKey);
    EXPECT_EQ(refused.status, ScrambleStatus::NotOpened);
    EXPECT_EQ(refused.error, ErrorNumber::kSharingViolation);
    EXPECT_EQ(FileBytes("SOURCE.DAT"), original);
    toolbox::DosClose(handle);
    EXPECT_EQ(ScrambleFile("SOURCE.DAT", kKey).status, ScrambleStatus::Complete);
    EXPECT_EQ(FileBytes("SOURCE.DAT"), Scrambled(original, kKey));
}

// A restore over a file that has shrunk since it was measured gives back every byte that
// is still there, wherever the file now ends.
TEST_F(ScrambleFileTest, ARestoreOfAShrunkFileGivesBackEveryByteLeft) {
    const std::string original = RandomBytes(10003, 14);  // blocks of 4093, 4093, 1817
    for (size_t left : {0u, 1u, 4092u, 4093u, 4094u, 5000u, 8186u, 10002u}) {
        SCOPED_TRACE(left);
        MakeFile("SOURCE.DAT", original);
        ScrambleResult measured;
        const int16_t handle = OpenForScramble("SOURCE.DAT", measured);
        ASSERT_NE(handle, -1);
        ScrambleOpenFile(handle, kKey, measured);
        ASSERT_EQ(measured.status, ScrambleStatus::Complete);
        std::filesystem::resize_file(HostPath("SOURCE.DAT"), left);
        ScrambleResult restore;
        ScrambleBlocks(handle, kKey, measured, 0, measured.blocksDone, measured.modifiedAt, restore);
        toolbox::DosClose(handle);
        EXPECT_EQ(restore.status, ScrambleStatus::Complete);
        EXPECT_EQ(FileBytes("SOURCE.DAT"), original.substr(0, left));
    }
}

// A restore allocates no memory, so that it can run on the way out of a run that has
// none left: its buffer and working key are its own, and so are its requests.
TEST_F(ScrambleFileTest, ARestoreAllocatesNothing) {
    const std::string original = RandomBytes(10003, 16);
    MakeFile("SOURCE.DAT", original);
    ScrambleResult measured;
    const int16_t handle = OpenForScramble("SOURCE.DAT", measured);
    ASSERT_NE(handle, -1);
    ScrambleOpenFile(handle, kKey, measured);
    ScrambleResult restore;
    for (bool counted : {false, true, false}) {  // the seam's log has room after the first
        seam::ClearLog();
        CountAllocations(counted);
        ScrambleBlocks(handle, kKey, measured, 0, measured.blocksDone, measured.modifiedAt, restore);
        CountAllocations(false);
        EXPECT_EQ(restore.status, ScrambleStatus::Complete);
        if (counted) {
            EXPECT_EQ(AllocationsCounted(), 0);
        }
    }
    toolbox::DosClose(handle);
    EXPECT_TRUE(FileBytes("SOURCE.DAT") == original) << "four passes in all";
}

// The holes that a measuring pass finds become holes again in the restore, in whole
// blocks and in parts of blocks; the bytes are those of the file before the first pass.
TEST_F(ScrambleFileTest, ARestoreMakesTheMeasuredHolesHolesAgain) {
    const std::string path = HostPath("SPARSE.BIN");
    constexpr int64_t kSize = 1 << 20;
    const std::string data = RandomBytes(5000, 15);
    MakeFile("SPARSE.BIN");
    std::filesystem::resize_file(path, kSize);
    int16_t writer = -1;
    ASSERT_NE(toolbox::DosOpen("SPARSE.BIN", writer), -1);
    toolbox::DosSeek(writer, 300000);
    toolbox::DosWrite(writer, data);
    toolbox::DosClose(writer);
    const std::string original = FileBytes("SPARSE.BIN");
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    if (before.st_blocks * 512 > kSize / 4) GTEST_SKIP() << "this file system keeps no holes";

    ScrambleResult measured;
    const int16_t handle = OpenForScramble("SPARSE.BIN", measured);
    ASSERT_NE(handle, -1);
    ScrambleOpenFile(handle, kKey, measured);
    ASSERT_EQ(measured.status, ScrambleStatus::Complete);
    ASSERT_EQ(measured.holeCount, 2u);
    EXPECT_EQ(measured.holes[0].start, 0);
    EXPECT_EQ(measured.holes[1].start + measured.holes[1].length, kSize);
    struct stat scrambled;
    ASSERT_EQ(stat(path.c_str(), &scrambled), 0);
    EXPECT_GE(scrambled.st_blocks * 512, kSize);  // XORed zeros are data

    ScrambleResult restore;
    seam::ClearLog();
    ScrambleBlocks(handle, kKey, measured, 0, measured.blocksDone, measured.modifiedAt, restore);
    EXPECT_EQ(restore.status, ScrambleStatus::Complete);
    EXPECT_EQ(restore.blocksDone, measured.blocksDone);
    EXPECT_EQ(FileBytes("SPARSE.BIN"), original);
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_LE(after.st_blocks, before.st_blocks + 16);
    // The blocks that were holes are punched, not written: a restore needs no room on the
    // disk for them.
    size_t written = 0;
    for (const seam::Request& r : Requests(kWrite)) written += r.count;
    EXPECT_LE(written, 4u * 4096);

    // A host that cannot punch: the blocks are XORed back to zeros like any others.
    ScrambleOpenFile(handle, kKey, measured);
    ASSERT_EQ(measured.status, ScrambleStatus::Complete);
    Script({{kPunchHole, seam::Answer::Failure(1)}});
    ScrambleBlocks(handle, kKey, measured, 0, measured.blocksDone, measured.modifiedAt, restore);
    toolbox::DosClose(handle);
    EXPECT_EQ(restore.status, ScrambleStatus::Complete);
    EXPECT_EQ(restore.blocksDone, measured.blocksDone);
    EXPECT_FALSE(Requests(kPunchHole).empty());
    EXPECT_TRUE(FileBytes("SPARSE.BIN") == original);
}

TEST_F(ScrambleFileTest, AnEmptyKeyRequestsNothing) {
    MakeFile("A.TXT", "ABC");
    seam::ClearLog();
    EXPECT_EQ(ScrambleFile("A.TXT", "").status, ScrambleStatus::EmptyKey);
    EXPECT_TRUE(seam::Log().empty());
    EXPECT_EQ(FileBytes("A.TXT"), "ABC");
}

// A file of 124688 bytes (31 blocks of 4096 and 1808, read and written in runs of 15,
// 15 and 1 blocks) whose second run fails in one of several ways: the pass ends there,
// its record counts the first run's 15 blocks, and every block is either XORed or as it
// was, never in part.
TEST_F(ScrambleFileTest, APassEndsAtTheFirstRunThatFails) {
    constexpr size_t kRun = 15 * 4096;
    const std::string original = RandomBytes(2 * kRun + 1808, 11);
    const std::string scrambled = Scrambled(original, kKey);
    const std::string firstRunDone = scrambled.substr(0, kRun) + original.substr(kRun);
    const struct {
        const char* what;
        Scripted fault;
        ScrambleStatus status;
        int16_t error;
        size_t writes;
    } cases[] = {
        // A short read, even one that brought whole blocks: none of the run is written.
        {"short read", {kRead, seam::Answer::ShortTransfer(100), 2}, ScrambleStatus::ReadFailed, 62, 1},
        {"short read of whole blocks",
         {kRead, seam::Answer::ShortTransfer(3 * 4096), 2},
         ScrambleStatus::ReadFailed,
         62,
         1},
        {"failed read", {kRead, seam::Answer::Failure(5), 2}, ScrambleStatus::ReadFailed, 75, 1},
        // The seek back to the second run's start (after the size's three requests and the
        // first run's seek).
        {"failed seek", {kSeek, seam::Answer::Failure(6), 5}, ScrambleStatus::SeekFailed, 52, 1},
        // A write that stops part way through the run's third block (a full disk): the run
        // as it was read is written back over it.
        {"short write", {kWrite, seam::Answer::ShortTransfer(2 * 4096 + 10), 2}, ScrambleStatus::WriteFailed, 61, 3},
        {"short write of whole blocks",
         {kWrite, seam::Answer::ShortTransfer(14 * 4096), 2},
         ScrambleStatus::WriteFailed,
         61,
         3},
        {"failed write", {kWrite, seam::Answer::Failure(5), 2}, ScrambleStatus::WriteFailed, 75, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeFile("SOURCE.DAT", original);
        Script({c.fault});
        const ScrambleResult result = ScrambleFile("SOURCE.DAT", kKey);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(NumberOf(result.error), c.error);
        EXPECT_EQ(result.blocksDone, 15);
        EXPECT_EQ(Requests(kWrite).size(), c.writes);
        EXPECT_EQ(Requests(kClose).size(), 1u);
        EXPECT_TRUE(FileBytes("SOURCE.DAT") == firstRunDone);
    }
}

// A restore whose run fails part way leaves that run XORed as it was and says so; a
// restore from the block its record names then gives back the whole file, as the clean-up
// of a failed run does. A short read that the file's size does not explain is read again.
TEST_F(ScrambleFileTest, ARestoreThatFailsPartWayNamesTheBlocksStillToRestore) {
    constexpr size_t kRun = 15 * 4093;
    const std::string original = RandomBytes(100003, 17);  // 25 blocks of 4093 and 1771
    const std::string scrambled = Scrambled(original, kKey);
    const struct {
        const char* what;
        Scripted fault;  // among the restore's requests
        ScrambleStatus status;
        int64_t blocksDone;
        std::string bytes;  // the file after the failed restore
    } cases[] = {
        {"second run's write short",
         {kWrite, seam::Answer::ShortTransfer(5000), 2},
         ScrambleStatus::WriteFailed,
         15,
         original.substr(0, kRun) + scrambled.substr(kRun)},
        {"first run's write failed", {kWrite, seam::Answer::Failure(5), 1}, ScrambleStatus::WriteFailed, 0, scrambled},
        {"second run unreadable",
         {kRead, seam::Answer::Failure(5), 2},
         ScrambleStatus::ReadFailed,
         15,
         original.substr(0, kRun) + scrambled.substr(kRun)},
        {"every read short", {kRead, seam::Answer::ShortTransfer(100)}, ScrambleStatus::ReadFailed, 0, scrambled},
        {"one read short", {kRead, seam::Answer::ShortTransfer(100), 1}, ScrambleStatus::Complete, 25, original},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeFile("SOURCE.DAT", original);
        ScrambleResult measured;
        const int16_t handle = OpenForScramble("SOURCE.DAT", measured);
        ASSERT_NE(handle, -1);
        ScrambleOpenFile(handle, kKey, measured);
        ASSERT_EQ(measured.blocksDone, 25);
        Script({c.fault});
        ScrambleResult restore;
        ScrambleBlocks(handle, kKey, measured, 0, measured.blocksDone, measured.modifiedAt, restore);
        EXPECT_EQ(restore.status, c.status);
        EXPECT_EQ(restore.blocksDone, c.blocksDone);
        EXPECT_TRUE(FileBytes("SOURCE.DAT") == c.bytes);
        Script({});
        ScrambleResult rest;
        ScrambleBlocks(handle, kKey, measured, restore.blocksDone, measured.blocksDone, measured.modifiedAt, rest);
        toolbox::DosClose(handle);
        EXPECT_EQ(rest.status, ScrambleStatus::Complete);
        EXPECT_TRUE(FileBytes("SOURCE.DAT") == original);
    }
}

// A range of blocks outside the measured file, or a block length of another size, is a
// fault of the caller that the test builds stop at.
TEST(ScrambleRanges, ARangeOutsideTheMeasuredFileIsStopped) {
    ScrambleResult measured;
    measured.size = 10003;
    measured.blockLength = BlockLength(10003, 8);
    ScrambleResult result;
    const runtime::Text key = "31415926";
    EXPECT_DEATH(ScrambleBlocks(5, key, measured, 0, 4, 0, result), "check failed");
    EXPECT_DEATH(ScrambleBlocks(5, key, measured, 2, 1, 0, result), "check failed");
    EXPECT_DEATH(ScrambleBlocks(5, key, measured, -1, 1, 0, result), "check failed");
    EXPECT_DEATH(BlockLength(100, 0), "check failed");
    EXPECT_DEATH(ScrambleAt(nullptr, 0, -1, 4096, key), "check failed");
}

}  // namespace
}  // namespace driver::test
