// pack_file.cpp - PackFile, the per-file step, and what keeps a source safe when a run
// cannot finish.
//
// The order of the step is the packed file's recipe: the output name, the scramble pass,
// the source on channel 1 and the new packed file on channel 2, the progress line, the
// compression, the pass again to restore the source, and the trailer line.
//
// Between the two passes the source holds scrambled bytes, and from its creation to its
// close the packed file is incomplete. Before the first pass the step writes the source's
// crash record (source_record.h): a death that the run cannot see leaves that record,
// and untolva -r puts the source back by it. A run-time error or a SIGTERM/SIGHUP must
// not leave either behind, so the step keeps where it stands (whether the source may
// hold scrambled bytes, whether it created the packed file) up to date at every point
// where the run can end, and the clean-up that the run-time services call on the way out
// settles every piece of the source against the record again (restore_pass.h), removes
// the incomplete packed file and then the record. Packed files finished earlier in the
// run stay. The clean-up allocates nothing (runtime/memory.h lists what is reserved for
// the way out).
//
// The step holds the source open from the first pass to its end, and both passes and
// every undoing go through that handle, which also keeps other runs off the file. The
// source's name is only trusted again for channel 1, and only once channel 1 is shown to
// be open on that same file; otherwise the run ends before a byte of another file could
// be packed as this one's. The modification time put back is the one the first pass
// found, unless another writer has changed the file meanwhile: then it is the time that
// writer left.
#include "driver/pack_file.h"

#include <algorithm>
#include <utility>

#include "driver/ahead.h"
#include "driver/restore_pass.h"
#include "driver/scramble.h"
#include "driver/source_record.h"
#include "driver/tolva.h"
#include "driver/unique.h"
#include "implode/implode.h"
#include "runtime/runtime.h"
#include "toolbox/toolbox.h"

namespace driver {

namespace {

// ============================================================================================
// Packed-file constants
// ============================================================================================

constexpr int kSourceChannel = 1;
constexpr int kPackedChannel = 2;
constexpr size_t kOutputNameWidth = 12;                          // Faithful: the output name's fixed field
constexpr size_t kMostNumberDigits = 8;                          // a DOS base name holds at most 8 characters
constexpr ErrorNumber kNoNameLeft = ErrorNumber::kTooManyFiles;  // every 8-digit number is taken
constexpr int16_t kNoHandle = -1;
const runtime::Text kPackedExtension = ".VRN";
const runtime::Text kTrailerMark = "OUTPUTFILENAME";
const runtime::Text kProgress = "Imploding ";

// The encoder's work area, reserved once and reused for every file.
alignas(implode::kWorkAreaAlignment) uint8_t gWorkArea[implode::kWorkAreaSize];

// ============================================================================================
// A pass's failure as a channel reports it
// ============================================================================================

// The run-time error for a failure of the scramble passes, the crash record or a commit:
// the one that the same failure gives on channel 1, which the toolbox has read beside its
// own number from the one table of DOS answers (`channel`; a source that another program
// holds is "Permission denied"). A failure without a DOS answer behind it is
// "Path/File access error".
ErrorNumber ChannelError(ErrorNumber channel) {
    return channel != ErrorNumber::kNone ? channel : ErrorNumber::kPathFileAccessError;
}

// Ends the run when a scramble pass did not get through the file, with the error that the
// same failure gives on channel 1; the clean-up then puts back what the pass had done.
void EndIfPassFailed(const ScrambleResult& pass) {
    if (pass.status != ScrambleStatus::Complete) runtime::RaiseError(ChannelError(pass.channelError));
}

// ============================================================================================
// What the step has changed so far
// ============================================================================================

// Where the step stands with its source, its crash record and its packed file. Kept up
// to date at every point where the run can end; read only by RestoreAfterFailure.
struct PackRecord {
    runtime::Text source;        // the source name as the passes use it
    int16_t handle = kNoHandle;  // the source, held from the first pass to the end of the step
    ScrambleResult first;        // the first pass: its measure of the file
    RestoreResult second;        // the second pass, or the clean-up's
    bool touched = false;        // the first pass may have written, and the source is not settled yet
    bool firstDone = false;      // the first pass has finished and put the time back
    bool restoring = false;      // the second pass has begun
    int64_t keptTime = 0;        // the second pass's time to put back
    runtime::Text packedName;    // the packed file's name without its padding
    bool packedOpen = false;     // the packed file exists and is not complete
};

PackRecord gRecord;
SourceRecord gSourceRecord;  // the run's crash record, kept from one source to the next

// The time a restore of the whole file puts back: the file's time now, which is the one
// the first pass put back unless another writer has changed the file since; the first
// pass's when it cannot be read.
int64_t TimeToKeep() {
    int64_t now = gRecord.first.modifiedAt;
    if (toolbox::DosGetFileTime(gRecord.handle, now) != toolbox::kTrue) return gRecord.first.modifiedAt;
    return now;
}

void CloseSource() {
    const int16_t handle = std::exchange(gRecord.handle, kNoHandle);
    if (handle != kNoHandle) toolbox::DosClose(handle);
}

// Makes the settled source durable where its record is, then empties the record: true.
// A record whose source could not be committed stays as it is, for untolva -r: false.
bool ReleaseRecord() {
    if (gSourceRecord.durable && gRecord.handle != kNoHandle) {
        toolbox::DosCommit(gRecord.handle);
        if (toolbox::DosErrorFlag() == toolbox::kTrue) return false;
    }
    EmptySourceRecord(gSourceRecord);
    return true;
}

// The clean-up after a run-time error or a termination signal: the source gets back its
// bytes and its time, its record goes, and the incomplete packed file goes. It runs
// after the channels are closed, and needs no memory. A run-time error inside it calls it
// again, so each step is marked taken before it is tried, and the steps after it still
// run. The restoring pass settles each piece against the record, so it may run over a
// source that is partly settled already; when it cannot finish, the record stays.
void RestoreAfterFailure() {
    bool settled = true;
    // A pass that never measured the file has written nothing.
    if (std::exchange(gRecord.touched, false) && gRecord.first.blockLength > 0) {
        const int64_t time = gRecord.restoring   ? gRecord.keptTime
                             : gRecord.firstDone ? TimeToKeep()
                                                 : gRecord.first.modifiedAt;
        RestorePieces(gRecord.handle, gScrambleKey, gRecord.first, gSourceRecord, gRecord.restoring, time,
                      gRecord.second);
        settled = gRecord.second.status == ScrambleStatus::Complete;
    }
    // The incomplete packed file goes before the record, which is the sign that it may be there.
    if (settled && std::exchange(gRecord.packedOpen, false)) toolbox::DosDelete(gRecord.packedName);
    if (settled && ReleaseRecord()) RemoveSourceRecord(gSourceRecord);
    CloseSource();
    const int16_t record = std::exchange(gSourceRecord.handle, kNoHandle);
    if (record != kNoHandle) toolbox::DosClose(record);
}

}  // namespace

// ============================================================================================
// The output name
// ============================================================================================

runtime::Text PackedFileName(const runtime::Text& number) {
    if (number.size() > kMostNumberDigits) runtime::RaiseError(kNoNameLeft);
    runtime::Text name = runtime::Join(number, kPackedExtension);
    name.resize(kOutputNameWidth, ' ');
    return name;
}

namespace {

// The first number from the tick count (or from `from`) for which neither the bare number
// nor the number with ".VRN" names a file, in its 12-character field.
runtime::Text OutputName(int32_t from = kFromTick) {
    runtime::Text directory;
    return PackedFileName(UniqueName(directory, kPackedExtension, from));
}

// The number of a packed file's name ("1234.VRN    " gives 1234).
int32_t NumberOf(const runtime::Text& outputName) {
    int32_t number = 0;
    for (size_t i = 0; i < outputName.size() && outputName[i] >= '0' && outputName[i] <= '9'; ++i) {
        number = number * 10 + (outputName[i] - '0');
    }
    return number;
}

// Creates the packed file on channel 2. A name that has been taken since it was chosen (by
// an entry of any kind, or by another run at the same moment) moves the number on; that
// entry is left as it is. The record covers the file from the moment it exists, and names
// no file that this run did not create.
void OpenPackedFile(runtime::Text outputName) {
    for (;;) {
        gRecord.packedName = runtime::TrimRight(outputName);  // before the file can exist
        const bool opened = runtime::OpenNewChannel(outputName, kPackedChannel, gRecord.packedOpen);
        if (opened) return;
        outputName = OutputName(NumberOf(outputName) + 1);
    }
}

// Channel 1's length, once channel 1 is shown to be open on the file that the first pass
// scrambled and to hold as many bytes as it measured; else the packed file would not be
// this source's, and the run ends (the clean-up restores the source through the step's
// own handle).
int64_t CheckedSourceLength() {
    const int channelHandle = runtime::ChannelHandle(kSourceChannel);
    if (toolbox::DosSameFile(gRecord.handle, static_cast<int16_t>(channelHandle)) != toolbox::kTrue) {
        runtime::RaiseError(ErrorNumber::kPathFileAccessError);
    }
    const int64_t length = runtime::ChannelLength(kSourceChannel);
    if (length != gRecord.first.size) runtime::RaiseError(ErrorNumber::kPathFileAccessError);
    return length;
}

}  // namespace

// ============================================================================================
// PackFile
// ============================================================================================

void PackFile(const runtime::Text& sourceName) {
    runtime::SetFailureCleanup(RestoreAfterFailure);
    SetBetweenBlocks(runtime::PollTermination);
    runtime::HoldTermination(true);

    const runtime::Text outputName = OutputName();
    gRecord = PackRecord{};
    // The passes reach the file by its name without the list's blank padding, so that the
    // padding does not count against the 64 bytes that a DOS name may have.
    gRecord.source = runtime::TrimRight(sourceName);
    gRecord.packedName = runtime::TrimRight(outputName);
    ReserveScrambleBuffer();
    ReserveRestoreBuffers();

    gRecord.handle = OpenForScramble(gRecord.source, gRecord.first);
    if (gRecord.handle == kNoHandle) runtime::RaiseError(ChannelError(gRecord.first.channelError));
    // Nothing of the source changes before its record is whole.
    const ErrorNumber recorded = WriteSourceRecord(gRecord.handle, gRecord.source, gRecord.packedName, gSourceRecord);
    if (recorded != ErrorNumber::kNone) runtime::RaiseError(recorded);
    gRecord.touched = true;
    ScrambleOpenFile(gRecord.handle, gScrambleKey, gRecord.first, gSourceRecord.layout.facts.size);
    EndIfPassFailed(gRecord.first);
    gRecord.firstDone = true;

    // A name that no longer leads to a file would have channel 1 create one.
    if (toolbox::DosExists(gRecord.source) != toolbox::kTrue) runtime::RaiseError(ErrorNumber::kPathFileAccessError);
    runtime::OpenChannel(sourceName, kSourceChannel, runtime::ChannelMode::Binary);
    implode::SetRemainingCount(CheckedSourceLength());
    OfferAheadStream(gRecord.first.size);
    OpenPackedFile(outputName);
    runtime::PrintLine(runtime::Join(kProgress, runtime::TrimRight(sourceName)));

    // A stream made ahead of this turn from these very bytes stands in for the compression;
    // one whose relay broke off leaves the encoder to print the rest.
    if (!RelayAheadStream(gRecord.first.size)) implode::Implode(gWorkArea, gDictionarySize, gLiteralMode);
    runtime::CloseChannel(kSourceChannel);

    gRecord.keptTime = TimeToKeep();
    // A source cut short by another writer during the compression may have left zeros in
    // the packed file where its bytes were: it is restored as far as it goes, and the run
    // ends.
    const int64_t sizeNow = toolbox::DosFileSize(gRecord.handle);
    const bool cutShort = sizeNow >= 0 && sizeNow < gRecord.first.size;
    gRecord.restoring = true;
    RestorePieces(gRecord.handle, gScrambleKey, gRecord.first, gSourceRecord, true, gRecord.keptTime, gRecord.second);
    if (gRecord.second.status != ScrambleStatus::Complete) runtime::RaiseError(ChannelError(gRecord.second.channelError));
    gRecord.touched = false;
    if (gSourceRecord.durable) {
        toolbox::DosCommit(gRecord.handle);
        if (toolbox::DosErrorFlag() == toolbox::kTrue) runtime::RaiseError(ChannelError(toolbox::DosChannelError()));
    }
    // Another writer's bytes in the source: the packed file holds the old ones, so it goes.
    if (cutShort || gRecord.second.firstChanged >= 0) runtime::RaiseError(ErrorNumber::kPathFileAccessError);

    const runtime::Text trailerName = sourceName;  // Faithful: with the list's blank padding
    runtime::PrintToChannel(kPackedChannel, runtime::Join(kTrailerMark, trailerName), true);
    runtime::CloseChannel(kPackedChannel);
    gRecord.packedOpen = false;
    EmptySourceRecord(gSourceRecord);
    CloseSource();

    runtime::HoldTermination(false);
}

void EndPacking() { RemoveSourceRecord(gSourceRecord); }

}  // namespace driver
