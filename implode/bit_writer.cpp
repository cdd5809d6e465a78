// bit_writer.cpp - start, flush and end of the output buffer.
//
// The buffer always holds zeros past the byte being filled, so PutBits can store the upper
// bytes of a field without reading them first.
#include "implode/bit_writer.h"

#include <cstring>

namespace implode {

// ============================================================================================
// Output buffer
// ============================================================================================

void FlushOutput(WorkArea& area) {
    int16_t count = kOutputChunk;  // the callback may change its copy
    area.write(area.output, count);
    area.output[0] = area.output[kOutputChunk];
    area.output[1] = area.output[kOutputChunk + 1];
    std::memset(area.output + 2, 0, kOutputBufferSize - 2);
    area.outputIndex = static_cast<uint16_t>(area.outputIndex - kOutputChunk);
}

void StartOutput(WorkArea& area) {
    std::memset(area.output, 0, kOutputBufferSize);
    area.output[0] = static_cast<uint8_t>(area.literalMode);
    area.output[1] = static_cast<uint8_t>(area.distanceBits);
    area.outputIndex = 2;
    area.outputBitCount = 0;
}

void FinishOutput(WorkArea& area) {
    PutBits(area, area.symbolBits[kEndMarkSymbol], area.symbolValues[kEndMarkSymbol]);
    if (area.outputBitCount != 0) ++area.outputIndex;
    int16_t count = static_cast<int16_t>(area.outputIndex);
    area.write(area.output, count);
}

}  // namespace implode
