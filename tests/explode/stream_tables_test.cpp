// stream_tables_test.cpp - the decoder's lookup tables: every pattern of peek bits starts
// exactly the code that the code lists give for it, and both codes are complete.
#include <gtest/gtest.h>

#include "explode/stream_tables.h"

namespace {

using namespace explode::detail;

// The symbol whose code the low bits of `pattern` are, by the code list alone; -1 for none.
template <typename Entries, typename CodeOf>
int SymbolOf(uint32_t pattern, const Entries& entries, CodeOf codeOf) {
    int found = -1;
    for (size_t symbol = 0; symbol < entries.size(); ++symbol) {
        const Code code = codeOf(entries[symbol]);
        if ((pattern & ((1u << code.bits) - 1)) == code.value) {
            if (found >= 0) return -2;  // two codes would start here: not a prefix code
            found = static_cast<int>(symbol);
        }
    }
    return found;
}

TEST(StreamTables, EveryPatternStartsExactlyOneLengthCode) {
    for (uint32_t pattern = 0; pattern < kLengthLookup.size(); ++pattern) {
        const int symbol = SymbolOf(pattern, kLengths, [](const LengthEntry& e) { return e.code; });
        ASSERT_GE(symbol, 0) << pattern;
        EXPECT_EQ(kLengthLookup[pattern].symbol, symbol) << pattern;
        EXPECT_EQ(kLengthLookup[pattern].bits, kLengths[static_cast<size_t>(symbol)].code.bits) << pattern;
        EXPECT_EQ(kLengthDecode[pattern].codeBits, kLengths[static_cast<size_t>(symbol)].code.bits);
        EXPECT_EQ(kLengthDecode[pattern].extraBits, kLengths[static_cast<size_t>(symbol)].extraBits);
        EXPECT_EQ(kLengthDecode[pattern].base, kLengths[static_cast<size_t>(symbol)].base);
    }
}

TEST(StreamTables, EveryPatternStartsExactlyOneDistanceCode) {
    for (uint32_t pattern = 0; pattern < kDistanceLookup.size(); ++pattern) {
        const int symbol = SymbolOf(pattern, kDistances, [](const Code& c) { return c; });
        ASSERT_GE(symbol, 0) << pattern;
        EXPECT_EQ(kDistanceLookup[pattern].symbol, symbol) << pattern;
        EXPECT_EQ(kDistanceLookup[pattern].bits, kDistances[static_cast<size_t>(symbol)].bits) << pattern;
    }
}

TEST(StreamTables, EachCopyStartSumsItsLengthCode) {
    // Bit 0 of a copy's pattern is its flag, 1; the length code follows.
    for (uint32_t pattern = 1; pattern < kCopyStart.size(); pattern += 2) {
        const LengthEntry& entry = kLengths[kLengthLookup[pattern >> 1].symbol];
        const CopyStart& start = kCopyStart[pattern];
        EXPECT_EQ(start.bits, 1u + entry.code.bits + entry.extraBits) << pattern;
        EXPECT_EQ(start.extraShift, 1u + entry.code.bits) << pattern;
        EXPECT_EQ(start.extraMask, (1u << entry.extraBits) - 1) << pattern;
        EXPECT_EQ(start.length, entry.base + 2u) << pattern;
        EXPECT_EQ(start.twoBytes, start.length == 2 && entry.extraBits == 0 ? 1 : 0) << pattern;
    }
}

TEST(StreamTables, EachDistanceStartSumsItsCodeAndLowBits) {
    const auto check = [](const auto& table, unsigned lowBits) {
        for (uint32_t pattern = 0; pattern < table.size(); ++pattern) {
            const Code& code = kDistances[kDistanceLookup[pattern].symbol];
            EXPECT_EQ(table[pattern].bits, code.bits + lowBits) << pattern;
            EXPECT_EQ(table[pattern].codeBits, code.bits) << pattern;
            EXPECT_EQ(table[pattern].distance, (uint32_t{kDistanceLookup[pattern].symbol} << lowBits) + 1) << pattern;
        }
    };
    check(kDistanceStart<2>, 2);
    check(kDistanceStart<4>, 4);
    check(kDistanceStart<5>, 5);
    check(kDistanceStart<6>, 6);
}

TEST(StreamTables, KnownCodes) {
    // Distance code 1 is 4 bits of value 13: the stream bits 1, 0, 1, 1.
    EXPECT_EQ(kDistanceLookup[0b1101].symbol, 1);
    EXPECT_EQ(kDistanceLookup[0b1101].bits, 4);
    // The end mark: after its flag, seven 0 bits (length code 15) and eight 1 bits.
    EXPECT_EQ(kLengthDecode[0].base + 255u, kEndMarkLength);
    EXPECT_EQ(kLengthDecode[0].codeBits, 7);
    EXPECT_EQ(kLengthDecode[0].extraBits, 8);
    // Length code 1 (2 bits, value 3): copies of 3 bytes.
    EXPECT_EQ(kLengthDecode[0b11].base, 1);
    EXPECT_EQ(kLengthDecode[0b11].codeBits, 2);
}

}  // namespace
