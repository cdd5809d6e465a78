// scramble.h - the in-place scramble pass over a source file, and its byte work.
//
// ScrambleFile XORs a file, block by block, with the working key (the key handed in,
// each byte XORed with the built-in key mask) and writes each block back where it was
// read. The block length depends only on the file's size, so a second pass with the same
// key XORs every byte with the same key byte again and restores the file. The rule that
// places the key bytes is part of the packed-file format: byte x of a file of S bytes is
// XORed with working-key byte ((x mod B) mod K), B = BlockLength(S, K).
//
// The pass shows nothing and never ends the program; it tells its caller how far it got
// so that a failed pass can be undone or reported.
#pragma once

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

// The built-in key mask (6 bytes).
runtime::Text KeyMask();

// The working key of a pass with `key`: a copy of it with byte i XORed with byte
// (i mod 6) of the key mask.
runtime::Text WorkingKey(const runtime::Text& key);

// The block length of a pass over a file of `size` bytes with a key of `keyLength`
// (not 0) bytes: 4096 (or the size, when smaller) less size mod keyLength; the size itself
// when that leaves 0.
int32_t BlockLength(int64_t size, int32_t keyLength);

// ============================================================================================
// The pass
// ============================================================================================

// How a pass ended.
enum class ScrambleStatus {
    NotOpened,    // DosOpen refused the file (missing, read-only, access denied): nothing touched
    EmptyKey,     // the key was empty, which leaves no block length: nothing requested at all
    NoSize,       // the file's size could not be read: closed again untouched
    Complete,     // every block was read, XORed and written back (none for an empty file)
    ReadFailed,   // a block's read failed or came back short: that block and the rest untouched
    SeekFailed,   // the seek to a block's start failed: that block and the rest untouched
    WriteFailed,  // a block's write failed or was short: the block as read was written back
                  // over it (as far as DOS lets), the rest untouched
};

// What a pass did to its file. A pass updates blocksDone as each block is written back,
// so a caller that keeps the result where a clean-up can see it always knows which
// blocks hold XORed bytes.
struct ScrambleResult {
    ScrambleStatus status = ScrambleStatus::NotOpened;
    int64_t size = -1;        // the file's size S, -1 when it was not read
    int32_t blockLength = 0;  // B, 0 when the size was not read
    int64_t firstBlock = 0;   // the first block the pass works on (0: the whole file)
    int64_t blocksDone = 0;   // blocks written back in full, from firstBlock on
    int16_t error = 0;        // the toolbox's error number that ended the pass, 0 for Complete
    bool timeKnown = false;   // the file's modification time could be read when it was measured
    int64_t modifiedAt = 0;   // that time, in nanoseconds, which every pass puts back
};

// The number of blocks of a file of `size` bytes cut into blocks of `blockLength`.
int64_t BlockCount(int64_t size, int32_t blockLength);

// One scramble pass over the file `name` (handed to DosOpen unchanged) with `key` (the
// scramble key; left unchanged). The file keeps its size and its modification time;
// only its bytes change. `result` is the pass's record, kept up to date while it runs.
void ScrambleFile(const runtime::Text& name, const runtime::Text& key, ScrambleResult& result);
ScrambleResult ScrambleFile(const runtime::Text& name, const runtime::Text& key);

// XORs again the blocks firstBlock to endBlock - 1 of a file that an earlier pass
// measured (its size and block length in `measured`), with the same key: the second pass
// that restores a scrambled file, or the undoing of the blocks a failed pass had done.
// The geometry is the earlier pass's, whatever size the file has now, so every byte meets
// the same key byte again; the modification time put back is the one the earlier pass
// found. `result` is kept up to date as for ScrambleFile.
void ScrambleBlocks(const runtime::Text& name, const runtime::Text& key, const ScrambleResult& measured,
                    int64_t firstBlock, int64_t endBlock, ScrambleResult& result);

// Called between blocks of every pass, when the file is consistent with `result`: the
// driver's point to act on a termination request. Nothing by default.
void SetBetweenBlocks(void (*poll)());

}  // namespace driver
