// channel_critical_test.cpp - the channels' critical-error handler: the error number of
// every critical-error code, and what becomes of the file that was being opened, closed
// or written when the critical error came.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/channels.h"
#include "tests/runtime/channel_harness.h"

namespace runtime::testing {
namespace {

using enum ErrorNumber;

using platform::seam::Answer;
using platform::seam::Request;

constexpr bool kDisk = true;
constexpr bool kCharacter = false;

using ChannelCriticalTest = ChannelTest;

// ============================================================================================
// Error numbers
// ============================================================================================

// A critical error, the DOS it happens under, and the run-time error it gives.
struct CriticalCase {
    uint8_t code;
    bool isDisk;
    uint16_t extended;  // the extended error it leaves; 0: DOS's own for the code
    uint8_t dosMajor;
    ErrorNumber error;
};

const CriticalCase kCriticalCases[] = {
    {0, kDisk, 0, 5, kPermissionDenied},                                     // write-protected
    {1, kDisk, 0, 5, kDeviceUnavailable},                                    // unknown unit
    {9, kCharacter, 0, 5, kOutOfPaper},                                      // out of paper
    {9, kDisk, 0, 5, kOutOfPaper},         {10, kDisk, 0, 5, kDeviceFault},  // write fault
    {10, kCharacter, 0, 5, kDeviceFault},  {2, kDisk, 0, 5, kDiskNotReady},  // not ready
    {7, kDisk, 0, 5, kDiskMediaError},                                       // unknown media
    {2, kCharacter, 0, 5, kDeviceTimeout}, {7, kCharacter, 0, 5, kDeviceIoError},
    {11, kDisk, 0, 5, kDeviceIoError},                                             // read fault
    {12, kDisk, 0, 5, kDeviceIoError},                                             // general failure
    {3, kDisk, 0, 5, kDeviceIoError},      {12, kDisk, 32, 5, kPermissionDenied},  // a sharing violation comes first
    {2, kDisk, 33, 3, kPermissionDenied},                                          // and a lock violation
    {12, kDisk, 32, 2, kDeviceIoError},                                            // DOS 2 reports neither
    {0, kDisk, 0, 2, kPermissionDenied},
};

TEST_F(ChannelCriticalTest, EveryCriticalErrorCodeGivesItsError) {
    std::array<uint8_t, 2048> block{};
    for (const CriticalCase& entry : kCriticalCases) {
        SCOPED_TRACE("code " + std::to_string(entry.code) + (entry.isDisk ? " disk" : " device") + ", extended " +
                     std::to_string(entry.extended) + ", DOS " + std::to_string(entry.dosMajor));
        WriteHostFile("SOURCE.DAT", "source");
        OpenChannel(DosPath("SOURCE.DAT"), 1, ChannelMode::Binary);
        RespondVersion(entry.dosMajor, entry.dosMajor == 2 ? 10 : 0);
        Respond(kRead, Answer::CriticalError(entry.code, entry.isDisk, entry.extended));
        const std::vector<Request> log = LogOfError(entry.error, [&] { ReadBlock(1, block.data(), 2048); });
        // A write-protected disk has its buffers reset before the report.
        EXPECT_EQ(Only(log, kResetDisk).size(), entry.code == 0 ? 1u : 0u);
    }
}

TEST_F(ChannelCriticalTest, TheHandlerIsOnInterrupt24hFromTheStart) {
    EXPECT_EQ(platform::GetVector(platform::kCriticalErrorInterrupt).critical, &ChannelCriticalErrorHandler);
}

TEST_F(ChannelCriticalTest, OutsideAChannelOperationACriticalErrorFailsTheRequestOnly) {
    // A console line on a redirected output whose writes meet write faults: nothing ends.
    Respond(kWrite, Answer::CriticalError(10, kCharacter), 1);
    PrintLine("console");
    PrintLine("more");
    EXPECT_EQ(Requests(kWrite).size(), 2u) << "one request a line";

    // The failure report's own writes fail the same way, one request per byte, once.
    Respond(kDirectConsole, Answer::CriticalError(10, kCharacter));
    std::array<uint8_t, 16> block{};
    platform::seam::ClearLog();
    EXPECT_EQ(ExitCodeOf([&] { ReadBlock(9, block.data(), 16); }), 255);
    // The location stands for its 9 characters.
    const std::string report = "\r\nBad file name or number in module TOLVA    at address XXXX:XXXX\r\n";
    EXPECT_EQ(Requests(kDirectConsole).size(), report.size());
}

// ============================================================================================
// The file in hand
// ============================================================================================

TEST_F(ChannelCriticalTest, AFileBeingOpenedLosesItsHandleAndIsNotCut) {
    WriteHostFile("KEEP.VRN", "kept bytes");
    Respond(kDeviceInformation, Answer::CriticalError(12));
    const std::vector<Request> log =
        LogOfError(kDeviceIoError, [&] { OpenChannel(DosPath("KEEP.VRN"), 2, ChannelMode::Output); });
    // The handle of the open closed by the handler; the end sequence finds no channel.
    ASSERT_EQ(Only(log, kDeviceInformation).size(), 1u);
    const std::vector<Request> closes = Only(log, kClose);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].handle, Only(log, kDeviceInformation)[0].handle);
    EXPECT_TRUE(Only(log, kWrite).empty());
    EXPECT_EQ(ReadHostFile("KEEP.VRN"), "kept bytes");
}

TEST_F(ChannelCriticalTest, AFileJustCreatedLosesItsHandleWhenItsCloseFails) {
    RespondInTurn(kClose, {Answer::CriticalError(2)});
    const std::vector<Request> log =
        LogOfError(kDiskNotReady, [&] { OpenChannel(DosPath("NEW.DAT"), 1, ChannelMode::Binary); });
    // The create's close met the critical error; the handler closed that handle itself.
    const std::vector<Request> closes = Only(log, kClose);
    ASSERT_EQ(closes.size(), 2u);
    EXPECT_EQ(closes[0].handle, closes[1].handle);
    EXPECT_EQ(Only(log, kOpen).size(), 1u) << "no second open";
}

TEST_F(ChannelCriticalTest, AFileBeingClosedLosesItsHandleAndItsChannel) {
    OpenChannel(DosPath("CLOSE.DAT"), 1, ChannelMode::Binary);
    RespondInTurn(kClose, {Answer::CriticalError(12)});
    const std::vector<Request> log = LogOfError(kDeviceIoError, [&] { CloseChannel(1); });
    const std::vector<Request> closes = Only(log, kClose);
    ASSERT_EQ(closes.size(), 2u) << "the close, then the handler's own";
    EXPECT_EQ(closes[0].handle, closes[1].handle);
}

TEST_F(ChannelCriticalTest, AChannelWhoseBufferCannotBeWrittenIsFreed) {
    OpenChannel(DosPath("FULL.VRN"), 2, ChannelMode::Output);
    PrintToChannel(2, std::string(kChannelBufferSize, 'b'), false);
    RespondInTurn(kWrite, {Answer::PassOn(), Answer::CriticalError(0)});
    const std::vector<Request> log = LogOfError(kPermissionDenied, [&] { PrintToChannel(2, "c", false); });
    // The cut and the one write that failed; the end sequence does not write it again.
    EXPECT_EQ(Only(log, kWrite).size(), 2u);
    EXPECT_EQ(Only(log, kClose).size(), 1u);
    ExpectError(kBadFileNameOrNumber, [&] { PrintToChannel(2, "d", false); });
}

}  // namespace
}  // namespace runtime::testing
