// binding.h - the compressor's binding to the file channels: the relays given to the
// encoder and the transfer routines behind them (private to implode/ and its tests).
//
// All data moves through one static 2048-byte transfer buffer: ReadChunk reads the source
// from channel 1 into it and copies to the encoder's buffer, WriteChunk copies from the
// encoder's buffer into it and prints it to channel 2 in one piece.
#pragma once

#include <cstdint>

namespace implode {

// ============================================================================================
// Shared items
// ============================================================================================

inline constexpr int16_t kTransferBufferSize = 2048;
inline constexpr int kSourceChannel = 1;  // opened in binary mode by the driver
inline constexpr int kPackedChannel = 2;  // opened for output by the driver

// Source bytes not yet handed to the encoder.
int64_t RemainingCount();

// ============================================================================================
// Relays and transfer routines
// ============================================================================================

// The encoder's callbacks: each records `buffer` as the callback buffer, then transfers.
int16_t ReadRelay(uint8_t* buffer, int16_t& count);
void WriteRelay(uint8_t* buffer, int16_t& count);

// Places up to `count` (clamped to the remaining count and to 2048, left clamped in
// `count`) source bytes in the callback buffer and gives how many; 0 once the source is
// used up. Each call that places bytes reads 2048 bytes from channel 1.
int16_t ReadChunk(int16_t& count);

// Prints `count` bytes of the callback buffer to channel 2, up to 2048 at a time through
// the transfer buffer; `count` is 0 afterwards.
void WriteChunk(int16_t& count);

void CopyToCallbackBuffer(const uint8_t* source, int16_t count);
void CopyFromCallbackBuffer(uint8_t* destination, int16_t count, int16_t offset);

}  // namespace implode
