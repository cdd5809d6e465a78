// key_test.cpp - the running key that extraction applies while it decodes, and the fix-up
// that turns it into the key of the source's size: together they must give exactly the
// key rule's bytes for every size, on both sides of the block and key boundaries.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "untolva/key.h"

namespace untolva {
namespace {

const explode::WorkingKey kKey = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

std::vector<uint8_t> Pattern(uint64_t size) {
    std::vector<uint8_t> data(size);
    for (uint64_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
    return data;
}

TEST(RunningKey, WithItsFixUpGivesTheKeyOfEverySize) {
    const uint64_t sizes[] = {0, 1, 7, 8, 9, 4088, 4095, 4096, 4097, 4099, 4103, 4104, 8191, 10003, 65541, 70000};
    for (uint64_t size : sizes) {
        std::vector<uint8_t> expected = Pattern(size);
        explode::ApplyKey(kKey, size, 0, expected);
        std::vector<uint8_t> data = Pattern(size);
        // In uneven pieces, as the output buffer hands them over.
        for (uint64_t at = 0; at < size; at += 1000) {
            const uint64_t part = std::min<uint64_t>(1000, size - at);
            ApplyRunningKey(kKey, at, std::span(data).subspan(at, part));
        }
        if (RunningKeyNeedsFixing(size)) {
            for (uint64_t at = 0; at < size; at += 3000) {
                const uint64_t part = std::min<uint64_t>(3000, size - at);
                FixRunningKey(kKey, size, at, std::span(data).subspan(at, part));
            }
        }
        EXPECT_EQ(data, expected) << "size " << size;
    }
}

TEST(RunningKey, NeedsFixingOnlyWhereTheKeyRestartsWithinABlock) {
    const struct {
        uint64_t size;
        bool needs;
    } cases[] = {{0, false},    {5, false},    {4095, false},    {4096, false},        {4097, true},
                 {4104, false}, {10003, true}, {1 << 20, false}, {(1 << 20) + 6, true}};
    for (const auto& c : cases) EXPECT_EQ(RunningKeyNeedsFixing(c.size), c.needs) << c.size;
}

TEST(RunningKey, BuildKeyUnlessOptionsNameOthers) {
    Options options;
    EXPECT_EQ(ChosenWorkingKey(options), explode::BuildWorkingKey());
    options.key = explode::ScrambleKey{'0', '0', '0', '0', '0', '0', '0', '0'};
    options.mask = explode::KeyMask{0x30, 0x30, 0x30, 0x30, 0x30, 0x31};
    EXPECT_EQ(ChosenWorkingKey(options), (explode::WorkingKey{0, 0, 0, 0, 0, 1, 0, 0}));
}

}  // namespace
}  // namespace untolva
