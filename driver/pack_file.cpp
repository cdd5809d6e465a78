// pack_file.cpp - PackFile, the per-file step, and what keeps a source safe when a run
// cannot finish.
//
// The order of the step is the packed file's recipe: the output name, the scramble pass,
// the source on channel 1 and the new packed file on channel 2, the progress line, the
// compression, the pass again to restore the source, and the trailer line.
//
// Between the two passes the source holds scrambled bytes, and from its creation to its
// close the packed file is incomplete. A run-time error or a SIGTERM/SIGHUP at such a
// moment must not leave either behind, so the step keeps a record of what it has
// changed (which blocks of the source are scrambled, whether it created the packed file)
// up to date at every point where the run can end, and the clean-up that the run-time
// services call on the way out puts back what the record says: the scrambled blocks are
// XORed again and the incomplete packed file is removed. Packed files finished earlier
// in the run stay. The pass itself keeps the source's modification time.
#include "driver/pack_file.h"

#include <algorithm>

#include "driver/scramble.h"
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
constexpr size_t kOutputNameWidth = 12;     // the output name's fixed field
constexpr size_t kMostNumberDigits = 8;     // a DOS base name holds at most 8 characters
constexpr int kNoNameLeft = 67;             // "Too many files": every 8-digit number is taken
constexpr int kInternalError = 51;          // a pass that failed without an error number
const runtime::Text kPackedExtension = ".VRN";
const runtime::Text kTrailerMark = "OUTPUTFILENAME";
const runtime::Text kProgress = "Imploding ";

// The encoder's work area, reserved once and reused for every file.
alignas(implode::kWorkAreaAlignment) uint8_t gWorkArea[implode::kWorkAreaSize];

// ============================================================================================
// What the step has changed so far
// ============================================================================================

// Where the step stands with its source and its packed file. Kept up to date at every
// point where the run can end; read only by RestoreAfterFailure.
struct PackRecord {
    runtime::Text source;        // the source name as the passes use it
    ScrambleResult first;        // the first pass: blocks first.firstBlock .. + blocksDone scrambled
    ScrambleResult second;       // the second pass: blocks 0 .. blocksDone restored again
    bool scrambling = false;     // the first pass has begun and the second not finished
    bool restoring = false;      // the second pass has begun
    runtime::Text packedName;    // the packed file's name, once created
    bool packedOpen = false;     // the packed file exists and is not complete
};

PackRecord gRecord;

// The blocks of the source that hold scrambled bytes now: [first, end).
struct BlockSpan {
    int64_t first = 0;
    int64_t end = 0;
};

BlockSpan ScrambledBlocks() {
    if (!gRecord.scrambling) return {};
    const int64_t scrambledEnd = gRecord.first.firstBlock + gRecord.first.blocksDone;
    if (!gRecord.restoring) return {0, scrambledEnd};
    return {std::min(gRecord.second.blocksDone, scrambledEnd), scrambledEnd};
}

// The clean-up after a run-time error or a termination signal: the source gets back its
// bytes and the incomplete packed file goes. It runs once, after the channels are closed.
void RestoreAfterFailure() {
    const BlockSpan span = ScrambledBlocks();
    if (span.end > span.first) {
        ScrambleResult undo;
        ScrambleBlocks(gRecord.source, gScrambleKey, gRecord.first, span.first, span.end, undo);
    }
    gRecord.scrambling = false;
    if (gRecord.packedOpen) toolbox::DosDelete(runtime::TrimRight(gRecord.packedName));
    gRecord.packedOpen = false;
}

// A first pass that did not finish: its blocks are put back at once, and the run ends
// with the error the pass met. Nothing has been created for this source yet.
[[noreturn]] void AbandonFirstPass() {
    const int16_t error = gRecord.first.error;
    RestoreAfterFailure();
    runtime::RaiseError(error != 0 ? error : kInternalError);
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
        gRecord.packedName = outputName;
        const bool opened = runtime::OpenNewChannel(outputName, kPackedChannel, gRecord.packedOpen);
        NoteTaken(NumberOf(outputName));
        if (opened) return;
        outputName = OutputName(NumberOf(outputName) + 1);
    }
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

    gRecord.scrambling = true;
    ScrambleFile(gRecord.source, gScrambleKey, gRecord.first);
    if (gRecord.first.status != ScrambleStatus::Complete) AbandonFirstPass();

    runtime::OpenChannel(sourceName, kSourceChannel, runtime::ChannelMode::Binary);
    implode::SetRemainingCount(runtime::ChannelLength(kSourceChannel));
    OpenPackedFile(outputName);
    runtime::PrintLine(runtime::Join(kProgress, runtime::TrimRight(sourceName)));

    implode::Implode(gWorkArea, gDictionarySize, gLiteralMode);
    runtime::CloseChannel(kSourceChannel);

    gRecord.restoring = true;
    const int64_t blocks = gRecord.first.blocksDone;
    ScrambleBlocks(gRecord.source, gScrambleKey, gRecord.first, 0, blocks, gRecord.second);
    if (gRecord.second.status != ScrambleStatus::Complete) runtime::RaiseError(gRecord.second.error);
    gRecord.scrambling = false;

    const runtime::Text trailerName = sourceName;
    runtime::PrintToChannel(kPackedChannel, runtime::Join(kTrailerMark, trailerName), true);
    runtime::CloseChannel(kPackedChannel);
    gRecord.packedOpen = false;

    runtime::HoldTermination(false);
}

}  // namespace driver
