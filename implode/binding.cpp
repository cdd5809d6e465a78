// binding.cpp - Implode and its transfer callbacks: the encoder pulls the source from file
// channel 1 and pushes the stream to channel 2, both through the transfer buffer.
//
// A channel failure is a run-time error, which ends the program inside the callback; the
// encoder is never told. The remaining count is 64-bit, so sources of 2 GiB and more are
// read in full. Every delivering ReadChunk reads exactly 2048 bytes at the channel's
// position, because the encoder asks for whole or half blocks, so the channel stays in
// step with what was delivered.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "implode/binding.h"
#include "implode/implode.h"
#include "runtime/runtime.h"

namespace implode {

namespace {

// ============================================================================================
// Shared items
// ============================================================================================

uint8_t gTransferBuffer[kTransferBufferSize];
int64_t gRemainingCount = 0;
uint8_t* gCallbackBuffer = nullptr;  // valid only while a relay's call is in progress
int64_t gSkipCount = 0;              // stream bytes on channel 2 already, not to be printed again

}  // namespace

void SetRemainingCount(int64_t count) { gRemainingCount = count; }

int64_t RemainingCount() { return gRemainingCount; }

// ============================================================================================
// Copies
// ============================================================================================

void CopyToCallbackBuffer(const uint8_t* source, int16_t count) {
    if (count > 0) std::memcpy(gCallbackBuffer, source, static_cast<size_t>(count));
}

void CopyFromCallbackBuffer(uint8_t* destination, int16_t count, int16_t offset) {
    if (count > 0) std::memcpy(destination, gCallbackBuffer + offset, static_cast<size_t>(count));
}

// ============================================================================================
// Transfer routines
// ============================================================================================

// Faithful: the count is clamped first to the remaining count, then to 2048, and left
// clamped in the caller's variable; each delivering call reads a whole 2048 bytes, as the
// DOS program's did.
int16_t ReadChunk(int16_t& count) {
    if (count > gRemainingCount) count = static_cast<int16_t>(gRemainingCount);
    if (count > kTransferBufferSize) count = kTransferBufferSize;
    gRemainingCount -= count;
    const int16_t delivered = count;
    if (delivered > 0) runtime::ReadBlock(kSourceChannel, gTransferBuffer, kTransferBufferSize);
    CopyToCallbackBuffer(gTransferBuffer, count);
    return delivered;
}

void WriteChunk(int16_t& count) {
    int16_t offset = 0;
    while (count > 0) {
        const int16_t chunk = std::min(count, kTransferBufferSize);
        count = static_cast<int16_t>(count - chunk);
        CopyFromCallbackBuffer(gTransferBuffer, chunk, offset);
        offset = static_cast<int16_t>(offset + chunk);
        const auto skipped = static_cast<int16_t>(std::min<int64_t>(gSkipCount, chunk));
        gSkipCount -= skipped;
        if (skipped == chunk) continue;
        // The whole chunk in one print: the channel takes it as it would take its bytes
        // one by one.
        runtime::PrintToChannel(kPackedChannel,
                                std::string_view(reinterpret_cast<const char*>(gTransferBuffer) + skipped,
                                                 static_cast<size_t>(chunk - skipped)),
                                false);
    }
}

// ============================================================================================
// Relays and entry
// ============================================================================================

int16_t ReadRelay(uint8_t* buffer, int16_t& count) {
    gCallbackBuffer = buffer;
    return ReadChunk(count);
}

// Never inlined: the encoder's stream and a stream made ahead reach channel 2 through this
// one body, so that a failure there names the same place either way.
[[gnu::noinline]] void WriteRelay(uint8_t* buffer, int16_t& count) {
    gCallbackBuffer = buffer;
    WriteChunk(count);
}

void RelayStream(uint8_t* bytes, int16_t count) { WriteRelay(bytes, count); }

void SkipStreamBytes(int64_t count) { gSkipCount = count; }

int16_t Implode(void* workArea, int16_t dictionarySize, int16_t literalMode) {
    const auto size = static_cast<uint16_t>(dictionarySize);
    const auto mode = static_cast<uint16_t>(literalMode);
    const auto result = static_cast<int16_t>(ImplodeStream(ReadRelay, WriteRelay, workArea, mode, size));
    gSkipCount = 0;
    return result;
}

}  // namespace implode
