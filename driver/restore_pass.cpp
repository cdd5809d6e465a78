// restore_pass.cpp - RestorePieces: the second pass, and the undoing of a failed run,
// piece by piece against the crash record.
//
// The pass reads the source in runs of whole pieces (one DOS request each), settles each
// piece against its checksum in the record, writes the run back when a piece in it was
// unscrambled, and makes the zeros of the source's old holes holes again. Each piece is
// left original, or as another writer left it: never half of one, and never XORed twice,
// so that the pass can be run again over a source it has already settled (the clean-up
// after a failure does), and a run killed during it leaves every piece original or
// scrambled, which untolva -r finishes.
#include "driver/restore_pass.h"

#include <algorithm>
#include <array>

#include "platform/check.h"
#include "toolbox/toolbox.h"

namespace driver {

namespace {

// Whole pages, so that a hole punched again at a run's end is punched whole.
constexpr size_t kPiecesPerRun = 120;
constexpr size_t kRunBytes = kPiecesPerRun * toolbox::kRecordPieceBytes;
constexpr size_t kHolesAtOnce = 64;

runtime::Text gRun;     // a run of the source's pieces
runtime::Text gAsRead;  // the run as it was read, written back when its write fails

bool Failed() { return toolbox::DosErrorFlag() == toolbox::kTrue; }

// What the key application needs for one pass.
struct FlipContext {
    const runtime::Text* key;
    int32_t blockLength;
};

void Flip(void* context, uint8_t* bytes, size_t count, int64_t offset) {
    const auto* flip = static_cast<const FlipContext*>(context);
    ScrambleAt(reinterpret_cast<char*>(bytes), count, offset, flip->blockLength, *flip->key);
}

// The record's holes, read a few at a time in file order.
class HoleCursor {
public:
    explicit HoleCursor(SourceRecord& record) : record_(record) {}

    // Makes holes again of the parts of [from, to) that lay in a hole and hold zeros in
    // `run`, which holds the source's bytes from `from`.
    void PunchZeros(int16_t handle, const runtime::Text& run, int64_t from, int64_t to) {
        while (Current() != nullptr) {
            const toolbox::RecordHole& hole = *Current();
            if (hole.start >= to) return;
            const int64_t start = std::max(from, hole.start);
            const int64_t end = std::min(to, hole.start + hole.length);
            if (start < end && AllZero(run, start - from, end - start)) {
                toolbox::DosPunchHole(handle, start, end - start);
            }
            if (hole.start + hole.length > to) return;  // goes on into the next run
            ++next_;
        }
    }

private:
    const toolbox::RecordHole* Current() {
        if (next_ >= record_.layout.holeCount) return nullptr;
        if (next_ < loadedFrom_ || next_ >= loadedFrom_ + loaded_) {
            loaded_ = static_cast<int64_t>(std::min<int64_t>(kHolesAtOnce, record_.layout.holeCount - next_));
            loadedFrom_ = next_;
            if (!toolbox::ReadRecordHoles(ReadFromRecord, &record_, record_.layout, next_, static_cast<size_t>(loaded_),
                                          holes_.data())) {
                next_ = record_.layout.holeCount;  // a hole left filled with zeros reads the same
                return nullptr;
            }
        }
        return &holes_[static_cast<size_t>(next_ - loadedFrom_)];
    }

    static bool AllZero(const runtime::Text& run, int64_t at, int64_t length) {
        const char* bytes = run.data() + at;
        return std::all_of(bytes, bytes + length, [](char c) { return c == 0; });
    }

    SourceRecord& record_;
    std::array<toolbox::RecordHole, kHolesAtOnce> holes_{};
    int64_t next_ = 0;
    int64_t loadedFrom_ = 0;
    int64_t loaded_ = 0;
};

}  // namespace

void ReserveRestoreBuffers() {
    gRun.reserve(kRunBytes);
    gAsRead.reserve(kRunBytes);
}

void RestorePieces(int16_t handle, const runtime::Text& key, const ScrambleResult& measured, SourceRecord& record,
                   bool expectScrambled, int64_t modifiedAt, RestoreResult& result) {
    ReserveRestoreBuffers();
    result = RestoreResult{};
    const int64_t size = record.layout.facts.size;
    FlipContext flip{&key, measured.blockLength};
    HoleCursor holes(record);
    std::array<uint32_t, kPiecesPerRun> checksums{};
    auto fail = [&](ScrambleStatus status) {
        result.status = status;
        result.error = toolbox::DosErrorCode();
        toolbox::DosSetFileTime(handle, modifiedAt);
    };

    for (int64_t at = 0; at < size;) {
        const size_t length = static_cast<size_t>(std::min<int64_t>(size - at, kRunBytes));
        gRun.resize(length);
        toolbox::DosSeek(handle, at);
        if (Failed()) return fail(ScrambleStatus::SeekFailed);
        toolbox::DosRead(handle, gRun);
        bool shrunk = false;
        if (Failed()) {
            if (toolbox::DosErrorCode() != ErrorNumber::kInputPastEndOfFile) return fail(ScrambleStatus::ReadFailed);
            // The file ends inside this run now: what is left of it is settled.
            const int64_t now = toolbox::DosFileSize(handle);
            if (now < 0) return fail(ScrambleStatus::ReadFailed);
            gRun.resize(static_cast<size_t>(std::clamp<int64_t>(now - at, 0, static_cast<int64_t>(length))));
            toolbox::DosSeek(handle, at);
            if (!gRun.empty()) toolbox::DosRead(handle, gRun);
            if (Failed()) return fail(ScrambleStatus::ReadFailed);
            shrunk = true;
        }
        const size_t pieces = (gRun.size() + toolbox::kRecordPieceBytes - 1) / toolbox::kRecordPieceBytes;
        // Runs begin at piece boundaries and hold whole pieces but for the file's last.
        TOLVA_CHECK(at % static_cast<int64_t>(toolbox::kRecordPieceBytes) == 0 && pieces <= kPiecesPerRun);
        const int64_t firstPiece = at / static_cast<int64_t>(toolbox::kRecordPieceBytes);
        if (!toolbox::ReadRecordPieces(ReadFromRecord, &record, record.layout, firstPiece, pieces, checksums.data())) {
            return fail(ScrambleStatus::ReadFailed);
        }
        gAsRead.assign(gRun);
        // Most pieces of a restoring pass are scrambled: the run is unscrambled whole, and
        // only a piece that does not match then is judged from the form it was found in.
        if (expectScrambled) ScrambleAt(gRun.data(), gRun.size(), at, measured.blockLength, key);
        bool changed = false;
        for (size_t piece = 0; piece < pieces; ++piece) {
            const size_t from = piece * toolbox::kRecordPieceBytes;
            const size_t bytes = std::min(toolbox::kRecordPieceBytes, gRun.size() - from);
            const int64_t expected = std::min<int64_t>(static_cast<int64_t>(toolbox::kRecordPieceBytes),
                                                       size - at - static_cast<int64_t>(from));
            char* bytesAt = gRun.data() + from;
            const int64_t offset = at + static_cast<int64_t>(from);
            toolbox::PieceState state = toolbox::PieceState::Changed;
            if (static_cast<int64_t>(bytes) == expected) {
                if (expectScrambled && toolbox::RecordChecksum(bytesAt, bytes) == checksums[piece]) {
                    state = toolbox::PieceState::Scrambled;
                } else {
                    if (expectScrambled) std::copy_n(gAsRead.data() + from, bytes, bytesAt);
                    state = toolbox::SettlePiece(reinterpret_cast<uint8_t*>(bytesAt), bytes, offset, checksums[piece],
                                                 false, Flip, &flip,
                                                 toolbox::RecordPieceSplit(record.layout.facts, offset, bytes));
                }
            } else if (expectScrambled) {
                // What a writer that cut the file short left of the piece are the scrambled bytes
                // it held, which no checksum covers: they are unscrambled as they stand.
                state = toolbox::PieceState::Scrambled;
            }
            if (state == toolbox::PieceState::Scrambled) changed = true;
            if (state == toolbox::PieceState::Changed && result.firstChanged < 0) {
                result.firstChanged = at + static_cast<int64_t>(from);
            }
        }
        if (changed) {
            toolbox::DosSeek(handle, at);
            if (Failed()) return fail(ScrambleStatus::SeekFailed);
            toolbox::DosWrite(handle, gRun);
            if (Failed()) {
                // Back as it was read, so that each piece is whole in one form or the other.
                const ErrorNumber error = toolbox::DosErrorCode();
                toolbox::DosSeek(handle, at);
                toolbox::DosWrite(handle, gAsRead);
                toolbox::DosSetError(error);
                return fail(ScrambleStatus::WriteFailed);
            }
        }
        const int64_t end = at + static_cast<int64_t>(gRun.size());
        holes.PunchZeros(handle, gRun, at, end);
        result.settledTo = end;
        if (shrunk) break;
        at = end;
        BetweenBlocks();
    }
    toolbox::DosSetFileTime(handle, modifiedAt);
}

}  // namespace driver
