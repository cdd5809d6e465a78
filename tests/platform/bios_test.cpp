// bios_test.cpp - the BIOS tick count in real-mode memory, the tick wait, and the video
// output with its cursor column and the screen geometry.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/platform/platform_test.h"

namespace platform::testsupport {
namespace {

// These tests feed known values in through the seam and check what a program would see. A lambda
// replaces the tick source, and PeekWord, PeekByte and WaitForTickChange are compared with its
// counts. Characters sent to VideoWriteCharacter move a column that GetScreenGeometry reports.
// That column and the tick source outlive a single call, so the fixture calls seam::Restart on
// both sides of a test, and a test can count on starting at column 0.
class Bios : public ::testing::Test {
protected:
    void SetUp() override { seam::Restart(); }
    void TearDown() override { seam::Restart(); }
};

TEST_F(Bios, TickCountLiesAt0040006C) {
    // The four bytes of the count differ, so a byte in the wrong place shows. From linear 0x46C
    // upward they are C3, A5, 17, 00.
    seam::SetTickSource([] { return 0x0017A5C3u; });
    EXPECT_EQ(PeekWord(0x0040, 0x006C), 0xA5C3);
    EXPECT_EQ(PeekWord(0x0000, 0x046C), 0xA5C3);
    EXPECT_EQ(PeekWord(0x0040, 0x006E), 0x0017);
    EXPECT_EQ(PeekWord(0x0000, 0x046E), 0x0017);
    // Linear address is segment * 16 + offset: 0x0046 * 16 + 0x000C = 0x46C, as is 0x0040 * 16 +
    // 0x006C.
    EXPECT_EQ(PeekWord(0x0046, 0x000C), 0xA5C3);  // the same linear address
    // A word that straddles the two halves takes A5 as its low byte and 17 as its high byte.
    EXPECT_EQ(PeekWord(0x0000, 0x046D), 0x17A5);
    EXPECT_EQ(PeekWord(0x0000, 0x046B), 0xC300);  // half of the word is outside the count
    EXPECT_EQ(PeekWord(0x0000, 0x046F), 0x0000);
    EXPECT_EQ(PeekByte(0x0040, 0x006C), 0xC3);
    EXPECT_EQ(PeekByte(0x0040, 0x006F), 0x00);
    // Addresses outside the count read as zero. 0x0040:0x006A and 0x0040:0x0070 are the words
    // directly before and after it. 0xFFFF:0x000F is linear 0xFFFFF, so the second byte of that
    // word lies past the first megabyte.
    for (const auto& [segment, offset] : std::vector<std::pair<uint16_t, uint16_t>>{
             {0, 0}, {0x0040, 0x006A}, {0x0040, 0x0070}, {0xB800, 0}, {0xFFFF, 0x000F}, {0x0040, 0x0010}}) {
        EXPECT_EQ(PeekWord(segment, offset), 0) << segment << ":" << offset;
        EXPECT_EQ(PeekByte(segment, offset), 0) << segment << ":" << offset;
    }
}

TEST_F(Bios, TheSourceIsAskedAtEveryRead) {
    uint32_t ticks = 0x100;
    // The source advances at every call, so a word read must ask once. Asking once for each byte
    // would make the second read miss 0x101.
    seam::SetTickSource([&ticks] { return ticks++; });
    EXPECT_EQ(PeekWord(0, 0x46C), 0x100);
    EXPECT_EQ(PeekWord(0, 0x46C), 0x101);
    EXPECT_EQ(PeekByte(0, 0x46C), 0x02);
}

TEST_F(Bios, WaitForTickChangeEndsWhenTheLowByteDiffers) {
    // 0x100 and 0x200 have the low byte of 0x000; only 0x201 differs.
    std::vector<uint32_t> sequence = {0x100, 0x200, 0x201, 0x300};
    size_t reads = 0;
    // std::min repeats the last entry once the sequence runs out, so a wait that reads too often
    // fails the count instead of indexing past the end.
    seam::SetTickSource([&] { return sequence[std::min(reads++, sequence.size() - 1)]; });
    WaitForTickChange(0x00);
    EXPECT_EQ(reads, 3u);
    reads = 0;
    WaitForTickChange(0x55);  // differs at once
    EXPECT_EQ(reads, 1u);
}

TEST_F(Bios, HostClockGivesTicksSinceLocalMidnight) {
    const auto expected = [] {
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        tm local;
        localtime_r(&now.tv_sec, &local);
        const double seconds =
            (local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec + static_cast<double>(now.tv_nsec) / 1e9;
        // About 18.2065 ticks a second: 01:00:00 is 3600 seconds and gives 65543.
        return static_cast<uint32_t>(seconds * 1193182.0 / 65536.0);
    };
    const uint32_t before = expected();
    const uint32_t read = PeekWord(0, 0x46C) | static_cast<uint32_t>(PeekWord(0, 0x46E)) << 16;
    const uint32_t after = expected();
    // The count starts again from 0 at midnight, which would break the ordering the checks below
    // rely on.
    if (after < before) GTEST_SKIP() << "midnight passed";
    // Two reads of the word pair straddle no more than the ticks between them.
    EXPECT_GE(read + 1, before);
    EXPECT_LE(read, after + 1);
    EXPECT_LE(read, 0x1800AFu);
}

TEST_F(Bios, VideoKeepsTheCursorColumn) {
    std::string captured;
    seam::CaptureOutput(&captured);
    EXPECT_EQ(GetScreenGeometry().cursorColumn, 0);
    for (char c : std::string("abc")) VideoWriteCharacter(static_cast<uint8_t>(c));
    EXPECT_EQ(GetScreenGeometry().cursorColumn, 3);
    VideoWriteCharacter('\n');
    EXPECT_EQ(GetScreenGeometry().cursorColumn, 3);  // a line feed keeps the column
    VideoWriteCharacter('\b');
    EXPECT_EQ(GetScreenGeometry().cursorColumn, 2);
    VideoWriteCharacter('\r');
    EXPECT_EQ(GetScreenGeometry().cursorColumn, 0);
    VideoWriteCharacter('\b');
    EXPECT_EQ(GetScreenGeometry().cursorColumn, 0);
    // Standard output is no terminal here: 80 columns, and the 80th character wraps.
    const ScreenGeometry geometry = GetScreenGeometry();
    EXPECT_EQ(geometry.columns, 80);
    EXPECT_EQ(geometry.rows, 25);
    // Columns count from 0, so 79 characters leave the cursor in the last column, 79, without
    // wrapping yet.
    for (int i = 0; i < 79; ++i) VideoWriteCharacter('x');
    EXPECT_EQ(GetScreenGeometry().cursorColumn, 79);
    VideoWriteCharacter('x');
    EXPECT_EQ(GetScreenGeometry().cursorColumn, 0);
    // Control characters reach the output unchanged, even the backspace that could not move the
    // cursor, and the wrap adds no line feed of its own.
    EXPECT_EQ(captured, "abc\n\b\r\b" + std::string(80, 'x'));
}

TEST_F(Bios, GeometryIsTheTerminals) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pseudo terminal";
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    winsize size{};
    // 132 by 43 differs from the 80 by 25 given without a terminal, so the fallback cannot pass
    // for the real size.
    size.ws_col = 132;
    size.ws_row = 43;
    ASSERT_EQ(ioctl(terminal, TIOCSWINSZ, &size), 0);
    ScreenGeometry geometry;
    {
        const RedirectedDescriptor output(1, terminal);
        geometry = GetScreenGeometry();
        // At 80 columns these 100 characters would wrap and leave the cursor at 20.
        for (int i = 0; i < 100; ++i) VideoWriteCharacter('y');
        EXPECT_EQ(GetScreenGeometry().cursorColumn, 100);  // no wrap before column 132
    }
    EXPECT_EQ(geometry.columns, 132);
    EXPECT_EQ(geometry.rows, 43);
    close(terminal);
    close(master);
}

}  // namespace
}  // namespace platform::testsupport
