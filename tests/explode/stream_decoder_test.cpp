// stream_decoder_test.cpp - the stream decoder: it reads what the format allows and the
// encoder never writes (distance 1, lengths 517 and 518), names every malformed stream by
// its fault and byte, gives the same result however its input is cut into chunks, and
// leaves the bytes after the stream to its caller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/explode/explode_test_util.h"
#include "tests/support/implode_inputs.h"

namespace explode_test {
namespace {

using explode::StreamFault;

// The end mark alone, one literal, and two literals followed by a 2-byte copy at distance 2,
// each with the bit at which its tokens start.
TEST(StreamDecoder, DecodesTheSmallestStreams) {
    // Feeds the decoder streams written bit by bit or made by the encoder, and checks the data,
    // the token list, the end position and the fault that come back. Most tests go through Decode,
    // which takes a chunk size (0 for memory), options and whether tokens are wanted; the later
    // ones drive an Exploder directly to leave out the sink, make a callback fail or run it twice.
    // Expected positions are worked out from the format: 16 header bits, 9 bits for a literal, 24
    // for the longest copy with six low distance bits, 16 for the end mark.
    struct Case {
        Bytes stream;
        Bytes data;
        std::vector<uint64_t> tokenBits;
    };
    // The third stream has literals at bits 16 and 25 and its copy at bit 34. That copy takes 8
    // bits (flag 1, length code 3, distance code 2, low bits 2), so the end mark runs from bit 42
    // to 58 and the stream fills 8 bytes.
    const Case cases[] = {
        {{0x00, 0x06, 0x01, 0xFF}, {}, {}},
        {{0x00, 0x06, 0xC2, 0x02, 0xFE, 0x01}, {'a'}, {16}},
        {{0x00, 0x06, 0xC2, 0x84, 0xED, 0x05, 0xFC, 0x03}, {'a', 'a', 'a', 'a'}, {16, 25, 34}},
    };
    for (const Case& c : cases) {
        const Decoded decoded = Decode(c.stream);
        ASSERT_TRUE(decoded.end.ok()) << decoded.end.Describe();
        EXPECT_EQ(decoded.data, c.data);
        EXPECT_EQ(decoded.end.decoded, c.data.size());
        // The count takes in the last byte even when padding fills part of it: one literal ends at
        // bit 41, which makes 6 bytes.
        EXPECT_EQ(decoded.end.streamBytes, c.stream.size());
        ASSERT_EQ(decoded.tokens.size(), c.tokenBits.size());
        for (size_t i = 0; i < c.tokenBits.size(); ++i) EXPECT_EQ(decoded.tokens[i].bit, c.tokenBits[i]) << i;
    }
}

TEST(StreamDecoder, ReadsWhatTheFormatAllowsBeyondTheEncoder) {
    // 'q', a copy of length 518 at distance 1, then one of length 517 (x = 253) at distance 1.
    const Bytes stream = StreamBuilder()
                             .Literal('q')
                             .LongestCopyAtOne()
                             .Bits(1, 1)
                             .Bits(7, 0)
                             .Bits(8, 253)
                             .Bits(2, 3)
                             .Bits(6, 0)
                             .EndMark()
                             .bytes();
    const Decoded decoded = Decode(stream);
    ASSERT_TRUE(decoded.end.ok()) << decoded.end.Describe();
    // At distance 1 each copied byte is the one written just before it, so a copy has to see its
    // own output. Reading all 518 source bytes before writing would fail here.
    EXPECT_EQ(decoded.data, Bytes(1 + 518 + 517, 'q'));
    ASSERT_EQ(decoded.tokens.size(), 3u);
    // The copy follows 1 byte of data and starts at bit 16 + 9 = 25. It takes 24 bits, so the next
    // token is at bit 49 and at position 1 + 518 = 519.
    EXPECT_TRUE(SameToken(decoded.tokens[1], {true, 1, 25, 0, 518, 1}));
    EXPECT_TRUE(SameToken(decoded.tokens[2], {true, 519, 49, 0, 517, 1}));
    EXPECT_EQ(decoded.end.streamBytes, stream.size());
}

TEST(StreamDecoder, ReportsWhereTheStreamEndsAndLeavesWhatFollows) {
    Bytes stream = {0x00, 0x06, 0xC2, 0x02, 0xFE, 0x01};
    stream.insert(stream.end(), {'O', 'U', 'T'});
    for (size_t chunk : {0u, 1u, 2u, 5u, 64u}) {
        const Decoded decoded = Decode(stream, chunk);
        ASSERT_TRUE(decoded.end.ok()) << chunk;
        EXPECT_EQ(decoded.data, Bytes{0x61});
        // The end bit leaves out the padding: header 16, literal 9 and end mark 16 make 41, and
        // the 7 bits up to byte 6 are padding.
        EXPECT_EQ(decoded.end.endBit, 16u + 9 + 16);
        EXPECT_EQ(decoded.end.streamBytes, 6u);
        // Chunks of 2 end exactly with the stream, while a chunk of 64 takes the tail in along
        // with it. The tail must come back whole either way.
        EXPECT_EQ(decoded.rest, (Bytes{'O', 'U', 'T'})) << chunk;
    }
}

TEST(StreamDecoder, TwoByteCopiesTakeTwoLowBitsWhateverTheHeader) {
    // The header byte d sets the low distance bits of copies of 3 bytes and more. If it also
    // governed the 2-byte copy, the decoder would read past that copy's two low bits and take the
    // next token from the wrong place.
    for (uint8_t d : std::initializer_list<uint8_t>{4, 5, 6}) {
        // "abc", then a 2-byte copy at distance 3: length code 0, distance code 0, low bits 2;
        // then a 3-byte copy at distance 3: length code 1, distance code 0, d low bits 2.
        const Bytes stream = StreamBuilder(0, d)
                                 .Literal('a')
                                 .Literal('b')
                                 .Literal('c')
                                 .Bits(1, 1)
                                 .Bits(3, 5)
                                 .Bits(2, 3)
                                 .Bits(2, 2)
                                 .Bits(1, 1)
                                 .Bits(2, 3)
                                 .Bits(2, 3)
                                 .Bits(d, 2)
                                 .EndMark()
                                 .bytes();
        const Decoded decoded = Decode(stream);
        ASSERT_TRUE(decoded.end.ok()) << static_cast<int>(d) << ": " << decoded.end.Describe();
        // Both copies repeat the period of 3: the first adds "ab" to "abc", the second goes on
        // with "cab".
        EXPECT_EQ(decoded.data, (Bytes{'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b'}));
    }
}

TEST(StreamDecoder, CopiesOfEveryShortDistanceAndLengthRepeatTheirPeriod) {
    // Copy lengths with their length code and extra bits (copy length = base + x + 2).
    struct Length {
        uint32_t length;
        unsigned codeBits, codeValue, extraBits, x;
    };
    // An entry's base follows from its length: 23 = 14 + 7 + 2, and 16 and 17 share that base of
    // 14 with x = 0 and 1. The lengths lie on both sides of the distances tried, so some copies
    // overlap their source and others do not.
    const Length lengths[] = {
        {3, 2, 3, 0, 0},   {4, 3, 1, 0, 0},  {5, 3, 6, 0, 0},  {7, 4, 2, 0, 0},  {8, 4, 12, 0, 0},  {9, 5, 20, 0, 0},
        {15, 5, 24, 2, 3}, {16, 5, 8, 3, 0}, {17, 5, 8, 3, 1}, {23, 5, 8, 3, 7}, {40, 6, 16, 5, 0},
    };
    // Distance 20 reaches back to the very first literal, the furthest that is valid here.
    for (uint32_t distance = 1; distance <= 20; ++distance) {
        for (const Length& l : lengths) {
            // 20 distinct literals, then the copy: distance code 0 and d = 6 low bits.
            StreamBuilder builder;
            Bytes expected;
            for (uint8_t i = 0; i < 20; ++i) {
                builder.Literal(static_cast<uint8_t>(0x41 + i));
                expected.push_back(static_cast<uint8_t>(0x41 + i));
            }
            builder.Bits(1, 1).Bits(l.codeBits, l.codeValue).Bits(l.extraBits, l.x).Bits(2, 3).Bits(6, distance - 1);
            // The expected data grows one byte at a time, so a copy longer than its distance reads
            // bytes it has just added. With distance 3 and length 7, the last literals R, S, T
            // give R S T R S T R.
            for (uint32_t i = 0; i < l.length; ++i) expected.push_back(expected[expected.size() - distance]);
            const Decoded decoded = Decode(builder.EndMark().bytes());
            ASSERT_TRUE(decoded.end.ok()) << distance << "/" << l.length << ": " << decoded.end.Describe();
            EXPECT_EQ(decoded.data, expected) << "distance " << distance << ", length " << l.length;
        }
    }
}

TEST(StreamDecoder, NamesEachMalformedStreamByItsFaultAndByte) {
    struct Case {
        const char* name;
        Bytes stream;
        StreamFault fault;
        uint64_t byte;
        bool packedHeader = false;
    };
    const Bytes one = {0x00, 0x06, 0xC2, 0x02, 0xFE, 0x01};
    Bytes padded = one;
    padded.back() |= 0x80;
    StreamBuilder deep;
    for (int i = 0; i < 10; ++i) deep.Literal(static_cast<uint8_t>('a' + i));
    // Far enough into a longer stream that a whole input takes the unchecked loop there.
    StreamBuilder deeper;
    for (int i = 0; i < 40; ++i) deeper.Literal(static_cast<uint8_t>('a' + i % 26));
    deeper.Bits(1, 1).Bits(2, 3).Bits(2, 3).Bits(6, 40);
    for (int i = 0; i < 20; ++i) deeper.Literal('z');
    const Case cases[] = {
        {"no bytes", {}, StreamFault::TruncatedHeader, 0},
        {"one byte", {0x00}, StreamFault::TruncatedHeader, 1},
        {"literal mode 2", {0x02, 0x06, 0x01, 0xFF}, StreamFault::BadLiteralMode, 0},
        {"coded literals in a packed file", {0x01, 0x06, 0x01, 0xFF}, StreamFault::BadLiteralMode, 0, true},
        {"dictionary code 7", {0x00, 0x07, 0x01, 0xFF}, StreamFault::BadDictionaryCode, 1},
        {"dictionary code 3", {0x00, 0x03, 0x01, 0xFF}, StreamFault::BadDictionaryCode, 1},
        {"dictionary code 5 in a packed file", {0x00, 0x05, 0x01, 0xFF}, StreamFault::BadDictionaryCode, 1, true},
        {"header only", {0x00, 0x06}, StreamFault::TruncatedStream, 2},
        {"end mark cut", {0x00, 0x06, 0x01}, StreamFault::TruncatedStream, 3},
        {"literal cut", {0x00, 0x06, 0xC2}, StreamFault::TruncatedStream, 3},
        {"copy first", StreamBuilder().Bits(1, 1).Bits(3, 5).Bits(2, 3).Bits(2, 0).EndMark().bytes(),
         StreamFault::CopyBeforeStart, 2},
        {"copy too far", StreamBuilder().Literal('a').Bits(1, 1).Bits(2, 3).Bits(2, 3).Bits(6, 1).EndMark().bytes(),
         StreamFault::CopyBeforeStart, 3},
        {"copy one too far after ten bytes",
         StreamBuilder(deep).Bits(1, 1).Bits(2, 3).Bits(2, 3).Bits(6, 10).EndMark().bytes(),
         StreamFault::CopyBeforeStart, 13},
        {"copy one too far after forty bytes", deeper.EndMark().bytes(), StreamFault::CopyBeforeStart, 47},
        {"copy cut in its distance", StreamBuilder().Literal('a').Bits(1, 1).Bits(2, 3).Bits(1, 1).bytes(),
         StreamFault::TruncatedStream, 4},
        {"no end mark after ten literals", deep.bytes(), StreamFault::TruncatedStream, 14},
        {"padding bit set", padded, StreamFault::NonZeroPadding, 5},
    };
    for (const Case& c : cases) {
        explode::Options options;
        options.packedHeader = c.packedHeader;
        // With tokens watched, every token takes the checked path; without, a whole input
        // goes through the faster loops, which must find the same fault at the same byte.
        for (bool tokens : {true, false}) {
            for (size_t chunk : {0u, 1u, 3u}) {
                const Decoded decoded = Decode(c.stream, chunk, options, tokens);
                EXPECT_EQ(decoded.end.fault, c.fault)
                    << c.name << " in chunks of " << chunk << ": " << decoded.end.Describe();
                EXPECT_EQ(decoded.end.FaultByte(), c.byte) << c.name << " in chunks of " << chunk;
                EXPECT_TRUE(decoded.rest.empty() || chunk != 0) << c.name;
            }
        }
        const explode::StreamEnd counted = explode::ExplodeBytes(c.stream, {}, options);
        EXPECT_EQ(counted.fault, c.fault) << c.name << ", counted";
        EXPECT_EQ(counted.FaultByte(), c.byte) << c.name << ", counted";
    }
}

TEST(StreamDecoder, OtherHeadersAreValidOutsidePackedFiles) {
    // Each stream is the header and an end mark, so only the header can decide the outcome. With
    // packedHeader left at its default, literal mode 1 and dictionary codes 4 and 5 must pass.
    for (const Bytes& stream :
         {Bytes{0x01, 0x06, 0x01, 0xFF}, Bytes{0x00, 0x04, 0x01, 0xFF}, Bytes{0x00, 0x05, 0x01, 0xFF}}) {
        EXPECT_TRUE(Decode(stream).end.ok()) << int{stream[0]} << " " << int{stream[1]};
    }
}

TEST(StreamDecoder, DescribesAFaultWithItsByte) {
    EXPECT_EQ(Decode(Bytes{0x00, 0x06, 0xC2}).end.Describe(), "stream ends early at byte 3");
    EXPECT_EQ(Decode(Bytes{0x00, 0x06, 0x01, 0xFF}).end.Describe(), "OK");
}

TEST(StreamDecoder, StopsAtTheOutputLimit) {
    StreamBuilder builder;
    builder.Literal('q');
    for (int i = 0; i < 10; ++i) builder.LongestCopyAtOne();
    const Bytes stream = builder.EndMark().bytes();
    explode::Options options;
    // Exactly the size of the data: one literal and ten copies make 5181 bytes. Reaching the limit
    // is no fault, only passing it is.
    options.outputLimit = 1 + 10 * 518;
    EXPECT_EQ(Decode(stream, 0, options).end.fault, StreamFault::None);
    // One byte less, so the tenth copy would pass the limit. The fault is placed at the start of
    // that copy, bit 16 + 9 + 9 * 24 = 241, not at the byte inside it.
    options.outputLimit = 10 * 518;
    const Decoded cut = Decode(stream, 0, options);
    EXPECT_EQ(cut.end.fault, StreamFault::OutputTooLong);
    EXPECT_EQ(cut.end.faultBit, 16u + 9 + 9 * 24);  // at the last copy
    // A limit of 0 means no output at all, not that there is no limit: the first literal already
    // passes it.
    options.outputLimit = 0;
    EXPECT_EQ(Decode(stream, 0, options).end.fault, StreamFault::OutputTooLong);
}

TEST(StreamDecoder, StopsAtTheOutputLimitWithinARunOfLiterals) {
    // Literals go several at a time without a token callback: the limit still falls on
    // the very literal that passes it, wherever it stands in a group.
    StreamBuilder builder;
    for (int i = 0; i < 200; ++i) builder.Literal(static_cast<uint8_t>(i));
    const Bytes stream = builder.EndMark().bytes();
    // Thirteen limits in a row make the failing literal fall at different places in a group. With
    // limit 90, the literals 0 to 89 come out and the fault is at bit 16 + 810 = 826, where
    // literal 90 starts.
    for (uint64_t limit = 90; limit < 103; ++limit) {
        explode::Options options;
        options.outputLimit = limit;
        const Decoded cut = Decode(stream, 0, options, false);
        EXPECT_EQ(cut.end.fault, StreamFault::OutputTooLong) << limit;
        EXPECT_EQ(cut.end.faultBit, 16 + 9 * limit) << limit;
        EXPECT_EQ(cut.data.size(), limit) << limit;
        explode::Exploder counter;
        // The same run without a sink, so the count has to stop at the same literal when no data
        // is handed on.
        const explode::StreamEnd counted = counter.RunOver(stream, {}, options);
        EXPECT_EQ(counted.fault, StreamFault::OutputTooLong) << limit;
        EXPECT_EQ(counted.decoded, limit) << limit;
    }
}

TEST(StreamDecoder, ARunOfLiteralsLongerThanTheOutputBufferComesOutWhole) {
    // Nothing but literals, past two slides of the output buffer, however the input is cut.
    const Bytes input = implode_test::RandomBytes(150000, 8);
    StreamBuilder builder;
    for (uint8_t byte : input) builder.Literal(byte);
    // Each literal takes 9 bits, so the stream is 168754 bytes long. A chunk of 65537 therefore
    // cuts it into three reads, and chunks of 7 cut between and inside literals.
    const Bytes stream = builder.EndMark().bytes();
    for (size_t chunk : {0u, 7u, 65537u}) {
        const Decoded decoded = Decode(stream, chunk, {}, false);
        ASSERT_TRUE(decoded.end.ok()) << chunk << ": " << decoded.end.Describe();
        EXPECT_TRUE(decoded.data == input) << chunk;
    }
}

TEST(StreamDecoder, LongRunsOfLiteralsReadTheSameWithAndWithoutBitExtraction) {
    // Runs of every length around the eight-at-a-time steps, at every bit offset, and
    // inputs of long runs, stored and only counted, however the input is cut.
    StreamBuilder builder;
    Bytes expected;
    for (int run = 1; run <= 40; ++run) {
        for (int i = 0; i < run; ++i) {
            const uint8_t byte = static_cast<uint8_t>(run * 37 + i * 11);
            builder.Literal(byte);
            expected.push_back(byte);
        }
        builder.Bits(1, 1).Bits(3, 5).Bits(2, 3).Bits(2, 0);  // a copy of 2 at distance 1
        expected.push_back(expected.back());
        expected.push_back(expected.back());
    }
    std::vector<std::pair<Bytes, Bytes>> cases = {{builder.EndMark().bytes(), expected}};
    for (const Bytes& input : {implode_test::RandomBytes(150000, 9), implode_test::TextLike(100000, 2)}) {
        cases.emplace_back(Encode(input), input);
    }
    for (const bool allowed : {true, false}) {
        explode::AllowBitExtract(allowed);
        for (const auto& [stream, data] : cases) {
            for (size_t chunk : {0u, 7u, 65537u}) {
                const Decoded decoded = Decode(stream, chunk, {}, false);
                ASSERT_TRUE(decoded.end.ok()) << allowed << ", " << chunk << ": " << decoded.end.Describe();
                EXPECT_TRUE(decoded.data == data) << allowed << ", " << chunk;
                explode::Exploder counter;
                EXPECT_EQ(counter.RunOver(stream, {}).decoded, data.size()) << allowed;
            }
        }
    }
    explode::AllowBitExtract(true);
}

TEST(StreamDecoder, NoStreamDecodesToMoreThanTheBound) {
    // The densest streams: copies of 518 bytes in 18 + d bits each, for every d.
    for (uint8_t d : std::initializer_list<uint8_t>{4, 5, 6}) {
        StreamBuilder builder(0, d);
        builder.Literal('q');
        // So many copies make the fixed cost of header, first literal and end mark small. With d =
        // 4 that is 41 bits beside 44000, well within the one percent allowed below.
        const int copies = 2000;
        // The extra bits stop at 254, which is length 518. With 255 the same length code is the
        // end mark, and the stream would stop here.
        for (int i = 0; i < copies; ++i) builder.Bits(1, 1).Bits(7, 0).Bits(8, 254).Bits(2, 3).Bits(d, 0);
        const Bytes stream = builder.EndMark().bytes();
        const Decoded decoded = Decode(stream);
        ASSERT_TRUE(decoded.end.ok()) << decoded.end.Describe();
        // The bound is worked out from the stream's size and d alone. It must never be below the
        // real size, or a caller that relies on it would have too little room.
        const uint64_t bound = explode::LargestDecodedSize(stream.size(), d);
        EXPECT_GE(bound, decoded.end.decoded) << int{d};
        EXPECT_LT(bound, decoded.end.decoded + decoded.end.decoded / 100) << int{d};  // and close to it
    }
}

// ============================================================================================
// Chunks, sinks and what follows the stream
// ============================================================================================

std::vector<implode_test::NamedInput> ChunkInputs() {
    // The inputs differ in which tokens they lead to: long runs and short periods give long copies
    // that overlap their source, while random bytes give mostly literals.
    std::vector<implode_test::NamedInput> inputs = {
        {"text", implode_test::TextLike(150000, 3)},
        {"random", implode_test::RandomBytes(70000, 4)},
        {"run", implode_test::RunOf(200000, 0)},
        {"period 5", implode_test::Periodic(90000, 5, 5)},
    };
    for (implode_test::NamedInput& input : implode_test::AdversarialInputs(30000)) inputs.push_back(std::move(input));
    return inputs;
}

TEST(StreamDecoder, AnyChunkingGivesTheSameDataTokensAndEnd) {
    // With and without a token callback: literals take a faster path without one.
    for (const implode_test::NamedInput& input : ChunkInputs()) {
        Bytes stream = Encode(input.bytes);
        // Four bytes that do not belong to the stream. Each way of reading must stop before them
        // and give them back.
        stream.insert(stream.end(), {'T', 'A', 'I', 'L'});
        // The result from memory is the yardstick for the chunked ones, so it is first checked
        // against the input itself.
        const Decoded whole = Decode(stream);
        ASSERT_TRUE(whole.end.ok()) << input.name << ": " << whole.end.Describe();
        ASSERT_TRUE(whole.data == input.bytes) << input.name;
        for (size_t chunk : {1u, 7u, 4096u, 65537u}) {
            const Decoded chunked = Decode(stream, chunk);
            ASSERT_TRUE(chunked.end.ok()) << input.name << " in chunks of " << chunk;
            EXPECT_TRUE(chunked.data == input.bytes) << input.name << " in chunks of " << chunk;
            EXPECT_EQ(chunked.end.streamBytes, stream.size() - 4) << input.name;
            EXPECT_EQ(chunked.end.endBit, whole.end.endBit) << input.name;
            EXPECT_EQ(chunked.rest, (Bytes{'T', 'A', 'I', 'L'})) << input.name << " in chunks of " << chunk;
            // The counts have to match before the loop below may index both lists by the same
            // number.
            ASSERT_EQ(chunked.tokens.size(), whole.tokens.size()) << input.name;
            for (size_t i = 0; i < whole.tokens.size(); ++i) {
                ASSERT_TRUE(SameToken(chunked.tokens[i], whole.tokens[i])) << input.name << " token " << i;
            }
            // The same chunks without the token callback, which sends literals down the faster
            // path. Data and end bit must not change.
            const Decoded untracked = Decode(stream, chunk, {}, false);
            ASSERT_TRUE(untracked.end.ok()) << input.name << " without tokens, in chunks of " << chunk;
            EXPECT_TRUE(untracked.data == input.bytes) << input.name << " without tokens, in chunks of " << chunk;
            EXPECT_EQ(untracked.end.endBit, whole.end.endBit) << input.name;
        }
    }
}

TEST(StreamDecoder, EveryDictionarySizeReadsTheSameWithAndWithoutTokens) {
    // Without a token callback copies take their own tables, one for each number of low bits.
    const implode_test::NamedInput inputs[] = {
        {"text", implode_test::TextLike(60000, 11)},
        {"period 3", implode_test::Periodic(40000, 3, 2)},
    };
    for (const uint16_t dictionarySize : {uint16_t{1024}, uint16_t{2048}, uint16_t{4096}}) {
        for (const implode_test::NamedInput& input : inputs) {
            const Bytes stream = Encode(input.bytes, dictionarySize);
            const Decoded tracked = Decode(stream);
            ASSERT_TRUE(tracked.end.ok()) << input.name << " " << dictionarySize << ": " << tracked.end.Describe();
            ASSERT_TRUE(tracked.data == input.bytes) << input.name << " " << dictionarySize;
            const Decoded untracked = Decode(stream, 0, {}, false);
            ASSERT_TRUE(untracked.end.ok()) << input.name << " " << dictionarySize << ": " << untracked.end.Describe();
            EXPECT_TRUE(untracked.data == input.bytes) << input.name << " " << dictionarySize;
            EXPECT_EQ(untracked.end.endBit, tracked.end.endBit) << input.name << " " << dictionarySize;
        }
    }
}

TEST(StreamDecoder, ACutStreamHandsOnEveryByteBeforeTheCut) {
    // What a run killed while it compressed leaves: the stream's first part, no end mark.
    const Bytes input = implode_test::TextLike(200000, 9);
    const Bytes stream = Encode(input);
    // A cut at 3 leaves the header and 8 bits, too few even for one literal of 9 bits, so no data
    // may come out. Taking off the last 3 bytes removes the whole end mark, since its 16 bits and
    // at most 7 bits of padding fit in them.
    for (size_t cut : {size_t{3}, stream.size() / 3, stream.size() - 3}) {
        const Bytes part(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(cut));
        for (size_t chunk : {0u, 1000u}) {
            const Decoded decoded = Decode(part, chunk);
            EXPECT_EQ(decoded.end.fault, StreamFault::TruncatedStream) << cut;
            EXPECT_EQ(decoded.end.FaultByte(), cut);
            // What was decoded before the fault has to reach the sink. Bytes still held back in
            // the decoder would make the data shorter than the count.
            EXPECT_EQ(decoded.data.size(), decoded.end.decoded);
            if (cut > 3) {
                EXPECT_GT(decoded.data.size(), cut);  // text: more bytes than the stream has
            } else {
                EXPECT_TRUE(decoded.data.empty());
            }
            // The data must be the start of the input, with no made-up bytes from the token that
            // was cut.
            EXPECT_TRUE(std::equal(decoded.data.begin(), decoded.data.end(), input.begin())) << cut;
        }
    }
}

TEST(StreamDecoder, WithoutASinkItChecksAndCounts) {
    const Bytes input = implode_test::TextLike(100000, 5);
    Bytes stream = Encode(input);
    explode::Exploder exploder;
    explode::StreamEnd end = exploder.RunOver(stream, {});
    EXPECT_TRUE(end.ok());
    EXPECT_EQ(end.decoded, input.size());
    EXPECT_EQ(end.streamBytes, stream.size());
    // One flipped bit may break the stream or give another valid one, so no fixed result is
    // expected. The run without a sink has to agree with the run that has one.
    stream[stream.size() / 2] ^= 0x10;  // some fault, or other data of another length
    const Decoded checked = Decode(stream);
    // The exploder that already read the good stream is used again, so nothing of that first run
    // may leak into this result.
    end = exploder.RunOver(stream, {});
    EXPECT_EQ(end.fault, checked.end.fault);
    EXPECT_EQ(end.faultBit, checked.end.faultBit);
    EXPECT_EQ(end.decoded, checked.end.decoded);
}

// Counts its calls through the context and accepts only the first: the count becomes 1 and gives
// true, then 2 and gives false.
bool RefuseSecond(void* context, const uint8_t*, size_t) { return ++*static_cast<int*>(context) < 2; }

TEST(StreamDecoder, ASinkThatRefusesStopsTheDecoding) {
    // The run is long enough that its data reaches the sink in more than one call. If it all came
    // in a single call, the refusal would never happen.
    const Bytes input = implode_test::RunOf(500000, 7);
    const Bytes stream = Encode(input);
    int calls = 0;
    const explode::StreamEnd end = explode::ExplodeBytes(stream, {RefuseSecond, &calls});
    EXPECT_EQ(end.fault, StreamFault::WriteRefused);
    // Exactly two calls: after a refusal the sink must not be called again, not even to hand over
    // what is left.
    EXPECT_EQ(calls, 2);
    EXPECT_LT(end.decoded, input.size());
}

ptrdiff_t FailAfterOne(void* context, uint8_t* buffer, size_t size) {
    auto& input = *static_cast<ChunkedInput*>(context);
    // The first read passes its chunk on, and every later one gives -1, the sign of an error. An
    // input that has run out is a different case and must not look the same.
    return input.calls > 0 ? -1 : ChunkedInput::Read(context, buffer, size);
}

TEST(StreamDecoder, AReadErrorIsNotTakenForTheEnd) {
    const Bytes stream = Encode(implode_test::TextLike(10000, 1));
    ChunkedInput input{stream, 100};
    explode::Exploder exploder;
    const explode::StreamEnd end = exploder.Run(FailAfterOne, &input, {});
    EXPECT_EQ(end.fault, StreamFault::ReadFailed);
    // The fault stands where the bytes received so far end, after the one chunk of 100. The fault
    // code alone tells this from a truncated stream, which is placed the same way.
    EXPECT_EQ(end.FaultByte(), 100u);
}

TEST(StreamDecoder, OneExploderReadsStreamsOneAfterAnother) {
    const Bytes first = implode_test::TextLike(5000, 1);
    const Bytes second = implode_test::RandomBytes(3000, 2);
    Bytes both = Encode(first);
    const Bytes secondStream = Encode(second);
    both.insert(both.end(), secondStream.begin(), secondStream.end());
    // With chunks of 100000 the first read takes in both streams. The second run must then start
    // from the bytes the exploder kept, because the callback has nothing more to give.
    for (size_t chunk : {1u, 333u, 100000u}) {
        ChunkedInput input{both, chunk};
        // One exploder and one input serve both runs, and their order matters: the second run goes
        // on where the first stream ended, at a byte boundary because of the padding.
        explode::Exploder exploder;
        Bytes data;
        ASSERT_TRUE(exploder.Run(ChunkedInput::Read, &input, {Collect, &data}).ok());
        EXPECT_TRUE(data == first) << chunk;
        // Collect appends, so the first stream's data has to go before the second run.
        data.clear();
        ASSERT_TRUE(exploder.Run(ChunkedInput::Read, &input, {Collect, &data}).ok()) << chunk;
        EXPECT_TRUE(data == second) << chunk;
        EXPECT_TRUE(exploder.Rest().empty());
    }
}

}  // namespace
}  // namespace explode_test
