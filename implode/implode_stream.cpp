// implode_stream.cpp - ImplodeStream: parameter checks and set-up, then block by block the
// fill, the position index, the token choice and the slide, and at the end the end mark.
//
// The window holds F = 516 + dictionary size bytes of history and then the input block at
// F. A block that is not the last is encoded up to 516 bytes before the end of what was
// read, so every match of it is measured over real input; the rest is encoded after the
// slide, in the next block. The last block is encoded to the end of the data.
#include <cstring>

#include "implode/bit_writer.h"
#include "implode/candidate_index.h"
#include "implode/code_tables.h"
#include "implode/implode.h"
#include "implode/match_finder.h"
#include "implode/position_index.h"
#include "implode/work_area.h"

namespace implode {

namespace {

// ============================================================================================
// Tokens
// ============================================================================================

inline void PutLiteral(WorkArea& area, HeldBits& held, uint8_t byte) {
    PutBits(area, held, area.symbolBits[byte], area.symbolValues[byte]);
}

// A copy of `length` bytes at distance value `distanceValue` (the distance minus 1): the
// head, then the distance code and the low distance bits (2 for a 2-byte copy, else d) as
// one field.
inline void PutCopy(WorkArea& area, HeldBits& held, unsigned length, unsigned distanceValue) {
    const unsigned symbol = kLiteralCount + length - kMinMatchLength;
    PutBits(area, held, area.symbolBits[symbol], area.symbolValues[symbol]);
    const bool pair = length == kMinMatchLength;
    const unsigned lowBits = pair ? kPairDistanceBits : area.distanceBits;
    const unsigned code = distanceValue >> lowBits;
    const unsigned low = distanceValue & (pair ? kPairDistanceMask : area.distanceMask);
    const unsigned codeBits = area.distanceCodeBits[code];
    PutBits(area, held, codeBits + lowBits, area.distanceCodeValues[code] | (low << codeBits));
}

// A 2-byte copy is written only up to distance 256 (distance value 255).
// Faithful: the DOS program's encoder wrote such a pair as two literals.
inline bool TooFarForPair(unsigned length, unsigned distanceValue) {
    return length == kMinMatchLength && distanceValue >= kFarPairDistance;
}

// ============================================================================================
// Token choice
// ============================================================================================

// Encodes the block from `position` while it is below `limit` (E) and gives the position
// reached: up to 515 beyond E, since a copy may run past it, except in the last block.
unsigned EncodeBlock(WorkArea& area, unsigned position, unsigned limit, bool lastBlock) {
    const uint8_t* window = area.window;
    BlockSearch block = BlockSearchOf(area);
    HeldBits held = HoldBits(area);
    Match match = 0;
    bool carried = false;  // the match at P was found by the look-ahead from P - 1
    while (position < limit) {
        if (!carried) match = FindMatch(area, block, position, 0);
        carried = false;
        unsigned length = LengthOf(match);
        const unsigned distanceValue = DistanceOf(match);

        if (length == 0 || TooFarForPair(length, distanceValue)) {
            PutLiteral(area, held, window[position]);
            position += 1;
            continue;
        }
        if (lastBlock && position + length > limit) {
            // Faithful: a match measured past the end of the input is cut there, with no
            // look-ahead, as the DOS program did.
            length = limit - position;
            if (length < kMinMatchLength || TooFarForPair(length, distanceValue)) {
                PutLiteral(area, held, window[position]);
                position += 1;
            } else {
                PutCopy(area, held, length, distanceValue);
                position += length;
            }
            continue;
        }
        if (length >= kLazyMatchLength || position + 1 >= limit) {
            PutCopy(area, held, length, distanceValue);
            position += length;
            continue;
        }

        // Faithful: one step of lazy evaluation, the DOS program's: a literal first when
        // P + 1 has a match two or more bytes longer, or one byte longer while this copy's
        // distance is 130 or more (distance value above 128).
        // Only a match longer than this one counts there: shorter ones are not measured.
        const Match nextMatch = FindMatch(area, block, position + 1, length + 1);
        const unsigned next = LengthOf(nextMatch);
        if (next <= length || (next == length + 1 && distanceValue <= kLazyNearDistance)) {
            PutCopy(area, held, length, distanceValue);
            position += length;
            continue;
        }
        PutLiteral(area, held, window[position]);
        position += 1;
        match = nextMatch;
        carried = true;
    }
    area.insertPosition = static_cast<uint16_t>(block.insertPosition);
    ReleaseBits(area, held);
    return position;
}

// ============================================================================================
// Blocks
// ============================================================================================

void Compress(WorkArea& area) {
    StartOutput(area);
    // Every call starts from the state of a fresh work area (all zero) in every byte that it
    // may read before writing it, so that the stream depends on the input alone: the
    // window, which the last block's matches read past the end of the input, and the
    // position index's first slot, whose low byte is the second byte of the pair key of the
    // last position of a last block of 4095 bytes. The index is read nowhere else before
    // that block's BuildIndex has laid out thousands of slots, far more than the 516 bytes
    // that a match reads past the end; every other field is set before it is read.
    std::memset(area.window, 0, sizeof area.window);
    area.positionIndex[0] = 0;
    const unsigned fill = kLookAhead + area.dictionarySize;  // F
    unsigned position = fill;
    ResetCandidates(area, static_cast<uint16_t>(fill));
    uint64_t blockNumber = 1;
    for (;;) {
        // Fill the input block; a 0 from the callback ends the input for good.
        // Faithful: each read asks for what is missing of the block, as the DOS program's
        // did, so that the binding's reads of 2048 bytes stay in step with the file.
        unsigned got = 0;
        bool lastBlock = false;
        do {
            int16_t count = static_cast<int16_t>(kBlockSize - got);
            const int16_t wanted = count;  // the callback may change its copy
            const int16_t given = area.read(area.window + fill + got, count);
            if (given <= 0) {
                lastBlock = true;
                break;
            }
            got += static_cast<unsigned>(given < wanted ? given : wanted);
        } while (got < kBlockSize);
        if (lastBlock && got == 0 && blockNumber == 1) break;  // empty input

        const unsigned dataEnd = fill + got;
        const unsigned limit = lastBlock ? dataEnd : dataEnd - kLookAhead;

        // Index start: nothing before block 1; in block 2 of the 4096-byte dictionary only
        // what block 1 read (its first byte lies 3580 before P); else the dictionary.
        // Faithful: the DOS program's block 2 reached no further back.
        unsigned indexStart = position - area.dictionarySize;
        if (blockNumber == 1) {
            indexStart = position;
        } else if (blockNumber == 2 && area.dictionarySize == kMaxDictionarySize) {
            indexStart = position - kSecondBlockReach;
        }
        area.indexStart = static_cast<uint16_t>(indexStart);
        // Faithful: a match near the end of the last block may be measured past the
        // window's end, over the position index that follows it, as in the DOS program's
        // work area: the block's pair-key index is laid out there as those bytes.
        if (lastBlock && dataEnd + kMaxMatchLength > kWindowSize) {
            BuildIndex(area, static_cast<uint16_t>(indexStart), static_cast<uint16_t>(limit));
        }
        position = EncodeBlock(area, position, limit, lastBlock);
        if (lastBlock) break;

        // Slide: keep the last F bytes read as the next block's history.
        SlideCandidates(area);
        std::memmove(area.window, area.window + kBlockSize, fill);
        position -= kBlockSize;
        ++blockNumber;
    }
    FinishOutput(area);
}

}  // namespace

// ============================================================================================
// Entry
// ============================================================================================

ImplodeResult ImplodeStream(ReadCallback read, WriteCallback write, void* workArea, uint16_t literalMode,
                            uint16_t dictionarySize) {
    WorkArea& area = *static_cast<WorkArea*>(workArea);
    area.read = read;
    area.write = write;
    area.literalMode = literalMode;
    area.dictionarySize = dictionarySize;
    // Faithful: the parameters are stored before they are checked, and the dictionary size
    // is checked first, as the DOS program did.
    area.distanceBits = 4;
    area.distanceMask = 15;
    switch (dictionarySize) {
        case 1024: break;
        case 2048:
            area.distanceBits = 5;
            area.distanceMask = 31;
            break;
        case 4096:
            area.distanceBits = 6;
            area.distanceMask = 63;
            break;
        default: return ImplodeResult::BadDictionarySize;
    }
    if (literalMode != kBinaryLiterals && literalMode != kCodedLiterals) return ImplodeResult::BadLiteralMode;
    BuildSymbolTable(area, literalMode == kCodedLiterals);
    CopyDistanceCodes(area);
    Compress(area);
    return ImplodeResult::Complete;
}

}  // namespace implode
