// decoder_test.cpp - the test decoder itself: it reads what the format allows, the encoder
// never writes (distance 1, lengths 517 and 518), and rejects malformed streams with the
// fault named, never reading past the stream.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/implode_decoder.h"

namespace implode_test {
namespace {

// Builds a stream bit by bit after the two header bytes.
class StreamBuilder {
public:
    // Neither argument is checked, so tests can write headers the decoder must refuse. The
    // defaults 0 and 6 form a header it accepts.
    StreamBuilder(uint8_t literalMode = 0, uint8_t distanceBits = 6) : bytes_{literalMode, distanceBits} {}

    // Appends the low n bits of value, bit 0 first, opening a new zero byte whenever the current
    // one is full. Unused bits of the last byte therefore stay 0, which the decoder requires after
    // the end mark. Literal 'a' and the end mark give C2 02 FE 01: 0x61 shifted past its 0 flag,
    // then 0xFF01 from bit 9 on.
    StreamBuilder& Bits(unsigned n, uint32_t value) {
        for (unsigned i = 0; i < n; ++i, ++bit_) {
            if (bit_ % 8 == 0) bytes_.push_back(0);
            bytes_.back() = static_cast<uint8_t>(bytes_.back() | (((value >> i) & 1u) << (bit_ % 8)));
        }
        return *this;
    }
    StreamBuilder& Literal(uint8_t byte) { return Bits(1, 0).Bits(8, byte); }
    // From bit 0 up, 0xFF01 is flag 1, the seven 0 bits of length code 15, and x = 255.
    StreamBuilder& EndMark() { return Bits(16, 0xFF01); }
    // Returns a copy, so the result outlives the temporary builder of a chained expression.
    std::vector<uint8_t> bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    // Bits written after the header; the two header bytes are not counted.
    unsigned bit_ = 0;
};

TEST(Decoder, ReadsWhatTheFormatAllowsBeyondTheEncoder) {
    // 'q', then a copy of length 518 at distance 1: flag 1, length code 15 (7 bits, value 0),
    // x = 254, distance code 0 (2 bits, value 3), low bits 0.
    const std::vector<uint8_t> stream =
        StreamBuilder().Literal('q').Bits(1, 1).Bits(7, 0).Bits(8, 254).Bits(2, 3).Bits(6, 0).EndMark().bytes();
    const DecodedStream decoded = DecodeImplodedStream(stream);
    ASSERT_EQ(decoded.result, StreamFault::None) << decoded.Describe();
    // One literal and 518 copied bytes. At distance 1 the copy overlaps its own output, so each
    // byte repeats the one just written.
    EXPECT_EQ(decoded.data, std::vector<uint8_t>(519, 'q'));
    EXPECT_EQ(decoded.tokens, (std::vector<StreamToken>{Literal(0, 'q'), Copy(1, 518, 1)}));
    EXPECT_EQ(decoded.endOffset, stream.size());
}

TEST(Decoder, ReportsWhereTheStreamEndsAndIgnoresWhatFollows) {
    std::vector<uint8_t> stream = {0x00, 0x06, 0xC2, 0x02, 0xFE, 0x01};
    stream.insert(stream.end(), {'O', 'U', 'T'});
    const DecodedStream decoded = DecodeImplodedStream(stream);
    ASSERT_EQ(decoded.result, StreamFault::None);
    EXPECT_EQ(decoded.data, std::vector<uint8_t>{0x61});
    // Header, literal 'a' with its flag, and end mark: 41 bits, which round up to the 6 bytes
    // checked next.
    EXPECT_EQ(decoded.endBit, 16u + 9 + 16);
    EXPECT_EQ(decoded.endOffset, 6u);
}

TEST(Decoder, TwoByteCopiesTakeTwoLowBitsWhateverTheHeader) {
    // Low bits 2 under distance code 0 mean distance 2 + 1 = 3. Taking d low bits instead would
    // swallow the start of the end mark.
    for (uint8_t d : {4, 5, 6}) {
        // "abc", then a 2-byte copy at distance 3: length code 0, distance code 0, low bits 2.
        const std::vector<uint8_t> stream = StreamBuilder(0, d)
                                                .Literal('a').Literal('b').Literal('c')
                                                .Bits(1, 1).Bits(3, 5).Bits(2, 3).Bits(2, 2)
                                                .EndMark().bytes();
        const DecodedStream decoded = DecodeImplodedStream(stream);
        ASSERT_EQ(decoded.result, StreamFault::None) << static_cast<int>(d);
        EXPECT_EQ(decoded.data, (std::vector<uint8_t>{'a', 'b', 'c', 'a', 'b'}));
    }
}

TEST(Decoder, RejectsMalformedStreams) {
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        StreamFault result;
    };
    const std::vector<uint8_t> one = {0x00, 0x06, 0xC2, 0x02, 0xFE, 0x01};
    std::vector<uint8_t> padded = one;
    // The 41 bits of the stream use only bit 0 of its last byte; this sets the highest of the
    // seven padding bits.
    padded.back() |= 0x80;
    // "copy too far" asks for distance 2 with one byte written. In "copy cut in its distance" the
    // builder's three zero bits follow the lone 1, and 1, 0, 0, 0 is still no whole distance code.
    const Case cases[] = {
        {"no bytes", {}, StreamFault::TruncatedHeader},
        {"one byte", {0x00}, StreamFault::TruncatedHeader},
        {"literal mode 2", {0x02, 0x06, 0x01, 0xFF}, StreamFault::BadLiteralMode},
        {"dictionary code 7", {0x00, 0x07, 0x01, 0xFF}, StreamFault::BadDictionaryCode},
        {"dictionary code 3", {0x00, 0x03, 0x01, 0xFF}, StreamFault::BadDictionaryCode},
        {"header only", {0x00, 0x06}, StreamFault::TruncatedStream},
        {"end mark cut", {0x00, 0x06, 0x01}, StreamFault::TruncatedStream},
        {"literal cut", {0x00, 0x06, 0xC2}, StreamFault::TruncatedStream},
        {"copy first", StreamBuilder().Bits(1, 1).Bits(3, 5).Bits(2, 3).Bits(2, 0).EndMark().bytes(),
         StreamFault::CopyBeforeStart},
        {"copy too far", StreamBuilder().Literal('a').Bits(1, 1).Bits(2, 3).Bits(2, 3).Bits(6, 1).EndMark().bytes(),
         StreamFault::CopyBeforeStart},
        {"copy cut in its distance", StreamBuilder().Literal('a').Bits(1, 1).Bits(2, 3).Bits(1, 1).bytes(),
         StreamFault::TruncatedStream},
        {"padding bit set", padded, StreamFault::NonZeroPadding},
    };
    for (const Case& c : cases) {
        const DecodedStream decoded = DecodeImplodedStream(c.stream);
        EXPECT_EQ(decoded.result, c.result) << c.name << ": " << decoded.Describe();
    }
}

TEST(Decoder, StopsAtTheOutputLimit) {
    // 'q' and copies of 518 at distance 1: each 20 bits for 518 bytes.
    StreamBuilder builder;
    builder.Literal('q');
    for (int i = 0; i < 10; ++i) builder.Bits(1, 1).Bits(7, 0).Bits(8, 254).Bits(2, 3).Bits(6, 0);
    const std::vector<uint8_t> stream = builder.EndMark().bytes();
    // The limit is inclusive: the output is exactly 5181 bytes, and a limit of 5180 fails in the
    // last copy.
    EXPECT_EQ(DecodeImplodedStream(stream, 1 + 10 * 518).result, StreamFault::None);
    EXPECT_EQ(DecodeImplodedStream(stream, 10 * 518).result, StreamFault::OutputTooLong);
}

}  // namespace
}  // namespace implode_test
