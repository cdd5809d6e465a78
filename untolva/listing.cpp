// listing.cpp - -l and -t: each packed file decoded in full, with nothing written.
//
// A packed file records no size, so both modes decode the whole stream; -l collects its
// rows first, since the columns are as wide as their widest entry. A file that ends
// early is named as incomplete, not merely as bad.
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "untolva/modes.h"
#include "untolva/progress.h"
#include "untolva/record_lookup.h"

namespace untolva {

namespace {

class CountingSink : public Sink {
public:
    explicit CountingSink(Progress& progress) : progress_(progress) {}
    bool Take(const uint8_t*, size_t size) override {
        done_ += size;
        progress_.Advance(done_);
        return true;
    }

private:
    Progress& progress_;
    uint64_t done_ = 0;
};

// A packed file that ends before its layout does is named as what it most likely is, the
// file of a run that was stopped, with the way to put its source back: by the run's crash
// record when one names this file, else from the partial file itself.
void ReportIncomplete(Context& context, const std::string& path, const Reading& reading) {
    const std::string what = "incomplete packed file (" + (reading.packedSize == 0 ? "empty" : reading.fault) + ")";
    std::string unsearched;
    if (const std::optional<FoundRecord> record = FindRecordOf("", path, unsearched)) {
        context.report.Fault(path, what + " of a run of tolva that was stopped; its crash record " + record->record +
                                       " names the source " + record->source + ": untolva -r " + record->record +
                                       " restores it");
        return;
    }
    context.report.Fault(path, what +
                                   ", as a run of tolva that was stopped leaves it; if its source is still scrambled, "
                                   "untolva -r SOURCE " +
                                   path + " restores it");
}

// Reads one packed file through to its end; false after reporting its fault.
bool ReadThrough(Context& context, const std::string& path, Reading& reading) {
    const int fd = OpenPacked(path, context.report);
    if (fd < 0) return false;
    // Without a progress line to feed, the decoder only checks and counts, which is faster.
    const bool terminal = ErrorIsTerminal();
    Progress progress(terminal, path);
    CountingSink sink(progress);
    reading = ReadPacked(fd, terminal ? &sink : nullptr);
    close(fd);
    progress.Finish();
    if (reading.outcome == Outcome::Good) return true;
    if (reading.incomplete) {
        ReportIncomplete(context, path, reading);
    } else {
        ReportReading(path, reading, context.report);
    }
    return false;
}

// The packed size as a share of the original, one decimal ("27.5%"); "-" for nothing.
std::string Ratio(uint64_t packed, uint64_t original) {
    if (original == 0) return "-";
    const uint64_t tenths = (packed * 1000 + original / 2) / original;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

struct Row {
    std::string packed, source, original, packedSize, ratio;
};

std::string Padded(const std::string& text, size_t width, bool right) {
    const std::string fill(width > text.size() ? width - text.size() : 0, ' ');
    return right ? fill + text : text + fill;
}

}  // namespace

void ListFiles(Context& context) {
    std::vector<Row> rows;
    uint64_t originalTotal = 0;
    uint64_t packedTotal = 0;
    for (const std::string& path : context.options.files) {
        Reading reading;
        if (!ReadThrough(context, path, reading)) continue;
        rows.push_back({path, reading.trailer.Source(), std::to_string(reading.decoded),
                        std::to_string(reading.packedSize), Ratio(reading.packedSize, reading.decoded)});
        originalTotal += reading.decoded;
        packedTotal += reading.packedSize;
    }
    const bool quiet = context.report.Quiet();
    if (rows.empty() && quiet) return;
    const Row heading{"packed file", "source", "original", "packed", "ratio"};
    const Row total{"total", std::to_string(rows.size()) + (rows.size() == 1 ? " file" : " files"),
                    std::to_string(originalTotal), std::to_string(packedTotal), Ratio(packedTotal, originalTotal)};
    std::vector<const Row*> shown;
    if (!quiet) shown.push_back(&heading);
    for (const Row& row : rows) shown.push_back(&row);
    if (!quiet) shown.push_back(&total);
    size_t widths[5] = {};
    for (const Row* row : shown) {
        const std::string* cells[5] = {&row->packed, &row->source, &row->original, &row->packedSize, &row->ratio};
        for (size_t i = 0; i < 5; ++i) widths[i] = std::max(widths[i], cells[i]->size());
    }
    for (const Row* row : shown) {
        std::string line = Padded(row->packed, widths[0], false) + "  " + Padded(row->source, widths[1], false) + "  " +
                           Padded(row->original, widths[2], true) + "  " + Padded(row->packedSize, widths[3], true) +
                           "  " + Padded(row->ratio, widths[4], true);
        context.report.Data(line);
    }
}

void TestFiles(Context& context) {
    for (const std::string& path : context.options.files) {
        Reading reading;
        if (ReadThrough(context, path, reading)) context.report.Result(path + ": OK");
    }
}

}  // namespace untolva
