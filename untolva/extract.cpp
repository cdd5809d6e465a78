// extract.cpp - the default mode: each packed file's source, under the name in its
// trailer, into the output directory.
//
// The block length of the key comes from the source's size, which only the end of the
// stream tells. The decoded bytes gather in a piece before they are written: a source that
// ends within its first piece is written once, exactly. A larger one is written under the
// running key up to its last piece and, when its size restarts the key at each block,
// fixed up in place in the temporary file; the last piece is written under the key of
// its size. A packed file small enough to decode in next to no time is checked and counted
// first, so that a source that it expands to many pieces needs no fix-up either. The
// temporary file is renamed to its name only after the stream, the trailer and the name
// were all found good.
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "untolva/modes.h"
#include "untolva/output_sink.h"
#include "untolva/progress.h"
#include "untolva/safe_output.h"

namespace untolva {

namespace {

// Bytes fixed up at a time: a window that stays in the processor's cache between its read
// and its write goes some 20% faster than one of 256 KiB.
constexpr size_t kFixWindow = 128 * 1024;
// Packed files up to this size are counted first: some 60,000 tokens at the most, less to
// decode than a fix-up of a few pieces costs.
constexpr uint64_t kCountFirst = 64 * 1024;

// Writes each piece to the temporary file under the key of the source's size once that
// is known, under the running key before. Without the size, the running key is applied as
// the bytes are gathered; a piece gathered so and sent once the size is known is fixed up
// in memory.
class TemporarySink : public OutputSink {
public:
    // `size`: the source's size, when it is known before decoding.
    TemporarySink(TemporaryFile& file, const explode::WorkingKey& key, std::optional<uint64_t> size, Progress& progress)
        : OutputSink(progress), file_(file), key_(key), size_(size), sizeFirst_(size.has_value()) {}

    // The size, found at the end of the stream: the piece still held goes out under its key.
    void KnowSize(uint64_t size) { size_ = size; }
    // The bytes written under the running key, from the start.
    uint64_t Running() const { return running_; }

private:
    void Gather(const uint8_t* data, std::span<uint8_t> to, uint64_t at) override {
        if (sizeFirst_) {
            std::memcpy(to.data(), data, to.size());
        } else {
            explode::CopyUnderRunningKey(key_, at, data, to);
        }
    }

    bool Send(std::span<uint8_t> piece, uint64_t at, std::string& error) override {
        if (sizeFirst_) {
            explode::ApplyKey(key_, *size_, at, piece);
        } else if (size_) {
            if (explode::RunningKeyNeedsFixing(*size_)) explode::FixRunningKey(key_, *size_, at, piece);
        } else {
            running_ = at + piece.size();
        }
        return file_.Write(piece.data(), piece.size(), error);
    }

    TemporaryFile& file_;
    const explode::WorkingKey& key_;
    std::optional<uint64_t> size_;
    const bool sizeFirst_;  // the size was known before the first byte was gathered
    uint64_t running_ = 0;
};

// Rewrites the temporary file's first `end` bytes from the running key to the key of the
// source's size; the first block needs nothing, as both keys agree there. Plain reads and
// writes rather than a mapping: a disk that fills under a mapping ends the program with
// SIGBUS, where a write reports it and the temporary file can be removed.
bool FixKey(int fd, const explode::WorkingKey& key, uint64_t size, uint64_t end, std::string& error) {
    const std::unique_ptr<uint8_t[]> window(new uint8_t[kFixWindow]);  // unset: each part is read in first
    uint8_t* const block = window.get();
    for (uint64_t offset = std::min(end, explode::BlockLength(size)); offset < end;) {
        const size_t part = static_cast<size_t>(std::min<uint64_t>(end - offset, kFixWindow));
        const ssize_t got = pread(fd, block, part, static_cast<off_t>(offset));
        if (got != static_cast<ssize_t>(part)) {
            error = got < 0 ? std::strerror(errno) : "the temporary file came back short";
            return false;
        }
        explode::FixRunningKey(key, size, offset, std::span<uint8_t>(block, part));
        size_t done = 0;
        while (done < part) {
            const ssize_t put = pwrite(fd, block + done, part - done, static_cast<off_t>(offset + done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                error = std::strerror(put < 0 ? errno : ENOSPC);
                return false;
            }
            done += static_cast<size_t>(put);
        }
        offset += part;
    }
    return true;
}

// Makes `path` and the folders above it that are missing, as mkdir -p does; false with
// errno's text in `error`. What is there already is left to the opening to judge.
bool MakeDirectories(const std::string& path, std::string& error) {
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string part = path.substr(0, end);
        if (!part.empty() && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            error = std::strerror(errno);
            return false;
        }
        if (end == std::string::npos) return true;
    }
}

void ExtractOne(Context& context, OutputDirectory& directory, const std::string& path) {
    Report& report = context.report;
    const int fd = OpenPacked(path, report);
    if (fd < 0) return;
    // A small packed file is read twice: first only checked and counted, which is quick
    // for a stream that small and gives the size, so that the key is right as the bytes
    // are written and no fix-up pass over a large output follows.
    std::optional<uint64_t> size;
    struct stat status {};
    if (fstat(fd, &status) == 0 && static_cast<uint64_t>(status.st_size) <= kCountFirst) {
        const Reading count = ReadPacked(fd, nullptr);
        if (count.outcome != Outcome::Good || lseek(fd, 0, SEEK_SET) != 0) {
            close(fd);
            if (count.outcome != Outcome::Good) {
                ReportReading(path, count, report);
            } else {
                report.Fault(path, std::string("cannot read: ") + std::strerror(errno));
            }
            return;
        }
        size = count.decoded;
    }
    TemporaryFile temporary(directory);
    std::string error;
    if (!temporary.Create(error)) {
        report.Fault(path, "cannot create a file in " + directory.Path() + ": " + error);
        close(fd);
        return;
    }
    Progress progress(ErrorIsTerminal(), path);
    TemporarySink sink(temporary, context.key, size, progress);
    const Reading reading = ReadPacked(fd, &sink);
    close(fd);
    if (reading.outcome == Outcome::Good) sink.KnowSize(reading.decoded);
    const bool flushed = reading.outcome == Outcome::Good && sink.Flush();
    progress.Finish();
    if (reading.outcome == Outcome::SinkStopped || (reading.outcome == Outcome::Good && !flushed)) {
        report.Fault(path, "cannot write in " + directory.Path() + ": " + sink.Error());
        return;
    }
    if (reading.outcome != Outcome::Good) {
        ReportReading(path, reading, report);
        return;
    }
    if (size && *size != reading.decoded) {
        report.Fault(path, "changed while it was read");
        return;
    }
    if (explode::RunningKeyNeedsFixing(reading.decoded) &&
        !FixKey(temporary.Descriptor(), context.key, reading.decoded, sink.Running(), error)) {
        report.Fault(path, "cannot write in " + directory.Path() + ": " + error);
        return;
    }
    const std::string& name = reading.trailer.name;
    if (!temporary.Publish(name, context.options.force, error)) {
        report.Fault(path, directory.Shown(name) + " " + error);
        return;
    }
    report.Result(path + ": extracted " + directory.Shown(name));
}

}  // namespace

void ExtractFiles(Context& context) {
    OutputDirectory directory;
    std::string error;
    if (!MakeDirectories(context.options.directory, error) || !directory.Open(context.options.directory, error)) {
        context.report.Fault(context.options.directory, "cannot use as the output directory: " + error);
        return;
    }
    for (const std::string& path : context.options.files) ExtractOne(context, directory, path);
}

}  // namespace untolva
