// channel_failure_test.cpp - DOS failures while a channel moves bytes: the flush at its
// three occasions, the short write of a full disk, reads, moves and the close.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/runtime/channel_harness.h"

namespace runtime::testing {
namespace {

using enum ErrorNumber;

using platform::seam::Answer;
using platform::seam::Request;

// Extended error numbers, given as the second argument of Answer::Failure. They refine the plain
// code: on a disk file, Failure(5) gives kPathFileAccessError, but Failure(5, kSharing) or
// Failure(5, kLock) gives kPermissionDenied.
constexpr uint16_t kSharing = 32;
constexpr uint16_t kLock = 33;

using ChannelFailureTest = ChannelTest;

// ============================================================================================
// Flush
// ============================================================================================

// A write's answer and the error it gives.
struct WriteCase {
    const char* what;
    bool device;  // the channel is a character device
    uint8_t dosMajor;
    Answer write;  // the answer to the write of the buffer
    ErrorNumber error;
};

// The same answer is judged by the kind of channel: ShortTransfer(100) is kDiskFull on a file but
// kDeviceIoError on a device, and a device gives kDeviceIoError even with a sharing violation. A
// short transfer is no DOS failure, so the channel has to find it by comparing counts, down to a
// count of 0.
const WriteCase kWriteCases[] = {
    {"denied", false, 5, Answer::Failure(5), kPathFileAccessError},
    {"sharing violation", false, 5, Answer::Failure(5, kSharing), kPermissionDenied},
    {"lock violation", false, 3, Answer::Failure(5, kLock), kPermissionDenied},
    {"general failure", false, 5, Answer::Failure(31), kPathFileAccessError},
    {"denied on a device", true, 5, Answer::Failure(5, kSharing), kDeviceIoError},
    {"disk full", false, 5, Answer::ShortTransfer(100), kDiskFull},
    {"device full", true, 5, Answer::ShortTransfer(100), kDeviceIoError},
    {"nothing written", false, 5, Answer::ShortTransfer(0), kDiskFull},
};

// What makes the channel write its buffer out.
enum class FlushTrigger {
    NextByte,  // the byte after a full buffer
    Length,    // ChannelLength
    Close,     // CloseChannel
};

// Runs each of the eight answers with each of the three triggers, 24 passes in all, since the
// error and the clean-up must not depend on what caused the flush.
TEST_F(ChannelFailureTest, AFailedFlushClosesTheChannelAndGivesItsError) {
    // Numbers the files FLUSH1 to FLUSH24, so that no pass finds bytes left by an earlier one when
    // the file size is checked.
    int file = 0;
    for (const WriteCase& entry : kWriteCases) {
        for (const FlushTrigger trigger : {FlushTrigger::NextByte, FlushTrigger::Length, FlushTrigger::Close}) {
            const std::string name = "FLUSH" + std::to_string(++file);
            SCOPED_TRACE(name + ": " + entry.what);
            // Set again in each pass, because ExpectError ends by dropping the scripted answers.
            RespondVersion(entry.dosMajor, 0);
            if (entry.device) {
                // The device is a host file that only the scripted 4400h answer turns into a
                // character device; that answer must be in place before OpenChannel asks for it.
                WriteHostFile(name, "");
                Respond(kDeviceInformation, Answer::WithValue(kCharacterDevice));
            }
            OpenChannel(DosPath(name), 2, ChannelMode::Output);
            // Fills the buffer exactly without writing it out: the next byte then finds no room,
            // and a length or close has bytes to flush.
            PrintToChannel(2, std::string(kChannelBufferSize, 'p'), false);
            // A disk file's first write is the cut of the pending truncation.
            std::vector<Answer> writes;
            // Answers are used up in order, so the cut must pass for entry.write to meet the
            // buffer. A device gets no cut, hence one write below instead of two.
            if (!entry.device) {
                writes.push_back(Answer::PassOn());
            }
            writes.push_back(entry.write);
            RespondInTurn(kWrite, writes);

            const std::vector<Request> log = LogOfError(entry.error, [&] {
                switch (trigger) {
                    case FlushTrigger::NextByte: PrintToChannel(2, "q", false); break;
                    case FlushTrigger::Length: ChannelLength(2); break;
                    case FlushTrigger::Close: CloseChannel(2); break;
                }
            });
            // One write of the buffer, none by the end sequence, and the handle closed once.
            const std::vector<Request> written = Only(log, kWrite);
            ASSERT_EQ(written.size(), entry.device ? 1u : 2u);
            EXPECT_EQ(written.back().count, kChannelBufferSize);
            const std::vector<Request> closes = Only(log, kClose);
            ASSERT_EQ(closes.size(), 1u);
            EXPECT_EQ(closes[0].handle, written.back().handle);
            // The cut leaves the file empty and the short write adds what it reports, so the size
            // is 100 for "disk full" and 0 for "nothing written".
            if (entry.write.kind == Answer::Short && !entry.device) {
                EXPECT_EQ(std::filesystem::file_size(HostPath(name)), entry.write.value)
                    << "the bytes that fitted stay";
            }
            ExpectError(kBadFileNameOrNumber, [&] { PrintToChannel(2, "x", false); });
        }
    }
}

TEST_F(ChannelFailureTest, AFailedCutGivesItsErrorBeforeAnyByteIsWritten) {
    WriteHostFile("CUT.VRN", "old bytes");
    OpenChannel(DosPath("CUT.VRN"), 2, ChannelMode::Output);
    PrintToChannel(2, "new", false);
    // Answers every write, the cut included. A DOS write of zero bytes sets the file's length, so
    // the single logged request with count 0 is the cut, and the three bytes of "new" were never
    // sent.
    Respond(kWrite, Answer::Failure(5));
    const std::vector<Request> log = LogOfError(kPathFileAccessError, [&] { CloseChannel(2); });
    const std::vector<Request> written = Only(log, kWrite);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].count, 0);
    EXPECT_EQ(ReadHostFile("CUT.VRN"), "old bytes");
}

// The first failure decides the error: the write's kPathFileAccessError is reported, not the
// kDeviceIoError that critical error 12 would give by itself.
TEST_F(ChannelFailureTest, ACriticalErrorWhileClosingAfterAFailureMakesNoSecondReport) {
    OpenChannel(DosPath("TWICE.VRN"), 2, ChannelMode::Output);
    PrintToChannel(2, "abc", false);
    RespondInTurn(kWrite, {Answer::PassOn(), Answer::Failure(5)});
    Respond(kClose, Answer::CriticalError(12));
    // ExpectError checks that the report line is the only one.
    ExpectError(kPathFileAccessError, [&] { CloseChannel(2); });
}

// ============================================================================================
// Reads, moves, close
// ============================================================================================

// A request of a binary channel, its answer, and the error.
struct BinaryCase {
    const char* what;
    bool device;
    platform::seam::DosFunction function;  // 3Fh read, 42h move, 3Eh close
    Answer answer;
    ErrorNumber error;
};

// The two close entries with Failure(6) differ only in the device flag, which alone turns
// kPathFileAccessError into kDeviceIoError.
const BinaryCase kBinaryCases[] = {
    {"read denied", false, kRead, Answer::Failure(5), kPathFileAccessError},
    {"read: lock violation", false, kRead, Answer::Failure(5, kLock), kPermissionDenied},
    {"read: sharing violation", false, kRead, Answer::Failure(5, kSharing), kPermissionDenied},
    {"read on a device", true, kRead, Answer::Failure(31), kDeviceIoError},
    {"move to the position", false, kSeek, Answer::Failure(6), kPathFileAccessError},
    {"close", false, kClose, Answer::Failure(6), kPathFileAccessError},
    {"close: sharing violation", false, kClose, Answer::Failure(5, kSharing), kPermissionDenied},
    {"close on a device", true, kClose, Answer::Failure(6), kDeviceIoError},
};

TEST_F(ChannelFailureTest, AFailedReadMoveOrCloseGivesItsError) {
    std::array<uint8_t, 2048> block{};
    for (const BinaryCase& entry : kBinaryCases) {
        SCOPED_TRACE(entry.what);
        WriteHostFile("SOURCE.DAT", "source");
        if (entry.device) {
            Respond(kDeviceInformation, Answer::WithValue(kCharacterDevice));
        }
        OpenChannel(DosPath("SOURCE.DAT"), 1, ChannelMode::Binary);
        // Scripted only once the channel is open, so that the failure meets the operation under
        // test and none of the opening's own requests.
        Respond(entry.function, entry.answer);
        const std::vector<Request> log = LogOfError(entry.error, [&] {
            if (entry.function == kClose) {
                CloseChannel(1);
            } else {
                // Serves the kSeek entry too, as ReadBlock also makes a move request.
                ReadBlock(1, block.data(), 2048);
            }
        });
        if (entry.function == kClose) {
            EXPECT_EQ(Only(log, kClose).size(), 1u) << "a failed close frees the channel";
        }
    }
}

// ChannelLength finds the length of a binary channel by moving the file pointer, so a failed move
// surfaces as its error.
TEST_F(ChannelFailureTest, AFailedMoveForTheLengthGivesItsError) {
    OpenChannel(DosPath("SIZE.DAT"), 1, ChannelMode::Binary);
    Respond(kSeek, Answer::Failure(6));
    ExpectError(kPathFileAccessError, [&] { ChannelLength(1); });
}

}  // namespace
}  // namespace runtime::testing
