// worked_examples_test.cpp - the encoder's streams on inputs small or regular enough to
// follow by hand, byte for byte or token for token: tiny inputs, long runs and the
// dictionary reach, block and chunk boundaries, the distance rule for 2-byte copies, the
// last-block rules and the lazy evaluation.
//
// Distances below are copy distances (distance value + 1), as the decoder lists them.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/implode/implode_test_util.h"

namespace implode_test {
namespace {

using implode::ImplodeResult;
using namespace std::literals;

Compression Pack(const Bytes& input, uint16_t dictionarySize = 4096, uint16_t literalMode = 0) {
    WorkAreaBlock area;
    return CompressBytes(input, literalMode, dictionarySize, area.get());
}

// ============================================================================================
// Tiny inputs
// ============================================================================================

struct ExactCase {
    const char* name;
    Bytes input;
    Bytes stream;
};

TEST(WorkedExamples, TinyInputsGiveTheirExactStreams) {
    const ExactCase cases[] = {
        {"empty: the end mark alone", {}, {0x00, 0x06, 0x01, 0xFF}},
        {"one literal", {0x61}, {0x00, 0x06, 0xC2, 0x02, 0xFE, 0x01}},
        {"two literals and a 2-byte copy at distance 2",
         {0x61, 0x61, 0x61, 0x61},
         {0x00, 0x06, 0xC2, 0x84, 0xED, 0x05, 0xFC, 0x03}},
    };
    for (const ExactCase& c : cases) {
        const Compression packed = Pack(c.input);
        EXPECT_EQ(packed.result, ImplodeResult::Complete) << c.name;
        EXPECT_EQ(packed.stream, c.stream) << c.name;
        EXPECT_EQ(packed.calls.writeCounts, std::vector<int>{static_cast<int>(c.stream.size())}) << c.name;
    }
}

TEST(WorkedExamples, EmptyInputReadsOnceAndWritesOnce) {
    const Compression packed = Pack({});
    EXPECT_EQ(packed.calls.readAsked, std::vector<int>{4096});
    EXPECT_EQ(packed.calls.readGiven, std::vector<int>{0});
    EXPECT_EQ(packed.calls.writeCounts, std::vector<int>{4});
}

TEST(WorkedExamples, TenEqualBytesNeverUseDistanceOne) {
    const Bytes input = RunOf(10, 'z');
    const std::vector<StreamToken> expected = {Literal(0, 'z'), Literal(1, 'z'), Copy(2, 8, 2)};
    EXPECT_EQ(TokensOf(Pack(input).stream, input), expected);
}

// ============================================================================================
// Long runs: the oldest candidate at 516, the index start of block 2, the dictionary reach
// ============================================================================================

// A run of `size` equal bytes: two literals, then copies of 516 from position 2, each from
// the oldest candidate in reach, the last one ending at the end of the input.
std::vector<StreamToken> RunTokens(uint64_t size, uint16_t dictionarySize) {
    std::vector<StreamToken> tokens = {Literal(0, 'r'), Literal(1, 'r')};
    for (uint64_t position = 2; position < size; position += 516) {
        const uint16_t length = static_cast<uint16_t>(std::min<uint64_t>(516, size - position));
        // Block 2 of the 4096-byte dictionary reaches back only to its index start, 3580
        // before its first position (3614); elsewhere the reach is the dictionary size - 1.
        uint32_t distance = static_cast<uint32_t>(std::min<uint64_t>(position, dictionarySize - 1u));
        if (dictionarySize == 4096 && position == 3614) distance = 3580;
        tokens.push_back(Copy(position, length, distance));
    }
    return tokens;
}

TEST(WorkedExamples, RunOf20000WithEachDictionarySize) {
    const Bytes input = RunOf(20000, 'r');
    for (uint16_t dictionarySize : kDictionarySizes) {
        SCOPED_TRACE(dictionarySize);
        const Compression packed = Pack(input, dictionarySize);
        const std::vector<StreamToken> tokens = TokensOf(packed.stream, input);
        EXPECT_EQ(tokens, RunTokens(20000, dictionarySize));
        EXPECT_EQ(packed.stream[1], dictionarySize == 1024 ? 4 : dictionarySize == 2048 ? 5 : 6);
    }
}

// The first twelve tokens, the copy at the start of block 2 reaching back only to its index
// start among them, and the last one.
TEST(WorkedExamples, RunOf20000ListsItsFirstCopiesAndItsLast) {
    const Bytes input = RunOf(20000, 'r');
    const std::vector<StreamToken> tokens = TokensOf(Pack(input).stream, input);
    const std::vector<StreamToken> head = {
        Literal(0, 'r'),       Literal(1, 'r'),       Copy(2, 516, 2),       Copy(518, 516, 518),
        Copy(1034, 516, 1034), Copy(1550, 516, 1550), Copy(2066, 516, 2066), Copy(2582, 516, 2582),
        Copy(3098, 516, 3098), Copy(3614, 516, 3580), Copy(4130, 516, 4095), Copy(4646, 516, 4095),
    };
    ASSERT_GE(tokens.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), tokens.begin()));
    EXPECT_EQ(tokens.back(), Copy(19610, 390, 4095));
}

TEST(WorkedExamples, ExactlyOneBlockIsFollowedByAnEmptyLastBlock) {
    const Bytes input = RunOf(4096, 'r');
    const Compression packed = Pack(input);
    EXPECT_EQ(packed.calls.readAsked, (std::vector<int>{4096, 4096}));
    EXPECT_EQ(packed.calls.readGiven, (std::vector<int>{4096, 0}));
    // Block 1 stops at 3614, past its encode limit 3580; the empty last block encodes the rest.
    std::vector<StreamToken> expected = RunTokens(3614, 4096);
    expected.push_back(Copy(3614, 482, 3580));
    EXPECT_EQ(TokensOf(packed.stream, input), expected);
}

// ============================================================================================
// Chunks of 2048 and the final write
// ============================================================================================

TEST(WorkedExamples, EndMarkCompletingAChunkIsFollowedByAnEmptyWrite) {
    // 1816 literals (9 bits each) and a 2-byte copy (8 bits): 16 + 16344 + 8 + 16 = 16384 bits.
    Bytes input = DistinctPairs(1814, 0x80, 64);
    input.insert(input.end(), {'a', 'a', 'a', 'a'});
    const Compression packed = Pack(input);
    EXPECT_EQ(packed.calls.writeCounts, (std::vector<int>{2048, 0}));
    EXPECT_EQ(DecodeImplodedStream(packed.stream).endBit, 2048u * 8);
    TokensOf(packed.stream, input);
}

TEST(WorkedExamples, EndMarkInsideTheLastByteOfAChunkGoesOutInTheFinalWrite) {
    // 1815 literals and a 3-byte copy (11 bits): 16 + 16335 + 11 + 16 = 16378 bits.
    Bytes input = DistinctPairs(1813, 0x80, 64);
    input.insert(input.end(), {'a', 'a', 'a', 'a', 'a'});
    const Compression packed = Pack(input);
    EXPECT_EQ(packed.calls.writeCounts, std::vector<int>{2048});
    EXPECT_EQ(DecodeImplodedStream(packed.stream).endBit, 16378u);
    TokensOf(packed.stream, input);
}

TEST(WorkedExamples, LongStreamsAreWrittenInChunksOf2048) {
    const Bytes input = RandomBytes(10000, 5);
    const Compression packed = Pack(input);
    ASSERT_EQ(packed.calls.writeCounts.size(), packed.stream.size() / 2048 + 1);
    for (size_t i = 0; i + 1 < packed.calls.writeCounts.size(); ++i) EXPECT_EQ(packed.calls.writeCounts[i], 2048);
    EXPECT_EQ(packed.calls.writeCounts.back(), static_cast<int>(packed.stream.size() % 2048));
    TokensOf(packed.stream, input);
}

// ============================================================================================
// Distances of 2-byte copies
// ============================================================================================

TEST(WorkedExamples, TwoByteCopiesReachAtMost256Back) {
    struct Case {
        size_t distance;
        bool copied;
    };
    for (const Case c : {Case{5, true}, Case{255, true}, Case{256, true}, Case{257, false}, Case{258, false}}) {
        SCOPED_TRACE(c.distance);
        Layout layout;
        layout.Place(100, "XY");
        layout.Place(100 + c.distance, "XY");
        const std::vector<StreamToken> tokens = TokensOf(Pack(layout.bytes()).stream, layout.bytes());
        const uint64_t p = 100 + c.distance;
        if (c.copied) {
            EXPECT_EQ(TokenAt(tokens, p), Copy(p, 2, static_cast<uint32_t>(c.distance)));
        } else {
            EXPECT_EQ(TokenAt(tokens, p), Literal(p, 'X'));
            EXPECT_EQ(TokenAt(tokens, p + 1), Literal(p + 1, 'Y'));
        }
    }
}

TEST(WorkedExamples, LongerCopiesUseDictionaryBitsAndTwoByteCopiesTwo) {
    // A 3-byte copy at distance 1000 fits every dictionary; with 1024 its distance value 999
    // is code 62 and 4 low bits 7, with 4096 code 15 and 6 low bits 39.
    Layout layout;
    layout.Place(100, "XYZ");
    layout.Place(1100, "XYZ");
    for (uint16_t dictionarySize : kDictionarySizes) {
        SCOPED_TRACE(dictionarySize);
        const std::vector<StreamToken> tokens = TokensOf(Pack(layout.bytes(), dictionarySize).stream, layout.bytes());
        EXPECT_EQ(TokenAt(tokens, 1100), Copy(1100, 3, 1000));
    }
}

TEST(WorkedExamples, MatchesReachOnlyDictionarySizeMinusOneBack) {
    for (uint16_t dictionarySize : kDictionarySizes) {
        for (size_t distance : {dictionarySize - 1u, dictionarySize + 0u}) {
            SCOPED_TRACE(testing::Message() << dictionarySize << " " << distance);
            Layout layout;
            layout.Place(10, "KLMNOP");
            layout.Place(10 + distance, "KLMNOP");
            const std::vector<StreamToken> tokens =
                TokensOf(Pack(layout.bytes(), dictionarySize).stream, layout.bytes());
            const uint64_t p = 10 + distance;
            if (distance < dictionarySize) {
                EXPECT_EQ(TokenAt(tokens, p), Copy(p, 6, static_cast<uint32_t>(distance)));
            } else {
                EXPECT_EQ(TokenAt(tokens, p), Literal(p, 'K'));
            }
        }
    }
}

// ============================================================================================
// The last block
// ============================================================================================

TEST(WorkedExamples, MatchesRunningPastTheEndOfTheInputAreCut) {
    // A fresh work area holds zeros past the input, so an earlier text followed by zeros
    // matches on past the end; the copy is cut to end with the input.
    struct Case {
        const char* name;
        std::vector<std::pair<size_t, std::string_view>> earlier;
        std::string_view tail;  // the input's last bytes, after a guard, from position 1000
        std::vector<StreamToken> expected;
    };
    const Case cases[] = {
        {"8 found, cut to 5", {{100, "ABCDE\0\0\0"sv}}, "ABCDE", {Copy(1000, 5, 900)}},
        {"5 found, cut to 2, near", {{900, "AB\0\0\0"sv}}, "AB", {Copy(1000, 2, 100)}},
        {"5 found, cut to 2, 257 back", {{743, "AB\0\0\0"sv}}, "AB", {Literal(1000, 'A'), Literal(1001, 'B')}},
        {"3 found, cut to 1", {{100, "A\0\0"sv}}, "A", {Literal(1000, 'A')}},
        // At P the match "XYZ" ends with the input and looks ahead; at P + 1 "YZ" and the
        // zeros make 5, so a literal comes first and that match is cut to 2 with no look-ahead.
        {"look-ahead's match cut",
         {{500, "XYZ"}, {900, "YZ\0\0\0"sv}},
         "XYZ",
         {Literal(1000, 'X'), Copy(1001, 2, 101)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout layout;
        for (const auto& [position, text] : c.earlier) layout.Place(position, text);
        layout.Place(1000, c.tail, true);
        const std::vector<StreamToken> tokens = TokensOf(Pack(layout.bytes()).stream, layout.bytes());
        for (const StreamToken& token : c.expected) EXPECT_EQ(TokenAt(tokens, token.position), token);
        ASSERT_FALSE(tokens.empty());
        const StreamToken& last = tokens.back();
        EXPECT_EQ(last.position + (last.kind == StreamToken::Kind::Copy ? last.length : 1), layout.bytes().size());
    }
}

TEST(WorkedExamples, BytesPastTheEndDoNotDependOnAnEarlierCall) {
    // The same layout ending in "XYZQQQ", then in "XYZ": were the first call's "QQQ" still
    // in the window right after the second input, "YZ" at P + 1 would match the earlier
    // "YZQQQ" for 5 and a literal would come first. Each call starts from a clean window,
    // so the copy stays, as in a fresh area.
    const auto layout = [](std::string_view tail) {
        Layout built;
        built.Place(500, "XYZ");
        built.Place(900, "YZQQQ");
        built.Place(1000, tail, true);
        return built.bytes();
    };
    const Bytes longer = layout("XYZQQQ");
    const Bytes input = layout("XYZ");

    WorkAreaBlock fresh;
    const std::vector<StreamToken> clean = TokensOf(CompressBytes(input, 0, 4096, fresh.get()).stream, input);
    EXPECT_EQ(TokenAt(clean, 1000), Copy(1000, 3, 500));

    WorkAreaBlock used;
    CompressBytes(longer, 0, 4096, used.get());
    const Compression after = CompressBytes(input, 0, 4096, used.get());
    EXPECT_EQ(TokenAt(TokensOf(after.stream, input), 1000), Copy(1000, 3, 500));
    EXPECT_TRUE(after.stream == CompressBytes(input, 0, 4096, fresh.get()).stream);
}

// ============================================================================================
// Lazy evaluation
// ============================================================================================

struct LazyCase {
    const char* name;
    std::vector<std::pair<size_t, std::string_view>> earlier;  // texts placed before P = 400
    std::string_view atP;
    std::vector<StreamToken> expected;  // the tokens from P on, as far as listed
};

TEST(WorkedExamples, LazyEvaluationLooksOneByteAhead) {
    const LazyCase cases[] = {
        // A match one byte longer at P + 1: the copy at P stays up to distance 129.
        {"one longer, distance 128", {{100, "BCDEF"}, {272, "ABCD"}}, "ABCDEF", {Copy(400, 4, 128)}},
        {"one longer, distance 129", {{100, "BCDEF"}, {271, "ABCD"}}, "ABCDEF", {Copy(400, 4, 129)}},
        {"one longer, distance 130", {{100, "BCDEF"}, {270, "ABCD"}}, "ABCDEF", {Literal(400, 'A'), Copy(401, 5, 301)}},
        {"two longer, distance 100",
         {{100, "BCDEFG"}, {300, "ABCD"}},
         "ABCDEFG",
         {Literal(400, 'A'), Copy(401, 6, 301)}},
        {"as long at P + 1, distance 200", {{100, "BCDE"}, {200, "ABCD"}}, "ABCDE", {Copy(400, 4, 200)}},
        {"seven looks ahead",
         {{100, "BCDEFGHIJ"}, {300, "ABCDEFG"}},
         "ABCDEFGHIJ",
         {Literal(400, 'A'), Copy(401, 9, 301)}},
        {"eight is taken at once", {{100, "BCDEFGHIJK"}, {300, "ABCDEFGH"}}, "ABCDEFGHIJK", {Copy(400, 8, 100)}},
        {"the carried match looks ahead again",
         {{100, "CDEFGHIJ"}, {200, "BCDEFG"}, {300, "ABCD"}},
         "ABCDEFGHIJ",
         {Literal(400, 'A'), Literal(401, 'B'), Copy(402, 8, 302)}},
    };
    for (const LazyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Layout layout;
        for (const auto& [position, text] : c.earlier) layout.Place(position, text);
        layout.Place(400, c.atP);
        layout.PadTo(600);
        const std::vector<StreamToken> tokens = TokensOf(Pack(layout.bytes()).stream, layout.bytes());
        for (const StreamToken& token : c.expected) EXPECT_EQ(TokenAt(tokens, token.position), token);
    }
}

// ============================================================================================
// Parameters
// ============================================================================================

int gCallbackCalls = 0;
int16_t CountingRead(uint8_t*, int16_t&) { return static_cast<int16_t>(++gCallbackCalls * 0); }
void CountingWrite(uint8_t*, int16_t&) { ++gCallbackCalls; }

TEST(WorkedExamples, BadParametersCallNoCallback) {
    struct Case {
        uint16_t dictionarySize;
        uint16_t literalMode;
        ImplodeResult result;
    };
    const Case cases[] = {
        {4096, 2, ImplodeResult::BadLiteralMode},    {1000, 0, ImplodeResult::BadDictionarySize},
        {1000, 2, ImplodeResult::BadDictionarySize}, {0, 0, ImplodeResult::BadDictionarySize},
        {8192, 1, ImplodeResult::BadDictionarySize}, {2048, 0xFFFF, ImplodeResult::BadLiteralMode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dictionarySize << "/" << c.literalMode);
        WorkAreaBlock area;
        gCallbackCalls = 0;
        EXPECT_EQ(implode::ImplodeStream(CountingRead, CountingWrite, area.get(), c.literalMode, c.dictionarySize),
                  c.result);
        EXPECT_EQ(gCallbackCalls, 0);
    }
}

TEST(WorkedExamples, CodedLiteralModeIsAcceptedAndMarkedInTheHeader) {
    const Bytes input = TextLike(3000, 3);
    const Compression coded = Pack(input, 4096, 1);
    EXPECT_EQ(coded.result, ImplodeResult::Complete);
    ASSERT_GE(coded.stream.size(), 2u);
    EXPECT_EQ(coded.stream[0], 1);
    const Compression binary = Pack(input, 4096, 0);
    TokensOf(coded.stream, input);
    // The flat 8-bit literal code: the streams differ only in header byte 0.
    EXPECT_TRUE(
        std::equal(coded.stream.begin() + 1, coded.stream.end(), binary.stream.begin() + 1, binary.stream.end()));
}

}  // namespace
}  // namespace implode_test
