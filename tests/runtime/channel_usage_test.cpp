// channel_usage_test.cpp - the errors of using a channel wrongly: its number, a channel
// that is not open, the wrong mode, a channel or a file that is open already. None of
// them reaches DOS's file functions.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "tests/runtime/channel_harness.h"
#include "tests/runtime/failing_allocation.h"

namespace runtime::testing {
namespace {

using enum ErrorNumber;

class ChannelUsageTest : public ChannelTest {
protected:
    // Runs `body`, which must raise `number` without opening, creating or reading a file.
    void ExpectRefusal(ErrorNumber number, const std::function<void()>& body) {
        platform::seam::ClearLog();
        size_t fileRequests = 0;
        ExpectError(number, [&] {
            try {
                body();
            } catch (const ProcessExit&) {
                // Writes are left out: the end sequence writes out what open channels hold.
                fileRequests = Requests(kOpen).size() + Requests(kCreate).size() + Requests(kCreateNew).size() +
                               Requests(kRead).size();
                throw;
            }
        });
        EXPECT_EQ(fileRequests, 0u);
    }

    std::array<uint8_t, 16> buffer_{};
};

TEST_F(ChannelUsageTest, ChannelNumbersOutside1To255AndChannelsNotOpenGive52) {
    for (const int channel : {0, 256, -1, 7}) {
        SCOPED_TRACE(channel);
        if (channel != 7) {
            ExpectRefusal(kBadFileNameOrNumber, [&] { OpenChannel(DosPath("A.DAT"), channel, ChannelMode::Binary); });
            ExpectRefusal(kBadFileNameOrNumber, [&] { CloseChannel(channel); });
        }
        ExpectRefusal(kBadFileNameOrNumber, [&] { ReadBlock(channel, buffer_.data(), 16); });
        ExpectRefusal(kBadFileNameOrNumber, [&] { PrintToChannel(channel, "x", false); });
        ExpectRefusal(kBadFileNameOrNumber, [&] { ChannelLength(channel); });
    }
    ExpectRefusal(kBadFileNameOrNumber, [&] { OpenChannel("", 1, ChannelMode::Binary); });
    // Channel 255 is a channel like any other.
    OpenChannel(DosPath("LAST.DAT"), 255, ChannelMode::Binary);
    CloseChannel(255);
}

TEST_F(ChannelUsageTest, ClosingAChannelThatIsNotOpenDoesNothing) {
    OpenChannel(DosPath("A.DAT"), 1, ChannelMode::Binary);
    CloseChannel(1);
    platform::seam::ClearLog();
    CloseChannel(1);
    CloseChannel(2);
    EXPECT_TRUE(platform::seam::Log().empty());
}

TEST_F(ChannelUsageTest, AChannelInTheWrongModeGives54) {
    const struct {
        ChannelMode mode;
        bool print;  // print to it; otherwise read from it
    } cases[] = {
        {ChannelMode::Binary, true},
        {ChannelMode::Output, false},
        {ChannelMode::OutputNew, false},
    };
    int file = 0;
    for (const auto& entry : cases) {
        SCOPED_TRACE(file);
        OpenChannel(DosPath("MODE" + std::to_string(++file)), 1, entry.mode);
        if (entry.print) {
            ExpectRefusal(kBadFileMode, [&] { PrintToChannel(1, "x", false); });
        } else {
            ExpectRefusal(kBadFileMode, [&] { ReadBlock(1, buffer_.data(), 16); });
        }
    }
}

TEST_F(ChannelUsageTest, ANegativeOrOversizedCountGives5) {
    OpenChannel(DosPath("A.DAT"), 1, ChannelMode::Binary);
    ExpectRefusal(kIllegalFunctionCall, [&] { ReadBlock(1, buffer_.data(), -1); });
    OpenChannel(DosPath("A.DAT"), 1, ChannelMode::Binary);
    ExpectRefusal(kIllegalFunctionCall, [&] { ReadBlock(1, buffer_.data(), 65536); });
}

TEST_F(ChannelUsageTest, NoMemoryForOpeningGives7AndLeavesNoChannel) {
    const std::string name = DosPath("MEMORY.DAT");
    ExpectRefusal(kOutOfMemory, [&] {
        FailNextAllocation();
        OpenChannel(name, 1, ChannelMode::Binary);
    });
    EXPECT_FALSE(HostFileExists("MEMORY.DAT"));
    ExpectRefusal(kBadFileNameOrNumber, [&] { ChannelLength(1); });
}

TEST_F(ChannelUsageTest, AnOpenChannelCannotBeOpenedAgain) {
    OpenChannel(DosPath("FIRST.VRN"), 2, ChannelMode::Output);
    PrintToChannel(2, "kept", false);
    ExpectRefusal(kFileAlreadyOpen, [&] { OpenChannel(DosPath("SECOND.VRN"), 2, ChannelMode::Output); });
    // The end sequence wrote out what the first file's buffer held.
    EXPECT_EQ(ReadHostFile("FIRST.VRN"), "kept");
    EXPECT_FALSE(HostFileExists("SECOND.VRN"));
}

TEST_F(ChannelUsageTest, OneFileOnTwoChannelsOnlyWhenNeitherIsOutput) {
    WriteHostFile("SAME.DAT", "same");
    // The mode already open, the mode asked for, the name asked for, and whether it conflicts.
    const struct {
        ChannelMode open;
        ChannelMode asked;
        const char* name;
        bool conflicts;
    } cases[] = {
        {ChannelMode::Binary, ChannelMode::Binary, "SAME.DAT", false},
        {ChannelMode::Binary, ChannelMode::Output, "SAME.DAT", true},
        {ChannelMode::Output, ChannelMode::Binary, "SAME.DAT", true},
        {ChannelMode::Output, ChannelMode::Output, "SAME.DAT", true},
        {ChannelMode::Binary, ChannelMode::OutputNew, "SAME.DAT", true},
        {ChannelMode::Output, ChannelMode::Binary, "same.dat    ", true},
        {ChannelMode::Output, ChannelMode::Binary, "SUB\\..\\SAME.DAT", true},
        {ChannelMode::Output, ChannelMode::Binary, "OTHER.DAT", false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        OpenChannel(DosPath("SAME.DAT"), 1, entry.open);
        if (entry.conflicts) {
            ExpectRefusal(kFileAlreadyOpen, [&] { OpenChannel(DosPath(entry.name), 2, entry.asked); });
        } else {
            OpenChannel(DosPath(entry.name), 2, entry.asked);
            CloseChannel(2);
            CloseChannel(1);
        }
    }
}

}  // namespace
}  // namespace runtime::testing
