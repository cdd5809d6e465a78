// timer_tests.cpp - PeekWord, WaitTicks and SpeakerTone against a scripted tick count and
// the port log.
#include <optional>

#include "tests/toolbox/toolbox_test.h"

namespace toolbox::test {
namespace {

class TimerTest : public ToolboxTest {
protected:
    // A tick count that starts just below a wrap of its low byte and moves on every
    // fourth read. Each read records how many port accesses had been made by then.
    void ScriptTicks() {
        seam::SetTickSource([this] {
            portsAtRead_.push_back(seam::PortLog().size());
            const uint32_t value = kFirstTick + static_cast<uint32_t>(reads_) / kReadsPerTick;
            ++reads_;
            lastTick_ = value;
            return value;
        });
    }

    int Advanced() const { return reads_ == 0 ? 0 : static_cast<int>(lastTick_ - kFirstTick); }

    static constexpr uint32_t kFirstTick = 0x000100FE;
    static constexpr int kReadsPerTick = 4;
    int reads_ = 0;
    uint32_t lastTick_ = 0;
    std::vector<size_t> portsAtRead_;
};

TEST_F(TimerTest, PeekWordReadsTheTickCount) {
    seam::SetTickSource([] { return uint32_t{0x00123456}; });
    EXPECT_EQ(PeekWord(0x0000, 0x046C), 0x3456);
    EXPECT_EQ(PeekWord(0x0040, 0x006C), 0x3456);
    EXPECT_EQ(PeekWord(0x0040, 0x006E), 0x0012);
}

TEST_F(TimerTest, WaitTicksWaitsForEachChangeOfTheLowByte) {
    // Each round reads the count once, then again until it changes: the first round
    // waits out the first tick's remaining reads, each later one a whole tick.
    const struct {
        int16_t count;
        int advanced;
        int reads;
    } cases[] = {{1, 1, 5}, {3, 3, 13}, {0, 0, 0}, {-3, 0, 0}, {-32768, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        reads_ = 0;
        ScriptTicks();
        WaitTicks(c.count);
        EXPECT_EQ(Advanced(), c.advanced);
        EXPECT_EQ(reads_, c.reads);
    }
}

TEST_F(TimerTest, SpeakerToneProgramsChannel2AndGatesTheSpeaker) {
    const struct {
        int16_t frequency;
        int16_t duration;
        std::optional<uint16_t> divisor;  // unset: nothing sounds
    } cases[] = {
        {37, 1, 32162},  {600, 1, 1983},        {static_cast<int16_t>(65535), 1, 18},
        {600, 0, 1983},  // on and off at once
        {600, -3, 1983}, {36, 1, std::nullopt}, {0, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frequency);
        seam::Reset();
        int rings = 0;
        seam::SetBellHook([&rings] { ++rings; });
        reads_ = 0;
        portsAtRead_.clear();
        ScriptTicks();
        SpeakerTone(c.frequency, c.duration);
        const std::vector<seam::PortAccess>& log = seam::PortLog();
        ASSERT_GE(log.size(), 1u);
        EXPECT_TRUE(log[0].out && log[0].port == platform::kPortTimerControl && log[0].value == 0xB6);
        if (!c.divisor) {
            EXPECT_EQ(log.size(), 1u);
            EXPECT_EQ(reads_, 0);
            EXPECT_EQ(rings, 0);
            continue;
        }
        ASSERT_EQ(log.size(), 7u);
        const struct {
            bool out;
            uint16_t port;
        } expected[] = {{true, 0x43}, {true, 0x42},  {true, 0x42}, {false, 0x61},
                        {true, 0x61}, {false, 0x61}, {true, 0x61}};
        for (size_t i = 0; i < log.size(); ++i) {
            EXPECT_EQ(log[i].out, expected[i].out) << i;
            EXPECT_EQ(log[i].port, expected[i].port) << i;
        }
        EXPECT_EQ(log[1].value, *c.divisor & 0xFF);
        EXPECT_EQ(log[2].value, *c.divisor >> 8);
        EXPECT_EQ(log[4].value, log[3].value | 0x03);
        EXPECT_EQ(log[6].value, log[5].value & ~0x03);
        EXPECT_EQ(log[5].value & 0x03, 0x03) << "the speaker sounds while the wait runs";
        // The wait stands between switching on and switching off.
        EXPECT_EQ(Advanced(), c.duration > 0 ? c.duration : 0);
        for (const size_t ports : portsAtRead_) EXPECT_EQ(ports, 5u);
        EXPECT_EQ(rings, 1);
    }
}

}  // namespace
}  // namespace toolbox::test
