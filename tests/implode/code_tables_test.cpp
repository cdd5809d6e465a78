// code_tables_test.cpp - the constant code tables and the symbol table built from them.
//
// Each code table must be the complete prefix code that its bit counts define: read in
// stream order, the complement of the canonical code (shorter codes first, equal lengths in
// index order). That fixes every code value from the bit counts alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "implode/code_tables.h"
#include "tests/implode/implode_session.h"

namespace implode {
namespace {

// ============================================================================================
// Canonical codes
// ============================================================================================

// The stream-order value (bit 0 first) of `code`, `bits` long, as the tables store it.
uint32_t Reversed(uint32_t code, unsigned bits) {
    uint32_t value = 0;
    for (unsigned i = 0; i < bits; ++i) value |= ((code >> (bits - 1 - i)) & 1u) << i;
    return value;
}

// The table values that the bit counts define, as stored (least significant bit first).
std::vector<uint32_t> CanonicalValues(const std::vector<unsigned>& bits) {
    std::vector<size_t> order(bits.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return bits[a] < bits[b]; });
    std::vector<uint32_t> values(bits.size());
    uint32_t code = 0;
    unsigned length = bits[order[0]];
    for (size_t k = 0; k < order.size(); ++k) {
        const unsigned n = bits[order[k]];
        code <<= (n - length);
        length = n;
        values[order[k]] = Reversed(~code & ((1u << n) - 1), n);
        ++code;
    }
    return values;
}

// Kraft's sum in units of 2^-16: exactly 2^16 for a complete prefix code.
uint32_t KraftSum(const std::vector<unsigned>& bits) {
    uint32_t sum = 0;
    for (unsigned n : bits) sum += 1u << (16 - n);
    return sum;
}

// The bit counts of a code table, in table order; checks on the way that the table is the
// complete prefix code of those counts, with the canonical value of each.
template <typename Table>
std::vector<unsigned> CompleteCanonicalBits(const Table& table) {
    std::vector<unsigned> bits;
    std::vector<uint32_t> values;
    for (const auto& code : table) {
        bits.push_back(code.bits);
        values.push_back(code.value);
    }
    EXPECT_EQ(KraftSum(bits), 1u << 16);
    EXPECT_EQ(values, CanonicalValues(bits));
    return bits;
}

TEST(CodeTables, LengthCodesAreTheCompleteCanonicalCodeOfTheirBitCounts) { CompleteCanonicalBits(kLengthCodes); }

TEST(CodeTables, DistanceCodesAreTheCompleteCanonicalCodeOfTheirBitCounts) {
    const std::vector<unsigned> bits = CompleteCanonicalBits(kDistanceCodes);
    // Bit counts by code: 1 of 2 bits, 2 of 4, 4 of 5, 15 of 6, 26 of 7, 16 of 8.
    std::vector<unsigned> expected;
    for (auto [n, count] : {std::pair{2u, 1}, {4u, 2}, {5u, 4}, {6u, 15}, {7u, 26}, {8u, 16}}) {
        expected.insert(expected.end(), static_cast<size_t>(count), n);
    }
    EXPECT_EQ(bits, expected);
    // Distance code 1 is written as the bits 1, 0, 1, 1.
    EXPECT_EQ(kDistanceCodes[1].bits, 4);
    EXPECT_EQ(kDistanceCodes[1].value, 13);
}

TEST(CodeTables, LengthBasesFollowEachOtherUpToTheEndMark) {
    uint32_t next = 0;
    for (const LengthCode& code : kLengthCodes) {
        EXPECT_EQ(code.base, next);
        next = code.base + (1u << code.extraBits);
    }
    EXPECT_EQ(next, kLengthValueCount);  // code 15 with x = 255 is length value 517
}

// ============================================================================================
// Symbol table
// ============================================================================================

TEST(CodeTables, SymbolTableHoldsLiteralsLengthValuesAndTheEndMark) {
    implode_test::WorkAreaBlock block;
    WorkArea& area = *static_cast<WorkArea*>(block.get());
    BuildSymbolTable(area, false);
    for (unsigned b = 0; b < 256; ++b) {
        EXPECT_EQ(area.symbolBits[b], 9);
        EXPECT_EQ(area.symbolValues[b], 2 * b);
    }
    struct Entry {
        unsigned lengthValue;
        unsigned bits;
        unsigned value;
    };
    const Entry entries[] = {
        {0, 4, 11},        // code 0: 3 bits, value 5
        {1, 3, 7},         // code 1: 2 bits, value 3
        {8, 7, 9},         // code 8, x = 0
        {9, 7, 73},        // code 8, x = 1: ((1 << 5) + 4) * 2 + 1
        {261, 15, 32641},  // code 14, x = 127
        {517, 16, 65281},  // the end mark
    };
    for (const Entry& e : entries) {
        EXPECT_EQ(area.symbolBits[kLiteralCount + e.lengthValue], e.bits) << e.lengthValue;
        EXPECT_EQ(area.symbolValues[kLiteralCount + e.lengthValue], e.value) << e.lengthValue;
    }
    EXPECT_EQ(kEndMarkSymbol, kLiteralCount + 517);
}

}  // namespace
}  // namespace implode
