// pack_file_test.cpp - PackFile in-process on real files: the packed file's bytes, its
// name, and what a failure at each stage leaves behind (the source as it was, no
// incomplete packed file, the failure report and exit code 255).
//
// The tick count is scripted, so the packed file's number is known; DOS's answers are
// scripted to make a pass or a channel fail where a healthy disk would not.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "driver/pack_file.h"
#include "driver/scramble.h"
#include "driver/tolva.h"
#include "tests/driver/driver_test.h"
#include "tests/support/command_line.h"
#include "tests/support/implode_decoder.h"
#include "tests/support/replaced/counted_allocation.h"

namespace driver::test {

using platform::testsupport::AllocationsCounted;
using platform::testsupport::CountAllocations;
namespace {

namespace fs = std::filesystem;

const runtime::Text kTestKey = "31415926";
constexpr uint32_t kTick = 1234;

class PackFileTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        Start({});
        gScrambleKey = kTestKey;
        gDictionarySize = kDictionarySize;
        gLiteralMode = kLiteralMode;
        seam::SetTickSource([] { return kTick; });
    }

    // The start sequence with standard input and output as files, then `extra` for every
    // other request.
    void Start(seam::Hook extra) {
        seam::SetHook(StandardStreamsAsFiles(std::move(extra)));
        platform::testsupport::CommandLine line({"tolva"});
        runtime::StartProgram(line.Count(), line.Words());
        output_.clear();
    }

    // The source's bytes as a reader gets them back from the packed file `packed`, and the
    // trailer that follows the stream.
    struct Unpacked {
        std::string data;
        std::string trailer;
    };
    Unpacked Unpack(const std::string& packed) const {
        const std::string bytes = FileBytes(packed);
        const auto* begin = reinterpret_cast<const uint8_t*>(bytes.data());
        const implode_test::DecodedStream stream = implode_test::DecodeImplodedStream(std::span(begin, bytes.size()));
        EXPECT_EQ(stream.result, implode_test::StreamFault::None) << stream.Describe();
        std::string data(stream.data.begin(), stream.data.end());
        const runtime::Text working = WorkingKey(kTestKey);
        const auto block = static_cast<size_t>(BlockLength(static_cast<int64_t>(data.size()), 8));
        for (size_t x = 0; x < data.size(); ++x) data[x] ^= working[(x % block) % 8];
        return {data, bytes.substr(stream.endOffset)};
    }
};

// ============================================================================================
// A packed file
// ============================================================================================

TEST_F(PackFileTest, ThePackedFileIsTheScrambledStreamAndTheTrailer) {
    const std::string original = RandomBytes(10003, 1) + "\r\n\x1a";
    MakeFile("A.TXT", original);
    PackFile("A.TXT       ");
    EXPECT_EQ(output_, "Imploding A.TXT\r\n");
    const Unpacked unpacked = Unpack("1234.VRN");
    EXPECT_EQ(unpacked.data, original);
    EXPECT_EQ(unpacked.trailer, "OUTPUTFILENAMEA.TXT       \r\n");
    EXPECT_EQ(FileBytes("A.TXT"), original);
}

TEST_F(PackFileTest, TheNumberMovesPastEveryNameThatIsTaken) {
    MakeFile("1234.VRN", "an earlier run's packed file");
    MakeFile("1235", "a bare number");
    MakeFile("A.TXT", "first");
    MakeFile("B.TXT", "second");
    PackFile("A.TXT       ");
    PackFile("B.TXT       ");  // in the same tick: the number moves on again
    EXPECT_EQ(FileBytes("1234.VRN"), "an earlier run's packed file");
    EXPECT_EQ(FileBytes("1235"), "a bare number");
    EXPECT_EQ(Unpack("1236.VRN").data, "first");
    EXPECT_EQ(Unpack("1237.VRN").data, "second");
}

// An entry of any kind that holds the packed file's name when it is created moves the
// number on; the entry itself is never touched. A bare number taken by something that is
// no file leaves the number free, as a directory does under DOS.
TEST_F(PackFileTest, ANameTakenByAnEntryOfAnyKindMovesTheNumberOn) {
    const auto socketAt = [this](const std::string& name) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = HostPath(name);
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.c_str(), path.size());
        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        close(fd);
    };
    const struct {
        const char* what;
        std::function<void()> make;  // the entry that takes a name
        const char* entry;
        const char* packed;  // the packed file that the run makes
    } cases[] = {
        {"a directory", [&] { MakeHostDirectory("1234.VRN"); }, "1234.VRN", "1235.VRN"},
        {"a FIFO", [&] { MakeHostFifo("1234.VRN"); }, "1234.VRN", "1235.VRN"},
        {"a socket", [&] { socketAt("1234.VRN"); }, "1234.VRN", "1235.VRN"},
        {"a dangling link", [&] { ASSERT_EQ(symlink("nowhere", HostPath("1234.VRN").c_str()), 0); }, "1234.VRN",
         "1235.VRN"},
        {"a link to a directory",
         [&] {
             MakeHostDirectory("D");
             ASSERT_EQ(symlink("D", HostPath("1234.vrn").c_str()), 0);
         },
         "1234.vrn", "1235.VRN"},
        {"a directory of the bare number", [&] { MakeHostDirectory("1234"); }, "1234", "1234.VRN"},
        {"a FIFO of the bare number", [&] { MakeHostFifo("1234"); }, "1234", "1234.VRN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Names once given stay for a run: each case is a run of its own.
        seam::Restart();
        seam::CaptureOutput(&output_);
        platform::testsupport::ThrowOnExit();
        seam::SetTickSource([] { return kTick; });
        Start({});
        c.make();
        std::filesystem::file_status before = std::filesystem::symlink_status(HostPath(c.entry));
        MakeFile("A.TXT", "the source");
        PackFile("A.TXT       ");
        EXPECT_EQ(Unpack(c.packed).data, "the source");
        EXPECT_EQ(FileBytes("A.TXT"), "the source");
        ASSERT_TRUE(HostFileExists(c.entry));
        EXPECT_EQ(std::filesystem::symlink_status(HostPath(c.entry)).type(), before.type());
        EXPECT_EQ(output_.find("File already exists"), std::string::npos) << output_;
        for (const char* entry : {c.entry, c.packed, "A.TXT", "D"}) std::filesystem::remove(HostPath(entry));
        ForgetTaken();
    }
}

// Another run creates the packed file's name between the search and the create: the
// number moves on, and a failure later on removes only the file that this run created.
TEST_F(PackFileTest, ANameTakenAtTheMomentOfTheCreateMovesTheNumberOn) {
    const std::string original = RandomBytes(10003, 3);
    for (const bool failLater : {false, true}) {
        SCOPED_TRACE(failLater ? "then the disk fills" : "then the run goes on");
        MakeFile("A.TXT", original);
        auto creates = std::make_shared<int>(0);
        auto sourceHandle = std::make_shared<int>(-1);   // the crash record's pass reads the source first
        auto scrambled = std::make_shared<bool>(false);  // the crash record is written before that
        Start([this, creates, sourceHandle, scrambled, failLater](const seam::Request& request) {
            const bool packed = request.name.ends_with(".VRN");  // not the crash record's
            if (request.function == kCreateNew && packed && ++*creates == 1)
                WriteHostFile("1234.VRN", "the other run's");
            if (request.function == kRead && *sourceHandle < 0) *sourceHandle = request.handle;
            if (request.function == kWrite && request.handle == *sourceHandle) *scrambled = true;
            if (failLater && *scrambled && request.function == kWrite && request.handle != *sourceHandle) {
                return seam::Answer::ShortTransfer(100);  // the packed file's first write
            }
            return seam::Answer::PassOn();
        });
        if (failLater) {
            EXPECT_EQ(ExitCodeOf([] { PackFile("A.TXT       "); }), 255);
            EXPECT_NE(output_.find("\r\nDisk full in module TOLVA    at address "), std::string::npos) << output_;
            EXPECT_FALSE(HostFileExists("1235.VRN"));
        } else {
            PackFile("A.TXT       ");
            EXPECT_EQ(Unpack("1235.VRN").data, original);
        }
        EXPECT_EQ(*creates, 2);
        EXPECT_EQ(FileBytes("1234.VRN"), "the other run's");
        EXPECT_EQ(FileBytes("A.TXT"), original);
        for (const char* entry : {"1234.VRN", "1235.VRN"}) std::filesystem::remove(HostPath(entry));
        ForgetTaken();
    }
}

TEST_F(PackFileTest, APackedFileNameHoldsEightDigitsAtMost) {
    EXPECT_EQ(PackedFileName("0"), "0.VRN       ");
    EXPECT_EQ(PackedFileName("99999999"), "99999999.VRN");
    EXPECT_EQ(ExitCodeOf([] { PackedFileName("100000000"); }), 255);
    EXPECT_NE(output_.find("\r\nToo many files in module TOLVA    at address "), std::string::npos) << output_;
}

// ============================================================================================
// Failures
// ============================================================================================

// The nth request of `function` with byte count `count` gets `answer`.
seam::Hook NthWithCount(platform::seam::DosFunction function, uint16_t count, int nth, seam::Answer answer) {
    auto seen = std::make_shared<int>(0);
    return [=](const seam::Request& request) {
        if (request.function == function && request.count == count && ++*seen == nth) return answer;
        return seam::Answer::PassOn();
    };
}

// The first write to the packed file gets `answer`: once the source is being scrambled
// (its crash record is whole by then), the first write on a file handle other than the
// one the source is read through.
seam::Hook FirstPackedFileWrite(seam::Answer answer) {
    constexpr uint16_t kFirstFileHandle = 5;
    auto source = std::make_shared<int>(-1);
    auto scrambled = std::make_shared<bool>(false);
    auto seen = std::make_shared<bool>(false);
    return [=](const seam::Request& request) {
        if (request.function == kRead && *source < 0) *source = request.handle;
        if (request.function == kWrite && request.handle == *source) *scrambled = true;
        if (request.function == kWrite && *scrambled && request.handle >= kFirstFileHandle &&
            request.handle != *source && !*seen) {
            *seen = true;
            return answer;
        }
        return seam::Answer::PassOn();
    };
}

TEST_F(PackFileTest, AFailureAtAnyStageLeavesTheSourceAsItWasAndNoPackedFile) {
    // 100003 bytes: blocks of 4093 and one of 1771, read and written in runs of 61395 and
    // 38608 bytes in the first pass, of 61440 and 38563 in the second; the packed file
    // fills the channel's buffer while the source is scrambled. 10003 bytes: one run; the
    // packed file goes out whole at its close.
    const struct {
        const char* stage;
        size_t size;
        seam::Hook fault;
        const char* report;
    } cases[] = {
        {"first pass, second run short", 100003, NthWithCount(kWrite, 38608, 1, seam::Answer::ShortTransfer(7)),
         "Disk full"},
        {"first pass, second run unreadable", 100003, NthWithCount(kRead, 38608, 1, seam::Answer::Failure(5)),
         "Path/File access error"},
        {"first pass, its only run short", 10003, NthWithCount(kWrite, 10003, 1, seam::Answer::ShortTransfer(5000)),
         "Disk full"},
        {"packed file, disk full while compressing", 100003, FirstPackedFileWrite(seam::Answer::ShortTransfer(100)),
         "Disk full"},
        {"packed file, disk full at its close", 10003, FirstPackedFileWrite(seam::Answer::ShortTransfer(100)),
         "Disk full"},
        {"second pass, first run short part way", 100003,
         NthWithCount(kWrite, 61440, 1, seam::Answer::ShortTransfer(10000)), "Disk full"},
        {"second pass, last run", 100003, NthWithCount(kWrite, 38563, 1, seam::Answer::Failure(5)),
         "Path/File access error"},
        {"second pass, its only run", 10003, NthWithCount(kWrite, 10003, 2, seam::Answer::Failure(5)),
         "Path/File access error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        const std::string original = RandomBytes(c.size, 2);
        MakeFile("A.TXT", original);
        Start(c.fault);
        const int code = ExitCodeOf([] { PackFile("A.TXT       "); });
        EXPECT_EQ(code, 255);
        EXPECT_NE(output_.find(std::string("\r\n") + c.report + " in module TOLVA    at address "), std::string::npos)
            << output_;
        EXPECT_EQ(FileBytes("A.TXT"), original);
        EXPECT_FALSE(HostFileExists("1234.VRN"));
    }
}

// Runs `action` on the host when the nth request of `function` with byte count `count`
// comes, then lets the request through.
seam::Hook ActAt(platform::seam::DosFunction function, uint16_t count, int nth, std::function<void()> action) {
    auto seen = std::make_shared<int>(0);
    return [=](const seam::Request& request) {
        if (request.function == function && request.count == count && ++*seen == nth) action();
        return seam::Answer::PassOn();
    };
}

// Both hooks see every request; the first answer that is not PassOn counts.
seam::Hook Both(seam::Hook first, seam::Hook second) {
    return [=](const seam::Request& request) {
        const seam::Answer answer = first(request);
        return answer.kind != seam::Answer::Pass ? answer : second(request);
    };
}

// Runs the step; gives the exit code of a run that it ended, or 0 when the step came back.
int StepOutcome(const std::function<void()>& body) { return ExitCodeIfEnded(body).value_or(0); }

const fs::file_time_type kOldTime = fs::file_time_type::clock::now() - std::chrono::hours(50);

// A source whose name is made to lead elsewhere while its first pass is at its last run
// (100003 bytes: runs of 61395 and 38608 bytes). The file the pass scrambled gets back its
// bytes and its time; no other file is touched, nothing is created, and only a source
// that is still the same file is packed.
TEST_F(PackFileTest, TheFileThePassScrambledIsTheOneRestoredWhateverBecomesOfItsName) {
    const std::string original = RandomBytes(100003, 21);
    const std::string other = "another file's bytes";
    const std::string path = HostPath("A.TXT");
    auto readOnly = std::make_shared<bool>(false);
    const struct {
        const char* what;
        std::function<void()> prepare;  // the source A.TXT is there; what else
        std::function<void()> change;   // made mid-run
        int code;
        std::vector<std::pair<const char*, std::string>> files;  // host name, bytes after the run
        const char* gone;                                        // a host name that must not exist after the run
    } cases[] = {
        {"moved away",
         [] {},
         [=, this] { fs::rename(path, HostPath("MOVED.TXT")); },
         255,
         {{"MOVED.TXT", original}},
         "A.TXT"},
        {"a new file renamed over it",
         [=, this] { fs::create_hard_link(path, HostPath("KEEP.LNK")); },
         [=, this] {
             WriteHostFile("NEW.TMP", other);
             fs::rename(HostPath("NEW.TMP"), path);
         },
         255,
         {{"KEEP.LNK", original}, {"A.TXT", other}},
         "1234.VRN"},
        {"a link re-pointed",
         [=, this] {
             fs::rename(path, HostPath("T1.BIN"));
             WriteHostFile("T2.BIN", other);
             fs::create_symlink("T1.BIN", path);
         },
         [=] {
             fs::remove(path);
             fs::create_symlink("T2.BIN", path);
         },
         255,
         {{"T1.BIN", original}, {"T2.BIN", other}},
         "1234.VRN"},
        // As for a user who may not write a file that is not writable (the tests may run
        // with the rights to write any file): the step goes on through its own handle.
        {"made read-only",
         [] {},
         [=] {
             fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                             fs::perm_options::remove);
             *readOnly = true;
         },
         0,
         {{"A.TXT", original}},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"A.TXT", "MOVED.TXT", "KEEP.LNK", "T1.BIN", "T2.BIN", "1234.VRN"}) {
            fs::remove(HostPath(name));
        }
        *readOnly = false;
        MakeFile("A.TXT", original);
        fs::last_write_time(path, kOldTime);
        c.prepare();
        const seam::Hook refuseWrites = [readOnly](const seam::Request& request) {
            const bool writes = (request.al & 0x07) != 0;
            if (*readOnly && request.function == kOpen && writes) return seam::Answer::Failure(5);
            return seam::Answer::PassOn();
        };
        Start(Both(refuseWrites, ActAt(kWrite, 38608, 1, c.change)));
        EXPECT_EQ(StepOutcome([] { PackFile("A.TXT       "); }), c.code);
        if (c.code != 0) {
            EXPECT_NE(output_.find("\r\nPath/File access error in module TOLVA    at address "), std::string::npos)
                << output_;
            EXPECT_FALSE(HostFileExists("1234.VRN"));
        } else {
            EXPECT_EQ(Unpack("1234.VRN").data, original);
        }
        for (const auto& [name, bytes] : c.files) {
            EXPECT_EQ(FileBytes(name), bytes) << name;
        }
        // The first file named is the one the pass scrambled: it has its time back too.
        EXPECT_EQ(fs::last_write_time(HostPath(c.files.front().first)), kOldTime);
        if (c.gone != nullptr) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(HostPath(c.gone)))) << c.gone;
        }
        std::error_code ignored;
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ignored);
    }
}

// Another process holding the source for its own run: the step fails at its first open,
// before anything is created or changed, with the report a channel gives for it.
TEST_F(PackFileTest, ASourceThatAnotherRunHoldsIsNeitherChangedNorPacked) {
    const std::string original = RandomBytes(5000, 22);
    MakeFile("A.TXT", original);
    int16_t held = -1;
    ASSERT_NE(toolbox::DosOpenExclusive("A.TXT", held), -1);
    seam::ClearLog();
    EXPECT_EQ(ExitCodeOf([] { PackFile("A.TXT       "); }), 255);
    EXPECT_NE(output_.find("\r\nPermission denied in module TOLVA    at address "), std::string::npos) << output_;
    EXPECT_EQ(FileBytes("A.TXT"), original);
    EXPECT_FALSE(HostFileExists("1234.VRN"));
    EXPECT_TRUE(Requests(kWrite).empty());
    toolbox::DosClose(held);
}

// Each way the first pass can fail is reported with the run-time error that channel 1
// gives for the same failure, never a number without a text.
TEST_F(PackFileTest, AFailedPassIsReportedAsAChannelReportsTheSameFailure) {
    const std::string original = RandomBytes(5000, 23);
    const struct {
        const char* what;
        Scripted fault;
        const char* report;
    } cases[] = {
        {"no handle left", {kOpen, seam::Answer::Failure(4), 1}, "Too many files"},
        {"held by another run", {kOpen, seam::Answer::Failure(5, 32), 1}, "Permission denied"},
        {"a lock violation", {kOpen, seam::Answer::Failure(5, 33), 1}, "Path/File access error"},
        {"an invalid access code", {kOpen, seam::Answer::Failure(12), 1}, "Path/File access error"},
        {"an invalid drive", {kOpen, seam::Answer::Failure(15), 1}, "Device unavailable"},
        {"a failure without a code", {kOpen, seam::Answer::Failure(0), 1}, "Path/File access error"},
        {"path not found", {kOpen, seam::Answer::Failure(3), 1}, "Path not found"},
        {"the time unreadable", {kGetFileTime, seam::Answer::Failure(6), 1}, "Path/File access error"},
        {"a write-protected disk", {kWrite, seam::Answer::CriticalError(0), 1}, "Permission denied"},
        {"a read fault", {kRead, seam::Answer::CriticalError(11), 1}, "Device I/O error"},
        {"cut short under the pass", {kRead, seam::Answer::ShortTransfer(100), 1}, "Input past end of file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeFile("A.TXT", original);
        fs::last_write_time(HostPath("A.TXT"), kOldTime);
        Start({});
        Script({c.fault});
        EXPECT_EQ(ExitCodeOf([] { PackFile("A.TXT       "); }), 255);
        EXPECT_NE(output_.find(std::string("\r\n") + c.report + " in module TOLVA    at address "), std::string::npos)
            << output_;
        EXPECT_EQ(FileBytes("A.TXT"), original);
        EXPECT_EQ(fs::last_write_time(HostPath("A.TXT")), kOldTime);
        EXPECT_FALSE(HostFileExists("1234.VRN"));
    }
}

// Another process changes the source while it is packed. Whatever is left of the bytes
// the first pass scrambled is restored, and the time is the one the other writer left.
TEST_F(PackFileTest, ASourceChangedByAnotherWriterKeepsItsBytesAndTheWritersTime) {
    const std::string original = RandomBytes(10003, 24);
    const fs::file_time_type writersTime = kOldTime + std::chrono::hours(7);
    const std::string path = HostPath("A.TXT");
    const struct {
        const char* what;
        std::function<void()> change;  // at channel 1's first read, while the encoder runs
        int code;
        std::string bytes;  // the source after the run
    } cases[] = {
        {"appended to",
         [=] {
             std::FILE* file = std::fopen(path.c_str(), "ab");
             std::fputs("appended", file);
             std::fclose(file);
             fs::last_write_time(path, writersTime);
         },
         0, original + "appended"},
        // Cut inside the second block: the packed file cannot hold the source as it was.
        {"cut short",
         [=] {
             fs::resize_file(path, 5000);
             fs::last_write_time(path, writersTime);
         },
         255, original.substr(0, 5000)},
        {"emptied",
         [=] {
             fs::resize_file(path, 0);
             fs::last_write_time(path, writersTime);
         },
         255, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(HostPath("1234.VRN"));
        MakeFile("A.TXT", original);
        fs::last_write_time(path, kOldTime);
        Start(ActAt(kRead, runtime::kChannelBufferSize, 1, c.change));
        EXPECT_EQ(StepOutcome([] { PackFile("A.TXT       "); }), c.code);
        EXPECT_EQ(FileBytes("A.TXT"), c.bytes);
        EXPECT_EQ(fs::last_write_time(path), writersTime);
        EXPECT_EQ(HostFileExists("1234.VRN"), c.code == 0);
    }
}

// A SIGTERM at the last run of the second pass (100003 bytes: runs of 61440 and 38563
// bytes): the bytes and the time are put back before the run ends by the signal. Run in a
// child, since the end by a signal cannot be caught in-process.
TEST_F(PackFileTest, ASignalAtTheLastBlockOfTheRestoreStillPutsTheTimeBack) {
    const std::string original = RandomBytes(100003, 25);
    MakeFile("A.TXT", original);
    const std::string path = HostPath("A.TXT");
    fs::last_write_time(path, kOldTime);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        Start(ActAt(kWrite, 38563, 1, [] { raise(SIGTERM); }));
        PackFile("A.TXT       ");
        _exit(99);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(FileBytes("A.TXT"), original);
    EXPECT_EQ(fs::last_write_time(path), kOldTime);
    EXPECT_FALSE(HostFileExists("1234.VRN"));
}

// A sparse source comes back as sparse as it was: its holes are punched again.
TEST_F(PackFileTest, ASparseSourceKeepsItsHoles) {
    const std::string path = HostPath("SPARSE.BIN");
    constexpr off_t kSize = 8 << 20;
    const std::string data = RandomBytes(4096, 26);
    MakeFile("SPARSE.BIN");
    fs::resize_file(path, kSize);
    {
        std::FILE* file = std::fopen(path.c_str(), "r+b");
        std::fseek(file, kSize / 2, SEEK_SET);
        std::fwrite(data.data(), 1, data.size(), file);
        std::fclose(file);
    }
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    if (static_cast<off_t>(before.st_blocks) * 512 > kSize / 4) GTEST_SKIP() << "this file system keeps no holes";
    std::string expected(kSize, '\0');
    expected.replace(kSize / 2, data.size(), data);

    PackFile("SPARSE.BIN  ");
    EXPECT_EQ(FileBytes("SPARSE.BIN"), expected);
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_LE(after.st_blocks, before.st_blocks + 64) << "allocated: " << after.st_blocks * 512;
    EXPECT_EQ(Unpack("1234.VRN").data, expected);
}

// Opening channel 2 can fail after its file was created (a critical error on the new
// handle): the run ends with the failure report, and the new file goes with the rest.
TEST_F(PackFileTest, APackedFileCreatedByAFailedOpenIsRemoved) {
    const std::string original = RandomBytes(5000, 4);
    MakeFile("A.TXT", original);
    auto created = std::make_shared<bool>(false);
    seam::SetHook([created](const seam::Request& request) {
        if (request.function == kCreateNew) *created = true;
        if (request.function == kDeviceInformation) {
            return *created ? seam::Answer::CriticalError(2) : seam::Answer::WithValue(kDiskFile);
        }
        return seam::Answer::PassOn();
    });
    EXPECT_EQ(ExitCodeOf([] { PackFile("A.TXT       "); }), 255);
    EXPECT_TRUE(*created);
    EXPECT_NE(output_.find("\r\nDisk not ready in module TOLVA    at address "), std::string::npos) << output_;
    EXPECT_FALSE(HostFileExists("1234.VRN"));
    EXPECT_EQ(FileBytes("A.TXT"), original);
}

// `hook`, with the allocations counted from its first answer that is not PassOn: the
// failure the case is about, and everything the run does after it.
seam::Hook CountingFromTheFault(seam::Hook hook) {
    return [hook](const seam::Request& request) {
        const seam::Answer answer = hook(request);
        if (answer.kind != seam::Answer::Pass) CountAllocations(true);
        return answer;
    };
}

// A run that fails once the packed file exists ends without memory: the report, the close
// of the channels, the source restored through the held handle and closed, and the
// incomplete packed file removed by its name. Each case runs twice, and only the second
// round counts: the test's own seam log and output grow to their size in the first.
TEST_F(PackFileTest, TheWayOutOfARunThatFailsOnceThePackedFileExistsNeedsNoMemory) {
    const struct {
        const char* stage;
        size_t size;
        seam::Hook (*fault)();
        const char* report;
    } cases[] = {
        {"disk full while compressing", 100003, [] { return FirstPackedFileWrite(seam::Answer::ShortTransfer(100)); },
         "Disk full"},
        {"second pass, first run short part way", 100003,
         [] { return NthWithCount(kWrite, 61440, 1, seam::Answer::ShortTransfer(10000)); }, "Disk full"},
    };
    output_.reserve(1 << 16);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        const std::string original = RandomBytes(c.size, 7);
        MakeFile("A.TXT", original);
        for (const bool counted : {false, true}) {
            SCOPED_TRACE(counted);
            Start(counted ? CountingFromTheFault(c.fault()) : c.fault());
            seam::ClearLog();
            const int code = ExitCodeOf([] { PackFile("A.TXT       "); });
            CountAllocations(false);
            EXPECT_EQ(code, 255);
            if (counted) {
                EXPECT_EQ(AllocationsCounted(), 0);
            }
            EXPECT_EQ(output_.find(" in module "), output_.rfind(" in module ")) << output_;
            EXPECT_NE(output_.find(std::string("\r\n") + c.report + " in module TOLVA    at address "),
                      std::string::npos)
                << output_;
            EXPECT_TRUE(FileBytes("A.TXT") == original);
            EXPECT_FALSE(HostFileExists("1234.VRN"));
        }
    }
}

TEST_F(PackFileTest, AMissingSourceEndsTheRunAndNothingIsCreated) {
    const int code = ExitCodeOf([] { PackFile("GONE.TXT    "); });
    EXPECT_EQ(code, 255);
    EXPECT_NE(output_.find("\r\nFile not found in module TOLVA    at address "), std::string::npos) << output_;
    EXPECT_FALSE(HostFileExists("GONE.TXT"));
    EXPECT_FALSE(HostFileExists("1234.VRN"));
}

}  // namespace
}  // namespace driver::test
