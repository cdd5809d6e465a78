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

// The output index and bit count held by a caller for a run of fields, stored back to the
// work area at a flush and when the run ends: the field stores go through byte pointers,
// which would make every field read the two back from the work area.
struct HeldBits {
    unsigned index;
    unsigned count;
};

inline HeldBits HoldBits(const WorkArea& area) { return {area.outputIndex, area.outputBitCount}; }

inline void ReleaseBits(WorkArea& area, const HeldBits& held) {
    area.outputIndex = static_cast<uint16_t>(held.index);
    area.outputBitCount = static_cast<uint16_t>(held.count);
}

// Appends the `n` (1 to 16) bits of `value`, which has no higher bit set, to the stream,
// at the held index and bit count.
inline void PutBits(WorkArea& area, HeldBits& held, unsigned n, uint32_t value) {
    TOLVA_CHECK(value >> n == 0);
    const uint32_t bits = value << held.count;
    uint8_t* byte = area.output + held.index;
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
    const unsigned total = held.count + n;
    held.index += total >> 3;
    held.count = total & 7;
    if (held.index >= kOutputChunk) {
        ReleaseBits(area, held);
        FlushOutput(area);
        held.index = area.outputIndex;
    }
}

// The same with the index and bit count of the work area.
inline void PutBits(WorkArea& area, unsigned n, uint32_t value) {
    HeldBits held = HoldBits(area);
    PutBits(area, held, n, value);
    ReleaseBits(area, held);
}

}  // namespace implode
