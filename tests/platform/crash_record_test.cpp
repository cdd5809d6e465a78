// crash_record_test.cpp - the crash record's format: names, checksum, a round trip
// through the writer and the reader, every torn form recognised, and the settling of a
// piece; and the host services that keep a record safe (commit, lock, facts).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/platform_test.h"

namespace platform::testsupport {
namespace {

// ============================================================================================
// A record in memory
// ============================================================================================

struct Memory {
    std::vector<uint8_t> bytes;
    size_t failAfter = SIZE_MAX;  // the sink fails once this many bytes are in
};

bool ToMemory(void* context, const uint8_t* data, size_t size) {
    auto* memory = static_cast<Memory*>(context);
    if (memory->bytes.size() + size > memory->failAfter) return false;
    memory->bytes.insert(memory->bytes.end(), data, data + size);
    return true;
}

bool FromMemory(void* context, int64_t offset, uint8_t* buffer, size_t count) {
    const auto* bytes = static_cast<const std::vector<uint8_t>*>(context);
    if (offset < 0 || static_cast<size_t>(offset) + count > bytes->size()) return false;
    std::memcpy(buffer, bytes->data() + offset, count);
    return true;
}

RecordFacts SomeFacts(int64_t size) {
    RecordFacts facts;
    facts.path = "/srv/dist/readme.txt";
    facts.size = size;
    facts.modifiedAt = 1'700'000'000'123'456'789;
    facts.mode = 0640;
    facts.device = 0x803;
    facts.inode = 123456789012ULL;
    facts.blockLength = 4093;
    facts.packedPath = "/srv/out/1234.VRN";
    return facts;
}

// A record of a source of `size` bytes with `holes`, piece i's checksum being i * 7 + 1.
std::vector<uint8_t> MakeRecord(int64_t size, const std::vector<RecordHole>& holes) {
    Memory memory;
    RecordWriter writer(ToMemory, &memory);
    EXPECT_TRUE(writer.Begin(SomeFacts(size)));
    for (const RecordHole& hole : holes) EXPECT_TRUE(writer.AddHole(hole));
    for (int64_t i = 0; i < RecordPieceCount(size); ++i) EXPECT_TRUE(writer.AddPiece(static_cast<uint32_t>(i * 7 + 1)));
    EXPECT_TRUE(writer.Finish());
    EXPECT_EQ(writer.Written(), static_cast<int64_t>(memory.bytes.size()));
    return memory.bytes;
}

// The layout the writer gives for the record MakeRecord writes.
const RecordLayout& WrittenLayout(int64_t size, const std::vector<RecordHole>& holes) {
    static Memory memory;
    static RecordWriter writer(ToMemory, &memory);
    memory.bytes.clear();
    writer = RecordWriter(ToMemory, &memory);
    writer.Begin(SomeFacts(size));
    for (const RecordHole& hole : holes) writer.AddHole(hole);
    for (int64_t i = 0; i < RecordPieceCount(size); ++i) writer.AddPiece(1);
    writer.Finish();
    return writer.Layout();
}

bool Whole(const std::vector<uint8_t>& record, RecordLayout& layout) {
    return ReadRecord(FromMemory, const_cast<std::vector<uint8_t>*>(&record), static_cast<int64_t>(record.size()),
                      layout);
}

// ============================================================================================
// Names and checksum
// ============================================================================================

TEST(CrashRecordName, IsOfItsOwnKindAndNeverAPackedFile) {
    EXPECT_EQ(RecordName(0), "TOLVA000.TCR");
    EXPECT_EQ(RecordName(47), "TOLVA047.TCR");
    EXPECT_EQ(RecordName(kMostRecordNumber), "TOLVA999.TCR");
    struct Case {
        const char* name;
        bool ofTheKind;
    };
    for (const Case& c : {Case{"TOLVA000.TCR", true}, Case{"tolva123.tcr", true}, Case{"TOLVA12.TCR", false},
                          Case{"TOLVA1234.TCR", false}, Case{"TOLVAA00.TCR", false}, Case{"TOLVA000.VRN", false},
                          Case{"1234.VRN", false}, Case{"TOLVA000", false}, Case{"XOLVA000.TCR", false}}) {
        EXPECT_EQ(IsRecordName(c.name), c.ofTheKind) << c.name;
    }
}

TEST(CrashRecordChecksum, IsCrc32cAndContinues) {
    EXPECT_EQ(RecordChecksum("123456789", 9), 0xE3069283u);
    EXPECT_EQ(RecordChecksum("", 0), 0u);
    const std::string text = "the quick brown fox jumps over the lazy dog, twice over";
    for (size_t cut : {size_t{0}, size_t{1}, size_t{8}, size_t{13}, text.size()}) {
        EXPECT_EQ(RecordChecksum(text.data() + cut, text.size() - cut, RecordChecksum(text.data(), cut)),
                  RecordChecksum(text.data(), text.size()))
            << cut;
    }
}

// The checksum bit by bit, as the polynomial defines it, for lengths on both sides of
// each lane and piece boundary and from any register.
TEST(CrashRecordChecksum, MatchesTheBitwiseDefinitionAtEveryLength) {
    auto bitwise = [](const uint8_t* data, size_t size, uint32_t previous) {
        uint32_t crc = ~previous;
        for (size_t i = 0; i < size; ++i) {
            crc ^= data[i];
            for (int k = 0; k < 8; ++k) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0x82F63B78u : crc >> 1;
        }
        return ~crc;
    };
    std::vector<uint8_t> bytes(2100);
    uint32_t state = 16;
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 23);
    for (const uint32_t previous : {0u, 0xFFFFFFFFu, 0x1234ABCDu}) {
        for (size_t size = 0; size <= 1600; ++size) {
            for (const size_t from : {size_t{0}, size_t{3}}) {
                ASSERT_EQ(RecordChecksum(bytes.data() + from, size, previous),
                          bitwise(bytes.data() + from, size, previous))
                    << size << " from " << from << " after " << previous;
            }
        }
    }
}

// ============================================================================================
// Round trip
// ============================================================================================

TEST(CrashRecordFormat, ReadsBackWhatWasWritten) {
    struct Case {
        int64_t size;
        std::vector<RecordHole> holes;
    };
    const std::vector<Case> cases = {
        {0, {}},
        {1, {}},
        {512, {}},
        {513, {{0, 512}}},
        // More holes than a buffer of the writer holds, and a record larger than it.
        {5 * 1024 * 1024, {}},
        {8 << 20,
         [] {
             std::vector<RecordHole> many;
             for (int64_t i = 0; i < 3000; ++i) many.push_back({i * 2048, 1024});
             return many;
         }()},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> record = MakeRecord(c.size, c.holes);
        RecordLayout layout;
        ASSERT_TRUE(Whole(record, layout)) << c.size;
        const RecordFacts expected = SomeFacts(c.size);
        EXPECT_EQ(layout.facts.path, expected.path);
        EXPECT_EQ(layout.facts.size, c.size);
        EXPECT_EQ(layout.facts.modifiedAt, expected.modifiedAt);
        EXPECT_EQ(layout.facts.mode, expected.mode);
        EXPECT_EQ(layout.facts.device, expected.device);
        EXPECT_EQ(layout.facts.inode, expected.inode);
        EXPECT_EQ(layout.facts.blockLength, expected.blockLength);
        EXPECT_EQ(layout.facts.packedPath, expected.packedPath);
        EXPECT_EQ(layout.length, static_cast<int64_t>(record.size()));
        const RecordLayout& written = WrittenLayout(c.size, c.holes);
        EXPECT_EQ(written.length, layout.length);
        EXPECT_EQ(written.holesAt, layout.holesAt);
        EXPECT_EQ(written.holeCount, layout.holeCount);
        EXPECT_EQ(written.piecesAt, layout.piecesAt);
        EXPECT_EQ(written.pieceCount, layout.pieceCount);
        EXPECT_EQ(written.facts.path, layout.facts.path);
        ASSERT_EQ(layout.holeCount, static_cast<int64_t>(c.holes.size()));
        ASSERT_EQ(layout.pieceCount, RecordPieceCount(c.size));
        for (size_t h = 0; h < c.holes.size(); h += 997) {
            RecordHole hole;
            ASSERT_TRUE(ReadRecordHoles(FromMemory, const_cast<std::vector<uint8_t>*>(&record), layout,
                                        static_cast<int64_t>(h), 1, &hole));
            EXPECT_EQ(hole.start, c.holes[h].start);
            EXPECT_EQ(hole.length, c.holes[h].length);
        }
        std::vector<uint32_t> pieces(static_cast<size_t>(layout.pieceCount));
        ASSERT_TRUE(ReadRecordPieces(FromMemory, const_cast<std::vector<uint8_t>*>(&record), layout, 0, pieces.size(),
                                     pieces.data()));
        for (size_t i = 0; i < pieces.size(); ++i) ASSERT_EQ(pieces[i], i * 7 + 1) << i;
        uint32_t past = 0;
        EXPECT_FALSE(ReadRecordPieces(FromMemory, const_cast<std::vector<uint8_t>*>(&record), layout, layout.pieceCount,
                                      1, &past));
    }
}

TEST(CrashRecordFormat, AFailedSinkStopsTheWriter) {
    Memory memory;
    memory.failAfter = 100;
    RecordWriter writer(ToMemory, &memory);
    bool good = writer.Begin(SomeFacts(1 << 20));
    for (int64_t i = 0; i < RecordPieceCount(1 << 20) && good; ++i) good = writer.AddPiece(1);
    good = good && writer.Finish();
    EXPECT_FALSE(good);
    RecordLayout layout;
    EXPECT_FALSE(Whole(memory.bytes, layout));
}

// ============================================================================================
// Torn records
// ============================================================================================

// A record cut at any length, or with any one sector of it never written (zeros, as a
// power cut leaves a block that was allocated but not written), or one bit flipped, is
// torn.
TEST(CrashRecordFormat, EveryTornFormIsRecognised) {
    const std::vector<uint8_t> record = MakeRecord(300 * 1024, {{4096, 8192}});
    ASSERT_GT(record.size(), 2 * kRecordPieceBytes);
    RecordLayout layout;
    ASSERT_TRUE(Whole(record, layout));
    for (size_t length = 0; length < record.size(); length += (length < 600 ? 1 : 97)) {
        const std::vector<uint8_t> cut(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(length));
        ASSERT_FALSE(Whole(cut, layout)) << "cut at " << length;
    }
    for (size_t sector = 0; sector * kRecordPieceBytes < record.size(); ++sector) {
        std::vector<uint8_t> torn = record;
        const size_t end = std::min(torn.size(), (sector + 1) * kRecordPieceBytes);
        std::fill(torn.begin() + static_cast<std::ptrdiff_t>(sector * kRecordPieceBytes),
                  torn.begin() + static_cast<std::ptrdiff_t>(end), uint8_t{0});
        ASSERT_FALSE(Whole(torn, layout)) << "sector " << sector;
    }
    for (size_t at : {size_t{0}, size_t{9}, size_t{70}, record.size() / 2, record.size() - 1}) {
        std::vector<uint8_t> flipped = record;
        flipped[at] ^= 0x10;
        ASSERT_FALSE(Whole(flipped, layout)) << "bit flipped at " << at;
    }
}

// ============================================================================================
// Settling a piece
// ============================================================================================

void FlipWithFives(void*, uint8_t* bytes, size_t count, int64_t offset) {
    for (size_t i = 0; i < count; ++i) bytes[i] ^= static_cast<uint8_t>(0x55 + (offset + static_cast<int64_t>(i)) % 3);
}

TEST(CrashRecordPiece, IsOriginalScrambledOrChanged) {
    std::vector<uint8_t> original(kRecordPieceBytes);
    for (size_t i = 0; i < original.size(); ++i) original[i] = static_cast<uint8_t>(i * 13);
    const uint32_t checksum = RecordChecksum(original.data(), original.size());
    constexpr int64_t kAt = 1024;
    std::vector<uint8_t> scrambled = original;
    FlipWithFives(nullptr, scrambled.data(), scrambled.size(), kAt);
    std::vector<uint8_t> changed = original;
    changed[100] ^= 1;

    struct Case {
        const char* what;
        const std::vector<uint8_t>& found;
        PieceState state;
        const std::vector<uint8_t>& after;
    };
    for (bool expectScrambled : {false, true}) {
        for (const Case& c : {Case{"original", original, PieceState::Original, original},
                              Case{"scrambled", scrambled, PieceState::Scrambled, original},
                              Case{"changed", changed, PieceState::Changed, changed}}) {
            std::vector<uint8_t> bytes = c.found;
            EXPECT_EQ(SettlePiece(bytes.data(), bytes.size(), kAt, checksum, expectScrambled, FlipWithFives, nullptr),
                      c.state)
                << c.what << " " << expectScrambled;
            EXPECT_EQ(bytes, c.after) << c.what << " " << expectScrambled;
        }
    }
}

// ============================================================================================
// Host services
// ============================================================================================

using CrashRecordHost = TempDirectoryTest;

TEST_F(CrashRecordHost, DescribesTheOpenFileByItsFullPath) {
    WriteHostFile("SOURCE.BIN", "twelve bytes");
    chmod("SOURCE.BIN", 0640);
    const uint16_t handle = OpenOrFail("SOURCE.BIN");
    HostFileFacts facts;
    ASSERT_FALSE(DescribeFile(handle, facts).failed);
    struct stat status;
    ASSERT_EQ(stat("SOURCE.BIN", &status), 0);
    char* real = realpath("SOURCE.BIN", nullptr);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(facts.path, real);
    free(real);
    EXPECT_EQ(facts.size, 12);
    EXPECT_EQ(facts.mode, 0640u);
    EXPECT_EQ(facts.device, static_cast<uint64_t>(status.st_dev));
    EXPECT_EQ(facts.inode, static_cast<uint64_t>(status.st_ino));
    EXPECT_EQ(facts.modifiedAt, int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec);
    EXPECT_FALSE(CommitFile(handle).failed);
    EXPECT_FALSE(CommitFolder("SOURCE.BIN").failed);
    EXPECT_FALSE(CloseFile(handle).failed);

    EXPECT_EQ(DescribeFile(handle, facts).value, kErrorInvalidHandle);
    EXPECT_EQ(CommitFile(handle).value, kErrorInvalidHandle);
    EXPECT_TRUE(CommitFolder("NOWHERE\\X.BIN").failed);

    std::string path;
    ASSERT_FALSE(HostPathOf("1234.VRN", path).failed);
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
    EXPECT_EQ(path, std::string(here) + "/1234.VRN");
    EXPECT_EQ(HostPathOf("NOWHERE\\X.BIN", path).value, kErrorPathNotFound);
}

// The lock of a record keeps another process's lock out for as long as its handle is
// open, and goes with it.
TEST_F(CrashRecordHost, ALockHoldsUntilItsHandleCloses) {
    WriteHostFile("TOLVA000.TCR", "record");
    const uint16_t handle = OpenOrFail("TOLVA000.TCR");
    ASSERT_FALSE(LockFile(handle).failed);
    const int status = StatusOfChild([] {
        const int fd = open("TOLVA000.TCR", O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        return fcntl(fd, F_OFD_SETLK, &lock) != 0;
    });
    EXPECT_EQ(status, 0) << "another process took the lock";
    EXPECT_FALSE(CloseFile(handle).failed);
    const int after = StatusOfChild([] {
        const int fd = open("TOLVA000.TCR", O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        return fcntl(fd, F_OFD_SETLK, &lock) == 0;
    });
    EXPECT_EQ(after, 0) << "the lock outlived its handle";
}

// A whole record that names a file keeps it from a deny read/write open while nobody holds
// the record, as a run that has died leaves it; a record that this process holds locked
// is its own, and is no leftover.
TEST_F(CrashRecordHost, ARecordThisProcessHoldsLockedIsNoLeftover) {
    WriteHostFile("SOURCE.BIN", "twelve bytes");
    char* real = realpath("SOURCE.BIN", nullptr);
    ASSERT_NE(real, nullptr);
    RecordFacts facts;
    facts.path = real;
    free(real);
    facts.size = 12;
    facts.blockLength = 12;
    Memory memory;
    RecordWriter writer(ToMemory, &memory);
    ASSERT_TRUE(writer.Begin(facts));
    ASSERT_TRUE(writer.AddPiece(RecordChecksum(reinterpret_cast<const uint8_t*>("twelve bytes"), 12)));
    ASSERT_TRUE(writer.Finish());
    WriteHostFile("TOLVA003.TCR", std::string(memory.bytes.begin(), memory.bytes.end()));
    constexpr uint8_t kHeld = uint8_t{kAccessReadWrite} | uint8_t{kShareDenyReadWrite};

    const DosAnswer refused = OpenFile("SOURCE.BIN", kHeld);
    EXPECT_TRUE(refused.failed);
    EXPECT_EQ(GetExtendedError().code, kErrorSharingViolation);

    const uint16_t record = OpenOrFail("TOLVA003.TCR");
    const DosAnswer open = OpenFile("SOURCE.BIN", kHeld);
    EXPECT_TRUE(open.failed) << "an open record is no lock";
    ASSERT_FALSE(LockFile(record).failed);
    const DosAnswer held = OpenFile("SOURCE.BIN", kHeld);
    ASSERT_FALSE(held.failed) << held.value;
    EXPECT_FALSE(CloseFile(held.value).failed);

    EXPECT_FALSE(CloseFile(record).failed);
    EXPECT_TRUE(OpenFile("SOURCE.BIN", kHeld).failed) << "the lock went with its handle";
    EXPECT_EQ(GetExtendedError().code, kErrorSharingViolation);
}

}  // namespace
}  // namespace platform::testsupport
