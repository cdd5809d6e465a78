// pipe.cpp - -p: the sources of packed files on standard output, one after another.
//
// Nothing of a file reaches the output before the whole file was found good, and the key
// of a source depends on its size, which only the end of the stream tells. So the stream
// is decoded once into a spool: memory for a small source, beyond that an unnamed
// temporary file; once the stream and the trailer are found good, the spool goes out
// unscrambled under the key of its size. Where no spool can be made, or the disk it is on
// fills, the file is read twice instead: a first pass checks it and gives its size, the
// second decodes again and writes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "untolva/modes.h"
#include "untolva/output_sink.h"
#include "untolva/progress.h"

namespace untolva {

namespace {

constexpr size_t kHeld = 256 * 1024;  // decoded bytes held in memory before they are spooled

// Writes all of `data` to standard output; false with the message in `error`.
bool WriteOut(const uint8_t* data, size_t size, std::string& error) {
    while (size > 0) {
        const ssize_t put = write(STDOUT_FILENO, data, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            error = std::string("cannot write to standard output: ") + std::strerror(put < 0 ? errno : ENOSPC);
            return false;
        }
        data += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

// An unnamed file in the temporary folder, gone as soon as it is closed; -1 when none
// can be made. Where the file system has no unnamed files, a named one is removed at once.
int OpenSpoolFile() {
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr || *folder == '\0') folder = "/tmp";
#ifdef O_TMPFILE
    const int unnamed = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0) return unnamed;
#endif
    std::string name = std::string(folder) + "/.untolva-spool-XXXXXX";
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) unlink(name.c_str());
    return fd;
}

// Takes the decoded (still scrambled) bytes of one file and, once the file was found good,
// writes them out unscrambled. Fails (NoRoom) when the spool cannot hold them.
class Spool : public Sink {
public:
    explicit Spool(Progress& progress) : progress_(progress) { held_.reserve(kHeld); }
    ~Spool() override {
        if (fd_ >= 0) close(fd_);
    }
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    bool Take(const uint8_t* data, size_t size) override {
        while (size > 0) {
            const size_t part = std::min(size, kHeld - held_.size());
            held_.insert(held_.end(), data, data + part);
            data += part;
            size -= part;
            if (held_.size() == kHeld && !Spill()) return false;
        }
        progress_.Advance(spooled_ + held_.size());
        return true;
    }

    // Writes the source of `size` bytes out; false with the message in `error` when that
    // failed.
    bool Emit(const explode::WorkingKey& key, uint64_t size, std::string& error) {
        if (fd_ >= 0) {
            std::vector<uint8_t> block(kHeld);
            for (uint64_t at = 0; at < spooled_;) {
                const size_t part = static_cast<size_t>(std::min<uint64_t>(spooled_ - at, block.size()));
                const ssize_t got = pread(fd_, block.data(), part, static_cast<off_t>(at));
                if (got <= 0) {
                    error = std::string("cannot read the spool back: ") +
                            (got < 0 ? std::strerror(errno) : "it came back short");
                    return false;
                }
                const std::span<uint8_t> piece(block.data(), static_cast<size_t>(got));
                explode::ApplyKey(key, size, at, piece);
                if (!WriteOut(piece.data(), piece.size(), error)) return false;
                at += piece.size();
            }
        }
        explode::ApplyKey(key, size, spooled_, held_);
        return WriteOut(held_.data(), held_.size(), error);
    }

private:
    bool Spill() {
        if (fd_ < 0) fd_ = OpenSpoolFile();
        if (fd_ < 0) return false;
        for (size_t done = 0; done < held_.size();) {
            const ssize_t put = pwrite(fd_, held_.data() + done, held_.size() - done, static_cast<off_t>(spooled_));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            done += static_cast<size_t>(put);
            spooled_ += static_cast<uint64_t>(put);
        }
        held_.clear();
        return true;
    }

    Progress& progress_;
    std::vector<uint8_t> held_;
    uint64_t spooled_ = 0;
    int fd_ = -1;
};

// Writes each piece to standard output, under the key of the size the first pass found.
class StandardOutputSink : public OutputSink {
public:
    StandardOutputSink(uint64_t size, const explode::WorkingKey& key, Progress& progress)
        : OutputSink(progress), size_(size), key_(key) {}

private:
    bool Send(std::span<uint8_t> piece, uint64_t at, std::string& error) override {
        const uint64_t inside = at < size_ ? std::min<uint64_t>(piece.size(), size_ - at) : 0;
        explode::ApplyKey(key_, size_, at, piece.first(static_cast<size_t>(inside)));
        return WriteOut(piece.data(), piece.size(), error);
    }

    uint64_t size_;
    const explode::WorkingKey& key_;
};

enum class Piped : uint8_t { Done, OutputFailed };

// The two passes, where no spool can hold the file.
Piped PipeTwice(Context& context, const std::string& path, PackedFile& packed) {
    Report& report = context.report;
    const Reading check = packed.Read(nullptr);
    if (check.outcome != Outcome::Good) {
        ReportReading(path, check, report);
        return Piped::Done;
    }
    Progress progress(ErrorIsTerminal(), path);
    StandardOutputSink sink(check.decoded, context.key, progress);
    const Reading reading = packed.Read(&sink);
    const bool flushed = reading.outcome == Outcome::Good && sink.Flush();
    progress.Finish();
    if (reading.outcome == Outcome::SinkStopped || (reading.outcome == Outcome::Good && !flushed)) {
        report.Fault(path, sink.Error());
        return Piped::OutputFailed;
    }
    if (reading.outcome != Outcome::Good || reading.decoded != check.decoded) {
        // The file changed between the two passes.
        ReportReading(path, reading, report);
        if (reading.outcome == Outcome::Good) report.Fault(path, "changed while it was read");
    }
    return Piped::Done;
}

Piped PipeOne(Context& context, const std::string& path) {
    Report& report = context.report;
    PackedFile packed;
    if (!packed.Open(path, report)) return Piped::Done;
    Reading reading;
    {
        Progress progress(ErrorIsTerminal(), path);
        Spool spool(progress);
        reading = packed.Read(&spool);
        progress.Finish();
        if (reading.outcome == Outcome::Good) {
            std::string error;
            if (spool.Emit(context.key, reading.decoded, error)) return Piped::Done;
            report.Fault(path, error);
            return Piped::OutputFailed;
        }
    }
    if (reading.outcome != Outcome::SinkStopped) {
        ReportReading(path, reading, report);
        return Piped::Done;
    }
    return PipeTwice(context, path, packed);
}

}  // namespace

void PipeFiles(Context& context) {
#ifdef F_SETPIPE_SZ
    // A pipe that holds more takes each piece in fewer turns of its reader; where the
    // host refuses, the pipe stays as it is.
    struct stat status {};
    if (fstat(STDOUT_FILENO, &status) == 0 && S_ISFIFO(status.st_mode)) {
        fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(kHeld));
    }
#endif
    for (const std::string& path : context.options.files) {
        // Once standard output takes nothing more, no later file can reach it either.
        if (PipeOne(context, path) == Piped::OutputFailed) return;
    }
}

}  // namespace untolva
