// bit_writer.h - the encoder's bit writer: fields packed least significant bit first into
// the output buffer, handed out in chunks of 2048 bytes (private to implode/).
//
// A field of up to 16 bits is put in one step, one word stored over the byte being filled
// and the three after it; it may run into the buffer's first 2 spare bytes, which the
// flush carries down to the start. The bytes and the write calls are exactly
// those of putting the field 8 bits at a time.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "implode/work_area.h"
#include "platform/check.h"

namespace implode {

// ============================================================================================
// Output buffer
// ============================================================================================

// Hands the 2048 finished bytes to the write callback and carries the bytes past them
// (the partly filled one included) down to the start of an emptied buffer.
void FlushOutput(WorkArea& area);

// Output byte 0 = literal mode, byte 1 = distance bits, the rest 0; the bit stream starts
// at byte 2. Faithful: the stream's header, fixed by the format.
void StartOutput(WorkArea& area);

// Puts the end mark, counts a partly filled last byte, and makes the final write of 0 to
// 2048 bytes. Faithful: the write is made even when there are none, as the DOS program's
// was.
void FinishOutput(WorkArea& area);

// ============================================================================================
// Fields
// ============================================================================================

// Appends the `n` (1 to 16) bits of `value`, which has no higher bit set, to the stream.
inline void PutBits(WorkArea& area, unsigned n, uint32_t value) {
    TOLVA_CHECK(value >> n == 0);
    const uint32_t bits = value << area.outputBitCount;
    uint8_t* byte = area.output + area.outputIndex;
    if constexpr (std::endian::native == std::endian::little) {
        // One word: the byte being filled and the 3 after it, which are still 0.
        uint32_t word;
        std::memcpy(&word, byte, sizeof word);
        word |= bits;
        std::memcpy(byte, &word, sizeof word);
    } else {
        byte[0] = static_cast<uint8_t>(byte[0] | bits);  // bytes past the index are still 0
        byte[1] = static_cast<uint8_t>(bits >> 8);
        byte[2] = static_cast<uint8_t>(bits >> 16);
    }
    const unsigned total = area.outputBitCount + n;
    area.outputIndex = static_cast<uint16_t>(area.outputIndex + (total >> 3));
    area.outputBitCount = static_cast<uint16_t>(total & 7);
    if (area.outputIndex >= kOutputChunk) FlushOutput(area);
}

}  // namespace implode
