// restore.cpp - -r SOURCE PARTIAL.VRN: gives back a source that a killed run left
// scrambled, when the run's incomplete packed file proves how the source stands.
//
// The proof: the stream decodes to at least one byte, and every byte it decodes to is
// the source's byte at that position, so the source is scrambled at least that far, and
// a run that died during its second pass (which restores from the start) would show as
// a difference. Only then one scramble pass runs over the source in place, with the
// signals held, undone block by block if a write fails, and the file's times kept.
// Anything else refuses and changes nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "untolva/modes.h"
#include "untolva/progress.h"
#include "untolva/safe_output.h"

namespace untolva {

namespace {

constexpr size_t kBlock = 64 * 1024;

class MatchingSink : public Sink {
public:
    MatchingSink(int fd, uint64_t size, Progress& progress) : fd_(fd), size_(size), progress_(progress) {}

    bool Take(const uint8_t* data, size_t size) override {
        while (size > 0 && !differs_ && !failed_) {
            if (done_ >= size_) {
                longer_ = true;
                return true;
            }
            const size_t part = static_cast<size_t>(std::min<uint64_t>({size, kBlock, size_ - done_}));
            const ssize_t got = pread(fd_, source_.data(), part, static_cast<off_t>(done_));
            if (got != static_cast<ssize_t>(part)) {
                failed_ = true;
                error_ = got < 0 ? errno : EIO;
                return false;
            }
            if (std::memcmp(data, source_.data(), part) != 0) {
                size_t i = 0;
                while (data[i] == source_[i]) ++i;
                differs_ = true;
                at_ = done_ + i;
                return true;
            }
            done_ += part;
            data += part;
            size -= part;
            progress_.Advance(done_);
        }
        return !failed_;
    }

    bool differs_ = false;
    bool longer_ = false;
    bool failed_ = false;
    int error_ = 0;
    uint64_t at_ = 0;

private:
    int fd_;
    uint64_t size_;
    Progress& progress_;
    uint64_t done_ = 0;
    std::vector<uint8_t> source_ = std::vector<uint8_t>(kBlock);
};

bool WriteAt(int fd, const uint8_t* data, size_t size, uint64_t offset) {
    while (size > 0) {
        const ssize_t put = pwrite(fd, data, size, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data += put;
        size -= static_cast<size_t>(put);
        offset += static_cast<uint64_t>(put);
    }
    return true;
}

// One scramble pass over the first `end` bytes of a source of `size` bytes.
bool Scramble(int fd, const explode::WorkingKey& key, uint64_t size, uint64_t end, uint64_t& done, int& error) {
    std::vector<uint8_t> block(kBlock);
    std::vector<uint8_t> original(kBlock);
    for (done = 0; done < end;) {
        const size_t part = static_cast<size_t>(std::min<uint64_t>(kBlock, end - done));
        if (pread(fd, block.data(), part, static_cast<off_t>(done)) != static_cast<ssize_t>(part)) {
            error = errno != 0 ? errno : EIO;
            return false;
        }
        std::memcpy(original.data(), block.data(), part);
        explode::ApplyKey(key, size, done, std::span<uint8_t>(block.data(), part));
        if (!WriteAt(fd, block.data(), part, done)) {
            error = errno != 0 ? errno : ENOSPC;
            WriteAt(fd, original.data(), part, done);  // a short write leaves part of it changed
            return false;
        }
        done += part;
    }
    return true;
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

    const int partial = OpenPacked(partialPath, report);
    if (partial < 0) {
        close(source);
        return;
    }
    Progress progress(ErrorIsTerminal(), partialPath);
    MatchingSink sink(source, size, progress);
    const Reading reading = ReadPacked(partial, &sink);
    close(partial);
    progress.Finish();
    std::string why;
    if (sink.failed_) {
        why = std::string("cannot read it: ") + std::strerror(sink.error_);
    } else if (reading.outcome == Outcome::ReadFailed) {
        why = partialPath + " " + reading.fault;
    } else if (reading.streamFault != explode::StreamFault::None &&
               reading.streamFault != explode::StreamFault::TruncatedStream) {
        why = partialPath + " is damaged: " + reading.fault;
    } else if (reading.decoded == 0) {
        why = partialPath + " holds no data yet, so nothing shows how the source stands";
    } else if (sink.longer_) {
        why = partialPath + " holds more bytes than the source has";
    } else if (sink.differs_) {
        why = "byte " + std::to_string(sink.at_) + " is not as " + partialPath +
              " shows the scrambled source (restored there already, as by a run that died during its" +
              " second pass, or not this source's packed file)";
    } else if (reading.streamFault == explode::StreamFault::None && reading.decoded != size) {
        why = "the complete stream of " + partialPath + " has " + std::to_string(reading.decoded) +
              " bytes, the source " + std::to_string(size);
    }
    if (!why.empty()) {
        close(source);
        refuse(why);
        return;
    }

    {
        SignalHold hold;
        uint64_t done = 0;
        int error = 0;
        if (!Scramble(source, context.key, size, size, done, error)) {
            uint64_t undone = 0;
            int ignored = 0;
            const bool undid = Scramble(source, context.key, size, done, undone, ignored);
            const timespec times[2] = {status.st_atim, status.st_mtim};
            futimens(source, times);
            close(source);
            report.Fault(sourcePath, std::string("restore failed: ") + std::strerror(error) +
                                         (undid ? "; left as it was" : "; the source is now partly restored"));
            return;
        }
        const timespec times[2] = {status.st_atim, status.st_mtim};
        const int synced = fsync(source) == 0 ? 0 : errno;
        futimens(source, times);
        close(source);
        if (synced != 0) {
            report.Fault(sourcePath, std::string("restored, but not confirmed on disk: ") + std::strerror(synced));
            return;
        }
    }
    report.Result(sourcePath + ": restored (" + std::to_string(size) + " bytes)");
}

}  // namespace untolva
