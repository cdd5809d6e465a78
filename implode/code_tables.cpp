// code_tables.cpp - builds the encoder's symbol table and distance codes from the constant
// code tables, once per call.
//
// Every token starts with a written value that already holds its flag bit, so a literal or
// the whole head of a copy (flag, length code, extra bits) is one field for the bit writer.
#include "implode/code_tables.h"

namespace implode {

// ============================================================================================
// Symbol table
// ============================================================================================

void BuildSymbolTable(WorkArea& area, bool codedLiterals) {
    // Literals: flag 0, then the byte (binary) or its code (coded); either code is 8 bits.
    const uint8_t literalBits = codedLiterals ? kCodedLiteralBits : 8;
    for (uint16_t b = 0; b < kLiteralCount; ++b) {
        area.symbolBits[b] = static_cast<uint8_t>(1 + literalBits);
        area.symbolValues[b] = static_cast<uint16_t>(2 * b);
    }
    // Length values in order: each code's extra-bit values x, flag 1 first.
    uint16_t entry = kLiteralCount;
    for (const LengthCode& code : kLengthCodes) {
        for (uint32_t x = 0; x < (1u << code.extraBits); ++x) {
            area.symbolBits[entry] = static_cast<uint8_t>(1 + code.bits + code.extraBits);
            area.symbolValues[entry] = static_cast<uint16_t>(((x << code.bits) + code.value) * 2 + 1);
            ++entry;
        }
    }
}

// ============================================================================================
// Distance codes
// ============================================================================================

void CopyDistanceCodes(WorkArea& area) {
    for (uint16_t j = 0; j < kDistanceCodeCount; ++j) {
        area.distanceCodeBits[j] = kDistanceCodes[j].bits;
        area.distanceCodeValues[j] = kDistanceCodes[j].value;
    }
}

}  // namespace implode
