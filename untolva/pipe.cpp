// pipe.cpp - -p: the source of one packed file on standard output.
//
// Nothing reaches the output before the whole file was found good: a first pass checks
// the stream and the trailer and gives the source's size, which fixes the key; the
// second pass decodes again and writes.
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "untolva/modes.h"
#include "untolva/progress.h"

namespace untolva {

namespace {

constexpr size_t kOutputBuffer = 256 * 1024;

class OutputSink : public Sink {
public:
    OutputSink(uint64_t size, const explode::WorkingKey& key, Progress& progress)
        : size_(size), key_(key), progress_(progress) {
        buffer_.reserve(kOutputBuffer);
    }

    bool Take(const uint8_t* data, size_t size) override {
        while (size > 0) {
            const size_t part = std::min(size, kOutputBuffer - buffer_.size());
            buffer_.insert(buffer_.end(), data, data + part);
            data += part;
            size -= part;
            if (buffer_.size() == kOutputBuffer && !Flush()) return false;
        }
        return true;
    }

    bool Flush() {
        if (buffer_.empty()) return true;
        const uint64_t inside = written_ < size_ ? std::min<uint64_t>(buffer_.size(), size_ - written_) : 0;
        explode::ApplyKey(key_, size_, written_, std::span<uint8_t>(buffer_.data(), static_cast<size_t>(inside)));
        size_t done = 0;
        while (done < buffer_.size()) {
            const ssize_t put = write(STDOUT_FILENO, buffer_.data() + done, buffer_.size() - done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                error_ = std::strerror(put < 0 ? errno : ENOSPC);
                return false;
            }
            done += static_cast<size_t>(put);
        }
        written_ += buffer_.size();
        buffer_.clear();
        progress_.Advance(written_);
        return true;
    }

    const std::string& Error() const { return error_; }

private:
    uint64_t size_;
    const explode::WorkingKey& key_;
    Progress& progress_;
    std::vector<uint8_t> buffer_;
    uint64_t written_ = 0;
    std::string error_;
};

}  // namespace

void PipeFile(Context& context) {
    Report& report = context.report;
    const std::string& path = context.options.files.front();
    int fd = OpenPacked(path, report);
    if (fd < 0) return;
    const Reading check = ReadPacked(fd, nullptr);
    if (check.outcome != Outcome::Good) {
        close(fd);
        ReportReading(path, check, report);
        return;
    }
    if (lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        report.Fault(path, std::string("cannot read: ") + std::strerror(errno));
        return;
    }
    Progress progress(ErrorIsTerminal(), path);
    OutputSink sink(check.decoded, context.key, progress);
    const Reading reading = ReadPacked(fd, &sink);
    close(fd);
    const bool flushed = reading.outcome == Outcome::Good && sink.Flush();
    progress.Finish();
    if (reading.outcome == Outcome::SinkStopped || (reading.outcome == Outcome::Good && !flushed)) {
        report.Fault(path, "cannot write to standard output: " + sink.Error());
        return;
    }
    if (reading.outcome != Outcome::Good || reading.decoded != check.decoded) {
        // The file changed between the two passes.
        ReportReading(path, reading, report);
        if (reading.outcome == Outcome::Good) report.Fault(path, "changed while it was read");
    }
}

}  // namespace untolva
