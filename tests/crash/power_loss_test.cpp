// power_loss_test.cpp - the states a power cut may leave while tolva packs a source of
// the durable size, each one restored by untolva -r.
//
// A crash-test file layer over the platform's seam: every write of a run (to the source
// and to its crash record) is logged with its offset and its bytes, and so is every
// commit of a file or a folder and the record's removal. For each moment of the run, the
// test then builds states that a power cut at that moment may leave: what was committed
// is there; of every write since, any subset is there, in order, each one possibly torn at
// 512-byte sectors; a record not yet committed is torn or missing, and a removed one may
// still be there. untolva -r must give each such source back exactly (bytes and time),
// or the source must be intact already.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "driver/pack_file.h"
#include "driver/source_record.h"
#include "driver/tolva.h"
#include "platform/internal.h"
#include "tests/driver/driver_test.h"
#include "tests/support/command_line.h"
#include "untolva/key.h"
#include "untolva/modes.h"

namespace driver::test {
namespace {

constexpr uint32_t kTick = 1234;
constexpr const char* kTestKey = "31415926";  // the key mask is the build's on both sides
constexpr int64_t kOldTime = 1'500'000'000'123'456'789;
constexpr size_t kSector = 512;

enum class File { Source, Record, Other };

// One event of the run, in order.
struct Event {
    enum Kind { Write, Commit, CommitFolder, RemoveRecord } kind = Write;
    File file = File::Other;
    int64_t offset = 0;
    std::string bytes;
};

// Logs the run's writes and commits. The bytes of a write are read back from the file at
// the next request, once the write has been made.
class WriteLog {
public:
    seam::Hook Hook() {
        return [this](const seam::Request& request) {
            Settle();
            if (request.function == kRead && source_ < 0) source_ = request.handle;
            if (request.function == kLockFile) record_ = request.handle;
            const File file = request.handle == source_ ? File::Source
                              : request.handle == record_ ? File::Record
                                                          : File::Other;
            if (request.function == kWrite && file != File::Other && request.count > 0) {
                const int fd = platform::detail::HostDescriptor(request.handle);
                pendingFd_ = fd;
                pending_ = Event{Event::Write, file, lseek(fd, 0, SEEK_CUR), std::string(request.count, '\0')};
            }
            if (request.function == kCommitFile && file != File::Other) events.push_back({Event::Commit, file, 0, {}});
            if (request.function == kCommitFolder) events.push_back({Event::CommitFolder, File::Record, 0, {}});
            if (request.function == kDelete && request.name.ends_with(".TCR")) {
                events.push_back({Event::RemoveRecord, File::Record, 0, {}});
            }
            return seam::Answer::PassOn();
        };
    }

    // Reads the bytes of the write made last.
    void Settle() {
        if (pendingFd_ < 0) return;
        const ssize_t got = pread(pendingFd_, pending_.bytes.data(), pending_.bytes.size(), pending_.offset);
        pending_.bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
        events.push_back(pending_);
        pendingFd_ = -1;
    }

    std::vector<Event> events;

private:
    int source_ = -1;
    int record_ = -1;
    int pendingFd_ = -1;
    Event pending_;
};

// `file` with the write applied: whole, or only its sectors that `keep` picks.
void Apply(std::string& file, const Event& write, std::mt19937_64& random, bool torn) {
    const size_t end = static_cast<size_t>(write.offset) + write.bytes.size();
    if (file.size() < end) file.resize(end, '\0');
    for (size_t at = static_cast<size_t>(write.offset); at < end;) {
        const size_t sectorEnd = std::min(end, (at / kSector + 1) * kSector);
        if (!torn || random() % 2 == 0) {
            std::copy_n(write.bytes.begin() + static_cast<std::ptrdiff_t>(at - static_cast<size_t>(write.offset)),
                        sectorEnd - at, file.begin() + static_cast<std::ptrdiff_t>(at));
        }
        at = sectorEnd;
    }
}

class PowerLossTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        gScrambleKey = kTestKey;
        gDictionarySize = kDictionarySize;
        gLiteralMode = kLiteralMode;
    }

    void Start(seam::Hook extra) {
        seam::SetHook(StandardStreamsAsFiles(std::move(extra)));
        platform::testsupport::CommandLine line({"tolva"});
        runtime::StartProgram(line.Count(), line.Words());
        seam::SetTickSource([] { return kTick; });
        output_.clear();
    }
};

void SetTime(const std::string& path, int64_t nanoseconds) {
    const timespec times[2] = {{0, UTIME_OMIT}, {nanoseconds / 1'000'000'000, nanoseconds % 1'000'000'000}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

int64_t TimeOf(const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec;
}

TEST_F(PowerLossTest, EveryStateAPowerCutLeavesIsRestoredOrIntact) {
    // Of the durable size and not a multiple of the key's length, so that the key starts
    // again at every block and a run boundary falls inside a sector.
    const std::string original = RandomBytes(static_cast<size_t>(kDurableFrom) + 12345, 51);
    const std::string sourcePath = HostPath("A.BIN");
    const std::string recordPath = HostPath("TOLVA000.TCR");
    MakeFile("A.BIN", original);
    SetTime(sourcePath, kOldTime);

    WriteLog log;
    Start(log.Hook());
    PackFile("A.BIN       ");
    log.Settle();
    seam::SetHook({});
    ASSERT_EQ(FileBytes("A.BIN"), original);
    const std::vector<Event>& events = log.events;
    ASSERT_FALSE(events.empty());

    untolva::Options options;
    options.mode = untolva::Mode::Restore;
    options.quiet = true;
    options.key = explode::ParseScrambleKey(kTestKey);
    std::mt19937_64 random(14);
    int states = 0;
    int unrestorable = 0;
    // A cut after each event, and a few states for each.
    for (size_t cut = 0; cut <= events.size(); ++cut) {
        for (int variant = 0; variant < 4; ++variant) {
            // What is on the disk for sure at the cut, and what may be.
            std::string source = original;
            std::string record;
            bool recordCommitted = false;
            bool folderCommitted = false;
            bool removed = false;
            std::vector<const Event*> unsyncedSource;
            std::vector<const Event*> recordWrites;
            for (size_t i = 0; i < cut; ++i) {
                const Event& event = events[i];
                if (event.kind == Event::Write && event.file == File::Source) unsyncedSource.push_back(&event);
                if (event.kind == Event::Write && event.file == File::Record) recordWrites.push_back(&event);
                if (event.kind == Event::Commit && event.file == File::Source) {
                    for (const Event* write : unsyncedSource) Apply(source, *write, random, false);
                    unsyncedSource.clear();
                }
                if (event.kind == Event::Commit && event.file == File::Record) recordCommitted = true;
                if (event.kind == Event::CommitFolder) folderCommitted = true;
                if (event.kind == Event::RemoveRecord) removed = true;
            }
            for (const Event* write : unsyncedSource) {
                const uint64_t pick = random() % 3;  // lost, made whole, or torn
                if (pick != 0) Apply(source, *write, random, pick == 2);
            }
            const bool recordThere = folderCommitted ? !removed || random() % 2 == 0 : random() % 2 == 0;
            if (recordThere) {
                for (const Event* write : recordWrites) Apply(record, *write, random, !recordCommitted);
            }

            // The state on the disk, then untolva -r over it.
            WriteHostFile("A.BIN", source);
            SetTime(sourcePath, kOldTime + (source == original ? 0 : 99));
            if (recordThere) {
                WriteHostFile("TOLVA000.TCR", record);
            } else {
                unlink(recordPath.c_str());
            }
            const bool intactBefore = source == original;
            untolva::Report report(true);
            untolva::Context context{options, untolva::ChosenWorkingKey(options), report};
            untolva::RestoreByRecords(context);
            ++states;
            const bool restored = FileBytes("A.BIN") == original && (intactBefore || TimeOf(sourcePath) == kOldTime);
            if (!restored || report.Failed() || access(recordPath.c_str(), F_OK) == 0) {
                ++unrestorable;
                ADD_FAILURE() << "cut after event " << cut << " of " << events.size() << ", variant " << variant
                              << (recordThere ? ", record there" : ", no record")
                              << (recordCommitted ? " (committed)" : "") << (report.Failed() ? ", -r failed" : "");
                if (unrestorable > 5) return;
            }
        }
    }
    EXPECT_EQ(unrestorable, 0) << "of " << states << " states";
    EXPECT_GT(states, 100);
}

}  // namespace
}  // namespace driver::test
