// pack_file_test.cpp - PackFile in-process on real files: the packed file's bytes, its
// name, and what a failure at each stage leaves behind (the source as it was, no
// incomplete packed file, the failure report and exit code 255).
//
// The tick count is scripted, so the packed file's number is known; DOS's answers are
// scripted to make a pass or a channel fail where a healthy disk would not.
#include <random>
#include <span>
#include <string>
#include <vector>

#include "driver/pack_file.h"
#include "driver/scramble.h"
#include "driver/tolva.h"
#include "tests/driver/driver_test.h"
#include "tests/support/implode_decoder.h"

namespace driver::test {
namespace {

const runtime::Text kTestKey = "31415926";
constexpr uint16_t kDeviceInformation = 0x4400;
constexpr uint16_t kDiskFile = 0x02;
constexpr uint32_t kTick = 1234;

std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

class PackFileTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        Start({});
        gScrambleKey = kTestKey;
        gDictionarySize = kDictionarySize;
        gLiteralMode = kLiteralMode;
        seam::SetTickSource([] { return kTick; });
    }

    // The start sequence with standard input and output as files, then `extra` for every
    // other request.
    void Start(seam::Hook extra) {
        seam::SetHook([extra](const seam::Request& request) {
            if (request.function == kDeviceInformation) return seam::Answer::WithValue(kDiskFile);
            return extra ? extra(request) : seam::Answer::PassOn();
        });
        const char* words[] = {"tolva", nullptr};
        runtime::StartProgram(1, const_cast<char**>(words));
        output_.clear();
    }

    // The source's bytes as a reader gets them back from the packed file `packed`, and the
    // trailer that follows the stream.
    struct Unpacked {
        std::string data;
        std::string trailer;
    };
    Unpacked Unpack(const std::string& packed) const {
        const std::string bytes = FileBytes(packed);
        const auto* begin = reinterpret_cast<const uint8_t*>(bytes.data());
        const implode_test::DecodedStream stream = implode_test::DecodeImplodedStream(std::span(begin, bytes.size()));
        EXPECT_EQ(stream.result, implode_test::StreamFault::None) << stream.Describe();
        std::string data(stream.data.begin(), stream.data.end());
        const runtime::Text working = WorkingKey(kTestKey);
        const int64_t block = BlockLength(static_cast<int64_t>(data.size()), 8);
        for (size_t x = 0; x < data.size(); ++x) data[x] ^= working[(x % block) % 8];
        return {data, bytes.substr(stream.endOffset)};
    }
};

// ============================================================================================
// A packed file
// ============================================================================================

TEST_F(PackFileTest, ThePackedFileIsTheScrambledStreamAndTheTrailer) {
    const std::string original = RandomBytes(10003, 1) + "\r\n\x1a";
    MakeFile("A.TXT", original);
    PackFile("A.TXT       ");
    EXPECT_EQ(output_, "Imploding A.TXT\r\n");
    const Unpacked unpacked = Unpack("1234.VRN");
    EXPECT_EQ(unpacked.data, original);
    EXPECT_EQ(unpacked.trailer, "OUTPUTFILENAMEA.TXT       \r\n");
    EXPECT_EQ(FileBytes("A.TXT"), original);
}

TEST_F(PackFileTest, TheNumberMovesPastEveryNameThatIsTaken) {
    MakeFile("1234.VRN", "an earlier run's packed file");
    MakeFile("1235", "a bare number");
    MakeFile("A.TXT", "first");
    MakeFile("B.TXT", "second");
    PackFile("A.TXT       ");
    PackFile("B.TXT       ");  // in the same tick: the number moves on again
    EXPECT_EQ(FileBytes("1234.VRN"), "an earlier run's packed file");
    EXPECT_EQ(FileBytes("1235"), "a bare number");
    EXPECT_EQ(Unpack("1236.VRN").data, "first");
    EXPECT_EQ(Unpack("1237.VRN").data, "second");
}

TEST_F(PackFileTest, APackedFileNameHoldsEightDigitsAtMost) {
    EXPECT_EQ(PackedFileName("0"), "0.VRN       ");
    EXPECT_EQ(PackedFileName("99999999"), "99999999.VRN");
    EXPECT_EQ(ExitCodeOf([] { PackedFileName("100000000"); }), 255);
    EXPECT_NE(output_.find("\r\nToo many files in module TOLVA    at address "), std::string::npos) << output_;
}

// ============================================================================================
// Failures
// ============================================================================================

// The nth request of `function` with byte count `count` gets `answer`.
seam::Hook NthWithCount(uint16_t function, uint16_t count, int nth, seam::Answer answer) {
    auto seen = std::make_shared<int>(0);
    return [=](const seam::Request& request) {
        if (request.function == function && request.count == count && ++*seen == nth) return answer;
        return seam::Answer::PassOn();
    };
}

TEST_F(PackFileTest, AFailureAtAnyStageLeavesTheSourceAsItWasAndNoPackedFile) {
    // 10003 bytes: blocks of 4093, 4093 and 1817 in both passes; the packed file goes out
    // in writes of 512.
    const std::string original = RandomBytes(10003, 2);
    const struct {
        const char* stage;
        seam::Hook fault;
        const char* report;
    } cases[] = {
        {"first pass, second block short", NthWithCount(kWrite, 4093, 2, seam::Answer::ShortTransfer(7)), "Disk full"},
        {"first pass, second block unreadable", NthWithCount(kRead, 4093, 2, seam::Answer::Failure(5)),
         "Path/File access error"},
        {"packed file, disk full", NthWithCount(kWrite, 512, 3, seam::Answer::ShortTransfer(100)), "Disk full"},
        {"second pass, first block short", NthWithCount(kWrite, 4093, 3, seam::Answer::ShortTransfer(10)),
         "Disk full"},
        {"second pass, last block", NthWithCount(kWrite, 1817, 2, seam::Answer::Failure(5)),
         "Path/File access error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        MakeFile("A.TXT", original);
        Start(c.fault);
        const int code = ExitCodeOf([] { PackFile("A.TXT       "); });
        EXPECT_EQ(code, 255);
        EXPECT_NE(output_.find(std::string("\r\n") + c.report + " in module TOLVA    at address "), std::string::npos)
            << output_;
        EXPECT_EQ(FileBytes("A.TXT"), original);
        EXPECT_FALSE(HostFileExists("1234.VRN"));
    }
}

TEST_F(PackFileTest, AMissingSourceEndsTheRunAndNothingIsCreated) {
    const int code = ExitCodeOf([] { PackFile("GONE.TXT    "); });
    EXPECT_EQ(code, 255);
    EXPECT_NE(output_.find("\r\nFile not found in module TOLVA    at address "), std::string::npos) << output_;
    EXPECT_FALSE(HostFileExists("GONE.TXT"));
    EXPECT_FALSE(HostFileExists("1234.VRN"));
}

}  // namespace
}  // namespace driver::test
