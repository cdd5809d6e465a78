// crash_safety_test.cpp - the crash record of PackFile in-process on real files: whole
// before the first scramble write, where it goes and under which name, committed from
// the durable size on, gone after the run; a run that cannot write it changes nothing; a
// leftover record keeps its source and itself in use; another writer's bytes are left as
// they are; every hole is kept.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/pack_file.h"
#include "driver/scramble.h"
#include "driver/source_record.h"
#include "driver/tolva.h"
#include "platform/platform.h"
#include "tests/driver/driver_test.h"
#include "tests/support/command_line.h"

namespace driver::test {
namespace {

namespace fs = std::filesystem;

const runtime::Text kTestKey = "31415926";
constexpr uint32_t kTick = 1234;
constexpr int64_t kOldTime = 1'500'000'000'123'456'789;

bool ReadAt(void* context, int64_t offset, uint8_t* buffer, size_t count) {
    const int fd = *static_cast<const int*>(context);
    return pread(fd, buffer, count, static_cast<off_t>(offset)) == static_cast<ssize_t>(count);
}

// The record at host path `path`, when it is whole.
bool ReadRecordFile(const std::string& path, platform::RecordLayout& layout, std::vector<uint32_t>* pieces = nullptr) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    struct stat status {};
    fstat(fd, &status);
    bool whole = platform::ReadRecord(ReadAt, &fd, status.st_size, layout);
    if (whole && pieces != nullptr) {
        pieces->resize(static_cast<size_t>(layout.pieceCount));
        whole = platform::ReadRecordPieces(ReadAt, &fd, layout, 0, pieces->size(), pieces->data());
    }
    close(fd);
    return whole;
}

std::string RealPath(const std::string& path) {
    char real[PATH_MAX];
    return realpath(path.c_str(), real) != nullptr ? std::string(real) : std::string();
}

void SetTime(const std::string& path, int64_t nanoseconds) {
    const timespec times[2] = {{0, UTIME_OMIT}, {nanoseconds / 1'000'000'000, nanoseconds % 1'000'000'000}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

int64_t TimeOf(const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec;
}

// Writes a whole record of the file at host path `source` as it stands now, at `at`.
void WriteRecordOf(const std::string& source, const std::string& where) {
    const std::string bytes = [&] {
        std::FILE* file = std::fopen(source.c_str(), "rb");
        std::string content;
        char buffer[4096];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) content.append(buffer, got);
        std::fclose(file);
        return content;
    }();
    struct stat status {};
    stat(source.c_str(), &status);
    std::string record;
    platform::RecordWriter writer(
        [](void* context, const uint8_t* data, size_t size) {
            static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(data), size);
            return true;
        },
        &record);
    platform::RecordFacts facts;
    facts.path = RealPath(source);
    facts.size = static_cast<int64_t>(bytes.size());
    facts.device = status.st_dev;
    facts.inode = status.st_ino;
    facts.blockLength = BlockLength(facts.size, 8);
    facts.runLength = RunLength(facts.blockLength);
    writer.Begin(facts);
    for (size_t at = 0; at < bytes.size(); at += platform::kRecordPieceBytes) {
        writer.AddPiece(
            platform::RecordChecksum(bytes.data() + at, std::min(platform::kRecordPieceBytes, bytes.size() - at)));
    }
    writer.Finish();
    std::FILE* out = std::fopen(where.c_str(), "wb");
    std::fwrite(record.data(), 1, record.size(), out);
    std::fclose(out);
}

// The records in the host folder `folder`.
std::vector<std::string> RecordsIn(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (platform::IsRecordName(entry.path().filename().string())) found.push_back(entry.path().string());
    }
    return found;
}

class CrashSafetyTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        Start({});
        gScrambleKey = kTestKey;
        gDictionarySize = kDictionarySize;
        gLiteralMode = kLiteralMode;
        seam::SetTickSource([] { return kTick; });
    }

    void Start(seam::Hook extra) {
        seam::SetHook(StandardStreamsAsFiles(std::move(extra)));
        platform::testsupport::CommandLine line({"tolva"});
        runtime::StartProgram(line.Count(), line.Words());
        output_.clear();
    }

    // A source with its old time, as a user leaves one.
    void MakeSource(const std::string& name, const std::string& bytes) const {
        MakeFile(name, bytes);
        SetTime(HostPath(name), kOldTime);
    }
};

// Runs `action` once, at the first write to the source (the first write on the handle
// the record's pass reads the source through).
seam::Hook AtFirstScrambleWrite(std::function<void()> action) {
    auto source = std::make_shared<int>(-1);
    auto done = std::make_shared<bool>(false);
    return [=](const seam::Request& request) {
        if (request.function == kRead && *source < 0) *source = request.handle;
        if (request.function == kWrite && request.handle == *source && !*done) {
            *done = true;
            action();
        }
        return seam::Answer::PassOn();
    };
}

// ============================================================================================
// The record
// ============================================================================================

// The record is whole, beside the source, before the first byte is scrambled; it names
// the source and the packed file and holds a checksum of each piece; it has a name of its
// own kind (the next free one when the first is taken, whatever that is) and never moves
// the packed file's number; it goes once the packed file is complete.
TEST_F(CrashSafetyTest, TheRecordIsWholeBeforeTheFirstScrambleWriteAndGoesAfterTheRun) {
    const std::string original = RandomBytes(100003, 41);
    MakeHostDirectory("SUB");
    const struct {
        const char* source;  // as the run names it
        const char* taken;   // a record name that is taken already, or null
        const char* record;  // where the record must be
    } cases[] = {
        {"A.TXT", nullptr, "TOLVA000.TCR"},
        {"SUB\\B.TXT", nullptr, "SUB/TOLVA000.TCR"},
        {"C.TXT", "TOLVA000.TCR", "TOLVA001.TCR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        std::string host = c.source;
        std::replace(host.begin(), host.end(), '\\', '/');
        MakeSource(host, original);
        if (c.taken != nullptr) MakeFile(c.taken, "not a record");
        auto seen = std::make_shared<bool>(false);
        const std::string recordPath = HostPath(c.record);
        const std::string sourcePath = HostPath(host);
        Start(AtFirstScrambleWrite([=] {
            platform::RecordLayout layout;
            std::vector<uint32_t> pieces;
            ASSERT_TRUE(ReadRecordFile(recordPath, layout, &pieces));
            EXPECT_EQ(layout.facts.path, RealPath(sourcePath));
            EXPECT_EQ(layout.facts.size, static_cast<int64_t>(original.size()));
            EXPECT_EQ(layout.facts.modifiedAt, kOldTime);
            struct stat status {};
            stat(sourcePath.c_str(), &status);
            EXPECT_EQ(layout.facts.mode, status.st_mode & 07777);
            EXPECT_EQ(layout.facts.inode, static_cast<uint64_t>(status.st_ino));
            EXPECT_EQ(layout.facts.packedPath, RealPath(".") + "/1234.VRN");
            ASSERT_EQ(pieces.size(), (original.size() + 511) / 512);
            for (size_t i = 0; i < pieces.size(); ++i) {
                ASSERT_EQ(pieces[i], platform::RecordChecksum(original.data() + i * 512,
                                                              std::min<size_t>(512, original.size() - i * 512)));
            }
            *seen = true;
        }));
        PackFile(runtime::Text(c.source) + "   ");
        EXPECT_TRUE(*seen);
        EXPECT_TRUE(HostFileExists("1234.VRN"));
        EXPECT_FALSE(fs::exists(recordPath));
        EXPECT_EQ(FileBytes(host), original);
        EXPECT_EQ(TimeOf(sourcePath), kOldTime);
        if (c.taken != nullptr) {
            EXPECT_EQ(FileBytes(c.taken), "not a record");
        }
        for (const char* entry : {"1234.VRN", c.taken}) {
            if (entry != nullptr) fs::remove(HostPath(entry));
        }
        ForgetTaken();
    }
}

// From the durable size on, the record and its folder are committed before the first
// scramble write, and the source after its last write and before its record goes; below
// it nothing is committed.
TEST_F(CrashSafetyTest, FromTheDurableSizeTheRecordAndTheRestoredSourceAreCommitted) {
    for (const int64_t size : {kDurableFrom - 1, kDurableFrom}) {
        SCOPED_TRACE(size);
        MakeSource("A.TXT", std::string(static_cast<size_t>(size), 'x'));
        Start({});
        seam::ClearLog();
        PackFile("A.TXT       ");
        const std::vector<seam::Request>& log = seam::Log();
        int source = -1;
        int record = -1;
        std::vector<std::string> order;
        for (const seam::Request& request : log) {
            if (request.function == kRead && source < 0) source = request.handle;
            if (request.function == kCreateNew && request.name.ends_with(".TCR")) order.push_back("create record");
            if (request.function == kLockFile) record = request.handle;
            if (request.function == kCommitFile)
                order.push_back(request.handle == record   ? "commit record"
                                : request.handle == source ? "commit source"
                                                           : "commit other");
            if (request.function == kCommitFolder) order.push_back("commit folder");
            if (request.function == kWrite && request.handle == source && source >= 0) {
                if (order.empty() || order.back() != "write source") order.push_back("write source");
            }
            if (request.function == kDelete && request.name.ends_with(".TCR")) order.push_back("remove record");
        }
        const std::vector<std::string> durable = {"create record", "commit record", "commit folder",
                                                  "write source",  "commit source", "remove record"};
        const std::vector<std::string> quick = {"create record", "write source", "remove record"};
        EXPECT_EQ(order, size >= kDurableFrom ? durable : quick);
        fs::remove(HostPath("1234.VRN"));
        ForgetTaken();
    }
}

// A record that cannot be made or written: nothing is scrambled, the run ends with the
// report of the request that failed, before the progress line, and leaves nothing.
TEST_F(CrashSafetyTest, ARunThatCannotWriteItsRecordChangesNothing) {
    const std::string original = RandomBytes(100003, 42);
    MakeHostDirectory("SUB");
    const auto createIn = [](const char* prefix, seam::Answer answer) {
        return [=](const seam::Request& request) {
            if (request.function == kCreateNew && request.name.starts_with(prefix) && request.name.ends_with(".TCR")) {
                return answer;
            }
            return seam::Answer::PassOn();
        };
    };
    const struct {
        const char* what;
        seam::Hook fault;
        const char* report;  // null: the run goes on, with the record in the current folder
    } cases[] = {
        {"the source's folder refuses, the current one takes it", createIn("SUB", seam::Answer::Failure(5)), nullptr},
        {"no folder takes it", createIn("", seam::Answer::Failure(5)), "Path/File access error"},
        {"a write-protected disk", createIn("", seam::Answer::CriticalError(0)), "Permission denied"},
        {"no room for an entry", createIn("", seam::Answer::Failure(5, 82)), "Too many files"},
        {"a full disk",
         [](const seam::Request& request) {
             return request.function == kWrite && request.count > 0 && request.count < 32768 + 1 && request.handle >= 5
                        ? seam::Answer::ShortTransfer(10)
                        : seam::Answer::PassOn();
         },
         "Disk full"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeSource("SUB/A.TXT", original);
        Start(c.fault);
        if (c.report == nullptr) {
            PackFile("SUB\\A.TXT   ");
            EXPECT_TRUE(HostFileExists("1234.VRN"));
        } else {
            EXPECT_EQ(ExitCodeOf([] { PackFile("SUB\\A.TXT   "); }), 255);
            EXPECT_NE(output_.find(std::string("\r\n") + c.report + " in module TOLVA    at address "),
                      std::string::npos)
                << output_;
            EXPECT_EQ(output_.find("Imploding"), std::string::npos) << output_;
            EXPECT_FALSE(HostFileExists("1234.VRN"));
        }
        EXPECT_EQ(FileBytes("SUB/A.TXT"), original);
        EXPECT_EQ(TimeOf(HostPath("SUB/A.TXT")), kOldTime);
        EXPECT_TRUE(RecordsIn(HostPath(".")).empty());
        EXPECT_TRUE(RecordsIn(HostPath("SUB")).empty());
        fs::remove(HostPath("1234.VRN"));
        ForgetTaken();
    }
}

// A leftover record keeps its source, and itself, in use: the run ends before it changes
// or creates anything, with the report of a sharing violation. A torn record does not:
// its source was never touched.
TEST_F(CrashSafetyTest, ALeftoverRecordKeepsItsSourceAndItselfInUse) {
    const std::string original = RandomBytes(10003, 43);
    MakeHostDirectory("SUB");
    const struct {
        const char* what;
        const char* source;      // as the run names it
        const char* hostSource;  // where it is
        const char* record;      // the leftover record, or null
        bool torn;
        bool inUse;
    } cases[] = {
        {"a record beside the source", "SUB\\A.TXT", "SUB/A.TXT", "SUB/TOLVA000.TCR", false, true},
        {"a record in the current folder", "SUB\\A.TXT", "SUB/A.TXT", "TOLVA005.TCR", false, true},
        {"the record itself", "TOLVA007.TCR", "TOLVA007.TCR", nullptr, false, true},
        {"a torn record", "SUB\\A.TXT", "SUB/A.TXT", "SUB/TOLVA000.TCR", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeSource(c.hostSource, original);
        std::string leftover;
        if (c.record != nullptr) {
            WriteRecordOf(HostPath(c.hostSource), HostPath(c.record));
            if (c.torn) fs::resize_file(HostPath(c.record), fs::file_size(HostPath(c.record)) - 1);
            leftover = FileBytes(c.record);
        }
        Start({});
        const runtime::Text name = runtime::Text(c.source) + "   ";
        if (c.inUse) {
            EXPECT_EQ(ExitCodeOf([&] { PackFile(name); }), 255);
            EXPECT_NE(output_.find("\r\nPermission denied in module TOLVA    at address "), std::string::npos)
                << output_;
            EXPECT_FALSE(HostFileExists("1234.VRN"));
        } else {
            PackFile(name);
            EXPECT_TRUE(HostFileExists("1234.VRN"));
        }
        EXPECT_EQ(FileBytes(c.hostSource), original);
        EXPECT_EQ(TimeOf(HostPath(c.hostSource)), kOldTime);
        if (c.record != nullptr) {
            EXPECT_EQ(FileBytes(c.record), leftover);
        }
        const size_t records = RecordsIn(HostPath(".")).size() + RecordsIn(HostPath("SUB")).size();
        EXPECT_EQ(records, (c.record != nullptr ? 1u : 0u) + (c.record == nullptr ? 1u : 0u));
        for (const char* entry : {"1234.VRN", c.record, c.hostSource}) {
            if (entry != nullptr) fs::remove(HostPath(entry));
        }
        ForgetTaken();
    }
}

// ============================================================================================
// Other writers and holes
// ============================================================================================

// Another program writes into the source while it is packed: the pieces it wrote stay
// as it left them (in a hole too), the rest is restored, its time is kept, the packed
// file (which holds the old bytes) goes, and the run ends with "Path/File access error".
TEST_F(CrashSafetyTest, AnotherWritersBytesAreLeftAsItWroteThem) {
    const std::string path = HostPath("A.BIN");
    const int64_t writersTime = kOldTime + 7'000'000'000;
    const struct {
        const char* what;
        bool sparse;
        int64_t at;  // where the other writer writes its bytes
    } cases[] = {
        {"into the data", false, 70000},
        {"into a hole", true, 300000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string original = RandomBytes(1 << 20, 44);
        if (c.sparse) std::fill(original.begin() + 4096, original.end(), '\0');
        MakeFile("A.BIN", original.substr(0, c.sparse ? 4096 : original.size()));
        if (c.sparse) fs::resize_file(path, original.size());
        SetTime(path, kOldTime);
        const std::string theirs = "another program's bytes";
        auto reads = std::make_shared<int>(0);
        Start([=](const seam::Request& request) {
            // The encoder's first read on channel 1: the source is scrambled now.
            if (request.function == kRead && request.count == runtime::kChannelBufferSize && ++*reads == 1) {
                const int fd = open(path.c_str(), O_WRONLY);
                pwrite(fd, theirs.data(), theirs.size(), c.at);
                close(fd);
                SetTime(path, writersTime);
            }
            return seam::Answer::PassOn();
        });
        EXPECT_EQ(ExitCodeOf([] { PackFile("A.BIN       "); }), 255);
        EXPECT_NE(output_.find("\r\nPath/File access error in module TOLVA    at address "), std::string::npos)
            << output_;
        const std::string after = FileBytes("A.BIN");
        ASSERT_EQ(after.size(), original.size());
        EXPECT_EQ(after.substr(static_cast<size_t>(c.at), theirs.size()), theirs);
        // Outside the pieces the other program wrote, every byte is the original's.
        const size_t from = static_cast<size_t>(c.at) / 512 * 512;
        const size_t to = (static_cast<size_t>(c.at) + theirs.size() + 511) / 512 * 512;
        EXPECT_EQ(after.substr(0, from), original.substr(0, from));
        EXPECT_EQ(after.substr(to), original.substr(to));
        EXPECT_EQ(TimeOf(path), writersTime);
        EXPECT_FALSE(HostFileExists("1234.VRN"));
        EXPECT_TRUE(RecordsIn(HostPath(".")).empty());
        ForgetTaken();
    }
}

// A source with a few hundred holes gets every one of them back, not only the first ones.
TEST_F(CrashSafetyTest, EveryHoleIsKept) {
    const std::string path = HostPath("HOLES.BIN");
    constexpr int kHoles = 200;
    constexpr off_t kStep = 64 * 1024;
    MakeFile("HOLES.BIN");
    fs::resize_file(path, kHoles * kStep);
    const std::string data = RandomBytes(4096, 45);
    {
        const int fd = open(path.c_str(), O_WRONLY);
        for (int i = 0; i < kHoles; ++i) pwrite(fd, data.data(), data.size(), i * kStep);
        close(fd);
    }
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    if (before.st_blocks * 512 > kHoles * kStep / 4) GTEST_SKIP() << "this file system keeps no holes";
    const std::string expected = FileBytes("HOLES.BIN");
    PackFile("HOLES.BIN   ");
    EXPECT_EQ(FileBytes("HOLES.BIN"), expected);
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_LE(after.st_blocks, before.st_blocks + 64) << "allocated: " << after.st_blocks * 512;
}

}  // namespace
}  // namespace driver::test
