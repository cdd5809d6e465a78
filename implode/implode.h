// implode.h - the implode compressor: one call turns a byte sequence, pulled through a read
// callback, into one imploded stream pushed through a write callback.
//
// The stream is determined by the input and the two parameters alone: a match found in the
// last 516 bytes of the input is measured, where it runs past the end, over what this call
// left in the work area there, and every call starts from the state of a fresh work area.
// The encoder keeps all its state in the caller's work area and allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace implode {

// ============================================================================================
// Callbacks
// ============================================================================================

// Places up to `count` bytes at `buffer` and gives back how many it placed; 0 ends the
// input. The encoder asks for 1 to 4096 bytes and never calls again once it got 0. A change
// to `count` is ignored; a result above `count` counts as `count`, one below 0 as 0.
using ReadCallback = int16_t (*)(uint8_t* buffer, int16_t& count);

// Takes the `count` bytes at `buffer`: 2048 each time the output buffer is full, then once
// at the end 0 to 2048. The first chunk starts with the two header bytes. A change to
// `count` is ignored.
using WriteCallback = void (*)(uint8_t* buffer, int16_t& count);

// ============================================================================================
// Work area
// ============================================================================================

// The block the caller reserves for the encoder (static in the driver, reused for every
// file): at least this many bytes, at an address aligned to kWorkAreaAlignment, zero
// before the first call (as static storage is).
inline constexpr size_t kWorkAreaSize = 495616;  // 484 KiB
inline constexpr size_t kWorkAreaAlignment = alignof(ReadCallback);

// ============================================================================================
// Encoder
// ============================================================================================

enum class ImplodeResult : int16_t {
    Complete = 0,           // the whole stream, end mark included, went to the write callback
    BadDictionarySize = 1,  // dictionary size not 1024, 2048 or 4096; no callback was called
    BadLiteralMode = 2,     // literal mode not 0 or 1; no callback was called
};

inline constexpr uint16_t kBinaryLiterals = 0;  // literal mode of every packed file
inline constexpr uint16_t kCodedLiterals = 1;   // each literal byte with a code of its own
inline constexpr uint16_t kPackDictionarySize = 4096;

// Compresses everything `read` gives into one imploded stream through `write`. The
// dictionary size is checked first, then the literal mode. One compression at a time.
ImplodeResult ImplodeStream(ReadCallback read, WriteCallback write, void* workArea, uint16_t literalMode,
                            uint16_t dictionarySize);

// ============================================================================================
// Binding to the file channels
// ============================================================================================

// Compresses the source open on channel 1 (binary mode) into channel 2 (output mode): the
// encoder reads through channel 1 as far as the remaining count allows and prints the
// stream to channel 2. Gives the encoder's result. Set the remaining count first.
int16_t Implode(void* workArea, int16_t dictionarySize, int16_t literalMode);

// The number of source bytes to compress: the length of the file on channel 1.
void SetRemainingCount(int64_t count);

// Prints `count` (0 to 2048) bytes of a stream that ImplodeStream made earlier to channel 2
// exactly as Implode's write callback prints them, for a stream made ahead of its turn:
// handed over in the encoder's own pieces, the channel sees what Implode would have shown
// it, and a failure is reported from the same place.
void RelayStream(uint8_t* bytes, int16_t count);

// Of the stream that the next Implode makes, the first `count` bytes are on channel 2
// already (a stream made ahead whose relay broke off): they are made again but not
// printed, so that the channel gets the rest exactly where Implode would have put it.
void SkipStreamBytes(int64_t count);

}  // namespace implode
