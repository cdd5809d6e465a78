// ports_test.cpp - timer channel 2, the speaker gate, the terminal bell and the port log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/platform/platform_test.h"

namespace platform::testsupport {
namespace {

// Drives the emulated timer and speaker ports through PortOut and PortIn and checks what is read
// back, when the bell rings and what is logged. A hook counts the rings in bells_ in place of the
// real bell, and the restarts around a test keep port state from leaking into the next one. The
// last test uses the real bell in a child process.
class Ports : public ::testing::Test {
protected:
    void SetUp() override {
        seam::Restart();
        seam::SetBellHook([this] { ++bells_; });
    }
    void TearDown() override { seam::Restart(); }
    int bells_ = 0;
};

TEST_F(Ports, Channel2TakesItsCountLowThenHigh) {
    PortOut(kPortTimerControl, 0xB6);
    PortOut(kPortTimerChannel2, 0xA2);  // 32162 = 7DA2h
    PortOut(kPortTimerChannel2, 0x7D);
    // Reading alternates as writing does: the low byte A2h first, then the high byte 7Dh.
    EXPECT_EQ(PortIn(kPortTimerChannel2), 0xA2);
    EXPECT_EQ(PortIn(kPortTimerChannel2), 0x7D);
    EXPECT_EQ(PortIn(kPortTimerControl), 0xB6);
    // A new control word starts again with the low byte.
    PortOut(kPortTimerChannel2, 0x12);
    // The lone 12h left the channel waiting for a high byte; without this control word, 34h would
    // be taken as that byte.
    PortOut(kPortTimerControl, 0xB6);
    PortOut(kPortTimerChannel2, 0x34);
    PortOut(kPortTimerChannel2, 0x00);
    EXPECT_EQ(PortIn(kPortTimerChannel2), 0x34);
    EXPECT_EQ(PortIn(kPortTimerChannel2), 0x00);
}

TEST_F(Ports, SpeakerPortReadsWhatWasWritten) {
    EXPECT_EQ(PortIn(kPortSpeaker), 0);
    PortOut(kPortSpeaker, 0x4C);
    EXPECT_EQ(PortIn(kPortSpeaker), 0x4C);
    EXPECT_EQ(PortIn(0x60), 0xFF);  // no other device is there
}

TEST_F(Ports, TheBellRingsWhenGateAndDataBothBecomeSet) {
    // Bits 0 and 1 are the gate and the data. A ring needs a change from not both set to both set,
    // so 03h, 01h, 03h rings twice, while 07h after 03h adds nothing.
    const struct {
        std::vector<uint8_t> writes;
        int bells;
    } cases[] = {
        {{0x03}, 1},
        {{0x01, 0x03}, 1},
        {{0x02, 0x03}, 1},
        {{0x03, 0x03, 0x07}, 1},  // already sounding
        {{0x03, 0x00, 0x03}, 2},
        {{0x03, 0x01, 0x03}, 2},
        {{0x01, 0x02, 0xFC}, 0},  // never both
        {{0xFF}, 1},
    };
    for (const auto& test : cases) {
        // Without a restart the 03h left by the third row would still be sounding, and the fourth
        // row would count 0 rings instead of 1.
        seam::Restart();
        bells_ = 0;
        seam::SetBellHook([this] { ++bells_; });
        for (uint8_t value : test.writes) PortOut(kPortSpeaker, value);
        EXPECT_EQ(bells_, test.bells) << ::testing::PrintToString(test.writes);
    }
}

TEST_F(Ports, EveryAccessIsLogged) {
    PortOut(kPortTimerControl, 0xB6);
    const uint8_t speaker = PortIn(kPortSpeaker);
    PortOut(kPortSpeaker, speaker | 3);
    IoDelay();
    const std::vector<seam::PortAccess>& log = seam::PortLog();
    // IoDelay adds no entry, so two writes and one read make three.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_TRUE(log[0].out);
    EXPECT_EQ(log[0].port, kPortTimerControl);
    EXPECT_EQ(log[0].value, 0xB6);
    EXPECT_FALSE(log[1].out);
    EXPECT_EQ(log[1].port, kPortSpeaker);
    EXPECT_EQ(log[1].value, 0);
    EXPECT_TRUE(log[2].out);
    EXPECT_EQ(log[2].value, 3);
    EXPECT_TRUE(seam::Log().empty());  // ports are no DOS requests
}

TEST_F(Ports, WithoutATerminalTheToneIsSilent) {
    char name[] = "/tmp/tolva-bell-XXXXXX";
    const int capture = mkstemp(name);
    ASSERT_GE(capture, 0);
    // The child gives up its terminal and its output descriptors, so the test runner keeps its
    // own.
    const int status = StatusOfChild([capture] {
        setsid();  // no controlling terminal any more
        dup2(capture, 1);
        dup2(capture, 2);
        seam::Reset();  // the real bell
        PortOut(kPortSpeaker, 0x03);
        PortOut(kPortSpeaker, 0x00);
        return true;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Parent and child share the open file, so anything the child printed would show in its size
    // here.
    struct stat captured;
    ASSERT_EQ(fstat(capture, &captured), 0);
    EXPECT_EQ(captured.st_size, 0);  // nothing on standard output or error
    close(capture);
    unlink(name);
}

}  // namespace
}  // namespace platform::testsupport
