// extract.cpp - the default mode: each packed file's source, under the name in its
// trailer, into the output directory.
//
// The decoded bytes are unscrambled with the running key as they are written, since
// the block length is known only at the end; a source whose size calls for the
// restarted key is then fixed up in place in the temporary file, which is renamed to its
// name only after the stream, the trailer and the name were all found good.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "untolva/key.h"
#include "untolva/modes.h"
#include "untolva/progress.h"
#include "untolva/safe_output.h"

namespace untolva {

namespace {

constexpr size_t kOutputBuffer = 256 * 1024;
constexpr size_t kFixWindow = 1 << 20;  // a multiple of every page size

class TemporarySink : public Sink {
public:
    TemporarySink(TemporaryFile& file, const explode::WorkingKey& key, Progress& progress)
        : file_(file), key_(key), progress_(progress) {
        buffer_.reserve(kOutputBuffer);
    }

    bool Take(const uint8_t* data, size_t size) override {
        while (size > 0) {
            const size_t room = kOutputBuffer - buffer_.size();
            const size_t part = size < room ? size : room;
            buffer_.insert(buffer_.end(), data, data + part);
            data += part;
            size -= part;
            if (buffer_.size() == kOutputBuffer && !Flush()) return false;
        }
        return true;
    }

    bool Flush() {
        if (buffer_.empty()) return true;
        ApplyRunningKey(key_, written_, buffer_);
        if (!file_.Write(buffer_.data(), buffer_.size(), error_)) return false;
        written_ += buffer_.size();
        buffer_.clear();
        progress_.Advance(written_);
        return true;
    }

    const std::string& Error() const { return error_; }

private:
    TemporaryFile& file_;
    const explode::WorkingKey& key_;
    Progress& progress_;
    std::vector<uint8_t> buffer_;
    uint64_t written_ = 0;
    std::string error_;
};

// Rewrites the temporary file's bytes from the running key to the key of its size, a
// window at a time through a shared mapping: no copy through a buffer, and the window
// bounds what is resident.
bool FixKey(int fd, const explode::WorkingKey& key, uint64_t size, std::string& error) {
    for (uint64_t offset = 0; offset < size;) {
        const size_t part = static_cast<size_t>(std::min<uint64_t>(size - offset, kFixWindow));
        void* mapped = mmap(nullptr, part, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(offset));
        if (mapped == MAP_FAILED) {
            error = std::strerror(errno);
            return false;
        }
        FixRunningKey(key, size, offset, std::span<uint8_t>(static_cast<uint8_t*>(mapped), part));
        munmap(mapped, part);
        offset += part;
    }
    return true;
}

void ExtractOne(Context& context, OutputDirectory& directory, const std::string& path) {
    Report& report = context.report;
    const int fd = OpenPacked(path, report);
    if (fd < 0) return;
    TemporaryFile temporary(directory);
    std::string error;
    if (!temporary.Create(error)) {
        report.Fault(path, "cannot create a file in " + directory.Path() + ": " + error);
        close(fd);
        return;
    }
    Progress progress(ErrorIsTerminal(), path);
    TemporarySink sink(temporary, context.key, progress);
    const Reading reading = ReadPacked(fd, &sink);
    close(fd);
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
    if (RunningKeyNeedsFixing(reading.decoded) &&
        !FixKey(temporary.Descriptor(), context.key, reading.decoded, error)) {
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
    if (!directory.Open(context.options.directory, error)) {
        context.report.Fault(context.options.directory, "cannot use as the output directory: " + error);
        return;
    }
    for (const std::string& path : context.options.files) ExtractOne(context, directory, path);
}

}  // namespace untolva
