// recovery.cpp - -r by crash records: gives back the sources that killed runs of tolva
// left behind, as their records describe them, and --forget, which lets a record go.
//
// A record names its source by its full path and holds a checksum of every 512-byte
// piece of the original (docs/crash-record.md). The source is judged whole before a byte
// is written: each piece must be original or scrambled, and the size must be the
// record's; anything else refuses and changes nothing. Then the scrambled pieces are put
// back, the old holes punched again where they hold zeros, the time put back, the source
// committed to the disk, and only then the record and the run's incomplete packed file
// removed. A kill at any point leaves every piece original or scrambled, so that the next
// -r finishes the work.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "untolva/modes.h"
#include "untolva/packed_file.h"
#include "untolva/safe_output.h"

namespace untolva {

namespace {

constexpr size_t kPiecesPerRun = 120;
constexpr size_t kRunBytes = kPiecesPerRun * platform::kRecordPieceBytes;

// ============================================================================================
// Host helpers
// ============================================================================================

bool WriteAt(int fd, const uint8_t* data, size_t size, int64_t offset) {
    while (size > 0) {
        const ssize_t put = pwrite(fd, data, size, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data += put;
        size -= static_cast<size_t>(put);
        offset += put;
    }
    return true;
}

// An exclusive lock of the whole file, the one a running tolva holds on its record and
// its source. False when another open holds one.
bool TakeLock(int fd) {
#ifdef F_OFD_SETLK
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
    return !(errno == EAGAIN || errno == EACCES);
#else
    (void)fd;
    return true;
#endif
}

std::string FolderOf(const std::string& path) {
    const size_t cut = path.find_last_of('/');
    if (cut == std::string::npos) return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
}

std::string NameOf(const std::string& path) {
    const size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

void CommitFolderOf(const std::string& path) {
    const int fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// The records in `folder`, by their paths as "folder/NAME" ("NAME" for ".").
std::vector<std::string> RecordsIn(const std::string& folder) {
    std::vector<std::string> found;
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr) return found;
    while (const dirent* entry = readdir(directory)) {
        if (platform::IsRecordName(entry->d_name)) {
            found.push_back(folder == "." ? std::string(entry->d_name) : folder + "/" + entry->d_name);
        }
    }
    closedir(directory);
    std::sort(found.begin(), found.end());
    return found;
}

// ============================================================================================
// One record
// ============================================================================================

// The key rule, as the restore judges pieces with it.
struct FlipContext {
    const explode::WorkingKey* key;
    uint64_t size;
};

void Flip(void* context, uint8_t* bytes, size_t count, int64_t offset) {
    const auto* flip = static_cast<const FlipContext*>(context);
    explode::ApplyKey(*flip->key, flip->size, static_cast<uint64_t>(offset), std::span<uint8_t>(bytes, count));
}

// A record opened, locked and read.
struct OpenRecord {
    std::string path;
    int fd = -1;
    bool live = false;  // another process holds it: its run is still going
    bool whole = false;
    platform::RecordLayout layout;
    std::string error;  // why it could not be opened

    OpenRecord() = default;
    OpenRecord(const OpenRecord&) = delete;
    OpenRecord& operator=(const OpenRecord&) = delete;
    ~OpenRecord() {
        if (fd >= 0) close(fd);
    }
};

void Open(const std::string& path, OpenRecord& record) {
    record.path = path;
    record.fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (record.fd < 0) {
        record.error = std::string("cannot open: ") + std::strerror(errno);
        return;
    }
    struct stat status {};
    if (fstat(record.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        record.error = "not a regular file";
        return;
    }
    if (!TakeLock(record.fd)) {
        record.live = true;
        return;
    }
    record.whole = platform::ReadRecord(platform::ReadFromDescriptor, &record.fd, status.st_size, record.layout);
}

// What the judging pass found.
struct Judgement {
    int64_t scrambled = 0;      // pieces in their scrambled form (wholly or in part)
    int64_t firstChanged = -1;  // byte offset of the first piece in neither form
    std::string error;          // a read that failed
};

// Settles every piece of the source on `fd` against the record, run by run. With
// `write`, the runs that held scrambled pieces are written back and the old holes that
// hold zeros punched again; without it nothing is written.
Judgement Settle(int fd, const platform::RecordLayout& layout, OpenRecord& record, const explode::WorkingKey& key,
                 bool write) {
    Judgement judgement;
    const platform::RecordFacts& facts = layout.facts;
    FlipContext flip{&key, static_cast<uint64_t>(facts.size)};
    std::vector<uint8_t> run(kRunBytes);
    std::vector<uint32_t> checksums(kPiecesPerRun);
    int64_t nextHole = 0;
    for (int64_t at = 0; at < facts.size;) {
        const size_t length = static_cast<size_t>(std::min<int64_t>(facts.size - at, kRunBytes));
        if (!platform::ReadFromDescriptor(&fd, at, run.data(), length)) {
            judgement.error = std::string("cannot read it: ") + (errno != 0 ? std::strerror(errno) : "cut short");
            return judgement;
        }
        const size_t pieces = (length + platform::kRecordPieceBytes - 1) / platform::kRecordPieceBytes;
        const int64_t first = at / static_cast<int64_t>(platform::kRecordPieceBytes);
        if (!platform::ReadRecordPieces(platform::ReadFromDescriptor, &record.fd, layout, first, pieces,
                                        checksums.data())) {
            judgement.error = "cannot read its record";
            return judgement;
        }
        bool flipped = false;
        for (size_t piece = 0; piece < pieces; ++piece) {
            const size_t from = piece * platform::kRecordPieceBytes;
            const size_t bytes = std::min(platform::kRecordPieceBytes, length - from);
            const int64_t offset = at + static_cast<int64_t>(from);
            const platform::PieceState state =
                platform::SettlePiece(run.data() + from, bytes, offset, checksums[piece], false, Flip, &flip,
                                      platform::RecordPieceSplit(facts, offset, bytes));
            if (state == platform::PieceState::Scrambled) {
                ++judgement.scrambled;
                flipped = true;
            }
            if (state == platform::PieceState::Changed && judgement.firstChanged < 0) judgement.firstChanged = offset;
        }
        if (write && judgement.firstChanged < 0) {
            if (flipped && !WriteAt(fd, run.data(), length, at)) {
                judgement.error = std::string("cannot write it: ") + std::strerror(errno != 0 ? errno : ENOSPC);
                return judgement;
            }
#if defined(FALLOC_FL_PUNCH_HOLE) && defined(FALLOC_FL_KEEP_SIZE)
            const int64_t end = at + static_cast<int64_t>(length);
            while (nextHole < layout.holeCount) {
                platform::RecordHole hole;
                if (!platform::ReadRecordHoles(platform::ReadFromDescriptor, &record.fd, layout, nextHole, 1, &hole))
                    break;
                if (hole.start >= end) break;
                const int64_t start = std::max(at, hole.start);
                const int64_t stop = std::min(end, hole.start + hole.length);
                const uint8_t* zeros = run.data() + (start - at);
                if (start < stop && std::all_of(zeros, zeros + (stop - start), [](uint8_t b) { return b == 0; })) {
                    fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, start, stop - start);
                }
                if (hole.start + hole.length > end) break;
                ++nextHole;
            }
#else
            (void)nextHole;
#endif
        }
        at += static_cast<int64_t>(length);
    }
    return judgement;
}

// Removes the run's packed file when it is incomplete; a complete one stays.
void RemoveIncompletePacked(const std::string& path) {
    if (path.empty()) return;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return;
    struct stat status {};
    const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    const bool complete = regular && ReadPacked(fd, nullptr).outcome == Outcome::Good;
    close(fd);
    if (regular && !complete) unlink(path.c_str());
}

void RemoveRecord(OpenRecord& record) {
    unlink(record.path.c_str());
    CommitFolderOf(record.path);
}

void RestoreByRecord(OpenRecord& record, Context& context) {
    Report& report = context.report;
    if (!record.error.empty()) {
        report.Fault(record.path, record.error);
        return;
    }
    if (record.live) {
        report.Fault(record.path, "in use by a tolva that is still running; passed over");
        return;
    }
    if (!record.whole) {
        RemoveRecord(record);
        report.Result(record.path + ": torn record removed; its source was never touched");
        return;
    }
    const platform::RecordFacts& facts = record.layout.facts;
    const std::string& source = facts.path;
    const std::string kept = "; " + record.path + " kept (untolva -r --forget " + record.path + " lets it go)";
    auto refuse = [&](const std::string& why) { report.Fault(source, "not restored: " + why + kept); };

    const int fd = open(source.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        refuse(std::string("cannot open it: ") + std::strerror(errno));
        return;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        refuse("not a regular file");
        return;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!TakeLock(fd)) {
        close(fd);
        report.Fault(source, "in use by another program; passed over" + kept);
        return;
    }
    if (status.st_size != facts.size) {
        close(fd);
        refuse("its size is " + std::to_string(status.st_size) + " bytes, the record's " + std::to_string(facts.size) +
               ": changed since the crash");
        return;
    }
    const Judgement judged = Settle(fd, record.layout, record, context.key, false);
    if (!judged.error.empty() || judged.firstChanged >= 0) {
        close(fd);
        refuse(!judged.error.empty() ? judged.error
                                     : "changed since the crash, first at byte " + std::to_string(judged.firstChanged));
        return;
    }
    std::string failure;
    {
        SignalHold hold;
        if (judged.scrambled > 0) {
            const Judgement written = Settle(fd, record.layout, record, context.key, true);
            if (!written.error.empty()) failure = written.error;
            if (written.firstChanged >= 0)
                failure = "changed while it was restored, at byte " + std::to_string(written.firstChanged);
        }
        if (failure.empty()) {
            const timespec times[2] = {{0, UTIME_OMIT},
                                       {static_cast<time_t>(facts.modifiedAt / 1'000'000'000),
                                        static_cast<long>(facts.modifiedAt % 1'000'000'000)}};
            if (futimens(fd, times) != 0 || fsync(fd) != 0)
                failure = std::string("cannot commit it: ") + std::strerror(errno);
        }
        close(fd);
        if (failure.empty()) {
            RemoveIncompletePacked(facts.packedPath);
            RemoveRecord(record);
        }
    }
    if (!failure.empty()) {
        refuse(failure);
        return;
    }
    report.Result(
        source + (judged.scrambled > 0 ? ": restored (" + std::to_string(facts.size) + " bytes)" : ": already intact") +
        "; " + record.path + " removed");
}

// The records that name `source` (a path as given), beside it and in the current folder.
std::vector<std::string> RecordsNaming(const std::string& source) {
    std::vector<std::string> found;
    char real[PATH_MAX];
    if (realpath(source.c_str(), real) == nullptr) return found;
    struct stat status {};
    const bool known = stat(real, &status) == 0;
    std::vector<std::string> candidates = RecordsIn(FolderOf(source));
    for (const std::string& here : RecordsIn(".")) candidates.push_back(here);
    std::vector<std::string> seen;
    for (const std::string& candidate : candidates) {
        char candidateReal[PATH_MAX];
        if (realpath(candidate.c_str(), candidateReal) == nullptr) continue;
        if (std::find(seen.begin(), seen.end(), candidateReal) != seen.end()) continue;
        seen.emplace_back(candidateReal);
        const int fd = open(candidate.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
        if (fd < 0) continue;
        struct stat recordStatus {};
        platform::RecordLayout layout;
        int held = fd;
        const bool whole = fstat(fd, &recordStatus) == 0 && S_ISREG(recordStatus.st_mode) &&
                           platform::ReadRecord(platform::ReadFromDescriptor, &held, recordStatus.st_size, layout);
        close(fd);
        const bool names = whole && (layout.facts.path == real ||
                                     (known && layout.facts.device == static_cast<uint64_t>(status.st_dev) &&
                                      layout.facts.inode == static_cast<uint64_t>(status.st_ino)));
        if (names) found.push_back(candidate);
    }
    return found;
}

// The records that the arguments stand for: every record of the current folder without
// arguments; a record for a record's name; the records that name a source otherwise.
std::vector<std::string> RecordsAsked(Context& context) {
    const std::vector<std::string>& files = context.options.files;
    if (files.empty()) return RecordsIn(".");
    std::vector<std::string> records;
    for (const std::string& file : files) {
        if (platform::IsRecordName(NameOf(file))) {
            records.push_back(file);
            continue;
        }
        const std::vector<std::string> naming = RecordsNaming(file);
        if (naming.empty()) context.report.Fault(file, "no crash record names it, beside it or in this folder");
        records.insert(records.end(), naming.begin(), naming.end());
    }
    return records;
}

}  // namespace

bool IsPartialFileForm(const Options& options) {
    if (options.forget || options.files.size() != 2) return false;
    const std::string& second = options.files[1];
    if (second.size() < 4) return false;
    std::string extension = second.substr(second.size() - 4);
    for (char& c : extension) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return extension == ".VRN";
}

void RestoreByRecords(Context& context) {
    const std::vector<std::string> records = RecordsAsked(context);
    if (records.empty() && context.options.files.empty()) {
        context.report.Result("no crash record in this folder: nothing to restore");
        return;
    }
    for (const std::string& path : records) {
        OpenRecord record;
        Open(path, record);
        if (context.options.forget) {
            if (!record.error.empty()) {
                context.report.Fault(path, record.error);
            } else if (record.live) {
                context.report.Fault(path, "in use by a tolva that is still running; passed over");
            } else {
                RemoveRecord(record);
                const std::string source = record.whole ? record.layout.facts.path : std::string("its source");
                context.report.Result(path + ": forgotten; " + source + " left as it is");
            }
            continue;
        }
        RestoreByRecord(record, context);
    }
}

}  // namespace untolva
