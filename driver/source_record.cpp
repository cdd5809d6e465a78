// source_record.cpp - WriteSourceRecord and RemoveSourceRecord: the crash record of the
// source a run packs.
//
// The record is written in one read-only pass, ahead of the scramble: the host's facts of
// the source, its holes, then a checksum of each of its pieces, a buffer at a time, so
// that nothing of the source is held beyond one buffer whatever its size. Every request
// goes through the toolbox, and a failed one ends the writing with its own error, before
// anything of the source has changed.
#include "driver/source_record.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "driver/scramble.h"
#include "driver/tolva.h"

namespace driver {

namespace {

// Whole pieces, within one DOS request.
constexpr size_t kPiecesPerRead = 126;
constexpr size_t kReadBytes = kPiecesPerRead * toolbox::kRecordPieceBytes;
constexpr size_t kRecordReadRoom = 8192;

runtime::Text gSourceIn;   // a buffer of the source
runtime::Text gRecordOut;  // a buffer of the record on its way out
runtime::Text gRecordIn;   // a buffer of the record read back
std::optional<toolbox::RecordWriter> gWriter;

bool Failed() { return toolbox::DosErrorFlag() == toolbox::kTrue; }

bool ToRecord(void* context, const uint8_t* data, size_t size) {
    const auto* record = static_cast<SourceRecord*>(context);
    gRecordOut.assign(reinterpret_cast<const char*>(data), size);
    toolbox::DosWrite(record->handle, gRecordOut);
    return !Failed();
}

// The folder part of a source name: everything up to its last separator or drive colon.
runtime::Text FolderOf(const runtime::Text& name) {
    const size_t cut = name.find_last_of("\\/:");
    return cut == runtime::Text::npos ? runtime::Text() : name.substr(0, cut + 1);
}

// The run-time error of the request that stopped the writing: what a channel raises for
// the same failure, as the toolbox read it beside its own number.
ErrorNumber Stopped() {
    const ErrorNumber error = toolbox::DosChannelError();
    return error == ErrorNumber::kNone ? ErrorNumber::kPathFileAccessError : error;
}

// Creates the record under the first free name of its kind in `folder`. kNone, or the
// run-time error of the create that failed for another reason than a name taken, as a
// channel reports it; "Too many files" when every name of the kind is taken.
ErrorNumber CreateIn(const runtime::Text& folder, SourceRecord& record) {
    for (int number = 0; number <= toolbox::kMostRecordNumber; ++number) {
        const runtime::Text name = runtime::Join(folder, toolbox::RecordName(number));
        record.name = name;  // before the file can exist
        if (toolbox::DosCreateNew(name, record.handle) != -1) {
            record.exists = true;
            record.empty = true;
            return ErrorNumber::kNone;
        }
        if (toolbox::DosErrorCode() != ErrorNumber::kFileAlreadyExists) return Stopped();
    }
    return ErrorNumber::kTooManyFiles;
}

ErrorNumber WriteHoles(int16_t source, int64_t size, toolbox::RecordWriter& writer) {
    for (int64_t from = 0; from < size;) {
        int64_t start = 0;
        int64_t length = 0;
        if (toolbox::DosFindHole(source, from, start, length) != toolbox::kTrue) {
            return Failed() ? Stopped() : ErrorNumber::kNone;
        }
        length = std::min(length, size - start);
        if (length <= 0) break;
        if (!writer.AddHole({start, length})) return Stopped();
        from = start + length;
    }
    return ErrorNumber::kNone;
}

ErrorNumber WritePieces(int16_t source, int64_t size, toolbox::RecordWriter& writer) {
    toolbox::DosSeek(source, 0);
    if (Failed()) return Stopped();
    for (int64_t at = 0; at < size;) {
        const size_t part = static_cast<size_t>(std::min<int64_t>(size - at, kReadBytes));
        gSourceIn.resize(part);
        toolbox::DosRead(source, gSourceIn);
        if (Failed()) return Stopped();  // a source cut short under the pass: "Input past end of file"
        for (size_t piece = 0; piece < part; piece += toolbox::kRecordPieceBytes) {
            const size_t length = std::min(toolbox::kRecordPieceBytes, part - piece);
            if (!writer.AddPiece(toolbox::RecordChecksum(gSourceIn.data() + piece, length))) return Stopped();
        }
        at += static_cast<int64_t>(part);
    }
    toolbox::DosSeek(source, 0);
    return Failed() ? Stopped() : ErrorNumber::kNone;
}

}  // namespace

void ReserveRecordBuffers() {
    gSourceIn.reserve(kReadBytes);
    gRecordOut.reserve(toolbox::RecordWriter::kRecordBufferBytes);
    gRecordIn.reserve(kRecordReadRoom);
}

ErrorNumber WriteSourceRecord(int16_t source, const runtime::Text& sourceName, const runtime::Text& packedName,
                              SourceRecord& record) {
    ReserveRecordBuffers();
    toolbox::HostFileFacts host;
    if (toolbox::DosDescribe(source, host) != toolbox::kTrue) return Stopped();
    toolbox::RecordFacts facts;
    facts.path = host.path;
    facts.size = host.size;
    facts.modifiedAt = host.modifiedAt;
    facts.mode = host.mode;
    facts.device = host.device;
    facts.inode = host.inode;
    facts.blockLength = BlockLength(host.size, static_cast<int32_t>(gScrambleKey.size()));
    facts.runLength = RunLength(facts.blockLength);
    if (toolbox::DosHostPath(packedName, facts.packedPath) != toolbox::kTrue) return Stopped();

    // Beside the source when its folder takes a new file, else where the packed file goes.
    const runtime::Text folder = FolderOf(sourceName);
    if (record.handle != -1 && record.folder != folder) RemoveSourceRecord(record);
    if (record.handle == -1) {
        record.folder = folder;
        ErrorNumber created = CreateIn(folder, record);
        if (created != ErrorNumber::kNone && !folder.empty()) created = CreateIn(runtime::Text(), record);
        if (created != ErrorNumber::kNone) return created;
        if (toolbox::DosLock(record.handle) != toolbox::kTrue) return Stopped();
    } else if (!record.empty) {
        toolbox::DosEmpty(record.handle);
        if (Failed()) return Stopped();
    }
    record.empty = false;
    record.durable = facts.size >= kDurableFrom;

    gWriter.emplace(ToRecord, &record);
    toolbox::RecordWriter& writer = *gWriter;
    if (!writer.Begin(facts)) return Stopped();
    if (const ErrorNumber holes = WriteHoles(source, facts.size, writer); holes != ErrorNumber::kNone) return holes;
    if (const ErrorNumber pieces = WritePieces(source, facts.size, writer); pieces != ErrorNumber::kNone) return pieces;
    if (!writer.Finish()) return Stopped();
    if (record.durable) {
        toolbox::DosCommit(record.handle);
        if (Failed()) return Stopped();
        toolbox::DosCommitFolder(record.name);
        if (Failed()) return Stopped();
    }
    // The second pass reads its checksums from the record itself.
    record.layout = writer.Layout();
    return ErrorNumber::kNone;
}

void EmptySourceRecord(SourceRecord& record) {
    if (record.handle == -1) return;
    toolbox::DosEmpty(record.handle);
    record.empty = !Failed();
}

void RemoveSourceRecord(SourceRecord& record) {
    const int16_t handle = record.handle;
    record.handle = -1;
    if (handle != -1) toolbox::DosClose(handle);
    if (record.exists) {
        record.exists = false;
        toolbox::DosDelete(record.name);
    }
}

bool ReadFromRecord(void* context, int64_t offset, uint8_t* buffer, size_t count) {
    const auto* record = static_cast<const SourceRecord*>(context);
    toolbox::DosSeek(record->handle, offset);
    if (Failed()) return false;
    while (count > 0) {
        const size_t part = std::min(count, kRecordReadRoom);
        gRecordIn.resize(part);
        toolbox::DosRead(record->handle, gRecordIn);
        if (Failed()) return false;
        std::memcpy(buffer, gRecordIn.data(), part);
        buffer += part;
        count -= part;
    }
    return true;
}

}  // namespace driver
