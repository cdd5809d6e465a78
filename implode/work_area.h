// work_area.h - the encoder's whole working state: one record in the caller's memory
// (private to implode/ and its tests).
//
// The caller reserves kWorkAreaSize bytes and keeps them from call to call. Each call sets
// the parameters, the tables and the output buffer afresh, clears the window and the
// position index's first slot (all that it may read before writing) and starts the
// candidate index afresh, which every position then enters once and which slides with the
// window. The window is not cleared between blocks, and the position index follows it
// directly: in the last block a match near the end of the input is measured over up to 516
// bytes, past the end of the data and past the window's own end, and those bytes are what
// this call left in the window and then in the last block's position index. Every read
// stays inside the record; the data a stream decodes to never depends on them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "implode/implode.h"

namespace implode {

// ============================================================================================
// Sizes of the stream format and of the encoder
// ============================================================================================

// Faithful: the lengths, distances and sizes below are those of the DOS program's
// encoder, which fix its streams token for token (the format allows copies of 517 and 518
// bytes and distance 1, which it never wrote).
inline constexpr uint16_t kMinMatchLength = 2;
inline constexpr uint16_t kMaxMatchLength = 516;  // longest copy the encoder writes
inline constexpr uint16_t kLazyMatchLength = 8;   // matches this long are taken at once
inline constexpr uint16_t kPairDistanceBits = 2;  // low distance bits of a 2-byte copy
inline constexpr uint16_t kPairDistanceMask = 3;
// Distance values are distances minus 1. A 2-byte copy needs a distance value below 256;
// a copy is kept against a match one byte longer at P + 1 up to distance value 128.
inline constexpr uint16_t kFarPairDistance = 256;
inline constexpr uint16_t kLazyNearDistance = 128;
inline constexpr uint16_t kBlockSize = 4096;  // input bytes read per block
inline constexpr uint16_t kMaxDictionarySize = 4096;
inline constexpr uint16_t kLookAhead = kMaxMatchLength;                 // bytes held back at the end of a block
inline constexpr uint16_t kSecondBlockReach = kBlockSize - kLookAhead;  // 3580
inline constexpr uint16_t kWindowSize = kLookAhead + kMaxDictionarySize + kBlockSize;  // 8708
inline constexpr uint16_t kKeyCount = 2304;  // pair keys 8 * b0 + b1: 0 to 2295
inline constexpr uint16_t kLengthCodeCount = 16;
inline constexpr uint16_t kDistanceCodeCount = 64;
inline constexpr uint16_t kLiteralCount = 256;
inline constexpr uint16_t kLengthValueCount = 518;                           // length values 0 to 517
inline constexpr uint16_t kSymbolCount = kLiteralCount + kLengthValueCount;  // 774
inline constexpr uint16_t kEndMarkSymbol = kSymbolCount - 1;                 // length value 517
inline constexpr uint16_t kOutputChunk = 2048;
// 2 spare bytes take the bits that run past a chunk; 2 more let the bit writer store a
// whole word at the last byte of a chunk (they stay 0).
inline constexpr uint16_t kOutputBufferSize = kOutputChunk + 4;

// The running candidate index: lists of positions by a hash of their first four bytes and
// by a hash of their first three, and the newest position of every byte pair. 15-bit
// hashes: a list in reach then seldom holds only positions of other bytes, whose walk
// finds nothing.
inline constexpr unsigned kListHashBits = 15;
inline constexpr unsigned kListHashCount = 1u << kListHashBits;
inline constexpr unsigned kTripleHashBits = 15;
inline constexpr unsigned kTripleHashCount = 1u << kTripleHashBits;
inline constexpr unsigned kPairCount = 65536;
// A list is walked from its newest position back while they are in the dictionary, and a
// position is entered at most 2 before the search that walks it: a ring of links over
// twice the dictionary keeps every link such a walk follows.
inline constexpr unsigned kLinkRingSize = 2 * kMaxDictionarySize;
inline constexpr uint32_t kLinkMask = kLinkRingSize - 1;
inline constexpr uint32_t kListReach = kLinkRingSize;  // a list whose newest is this old is out of reach
// A call whose first stamp would be this far on starts its stamps again from 0.
inline constexpr uint64_t kStampsRestartAt = uint64_t{1} << 29;
inline constexpr uint16_t kNoPosition = 0;  // window position 0 is never a candidate

// ============================================================================================
// The record
// ============================================================================================

// Positions by a hash of their first bytes, each position linked to the one of its hash
// entered before it. Positions are stamps, window position + slidBytes (modulo 2^32), so
// that nothing moves when the window slides; a list's positions below the dictionary's
// lowest are of no more use, and neither is anything they link to.
template <unsigned HashCount>
struct DescendingLists {
    uint32_t newest[HashCount];        // per hash: its newest position
    uint32_t previous[kLinkRingSize];  // per stamp modulo the ring: the one of its hash before it
};

struct WorkArea {
    uint16_t matchDistance;   // distance value (distance - 1) of the match FindMatch found last
    uint16_t outputIndex;     // output buffer byte being filled, 0 to 2049
    uint16_t outputBitCount;  // bits already used in that byte, 0 to 7
    uint16_t distanceBits;    // d: 4, 5 or 6 low distance bits for copies of 3 bytes or more
    uint16_t distanceMask;    // 2^d - 1
    uint16_t literalMode;     // 0 or 1, as passed
    uint16_t dictionarySize;  // 1024, 2048 or 4096, as passed
    uint8_t distanceCodeBits[kDistanceCodeCount];
    uint8_t distanceCodeValues[kDistanceCodeCount];
    uint8_t symbolBits[kSymbolCount];     // literals 0 to 255, then length values 0 to 517
    uint16_t symbolValues[kSymbolCount];  // flag bit first: literals even, copies odd
    ReadCallback read;
    WriteCallback write;
    uint16_t bucketHeads[kKeyCount];  // per pair key: slot of the bucket's first live entry
    uint8_t output[kOutputBufferSize];
    uint8_t window[kWindowSize];          // history, then the input block
    uint16_t positionIndex[kWindowSize];  // the last block's positions grouped by pair key

    // The candidate index: every window position from the first of the input up to the
    // insert position, as stamps that stay with their bytes when the window slides.
    uint16_t indexStart;                        // I: no candidate below it in this block
    uint16_t insertPosition;                    // the next position to enter the index
    uint64_t slidBytes;                         // stamp of window position 0: slid bytes + the call's first stamp
    uint64_t stampsCheck;                       // ~slidBytes while the lists hold the stamps of this work area's calls
    DescendingLists<kListHashCount> quads;      // by the first four bytes
    DescendingLists<kTripleHashCount> triples;  // by the first three bytes
    uint16_t pairNewest[kPairCount];            // per byte pair: low 16 bits of its newest stamp
};

static_assert(sizeof(WorkArea) <= kWorkAreaSize, "kWorkAreaSize must cover the record");
static_assert(alignof(WorkArea) <= kWorkAreaAlignment, "kWorkAreaAlignment must cover the record");
// Faithful: the position index lies right behind the window, as in the DOS program's work
// area, so that a match read past the window's end meets the same bytes.
static_assert(offsetof(WorkArea, positionIndex) == offsetof(WorkArea, window) + kWindowSize,
              "the position index follows the window: matches read on into it");

// The window as bytes of the whole record, so that reads past its end, into the position
// index, stay inside one object.
inline uint8_t* WindowBytes(WorkArea& area) { return reinterpret_cast<uint8_t*>(&area) + offsetof(WorkArea, window); }

// The pair key of window position p: equal keys and equal first bytes mean equal pairs.
// Faithful: 8 * b0 + b1 collides on purpose, as the DOS program's key did; the last block's
// position index, laid out by it, is what matches near the end read past the window.
inline uint16_t PairKey(const uint8_t* window, uint16_t p) {
    return static_cast<uint16_t>(8 * window[p] + window[p + 1]);
}

}  // namespace implode
