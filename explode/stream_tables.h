// stream_tables.h - the code tables of the imploded stream as lookup tables for reading
// (private to explode/ and its tests).
//
// Both code sets are complete prefix codes read least significant bit first, so the next 7
// bits (length codes) or 8 bits (distance codes) of the stream always select exactly one
// code: a table indexed by those bits gives the symbol and how many bits it really took.
// The lookup tables are built at compile time from the code lists below, which are the
// format's own (code bits, code value) pairs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace explode::detail {

// ============================================================================================
// The format's codes
// ============================================================================================

struct Code {
    uint8_t bits;
    uint8_t value;  // written like a field of `bits` bits: bit 0 of the value comes first
};

inline constexpr size_t kLengthCodeCount = 16;
inline constexpr size_t kDistanceCodeCount = 64;
inline constexpr unsigned kLengthPeekBits = 7;    // the longest length code
inline constexpr unsigned kDistancePeekBits = 8;  // the longest distance code
inline constexpr uint32_t kEndMarkLength = 517;   // length value of the end mark

// Length codes 0 to 15 with the extra bits and the length value of x = 0; the copy length is
// the length value + 2.
struct LengthEntry {
    Code code;
    uint8_t extraBits;
    uint16_t base;
};
// clang-format off
inline constexpr std::array<LengthEntry, kLengthCodeCount> kLengths = {{
    {{3, 5}, 0, 0},    {{2, 3}, 0, 1},    {{3, 1}, 0, 2},    {{3, 6}, 0, 3},
    {{4, 10}, 0, 4},   {{4, 2}, 0, 5},    {{4, 12}, 0, 6},   {{5, 20}, 0, 7},
    {{5, 4}, 1, 8},    {{5, 24}, 2, 10},  {{5, 8}, 3, 14},   {{6, 48}, 4, 22},
    {{6, 16}, 5, 38},  {{6, 32}, 6, 70},  {{7, 64}, 7, 134}, {{7, 0}, 8, 262},
}};
// clang-format on

// Distance codes 0 to 63: the high part of the distance value.
// clang-format off
inline constexpr std::array<Code, kDistanceCodeCount> kDistances = {{
    {2, 3},   {4, 13},  {4, 5},   {5, 25},  {5, 9},   {5, 17},  {5, 1},   {6, 62},
    {6, 30},  {6, 46},  {6, 14},  {6, 54},  {6, 22},  {6, 38},  {6, 6},   {6, 58},
    {6, 26},  {6, 42},  {6, 10},  {6, 50},  {6, 18},  {6, 34},  {7, 66},  {7, 2},
    {7, 124}, {7, 60},  {7, 92},  {7, 28},  {7, 108}, {7, 44},  {7, 76},  {7, 12},
    {7, 116}, {7, 52},  {7, 84},  {7, 20},  {7, 100}, {7, 36},  {7, 68},  {7, 4},
    {7, 120}, {7, 56},  {7, 88},  {7, 24},  {7, 104}, {7, 40},  {7, 72},  {7, 8},
    {8, 240}, {8, 112}, {8, 176}, {8, 48},  {8, 208}, {8, 80},  {8, 144}, {8, 16},
    {8, 224}, {8, 96},  {8, 160}, {8, 32},  {8, 192}, {8, 64},  {8, 128}, {8, 0},
}};
// clang-format on

// ============================================================================================
// Lookup tables
// ============================================================================================

// What the next peek bits of the stream start with: the symbol and the bits of its code.
// bits 0 marks a pattern that starts no code (never, for a complete prefix code).
struct Lookup {
    uint8_t symbol;
    uint8_t bits;
};

template <size_t kPeekBits, size_t kCount, typename Entry, typename CodeOf>
constexpr std::array<Lookup, size_t{1} << kPeekBits> BuildLookup(const std::array<Entry, kCount>& entries,
                                                                 CodeOf codeOf) {
    std::array<Lookup, size_t{1} << kPeekBits> table{};
    for (size_t symbol = 0; symbol < kCount; ++symbol) {
        const Code code = codeOf(entries[symbol]);
        // Every pattern whose low `code.bits` bits are the code starts with it.
        for (size_t high = 0; high < (size_t{1} << (kPeekBits - code.bits)); ++high) {
            table[(high << code.bits) | code.value] = {static_cast<uint8_t>(symbol), code.bits};
        }
    }
    return table;
}

inline constexpr auto kLengthLookup =
    BuildLookup<kLengthPeekBits>(kLengths, [](const LengthEntry& entry) { return entry.code; });
inline constexpr auto kDistanceLookup =
    BuildLookup<kDistancePeekBits>(kDistances, [](const Code& code) { return code; });

// The length lookup with each entry's extra bits and base folded in: one load per copy.
struct LengthDecode {
    uint8_t codeBits;
    uint8_t extraBits;
    uint16_t base;
};

inline constexpr auto kLengthDecode = [] {
    std::array<LengthDecode, size_t{1} << kLengthPeekBits> table{};
    for (size_t pattern = 0; pattern < table.size(); ++pattern) {
        const LengthEntry& entry = kLengths[kLengthLookup[pattern].symbol];
        table[pattern] = {kLengthLookup[pattern].bits, entry.extraBits, entry.base};
    }
    return table;
}();

// The fast loop's tables, each entry with the bit counts it needs already added up. A copy
// is looked up by the 8 bits that start it, its flag (1) and the length code's 7 peek bits;
// its distance code by the next 8, in the table for the number of low bits that follow.
struct CopyStart {
    uint8_t bits;        // the flag, the length code and its extra bits
    uint8_t extraShift;  // where the extra bits start: past the flag and the code
    uint16_t extraMask;
    uint16_t length;   // the copy's length with extra bits 0; the end mark's is kEndMarkLength + 2
    uint8_t twoBytes;  // 1 for a copy of 2 bytes, whose distance has the 2 low bits
    uint8_t unused;
};

inline constexpr auto kCopyStart = [] {
    std::array<CopyStart, size_t{1} << (1 + kLengthPeekBits)> table{};
    for (size_t pattern = 0; pattern < table.size(); ++pattern) {
        const LengthDecode& code = kLengthDecode[pattern >> 1];
        table[pattern] = {static_cast<uint8_t>(1 + code.codeBits + code.extraBits),
                          static_cast<uint8_t>(1 + code.codeBits),
                          static_cast<uint16_t>((1u << code.extraBits) - 1),
                          static_cast<uint16_t>(code.base + 2),
                          static_cast<uint8_t>(code.base == 0 && code.extraBits == 0 ? 1 : 0),
                          0};
    }
    return table;
}();

struct DistanceStart {
    uint8_t bits;  // the code and the low bits (first, where the loop reads it soonest)
    uint8_t codeBits;
    uint16_t distance;  // the distance with low bits 0: the code's symbol above them, plus 1
};

template <unsigned kLowBits>
inline constexpr auto kDistanceStart = [] {
    std::array<DistanceStart, size_t{1} << kDistancePeekBits> table{};
    for (size_t pattern = 0; pattern < table.size(); ++pattern) {
        const Lookup code = kDistanceLookup[pattern];
        table[pattern] = {static_cast<uint8_t>(code.bits + kLowBits), code.bits,
                          static_cast<uint16_t>((uint32_t{code.symbol} << kLowBits) + 1)};
    }
    return table;
}();

}  // namespace explode::detail
