// code_tables.h - the two code tables of the imploded stream, and the encoder's set-up of
// its own symbol and distance tables from them (private to implode/ and its tests).
//
// A code is a pair (bits, value) written like a field of that many bits, least significant
// bit first: the first stream bit of the code is bit 0 of the value. Read in stream order,
// each table is a complete prefix code. The test decoder reads the same tables.
#pragma once

#include <array>
#include <cstdint>

#include "implode/work_area.h"

namespace implode {

// ============================================================================================
// Constant tables
// ============================================================================================

struct LengthCode {
    uint8_t bits;       // code bits n
    uint8_t value;      // code value c
    uint8_t extraBits;  // extra bits e after the code
    uint16_t base;      // length value of x = 0; the copy length is base + x + 2
};

// Length codes 0 to 15 by length value: code 15 with x = 255 (length value 517) is the end mark.
// Faithful: both tables are the format's own; a reader decodes with exactly these.
// clang-format off
inline constexpr std::array<LengthCode, kLengthCodeCount> kLengthCodes = {{
    {3, 5, 0, 0},     {2, 3, 0, 1},     {3, 1, 0, 2},     {3, 6, 0, 3},
    {4, 10, 0, 4},    {4, 2, 0, 5},     {4, 12, 0, 6},    {5, 20, 0, 7},
    {5, 4, 1, 8},     {5, 24, 2, 10},   {5, 8, 3, 14},    {6, 48, 4, 22},
    {6, 16, 5, 38},   {6, 32, 6, 70},   {7, 64, 7, 134},  {7, 0, 8, 262},
}};
// clang-format on

struct DistanceCode {
    uint8_t bits;   // code bits
    uint8_t value;  // code value
};

// Distance codes 0 to 63: the high part of the distance value (above its 2 or d low bits).
// clang-format off
inline constexpr std::array<DistanceCode, kDistanceCodeCount> kDistanceCodes = {{
    {2, 3},    {4, 13},   {4, 5},    {5, 25},   {5, 9},    {5, 17},   {5, 1},    {6, 62},
    {6, 30},   {6, 46},   {6, 14},   {6, 54},   {6, 22},   {6, 38},   {6, 6},    {6, 58},
    {6, 26},   {6, 42},   {6, 10},   {6, 50},   {6, 18},   {6, 34},   {7, 66},   {7, 2},
    {7, 124},  {7, 60},   {7, 92},   {7, 28},   {7, 108},  {7, 44},   {7, 76},   {7, 12},
    {7, 116},  {7, 52},   {7, 84},   {7, 20},   {7, 100},  {7, 36},   {7, 68},   {7, 4},
    {7, 120},  {7, 56},   {7, 88},   {7, 24},   {7, 104},  {7, 40},   {7, 72},   {7, 8},
    {8, 240},  {8, 112},  {8, 176},  {8, 48},   {8, 208},  {8, 80},   {8, 144},  {8, 16},
    {8, 224},  {8, 96},   {8, 160},  {8, 32},   {8, 192},  {8, 64},   {8, 128},  {8, 0},
}};
// clang-format on

// Coded literals (literal mode 1) use the flat 8-bit code: literal b is written as the code
// (8, b). The system never writes that mode; a flat code keeps such a stream readable by
// the same rule as binary literals, with only header byte 0 telling them apart.
inline constexpr uint8_t kCodedLiteralBits = 8;

// ============================================================================================
// Set-up of the work area's tables
// ============================================================================================

// The symbol table: entries 0 to 255 for the literals of the given mode (1 or 0), entry
// 256 + L for length value L (0 to 517), each with the token flag in its lowest bit.
void BuildSymbolTable(WorkArea& area, bool codedLiterals);

// The distance codes' bit counts and values, copied into the work area.
void CopyDistanceCodes(WorkArea& area);

}  // namespace implode
