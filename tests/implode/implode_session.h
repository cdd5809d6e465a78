// implode_session.h - runs the encoder on bytes in memory through recording callbacks, for
// the tests, the fuzz target and the benchmark.
//
// The callbacks are plain functions, so the session in progress is a single static record:
// one compression at a time, as the encoder itself requires.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "implode/implode.h"

namespace implode_test {

// ============================================================================================
// Work area
// ============================================================================================

// A work area as the driver reserves one: kWorkAreaSize bytes, aligned, initially 0.
struct alignas(implode::kWorkAreaAlignment) WorkAreaBlock {
    uint8_t bytes[implode::kWorkAreaSize] = {};
    void* get() { return bytes; }
};

// ============================================================================================
// Sessions
// ============================================================================================

struct CallLog {
    std::vector<int> readAsked;    // count passed to each read call
    std::vector<int> readGiven;    // bytes each read call placed
    std::vector<int> writeCounts;  // count passed to each write call
    bool readAfterEnd = false;     // a read call came after one that gave 0
};

struct Compression {
    implode::ImplodeResult result = implode::ImplodeResult::Complete;
    std::vector<uint8_t> stream;  // the written chunks, joined
    CallLog calls;
};

// Compresses `input`. Each read call places at most the next entry of `readSizes` (cycled;
// empty: as many as asked). `recordCalls` false keeps only the stream, for speed.
Compression CompressBytes(std::span<const uint8_t> input, uint16_t literalMode, uint16_t dictionarySize, void* workArea,
                          std::span<const uint16_t> readSizes = {}, bool recordCalls = true);

// After a call that compressed `inputSize` bytes: the 516 bytes that followed the input in
// the work area's memory while its last block was encoded (the window and the position
// index are not written after that block's index is built), for the reference encoder.
std::vector<uint8_t> TailAfterInput(void* workArea, size_t inputSize, uint16_t dictionarySize);

}  // namespace implode_test
