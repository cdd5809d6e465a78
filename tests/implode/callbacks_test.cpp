// callbacks_test.cpp - how the encoder calls its two callbacks: reads of 1 to 4096 bytes,
// 4096 at the start of every block and then what is missing of it, none after a 0; writes
// of 2048 bytes and one final write of 0 to 2048; a callback's changes to its count and a
// read that gives more than asked change nothing.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/implode/implode_test_util.h"

namespace implode_test {
namespace {

TEST(Callbacks, ReadsAskForWhatIsMissingOfTheBlock) {
    // 2048 bytes per read, as the driver's transfer routine delivers them.
    const Bytes input = RandomBytes(5000, 9);
    const uint16_t halves[] = {2048};
    WorkAreaBlock area;
    const Compression packed = CompressBytes(input, 0, 4096, area.get(), halves);
    EXPECT_EQ(packed.calls.readAsked, (std::vector<int>{4096, 2048, 4096, 3192}));
    EXPECT_EQ(packed.calls.readGiven, (std::vector<int>{2048, 2048, 904, 0}));
    TokensOf(packed.stream, input);
}

TEST(Callbacks, ReadCountsStayWithinOneBlockAndStopAtTheFirstZero) {
    const uint16_t odd[] = {1, 4095, 7, 2048, 333};
    for (size_t size : {0u, 1u, 4095u, 4096u, 4097u, 8192u, 12289u, 20000u}) {
        SCOPED_TRACE(size);
        const Bytes input = TextLike(size, size);
        WorkAreaBlock area;
        const Compression packed = CompressBytes(input, 0, 2048, area.get(), odd);
        const CallLog& calls = packed.calls;
        EXPECT_FALSE(calls.readAfterEnd);
        ASSERT_FALSE(calls.readGiven.empty());
        EXPECT_EQ(calls.readGiven.back(), 0);
        int missing = 4096;  // of the block being filled
        for (size_t i = 0; i < calls.readAsked.size(); ++i) {
            EXPECT_EQ(calls.readAsked[i], missing) << "read " << i;
            missing -= calls.readGiven[i];
            if (missing == 0) missing = 4096;
        }
        TokensOf(packed.stream, input);
    }
}

TEST(Callbacks, WritesAre2048BytesAndOneFinalRest) {
    for (size_t size : {0u, 3000u, 20000u, 70000u}) {
        SCOPED_TRACE(size);
        const Bytes input = RandomBytes(size, size);
        WorkAreaBlock area;
        const Compression packed = CompressBytes(input, 0, 4096, area.get());
        const std::vector<int>& writes = packed.calls.writeCounts;
        ASSERT_FALSE(writes.empty());
        EXPECT_TRUE(std::all_of(writes.begin(), writes.end() - 1, [](int n) { return n == 2048; }));
        EXPECT_GE(writes.back(), 0);
        EXPECT_LE(writes.back(), 2048);
        EXPECT_EQ(packed.stream[0], 0);
        EXPECT_EQ(packed.stream[1], 6);
    }
}

// A read callback that, whenever it fills the whole count, claims 100 bytes more.
const Bytes* gInput = nullptr;
size_t gDelivered = 0;
int16_t OverclaimingRead(uint8_t* buffer, int16_t& count) {
    const size_t n = std::min<size_t>(static_cast<size_t>(count), gInput->size() - gDelivered);
    std::copy_n(gInput->begin() + static_cast<std::ptrdiff_t>(gDelivered), n, buffer);
    gDelivered += n;
    return static_cast<int16_t>(n < static_cast<size_t>(count) ? n : n + 100);
}
std::vector<uint8_t> gStream;
void CollectingWrite(uint8_t* buffer, int16_t& count) { gStream.insert(gStream.end(), buffer, buffer + count); }

TEST(Callbacks, AReadThatClaimsMoreThanAskedCountsAsAsked) {
    const Bytes input = TextLike(9000, 4);
    gInput = &input;
    gDelivered = 0;
    gStream.clear();
    WorkAreaBlock area;
    ASSERT_EQ(implode::ImplodeStream(OverclaimingRead, CollectingWrite, area.get(), 0, 4096),
              implode::ImplodeResult::Complete);
    WorkAreaBlock fresh;
    EXPECT_TRUE(gStream == CompressBytes(input, 0, 4096, fresh.get()).stream);
}

}  // namespace
}  // namespace implode_test
