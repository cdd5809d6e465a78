// restore.cpp - -r SOURCE PARTIAL.VRN: gives back a source that a killed run left
// scrambled, when the run's incomplete packed file proves how the source stands.
//
// The proof has three parts. The partial file was written after the run's first pass
// had scrambled the whole source, so a source whose change time is later than the
// partial file's last write has been changed since (grown, cut, written, restored in
// part), and its bytes and its size, on which the key's block length rests, no longer
// show what the run left. The stream decodes to at least one byte, and every byte it
// decodes to is the source's byte at that position, so the source is scrambled at least
// that far, and a run that died during its second pass (which restores from the start)
// would show as a difference. Only then one scramble pass runs over the source in place,
// with the signals held (a signal ends the program once the source is whole again),
// undone block by block if a write fails, the file's times kept, and the parts that come
// back as zeros made holes again, as the run that scrambled a sparse source left them.
// Anything else refuses and changes nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "untolva/modes.h"
#include "untolva/process.h"
#include "untolva/progress.h"
#include "untolva/record_lookup.h"

namespace untolva {

namespace {

constexpr size_t kBlock = 64 * 1024;
constexpr size_t kSmallestGrain = 512;
constexpr size_t kUsualGrain = 4096;

bool Later(const timespec& one, const timespec& other) {
    return one.tv_sec != other.tv_sec ? one.tv_sec > other.tv_sec : one.tv_nsec > other.tv_nsec;
}

// Compares the decoded bytes, as they come, with the source's bytes from its start, and
// keeps the first difference.
class MatchingSink : public Sink {
public:
    enum class Verdict : uint8_t {
        Matches,     // every byte decoded so far is the source's
        Differs,     // at FirstDifference()
        Longer,      // the stream holds more bytes than the source
        ReadFailed,  // the source could not be read (ReadError())
    };

    MatchingSink(int fd, uint64_t size, Progress& progress) : fd_(fd), size_(size), progress_(progress) {}

    bool Take(const uint8_t* data, size_t size) override {
        while (size > 0 && verdict_ == Verdict::Matches) {
            if (done_ >= size_) {
                verdict_ = Verdict::Longer;
                return true;
            }
            const size_t part = static_cast<size_t>(std::min<uint64_t>({size, kBlock, size_ - done_}));
            const ssize_t got = pread(fd_, source_.data(), part, static_cast<off_t>(done_));
            if (got != static_cast<ssize_t>(part)) {
                verdict_ = Verdict::ReadFailed;
                error_ = got < 0 ? errno : EIO;
                return false;
            }
            if (std::memcmp(data, source_.data(), part) != 0) {
                size_t i = 0;
                while (data[i] == source_[i]) ++i;
                verdict_ = Verdict::Differs;
                at_ = done_ + i;
                decodedThere_ = data[i];
                sourceThere_ = source_[i];
                return true;
            }
            done_ += part;
            data += part;
            size -= part;
            progress_.Advance(done_);
        }
        return verdict_ != Verdict::ReadFailed;
    }

    Verdict Result() const { return verdict_; }
    uint64_t FirstDifference() const { return at_; }
    // The two bytes at the first difference: the stream's (scrambled) and the source's.
    uint8_t DecodedThere() const { return decodedThere_; }
    uint8_t SourceThere() const { return sourceThere_; }
    int ReadError() const { return error_; }

private:
    int fd_;
    uint64_t size_;
    Progress& progress_;
    std::vector<uint8_t> source_ = std::vector<uint8_t>(kBlock);
    uint64_t done_ = 0;
    Verdict verdict_ = Verdict::Matches;
    uint64_t at_ = 0;
    uint8_t decodedThere_ = 0;
    uint8_t sourceThere_ = 0;
    int error_ = 0;
};

bool WriteAt(int fd, const uint8_t* data, size_t size, uint64_t offset) {
    while (size > 0) {
        const ssize_t put = pwrite(fd, data, size, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = ENOSPC;
            return false;
        }
        data += put;
        size -= static_cast<size_t>(put);
        offset += static_cast<uint64_t>(put);
    }
    return true;
}

bool IsZero(const uint8_t* data, size_t size) {
    return size == 0 || (data[0] == 0 && std::memcmp(data, data + 1, size - 1) == 0);
}

// The scramble pass over the source in place. Its buffers are reserved when it is made,
// so that nothing it does, its undoing included, allocates.
class InPlacePass {
public:
    // `grain`: the file system's block size, the unit in which holes are made.
    InPlacePass(int fd, const explode::WorkingKey& key, uint64_t size, size_t grain)
        : fd_(fd), key_(key), size_(size), grain_(grain), block_(kBlock), original_(kBlock) {}

    // XORs the first `end` bytes; with `holes`, every whole grain that comes out as zeros
    // is made a hole instead of written, where the host can. False with `error` set at
    // the first block that fails, which is left as it was; `done` bytes are XORed then.
    bool Run(uint64_t end, bool holes, uint64_t& done, int& error) {
        for (done = 0; done < end;) {
            const size_t part = static_cast<size_t>(std::min<uint64_t>(kBlock, end - done));
            if (pread(fd_, block_.data(), part, static_cast<off_t>(done)) != static_cast<ssize_t>(part)) {
                error = errno != 0 ? errno : EIO;
                return false;
            }
            std::memcpy(original_.data(), block_.data(), part);
            explode::ApplyKey(key_, size_, done, std::span<uint8_t>(block_.data(), part));
            if (!Put(done, part, holes && punch_)) {
                error = errno != 0 ? errno : EIO;
                WriteAt(fd_, original_.data(), part, done);  // a short write leaves part of it changed
                return false;
            }
            done += part;
        }
        return true;
    }

private:
    // Puts the block at `at` in place: runs of zero grains punched, the rest written.
    bool Put(uint64_t at, size_t part, bool holes) {
        if (!holes) return WriteAt(fd_, block_.data(), part, at);
        size_t from = 0;
        while (from < part) {
            // A grain ends at the next multiple of the grain in the file, or the block's end.
            const size_t next = std::min(part, static_cast<size_t>((at + from) / grain_ * grain_ + grain_ - at));
            const bool zero = IsZero(block_.data() + from, next - from);
            size_t to = next;
            while (to < part) {
                const size_t after = std::min(part, to + grain_);
                if (IsZero(block_.data() + to, after - to) != zero) break;
                to = after;
            }
            if (zero && !Punch(at + from, to - from)) {
                if (!punch_) return Put(at, part, false);  // the host makes no holes: written after all
                return false;
            }
            if (!zero && !WriteAt(fd_, block_.data() + from, to - from, at + from)) return false;
            from = to;
        }
        return true;
    }

    bool Punch(uint64_t at, size_t length) {
#if defined(FALLOC_FL_PUNCH_HOLE) && defined(FALLOC_FL_KEEP_SIZE)
        if (fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(at),
                      static_cast<off_t>(length)) == 0) {
            return true;
        }
        if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) punch_ = false;
        return false;
#else
        (void)at;
        (void)length;
        punch_ = false;
        return false;
#endif
    }

    int fd_;
    const explode::WorkingKey& key_;
    uint64_t size_;
    size_t grain_;
    std::vector<uint8_t> block_;
    std::vector<uint8_t> original_;
    bool punch_ = true;
};

size_t HoleGrain(const struct stat& status) {
    const auto block = static_cast<size_t>(status.st_blksize);
    const bool usable = block >= kSmallestGrain && block <= kBlock && kBlock % block == 0;
    return usable ? block : kUsualGrain;
}

}  // namespace

void RestoreSource(Context& context) {
    Report& report = context.report;
    const std::string& sourcePath = context.options.files[0];
    const std::string& partialPath = context.options.files[1];
    auto refuse = [&](const std::string& why) { report.Fault(sourcePath, "not restored: " + why); };

    const int source = open(sourcePath.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (source < 0) {
        report.Fault(sourcePath, std::string("cannot open: ") + std::strerror(errno));
        return;
    }
    struct stat status {};
    if (fstat(source, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(source);
        refuse("not a regular file");
        return;
    }
    const uint64_t size = static_cast<uint64_t>(status.st_size);
    // A run that is still packing the source holds this lock; restoring under it would
    // scramble the file the run is about to restore itself.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
#ifdef F_OFD_SETLK
    if (fcntl(source, F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES)) {
        close(source);
        refuse("a running tolva is packing it");
        return;
    }
#endif

    // A record of the run restores from the original's checksums and puts back the holes
    // exactly; this form is for a partial file that has none.
    std::string unsearched;
    const std::optional<FoundRecord> record = FindRecordOf(sourcePath, partialPath, unsearched);
    if (record || !unsearched.empty()) {
        close(source);
        refuse(record
                   ? "the crash record " + record->record + " names it; untolva -r " + record->record + " restores it"
                   : "cannot look for its crash record in " + unsearched);
        return;
    }
    const int partial = OpenPacked(partialPath, report);
    if (partial < 0) {
        close(source);
        return;
    }
    struct stat partialStatus {};
    if (fstat(partial, &partialStatus) != 0) partialStatus.st_size = 0;
    if (partialStatus.st_size == 0) {
        close(partial);
        close(source);
        refuse(partialPath + " is empty, so nothing shows how the source stands");
        return;
    }
    Progress progress(ErrorIsTerminal(), partialPath);
    MatchingSink sink(source, size, progress);
    const Reading reading = ReadPacked(partial, &sink);
    close(partial);
    progress.Finish();
    std::string why;
    if (sink.Result() == MatchingSink::Verdict::ReadFailed) {
        why = std::string("cannot read it: ") + std::strerror(sink.ReadError());
    } else if (reading.outcome == Outcome::ReadFailed) {
        why = partialPath + " " + reading.fault;
    } else if (reading.streamFault != explode::StreamFault::None &&
               reading.streamFault != explode::StreamFault::TruncatedStream) {
        why = partialPath + " is damaged: " + reading.fault;
    } else if (reading.decoded == 0) {
        why = partialPath + " holds no data yet, so nothing shows how the source stands";
    } else if (sink.Result() == MatchingSink::Verdict::Longer) {
        why = partialPath + " holds more bytes than the source has";
    } else if (sink.Result() == MatchingSink::Verdict::Differs) {
        const uint64_t at = sink.FirstDifference();
        uint8_t restored = sink.DecodedThere();
        explode::ApplyKey(context.key, size, at, std::span<uint8_t>(&restored, 1));
        why = restored == sink.SourceThere()
                  ? "restored already, in part or in whole (byte " + std::to_string(at) +
                        " holds its original), as by a run that died during its second pass"
                  : "byte " + std::to_string(at) + " is neither as " + partialPath +
                        " shows the scrambled source nor restored: changed since, or not this source's packed file";
    } else if (Later(status.st_ctim, partialStatus.st_mtim)) {
        why = "changed after " + partialPath + " was last written (its change time is later), so " + partialPath +
              " no longer shows how it stands";
    } else if (reading.streamFault == explode::StreamFault::None && reading.decoded != size) {
        why = "the complete stream of " + partialPath + " has " + std::to_string(reading.decoded) +
              " bytes, the source " + std::to_string(size);
    }
    struct stat now {};
    if (why.empty() && (fstat(source, &now) != 0 || now.st_size != status.st_size ||
                        Later(now.st_ctim, status.st_ctim) || Later(now.st_mtim, status.st_mtim))) {
        why = "changed while it was checked";
    }
    if (!why.empty()) {
        close(source);
        refuse(why);
        return;
    }

    // Made before the first write: nothing from here to the source's last write allocates.
    const std::string restoredLine = sourcePath + ": restored (" + std::to_string(size) + " bytes)";
    InPlacePass pass(source, context.key, size, HoleGrain(status));
    const timespec times[2] = {status.st_atim, status.st_mtim};
    SignalHold hold;
    uint64_t done = 0;
    int error = 0;
    if (!pass.Run(size, true, done, error)) {
        uint64_t undone = 0;
        int ignored = 0;
        const bool undid = pass.Run(done, false, undone, ignored);
        futimens(source, times);
        close(source);
        report.Fault(sourcePath, std::string("restore failed: ") + std::strerror(error) +
                                     (undid ? "; left as it was" : "; the source is now partly restored"));
        return;
    }
    futimens(source, times);
    const int synced = fsync(source) == 0 ? 0 : errno;
    close(source);
    if (synced != 0) {
        report.Fault(sourcePath, std::string("restored, but not confirmed on disk: ") + std::strerror(synced));
        return;
    }
    report.Result(restoredLine);
    std::fflush(stdout);  // said before a signal that came meanwhile ends the program
}

}  // namespace untolva
