// scramble.h - the in-place scramble pass over a source file, and its byte work.
//
// ScrambleFile XORs a file, block by block, with the working key (the key handed in,
// each byte XORed with the built-in key mask) and writes each block back where it was
// read. The block length depends only on the file's size, so a second pass with the same
// key XORs every byte with the same key byte again and restores the file. Faithful: the
// rule that places the key bytes is part of the packed-file format: byte x of a file of S
// bytes is XORed with working-key byte ((x mod B) mod K), B = BlockLength(S, K).
//
// The pass shows nothing and never ends the program; it tells its caller how far it got
// so that a failed pass can be undone or reported. The per-file step holds the file open
// from its first pass to the end of its restore, so that both passes and every undoing
// reach the one file it measured, whatever happens to its name meanwhile; that handle
// also keeps any other run from scrambling the file at the same time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "runtime/runtime.h"

namespace driver {

// ============================================================================================
// Byte work and key material
// ============================================================================================

// XORs byte i of `target` with byte (i mod key length) of `key`, the key starting again
// at its first byte on every call. An empty target or key changes nothing. Leaves the
// toolbox's error state alone.
void ScrambleXor(runtime::Text& target, const runtime::Text& key);
// The same over `length` bytes at `target` with a key of `keyLength` bytes at `key`.
void ScrambleXor(char* target, size_t length, const char* key, size_t keyLength);

// The built-in key mask (6 bytes).
runtime::Text KeyMask();

// The working key of a pass with `key`: a copy of it with byte i XORed with byte
// (i mod 6) of the key mask.
runtime::Text WorkingKey(const runtime::Text& key);

// The block length of a pass over a file of `size` bytes with a key of `keyLength`
// (not 0) bytes: 4096 (or the size, when smaller) less size mod keyLength; the size itself
// when that leaves 0. Faithful: the format's rule, odd lengths included.
int32_t BlockLength(int64_t size, int32_t keyLength);

// ============================================================================================
// The pass
// ============================================================================================

// How a pass ended.
enum class ScrambleStatus {
    NotOpened,    // the open was refused (missing, read-only, access denied, held by another
                  // run): nothing touched
    EmptyKey,     // the key was empty, which leaves no block length: nothing requested at all
    NoTime,       // the file's modification time could not be read: untouched, since the
                  // pass could not give it back
    NoSize,       // the file's size could not be read: untouched
    Complete,     // every block was read, XORed and written back (none for an empty file)
    ReadFailed,   // a read failed or came back short: the blocks it asked for and the rest
                  // untouched
    SeekFailed,   // the seek to a run's start failed: the run and the rest untouched
    WriteFailed,  // a run's write failed or was short: the run as read was written back
                  // over it (as far as DOS lets), the rest untouched
};

// A range of the file that held no data on the disk when the file was measured.
struct Hole {
    int64_t start = 0;
    int64_t length = 0;
};
// The holes a measuring pass keeps; those past them are restored as written zeros.
inline constexpr size_t kMostHoles = 64;

// What a pass did to its file. A pass updates blocksDone as each run of blocks is written
// back in full, so a caller that keeps the result where a clean-up can see it always
// knows which blocks hold XORed bytes.
struct ScrambleResult {
    ScrambleStatus status = ScrambleStatus::NotOpened;
    int64_t size = -1;                              // the file's size S, -1 when it was not read
    int32_t blockLength = 0;                        // B, 0 when the size was not read
    int64_t firstBlock = 0;                         // the first block the pass works on (0: the whole file)
    int64_t blocksDone = 0;                         // blocks written back in full, from firstBlock on
    ErrorNumber error = ErrorNumber::kNone;         // the toolbox's error that ended the pass; kNone for Complete
    ErrorNumber channelError = ErrorNumber::kNone;  // what a file channel raises for that failure
    bool timeKnown = false;                         // the file's modification time could be read when it was measured
    int64_t modifiedAt = 0;                         // that time, in nanoseconds, which the measuring pass puts back
    size_t holeCount = 0;                           // the holes found when the file was measured, in file order
    std::array<Hole, kMostHoles> holes{};
};

// The bytes one request of a pass moves over a file of block length `blockLength`: as
// many whole blocks as fit in one request. A pass's writes begin at multiples of it.
int32_t RunLength(int32_t blockLength);

// The number of blocks of a file of `size` bytes cut into blocks of `blockLength`.
int64_t BlockCount(int64_t size, int32_t blockLength);

// Opens `name` (handed to the toolbox unchanged) for scramble passes: reading and
// writing, and denying every other such open while the handle is held. Gives the handle,
// or -1 with `result` saying NotOpened and the error.
int16_t OpenForScramble(const runtime::Text& name, ScrambleResult& result);

// Reserves the pass's buffer, so that no pass, and no undoing in a clean-up, allocates
// memory (the way out allocates nothing: runtime/memory.h). Done by every entry below as
// well; cheap once done.
void ReserveScrambleBuffer();

// One scramble pass over the file open on `handle` with `key` (the scramble key; left
// unchanged): the pass measures the file (time, size, holes), XORs every block and puts
// the time back. The handle stays open. `result` is the pass's record, kept up to date
// while it runs.
void ScrambleOpenFile(int16_t handle, const runtime::Text& key, ScrambleResult& result);

// The same, for a file whose size a crash record has fixed already: a file whose size is
// not `expectedSize` now is left untouched, NoSize with "Path/File access error".
void ScrambleOpenFile(int16_t handle, const runtime::Text& key, ScrambleResult& result, int64_t expectedSize);

// XORs `count` bytes that stand at `offset` of a file cut into blocks of `blockLength`
// with the working key of `key`, each byte with the key byte a pass puts there. Applied
// twice it gives the bytes back. Allocates nothing for keys of up to 64 bytes.
void ScrambleAt(char* bytes, size_t count, int64_t offset, int32_t blockLength, const runtime::Text& key);

// One whole pass over the file `name`: OpenForScramble, ScrambleOpenFile, close.
void ScrambleFile(const runtime::Text& name, const runtime::Text& key, ScrambleResult& result);
ScrambleResult ScrambleFile(const runtime::Text& name, const runtime::Text& key);

// XORs again the blocks firstBlock to endBlock - 1 of the file open on `handle`, which an
// earlier pass measured (its size, block length and holes in `measured`), with the same
// key: the second pass that restores a scrambled file, or the undoing of the blocks a
// failed pass had done. The geometry is the earlier pass's, whatever size the file has
// now, so every byte meets the same key byte again; of a block that the file no longer
// holds in full, the bytes still there are restored. A block that was a hole when
// measured becomes a hole again where the host can punch one. The pass puts back the
// modification time `modifiedAt`. `result` is kept up to date as for ScrambleOpenFile.
// The range must lie in the measured file: 0 <= firstBlock <= endBlock <= its block count
// (checked in the test builds).
void ScrambleBlocks(int16_t handle, const runtime::Text& key, const ScrambleResult& measured, int64_t firstBlock,
                    int64_t endBlock, int64_t modifiedAt, ScrambleResult& result);

// Called by a measuring pass (ScrambleOpenFile) with each run of blocks once it is written
// back in full, in file order: `bytes` the run as written, `offset` its place in the file.
// The driver's point to see the scrambled bytes without reading them again. Nothing by
// default; null puts that back.
void SetPassWatch(void (*watch)(const char* bytes, size_t count, int64_t offset));

// Called between the runs of blocks of every pass (a run is as many blocks as one request
// moves), when the file is consistent with `result`: the driver's point to act on a
// termination request. Nothing by default.
void SetBetweenBlocks(void (*poll)());
// Calls it: for the other passes over a source, between their runs.
void BetweenBlocks();

}  // namespace driver
