// round_trip_test.cpp - the encoder over a table of inputs and every dictionary size: each
// stream decodes to its input, keeps the encoder's limits on lengths and distances, and is
// byte for byte the reference encoder's stream; different read sizes give the same stream;
// the same input packed alone, after other inputs (with the index's stamps of any age) or in
// a work area full of garbage gives the same stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "implode/work_area.h"
#include "tests/implode/implode_test_util.h"
#include "tests/support/reference_implode.h"

namespace implode_test {
namespace {

// ============================================================================================
// The table
// ============================================================================================

// `unit` repeated (and cut) to `size` bytes.
Bytes Cycle(const std::string& unit, size_t size) {
    Bytes out(size);
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(unit[i % unit.size()]);
    return out;
}

Bytes Joined(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// 8191 bytes: the last block holds 4095, so the pair key of the last position (window
// position 8707) takes the byte behind the window, the low byte of the position index's
// first slot, and the last copy is measured past the window's end, over that index. In a
// fresh work area the key is 0, the position is alone in its bucket and lies in slot 0:
// 03 22 behind the window. Two earlier copies of the input's last ten bytes go on with 00
// (the byte at the window's end), then one with 03 22 and the other with 01, so which of
// them the last copy takes shows what the index held behind the window.
Bytes LastCopyPastTheWindow() {
    Bytes out = DistinctPairs(8191, 0x60, 91);
    const auto place = [&out](size_t at, std::initializer_list<uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    };
    const std::initializer_list<uint8_t> last = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'};
    out[4095] = 0;  // the byte that lies at the window's end in the last block
    place(5000, {0xC0});
    place(5001, last);
    place(5011, {0x00, 0x03, 0x22, 0xC1});
    place(6000, {0xC2});
    place(6001, last);
    place(6011, {0x00, 0x01, 0xC3});
    place(8180, {0xC4});
    place(8181, last);
    return out;
}

const std::vector<NamedInput>& Inputs() {
    static const std::vector<NamedInput> inputs = [] {
        std::vector<NamedInput> table;
        // Sizes around every boundary: the look-ahead, the first blocks, their multiples.
        for (size_t size :
             {0u, 1u, 2u, 3u, 515u, 516u, 517u, 4095u, 4096u, 4097u, 8191u, 8192u, 8193u, 12287u, 12288u, 12289u}) {
            const std::string n = std::to_string(size);
            table.push_back({"random " + n, RandomBytes(size, size)});
            table.push_back({"text " + n, TextLike(size, size)});
            table.push_back({"run " + n, RunOf(size, 0x5A)});
            table.push_back({"period 3 of " + n, Periodic(size, 3, size)});
        }
        // A short run: its last copy ties on every candidate unless the bytes past the end
        // continue the run, so it shows what an earlier call left there.
        table.push_back({"run 1000", RunOf(1000, 0x5A)});
        table.push_back({"8191 bytes whose last copy is measured past the window", LastCopyPastTheWindow()});
        table.push_back({"random 30000", RandomBytes(30000, 1)});
        table.push_back({"text 40000", TextLike(40000, 2)});
        table.push_back({"zeros 30000", RunOf(30000, 0x00)});
        table.push_back({"ones 30000", RunOf(30000, 0xFF)});
        // 4093: every repeat near the farthest distance, where a list that starts afresh
        // too early loses candidates that are still in reach.
        for (size_t period : {2u, 7u, 100u, 515u, 516u, 517u, 1500u, 4093u, 4095u}) {
            table.push_back({"period " + std::to_string(period), Periodic(20000, period, period)});
        }
        // Matches of 516 where the list of candidates is long: the newest such lies just
        // before P, and the oldest, which wins, at the start of the periodic stretch, in
        // an earlier copy of it, or in a copy that ends inside the stretch's first period.
        for (size_t before : {512u, 513u, 514u, 515u}) {
            table.push_back({"aba after " + std::to_string(before) + " of its bytes",
                             Joined({Cycle("aba", before), Cycle("aba", 3000)})});
        }
        table.push_back(
            {"a run after a shorter one", Joined({RandomBytes(100, 5), RunOf(100, 'c'), {'d'}, RunOf(3000, 'c')})});
        table.push_back({"period 3 again after random bytes",
                         Joined({Cycle("abc", 540), RandomBytes(700, 6), Cycle("abc", 3000)})});
        for (NamedInput& input : AdversarialInputs(24000)) table.push_back(std::move(input));
        return table;
    }();
    return inputs;
}

// ============================================================================================
// Checks
// ============================================================================================

// The encoder writes copies of 2 to 516 bytes, from distance 2 to dictionary size - 1, and
// 2-byte copies only up to distance 256.
void ExpectEncoderLimits(const std::vector<StreamToken>& tokens, uint16_t dictionarySize) {
    for (const StreamToken& token : tokens) {
        if (token.kind != StreamToken::Kind::Copy) continue;
        EXPECT_GE(token.length, 2) << token;
        EXPECT_LE(token.length, 516) << token;
        EXPECT_GE(token.distance, 2u) << token;
        EXPECT_LE(token.distance, dictionarySize - 1u) << token;
        if (token.length == 2) {
            EXPECT_LE(token.distance, 256u) << token;
        }
    }
}

struct Packed {
    std::vector<uint8_t> stream;
    std::vector<uint8_t> reference;
    std::vector<StreamToken> tokens;
};

// Compresses with `area` as it stands, checks the stream decodes to the input and equals
// the reference encoder's stream over the same bytes past the end of the input.
Packed PackAndCheck(const Bytes& input, uint16_t dictionarySize, WorkAreaBlock& area,
                    std::span<const uint16_t> readSizes = {}) {
    Packed packed;
    const Compression compression = CompressBytes(input, 0, dictionarySize, area.get(), readSizes);
    EXPECT_EQ(compression.result, implode::ImplodeResult::Complete);
    EXPECT_FALSE(compression.calls.readAfterEnd);
    packed.stream = compression.stream;
    packed.tokens = TokensOf(packed.stream, input);
    ExpectEncoderLimits(packed.tokens, dictionarySize);
    const std::vector<uint8_t> tail = TailAfterInput(area.get(), input.size(), dictionarySize);
    packed.reference = ReferenceImplode(input, 0, dictionarySize, tail);
    EXPECT_TRUE(packed.stream == packed.reference)
        << "differs from the reference encoder: " << DecodeImplodedStream(packed.reference).Describe();
    return packed;
}

// ============================================================================================
// Tests
// ============================================================================================

class RoundTrip : public testing::TestWithParam<std::tuple<size_t, uint16_t>> {
protected:
    const NamedInput& input() const { return Inputs()[std::get<0>(GetParam())]; }
    uint16_t dictionarySize() const { return std::get<1>(GetParam()); }
};

TEST_P(RoundTrip, MatchesTheReferenceWhateverTheReadSizes) {
    WorkAreaBlock fresh;
    const Packed first = PackAndCheck(input().bytes, dictionarySize(), fresh);
    const uint16_t halves[] = {2048};
    const uint16_t odd[] = {1, 7, 4096, 333, 2048, 4095};
    for (std::span<const uint16_t> sizes : {std::span<const uint16_t>(halves), std::span<const uint16_t>(odd)}) {
        WorkAreaBlock area;
        EXPECT_TRUE(PackAndCheck(input().bytes, dictionarySize(), area, sizes).stream == first.stream)
            << "read sizes changed the stream";
    }
}

TEST_P(RoundTrip, SameStreamAloneOrAfterOtherInputs) {
    WorkAreaBlock fresh;
    const Packed clean = PackAndCheck(input().bytes, dictionarySize(), fresh);

    WorkAreaBlock garbage;
    std::memset(garbage.bytes, 0xA5, sizeof garbage.bytes);
    WorkAreaBlock reused;  // used before for other data, with another dictionary size
    CompressBytes(RandomBytes(9000, 77), 0, 1024, reused.get());
    CompressBytes(RunOf(5000, input().bytes.empty() ? 0 : input().bytes.back()), 0, dictionarySize(), reused.get());
    WorkAreaBlock same;  // used before for this very input
    CompressBytes(input().bytes, 0, dictionarySize(), same.get());
    WorkAreaBlock doubled;  // used before for the input twice: its own bytes follow its end
    Bytes twice = input().bytes;
    twice.insert(twice.end(), input().bytes.begin(), input().bytes.end());
    CompressBytes(twice, 0, dictionarySize(), doubled.get());

    // Used before for the input twice, its stamps then moved on to just below where a call
    // starts them again, or to just there: the lists go on with stamps far from 0, or start
    // afresh.
    WorkAreaBlock farOn;
    WorkAreaBlock restarted;
    for (auto [area, first] : {std::pair{&farOn, implode::kStampsRestartAt - 65536},
                               std::pair{&restarted, implode::kStampsRestartAt - 4096}}) {
        CompressBytes(twice, 0, dictionarySize(), area->get());
        implode::WorkArea& record = *static_cast<implode::WorkArea*>(area->get());
        record.slidBytes = first;
        record.stampsCheck = ~first;
    }

    // Garbage whose stamp base is small, as a call's may be, but whose check does not match
    // it: its lists, of stamps that would seem newer than the base, are emptied too.
    WorkAreaBlock garbageLowBase;
    std::memset(garbageLowBase.bytes, 0x25, sizeof garbageLowBase.bytes);
    static_cast<implode::WorkArea*>(garbageLowBase.get())->slidBytes = 4096;

    for (WorkAreaBlock* area : {&garbage, &garbageLowBase, &reused, &same, &doubled, &farOn, &restarted}) {
        const Packed dirty = PackAndCheck(input().bytes, dictionarySize(), *area);
        EXPECT_TRUE(dirty.stream == clean.stream) << "the stream depends on what the work area held";
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, RoundTrip,
                         testing::Combine(testing::Range<size_t>(0, Inputs().size()),
                                          testing::ValuesIn(kDictionarySizes)),
                         [](const testing::TestParamInfo<RoundTrip::ParamType>& instance) {
                             std::string name = Inputs()[std::get<0>(instance.param)].name + " d" +
                                                std::to_string(std::get<1>(instance.param));
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace implode_test
