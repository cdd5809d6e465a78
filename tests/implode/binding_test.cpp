// binding_test.cpp - Implode and its transfer callbacks over real files on channels 1 and 2:
// what ReadChunk is asked and delivers, how often channel 1 is read, that channel 2 gets
// exactly the encoder's bytes, and the 64-bit remaining count.
//
// The encoder is run once through Implode itself and, where the call sequence is checked,
// through ImplodeStream with the relays wrapped by recording callbacks.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "implode/binding.h"
#include "implode/implode.h"
#include "tests/implode/implode_session.h"
#include "tests/runtime/channel_harness.h"
#include "tests/support/implode_inputs.h"

namespace implode {
namespace {

using runtime::ChannelMode;

// ============================================================================================
// Recording relays
// ============================================================================================

std::vector<std::pair<int, int>> gReads;  // per ReadChunk: count asked, bytes delivered
std::vector<int> gWrites;                 // per WriteChunk: count

int16_t RecordedRead(uint8_t* buffer, int16_t& count) {
    const int asked = count;
    const int16_t delivered = ReadRelay(buffer, count);
    gReads.emplace_back(asked, delivered);
    return delivered;
}

void RecordedWrite(uint8_t* buffer, int16_t& count) {
    gWrites.push_back(count);
    WriteRelay(buffer, count);
    EXPECT_EQ(count, 0);
}

// ============================================================================================
// Fixture
// ============================================================================================

class Binding : public runtime::testing::ChannelTest {
protected:
    // Opens `bytes` as the source on channel 1 and PACKED.VRN on channel 2, and sets the
    // remaining count to the source's length, as the driver does.
    void OpenChannels(const implode_test::Bytes& bytes) {
        WriteHostFile("SOURCE.TXT", std::string(bytes.begin(), bytes.end()));
        runtime::OpenChannel(DosPath("SOURCE.TXT"), kSourceChannel, ChannelMode::Binary);
        runtime::OpenChannel(DosPath("PACKED.VRN"), kPackedChannel, ChannelMode::Output);
        SetRemainingCount(runtime::ChannelLength(kSourceChannel));
        platform::seam::ClearLog();
    }

    // Closes both channels and gives what channel 2 received.
    implode_test::Bytes Packed() {
        runtime::CloseChannel(kSourceChannel);
        runtime::CloseChannel(kPackedChannel);
        const std::string bytes = ReadHostFile("PACKED.VRN");
        return implode_test::Bytes(bytes.begin(), bytes.end());
    }

    // Runs the encoder on the open channels through the recording relays.
    void RunRecorded() {
        gReads.clear();
        gWrites.clear();
        EXPECT_EQ(ImplodeStream(RecordedRead, RecordedWrite, area_.get(), kBinaryLiterals, kPackDictionarySize),
                  ImplodeResult::Complete);
    }

    // The stream that the encoder writes for `bytes`.
    static implode_test::Bytes StreamOf(const implode_test::Bytes& bytes) {
        implode_test::WorkAreaBlock fresh;
        return implode_test::CompressBytes(bytes, kBinaryLiterals, kPackDictionarySize, fresh.get()).stream;
    }

    implode_test::WorkAreaBlock area_;
};

using Reads = std::vector<std::pair<int, int>>;

// ============================================================================================
// Call sequences
// ============================================================================================

TEST_F(Binding, EmptySourceIsNeverReadAndGivesTheEndMarkAlone) {
    OpenChannels({});
    RunRecorded();
    EXPECT_EQ(gReads, (Reads{{4096, 0}}));
    EXPECT_EQ(gWrites, std::vector<int>{4});
    EXPECT_TRUE(Counts(runtime::testing::kRead).empty());
    EXPECT_EQ(Packed(), (implode_test::Bytes{0x00, 0x06, 0x01, 0xFF}));
}

TEST_F(Binding, ReadsAreWholeTransferBuffersExceptTheLast) {
    struct Case {
        size_t size;
        Reads reads;
        size_t channelReads;  // DOS reads of channel 1, which reads ahead a buffer at a time
    };
    const Case cases[] = {
        {5000, {{4096, 2048}, {2048, 2048}, {4096, 904}, {3192, 0}}, 2},
        {4096, {{4096, 2048}, {2048, 2048}, {4096, 0}}, 1},
        {100, {{4096, 100}, {3996, 0}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const implode_test::Bytes source = implode_test::TextLike(c.size, c.size);
        OpenChannels(source);
        RunRecorded();
        EXPECT_EQ(gReads, c.reads);
        EXPECT_EQ(Counts(runtime::testing::kRead), std::vector<uint16_t>(c.channelReads, runtime::kChannelBufferSize));
        EXPECT_EQ(RemainingCount(), 0);
        EXPECT_EQ(Packed(), StreamOf(source));
    }
}

TEST_F(Binding, WriteChunkWithNothingWritesNothing) {
    OpenChannels({});
    uint8_t buffer[1] = {0x55};
    int16_t count = 0;
    WriteRelay(buffer, count);
    EXPECT_TRUE(Packed().empty());
}

// ============================================================================================
// Implode
// ============================================================================================

TEST_F(Binding, ChannelTwoGetsTheEncoderBytesUnchangedAndTheTrailerRightAfter) {
    // Random bytes give streams full of 10, 13 and 26, which must pass untranslated.
    const implode_test::Bytes source = implode_test::RandomBytes(30000, 8);
    OpenChannels(source);
    EXPECT_EQ(Implode(area_.get(), 4096, 0), 0);
    runtime::PrintToChannel(kPackedChannel, "OUTPUTFILENAMESOURCE.TXT", true);
    implode_test::Bytes expected = StreamOf(source);
    for (uint8_t byte : std::initializer_list<uint8_t>{10, 13, 26})
        ASSERT_NE(std::find(expected.begin(), expected.end(), byte), expected.end());
    const std::string trailer = "OUTPUTFILENAMESOURCE.TXT\r\n";
    expected.insert(expected.end(), trailer.begin(), trailer.end());
    EXPECT_EQ(Packed(), expected);
}

TEST_F(Binding, BadParametersAreGivenBackAndTouchNoChannel) {
    OpenChannels(implode_test::TextLike(500, 1));
    EXPECT_EQ(Implode(area_.get(), 1000, 0), 1);
    EXPECT_EQ(Implode(area_.get(), 4096, 2), 2);
    EXPECT_TRUE(Counts(runtime::testing::kRead).empty());
    EXPECT_EQ(RemainingCount(), 500);
    EXPECT_TRUE(Packed().empty());
}

TEST_F(Binding, RemainingCountsOf2GiBAndMoreAreNotCutTo32Bits) {
    OpenChannels(implode_test::TextLike(100, 1));
    const int64_t huge = (int64_t{3} << 30) + 5;
    SetRemainingCount(huge);
    uint8_t buffer[4096];
    int16_t count = 4096;
    EXPECT_EQ(ReadRelay(buffer, count), 2048);
    EXPECT_EQ(count, 2048);
    EXPECT_EQ(RemainingCount(), huge - 2048);
    Packed();
}

}  // namespace
}  // namespace implode
