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
#include "untolva/output_sink.h"
#include "untolva/progress.h"

namespace untolva {

namespace {

// Writes each piece to standard output, under the key of the size the first pass found.
class StandardOutputSink : public OutputSink {
public:
    StandardOutputSink(uint64_t size, const explode::WorkingKey& key, Progress& progress)
        : OutputSink(progress), size_(size), key_(key) {}

private:
    bool Send(std::vector<uint8_t>& piece, uint64_t at, std::string& error) override {
        const uint64_t inside = at < size_ ? std::min<uint64_t>(piece.size(), size_ - at) : 0;
        explode::ApplyKey(key_, size_, at, std::span<uint8_t>(piece.data(), static_cast<size_t>(inside)));
        size_t done = 0;
        while (done < piece.size()) {
            const ssize_t put = write(STDOUT_FILENO, piece.data() + done, piece.size() - done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                error = std::strerror(put < 0 ? errno : ENOSPC);
                return false;
            }
            done += static_cast<size_t>(put);
        }
        return true;
    }

    uint64_t size_;
    const explode::WorkingKey& key_;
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
    StandardOutputSink sink(check.decoded, context.key, progress);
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
