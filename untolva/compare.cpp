// compare.cpp - -c: each packed file against the source its trailer names.
//
// The source is found the way tolva found it: the trailer's prefix and DOS name are
// resolved through the platform's DOS view of the host, from the current directory, so
// that an alias (RELEAS~1.TEX) or a prefix (C:\DATA\) leads to the same file. The
// trailer is read from the file's end before the stream, and the source's size gives the
// block length up front, so one pass decodes, unscrambles and compares; the trailer found
// after the stream must then name the same source, or the comparison is made again.
// The source is reached through the DOS view alone, the packed file through its reader.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "untolva/modes.h"
#include "untolva/progress.h"

namespace untolva {

namespace {

constexpr uint16_t kSourceChunk = 32 * 1024;

class ComparingSink : public Sink {
public:
    ComparingSink(uint16_t handle, uint64_t size, const explode::WorkingKey& key, Progress& progress)
        : handle_(handle), size_(size), key_(key), progress_(progress) {}

    bool Take(const uint8_t* data, size_t size) override {
        while (size > 0 && !differs_) {
            const size_t part = std::min(size, decoded_.size());
            std::memcpy(decoded_.data(), data, part);
            std::span<uint8_t> piece(decoded_.data(), part);
            if (done_ < size_) {
                const uint64_t inside = std::min<uint64_t>(part, size_ - done_);
                explode::ApplyKey(key_, size_, done_, piece.first(static_cast<size_t>(inside)));
                CompareWithSource(piece.first(static_cast<size_t>(inside)));
            }
            if (!differs_ && done_ + part > size_) {
                differs_ = true;
                at_ = std::max(done_, size_);
            }
            if (!differs_) done_ += part;
            data += part;
            size -= part;
            progress_.Advance(done_);
        }
        return !failed_;
    }

    bool Differs() const { return differs_; }
    uint64_t At() const { return at_; }
    bool Failed() const { return failed_; }

private:
    void CompareWithSource(std::span<const uint8_t> piece) {
        size_t used = 0;
        while (used < piece.size() && !differs_ && !failed_) {
            if (sourceAt_ == sourceLength_) {
                const platform::DosAnswer got = platform::ReadFile(handle_, source_.data(), kSourceChunk);
                if (got.failed || got.value == 0) {
                    failed_ = true;
                    return;
                }
                sourceAt_ = 0;
                sourceLength_ = got.value;
            }
            const size_t count = std::min(piece.size() - used, sourceLength_ - sourceAt_);
            const uint8_t* mine = piece.data() + used;
            const uint8_t* theirs = source_.data() + sourceAt_;
            if (std::memcmp(mine, theirs, count) != 0) {
                size_t i = 0;
                while (mine[i] == theirs[i]) ++i;
                differs_ = true;
                at_ = done_ + used + i;
                return;
            }
            used += count;
            sourceAt_ += count;
        }
    }

    uint16_t handle_;
    uint64_t size_;
    const explode::WorkingKey& key_;
    Progress& progress_;
    std::vector<uint8_t> decoded_ = std::vector<uint8_t>(kSourceChunk);
    std::vector<uint8_t> source_ = std::vector<uint8_t>(kSourceChunk);
    size_t sourceAt_ = 0;
    size_t sourceLength_ = 0;
    uint64_t done_ = 0;
    uint64_t at_ = 0;
    bool differs_ = false;
    bool failed_ = false;
};

const char* DosFailure(uint16_t code) {
    switch (code) {
        case platform::kErrorFileNotFound:
        case platform::kErrorPathNotFound: return "is missing";
        case platform::kErrorAccessDenied: return "cannot be read (access denied)";
        case platform::kErrorTooManyOpenFiles: return "cannot be opened (too many open files)";
        default: return "cannot be read";
    }
}

// The source that the packed file's last line names, read before the stream is decoded
// so that one pass decodes and compares; empty when the tail holds no trailer line.
std::string PeekSource(const PackedFile& packed) {
    const std::vector<uint8_t> tail = packed.Tail(explode::kLongestTrailer);
    const size_t length = tail.size();
    const std::string_view mark = explode::kTrailerMark;
    for (size_t at = length >= mark.size() ? length - mark.size() + 1 : 0; at-- > 0;) {
        if (std::memcmp(tail.data() + at, mark.data(), mark.size()) != 0) continue;
        const explode::Trailer trailer = explode::ParseTrailer(std::span<const uint8_t>(tail).subspan(at));
        if (trailer.ok()) return trailer.Source();
    }
    return "";
}

enum class Compared : uint8_t { Done, OtherSource };

// Decodes the packed file and compares it with `source`.
// OtherSource, with nothing reported, when its trailer turns out to name another source.
Compared CompareWith(Context& context, const std::string& path, PackedFile& packed, const std::string& source,
                     std::string& named) {
    Report& report = context.report;
    const platform::DosAnswer opened = platform::OpenFile(source.c_str(), platform::kAccessRead);
    if (opened.failed) {
        // A damaged packed file is reported as such before its source is looked for.
        const Reading check = packed.Read(nullptr);
        if (check.outcome != Outcome::Good) {
            ReportReading(path, check, report);
        } else if (check.trailer.Source() != source) {
            named = check.trailer.Source();
            return Compared::OtherSource;
        } else {
            report.Fault(path, source + " " + DosFailure(opened.value));
        }
        return Compared::Done;
    }
    const uint16_t handle = opened.value;
    const platform::DosPosition end = platform::MoveFilePointer(handle, 0, platform::kSeekFromEnd);
    const platform::DosPosition start = platform::MoveFilePointer(handle, 0, platform::kSeekFromStart);
    if (end.failed || start.failed) {
        platform::CloseFile(handle);
        report.Fault(path, source + " cannot be read");
        return Compared::Done;
    }
    const uint64_t size = static_cast<uint64_t>(end.position);
    Progress progress(ErrorIsTerminal(), path);
    ComparingSink sink(handle, size, context.key, progress);
    const Reading reading = packed.Read(&sink);
    progress.Finish();
    platform::CloseFile(handle);
    if (reading.outcome != Outcome::Good && !sink.Failed()) {
        ReportReading(path, reading, report);
        return Compared::Done;
    }
    if (reading.outcome == Outcome::Good && reading.trailer.Source() != source) {
        named = reading.trailer.Source();
        return Compared::OtherSource;
    }
    if (sink.Failed()) {
        report.Fault(path, source + " cannot be read");
        return Compared::Done;
    }
    // Bytes compare only under the same size: the size fixes where the key restarts.
    if (reading.decoded != size) {
        report.Fault(path, "differs from " + source + ": " + std::to_string(reading.decoded) + " bytes packed, " +
                               std::to_string(size) + " in the source");
        return Compared::Done;
    }
    if (sink.Differs()) {
        report.Fault(path, "differs from " + source + " at byte " + std::to_string(sink.At()));
        return Compared::Done;
    }
    report.Result(path + ": same as " + source);
    return Compared::Done;
}

void CompareOne(Context& context, const std::string& path) {
    Report& report = context.report;
    PackedFile packed;
    if (!packed.Open(path, report)) return;
    std::string source = PeekSource(packed);
    if (source.empty()) {
        // No trailer at the end: the full reading says what is wrong.
        const Reading check = packed.Read(nullptr);
        if (check.outcome != Outcome::Good) {
            ReportReading(path, check, report);
            return;
        }
        source = check.trailer.Source();
    }
    // A line at the end that looked like the trailer but was not costs one more pass.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string named;
        if (CompareWith(context, path, packed, source, named) == Compared::Done) return;
        source = named;
    }
    report.Fault(path, "changed while it was read");
}

}  // namespace

void CompareFiles(Context& context) {
    for (const std::string& path : context.options.files) CompareOne(context, path);
}

}  // namespace untolva
