// key_rule_test.cpp - the key rule against hand-computed cases: the working key, the block
// length, which key byte each source byte gets around block boundaries, the unscrambling
// sink whatever the chunks it is handed, and the running key with its fix-up, which
// together must give exactly the key rule's bytes for every size.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "explode/explode.h"
#include "tests/support/implode_inputs.h"

namespace {

using explode::WorkingKey;

// A key whose bytes are single bits: XORed onto zeros, each byte shows which key byte it got.
constexpr WorkingKey kBits = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};

// XOR with zero leaves the key byte itself, so the result at each offset is the key byte that
// ApplyKey chose there for a source of this size.
std::vector<uint8_t> KeyBytesOf(uint64_t size) {
    std::vector<uint8_t> zeros(size, 0);
    explode::ApplyKey(kBits, size, 0, zeros);
    return zeros;
}

TEST(KeyRule, WorkingKeyIsTheKeyXoredWithTheMaskRepeated) {
    const explode::ScrambleKey key = {'4', '0', '7', '1', '9', '2', '3', '6'};
    // The mask has six bytes against the key's eight, so it starts over at the seventh: '3' (0x33)
    // ^ 0x5A gives 0x69 and '6' (0x36) ^ 0xC3 gives 0xF5.
    const explode::KeyMask mask = {0x5A, 0xC3, 0x17, 0x8E, 0x64, 0xB9};
    EXPECT_EQ(explode::MakeWorkingKey(key, mask), (WorkingKey{0x6E, 0xF3, 0x20, 0xBF, 0x5D, 0x8B, 0x69, 0xF5}));
    const explode::ScrambleKey zeros = {'0', '0', '0', '0', '0', '0', '0', '0'};
    const explode::KeyMask ones = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    EXPECT_EQ(explode::MakeWorkingKey(zeros, ones), (WorkingKey{0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x31, 0x32}));
    EXPECT_EQ(explode::BuildWorkingKey(),
              explode::MakeWorkingKey(explode::BuildScrambleKey(), explode::BuildKeyMask()));
    // Passing the build's key back through the parser shows that it has the form the parser
    // accepts.
    const explode::ScrambleKey build = explode::BuildScrambleKey();
    EXPECT_EQ(explode::ParseScrambleKey(std::string(build.begin(), build.end())), build);
}

// Sizes on both sides of a multiple of the key length and of 4096, short of a block and
// of several blocks.
TEST(KeyRule, BlockLengthAroundKeyAndBlockBoundaries) {
    // The expected lengths follow min(size, 4096) less size % 8, except that a source shorter than
    // the key is one block of its own size. So 4099 gives 4096 - 3 = 4093, and 100 gives 100 - 4 =
    // 96.
    const std::pair<uint64_t, uint64_t> cases[] = {
        {0, 0},       {5, 5},       {7, 7},       {8, 8},       {9, 8},        {100, 96},
        {4095, 4088}, {4096, 4096}, {4099, 4093}, {4104, 4096}, {10000, 4096}, {10003, 4093},
    };
    for (const auto& [size, block] : cases) EXPECT_EQ(explode::BlockLength(size), block) << size;
}

TEST(KeyRule, EachByteGetsTheKeyByteOfItsPlaceInItsBlock) {
    struct Case {
        uint64_t size;
        uint64_t offset;
        unsigned keyByte;
    };
    // The key starts over at each block, not just every eight bytes. With size 4099 the block is
    // 4093 long, so offset 4092 gets key byte 4092 % 8 = 4 and offset 4093 begins again at 0.
    const Case cases[] = {
        {5, 0, 0},       {5, 4, 4},        {100, 95, 7},     {100, 96, 0},      {100, 99, 3},
        {4099, 4092, 4}, {4099, 4093, 0},  {4099, 4098, 5},  {4104, 4095, 7},   {4104, 4096, 0},
        {4104, 4101, 5}, {10003, 8185, 4}, {10003, 8186, 0}, {10003, 10002, 0}, {10000, 8192, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyBytesOf(c.size)[c.offset], kBits[c.keyByte]) << c.size << " @ " << c.offset;
    }
}

TEST(KeyRule, AnyStretchGetsWhatTheWholeSourceGives) {
    for (uint64_t size : {uint64_t{0}, uint64_t{3}, uint64_t{4099}, uint64_t{10003}, uint64_t{20000}}) {
        const std::vector<uint8_t> whole = KeyBytesOf(size);
        std::vector<uint8_t> pieces(size, 0);
        // The pieces grow as 1, 4, 13, 40 and so on, so they start at offsets 0, 1, 5, 18, out of
        // step with the key, and the later ones run across block boundaries. Size 0 makes no call
        // at all.
        for (uint64_t at = 0, step = 1; at < size; at += step, step = step * 3 + 1) {
            const uint64_t n = std::min(step, size - at);
            explode::ApplyKey(kBits, size, at, std::span(pieces.data() + at, n));
        }
        EXPECT_EQ(pieces, whole) << size;
    }
}

TEST(KeyRule, ApplyingTwiceRestores) {
    const std::vector<uint8_t> source = implode_test::RandomBytes(12345, 8);
    std::vector<uint8_t> data = source;
    explode::ApplyKey(explode::BuildWorkingKey(), data.size(), 0, data);
    // Without this check an ApplyKey that changed nothing would pass the test.
    EXPECT_NE(data, source);
    explode::ApplyKey(explode::BuildWorkingKey(), data.size(), 0, data);
    EXPECT_EQ(data, source);
}

TEST(KeyRule, ParsesKeysAndMasks) {
    EXPECT_EQ(explode::ParseScrambleKey("12345678"), (explode::ScrambleKey{'1', '2', '3', '4', '5', '6', '7', '8'}));
    for (const char* bad : {"", "1234567", "123456789", "1234567a", "1234 678"}) {
        EXPECT_EQ(explode::ParseScrambleKey(bad), std::nullopt) << bad;
    }
    const explode::KeyMask mask = {0x5A, 0xC3, 0x17, 0x8E, 0x64, 0xB9};
    // One run of twelve hex digits or six separate values, in either case of letter; the digits
    // are hex even without 0x.
    for (const char* good : {"5AC3178E64B9", "5ac3178e64b9", "0x5AC3178E64B9", "0x5A,0xC3,0x17,0x8E,0x64,0xB9",
                             "5a c3 17 8e 64 b9", "0x5A, 0xC3, 0x17, 0x8E, 0x64, 0xB9"}) {
        EXPECT_EQ(explode::ParseKeyMask(good), mask) << good;
    }
    EXPECT_EQ(explode::ParseKeyMask("1,2,3,4,5,0xF"), (explode::KeyMask{1, 2, 3, 4, 5, 15}));
    // Refused here are too few or too many digits or values, a character that is not hex, a value
    // above 0xFF, and a 0x with no digits after it.
    for (const char* bad : {"", "5AC3178E64B", "5AC3178E64B9AA", "0x5A,0xC3,0x17,0x8E,0x64", "1,2,3,4,5,6,7",
                            "5A,C3,17,8E,64,G9", "5A,C3,17,8E,64,100", "0x,C3,17,8E,64,B9", "5AC3178E64BZ"}) {
        EXPECT_EQ(explode::ParseKeyMask(bad), std::nullopt) << bad;
    }
}

// Accepts every chunk, so a false from the unscrambling sink below cannot originate here.
bool Collect(void* context, const uint8_t* data, size_t size) {
    auto& bytes = *static_cast<std::vector<uint8_t>*>(context);
    bytes.insert(bytes.end(), data, data + size);
    return true;
}

TEST(KeyRule, TheUnscramblingSinkTakesAnyChunks) {
    const uint64_t size = 70003;
    const std::vector<uint8_t> zeros(size, 0);
    // Size 70003 has blocks of 4093 bytes, so these chunks are a single byte, exactly one block,
    // and two lengths that span several blocks and end off a boundary.
    for (size_t chunk : {size_t{1}, size_t{4093}, size_t{16384}, size_t{50000}}) {
        std::vector<uint8_t> out;
        explode::Unscrambler unscrambler(kBits, size, {Collect, &out});
        const explode::Sink sink = unscrambler.AsSink();
        for (size_t at = 0; at < size; at += chunk) {
            ASSERT_TRUE(sink.write(sink.context, zeros.data() + at, std::min<size_t>(chunk, size - at)));
        }
        EXPECT_EQ(out, KeyBytesOf(size)) << chunk;
        EXPECT_EQ(unscrambler.offset(), size);
    }
}

TEST(RunningKey, WithItsFixUpGivesTheKeyOfEverySize) {
    const uint64_t sizes[] = {0, 1, 7, 8, 9, 4088, 4095, 4096, 4097, 4099, 4103, 4104, 8191, 10003, 65541, 70000};
    for (uint64_t size : sizes) {
        const std::vector<uint8_t> expected = KeyBytesOf(size);
        // In place, or copied from the decoded bytes (all 0 here) over bytes it must replace.
        for (const bool copied : {false, true}) {
            const std::vector<uint8_t> zeros(size, 0);
            std::vector<uint8_t> data(size, copied ? 0xA5 : 0);
            // In uneven pieces, as the output buffer hands them over.
            for (uint64_t at = 0; at < size; at += 1000) {
                const uint64_t part = std::min<uint64_t>(1000, size - at);
                if (copied) {
                    explode::CopyUnderRunningKey(kBits, at, zeros.data() + at, std::span(data).subspan(at, part));
                } else {
                    explode::ApplyRunningKey(kBits, at, std::span(data).subspan(at, part));
                }
            }
            if (explode::RunningKeyNeedsFixing(size)) {
                for (uint64_t at = 0; at < size; at += 3000) {
                    const uint64_t part = std::min<uint64_t>(3000, size - at);
                    explode::FixRunningKey(kBits, size, at, std::span(data).subspan(at, part));
                }
            }
            EXPECT_EQ(data, expected) << "size " << size << (copied ? ", copied" : "");
        }
    }
}

TEST(RunningKey, NeedsFixingOnlyWhereTheKeyRestartsWithinABlock) {
    const struct {
        uint64_t size;
        bool needs;
    } cases[] = {{0, false},    {5, false},    {4095, false},    {4096, false},        {4097, true},
                 {4104, false}, {10003, true}, {1 << 20, false}, {(1 << 20) + 6, true}};
    for (const auto& c : cases) EXPECT_EQ(explode::RunningKeyNeedsFixing(c.size), c.needs) << c.size;
}

}  // namespace
