// packed_file_test.cpp - one packed file read from a descriptor: the outcome, the decoded
// size, the trailer and the message of the first fault, for hand-made files that hold
// the smallest streams of the format and each kind of damage.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "tests/untolva/untolva_test_util.h"
#include "untolva/packed_file.h"

namespace untolva {
namespace {

using test::TempDirTest;

// The empty source's stream and the stream of the one byte "a" (scrambled or not, the
// decoder does not care).
const std::string kEmptyStream("\x00\x06\x01\xFF", 4);
// The explicit length is needed because the stream begins with a zero byte, at which a plain C
// string would end. The tests below cut this stream short or change its last byte.
const std::string kOneByteStream("\x00\x06\xC2\x02\xFE\x01", 6);

// The fixed word takes 14 bytes and the line end 2, so a bare twelve-character name makes a
// trailer of 28 bytes. The caller pads the name with blanks.
std::string Trailer(const std::string& fields) { return "OUTPUTFILENAME" + fields + "\r\n"; }

class CollectingSink : public Sink {
public:
    // The bytes are kept even when the answer is false, which asks the reader to stop. With
    // stopAfter at 1, the first byte is stored and then 1 < 1 fails.
    bool Take(const uint8_t* data, size_t size) override {
        bytes.append(reinterpret_cast<const char*>(data), size);
        return bytes.size() < stopAfter;
    }
    std::string bytes;
    // The default is a limit that no test reaches, so a sink takes everything unless a test lowers
    // it.
    size_t stopAfter = SIZE_MAX;
};

class UntolvaPackedFileTest : public TempDirTest {
protected:
    // Puts the bytes on disk and reads them back through a real descriptor, which is opened and
    // closed here. A null sink has the file decoded and checked without passing the output on.
    Reading ReadFile(const std::string& bytes, Sink* sink) {
        WriteHostFile("X.VRN", bytes);
        const int fd = open(HostPath("X.VRN").c_str(), O_RDONLY);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns a Reading.
        EXPECT_GE(fd, 0);
        const Reading reading = ReadPacked(fd, sink);
        close(fd);
        return reading;
    }
};

TEST_F(UntolvaPackedFileTest, GoodFiles) {
    CollectingSink sink;
    Reading reading = ReadFile(kOneByteStream + Trailer("C:\\DATA\\A.TXT       "), &sink);
    ASSERT_EQ(reading.outcome, Outcome::Good) << reading.fault;
    EXPECT_EQ(sink.bytes, "a");
    EXPECT_EQ(reading.decoded, 1u);
    // 6 bytes of stream, then 14 for the fixed word, 8 for the directory, 12 for the padded name
    // and 2 for the line end. The decoded name below has lost its padding.
    EXPECT_EQ(reading.packedSize, 6u + 36u);
    EXPECT_EQ(reading.trailer.prefix, "C:\\DATA\\");
    EXPECT_EQ(reading.trailer.name, "A.TXT");

    // A name that fills all twelve characters has no padding, and without a directory before it
    // the source is the name alone.
    reading = ReadFile(kEmptyStream + Trailer("12345678.ABC"), nullptr);
    ASSERT_EQ(reading.outcome, Outcome::Good) << reading.fault;
    EXPECT_EQ(reading.decoded, 0u);
    EXPECT_EQ(reading.trailer.Source(), "12345678.ABC");
}

// `incomplete`: the file ends before its layout does, as a stopped run leaves it.
TEST_F(UntolvaPackedFileTest, FaultsNameWhatAndWhere) {
    // Positions count from the start of the file, not of the trailer. After the 4-byte empty
    // stream the name field starts at 4 + 14 = 18, and data after a whole trailer at 4 + 28 = 32.
    // "OUTPUTFILE" breaks off at 4 + 10 = 14, where the line end stands instead of the next
    // letter.
    const struct {
        std::string bytes;
        std::string fault;
        bool incomplete;
    } cases[] = {
        {"", "empty file, not a packed file", true},
        {std::string("\x00", 1), "not a packed file: stream header cut short at byte 1", false},
        {"hello\n", "not a packed file: bad literal mode at byte 0", false},
        {std::string("\x00\x05\x01\xFF", 4) + Trailer("A           "),
         "not a packed file: bad dictionary-size code at byte 1", false},
        {kOneByteStream.substr(0, 4), "stream ends early at byte 4", true},
        {std::string("\x00\x06\x01\xFF", 4), "no trailer after the stream at byte 4", true},
        {kEmptyStream + "OUTPUTFI", "trailer has no line end at byte 12", true},
        {kEmptyStream + "OUTPUTFILENAMEA           \r", "trailer has no line end at byte 31", true},
        {kEmptyStream + "OUTPUTFILENAMEA           \n", "trailer has no line end", true},
        {kEmptyStream + "OUTPUTFILE\r\n", "trailer does not begin with OUTPUTFILENAME at byte 14", false},
        {kEmptyStream + Trailer("A           ") + "x", "data after the trailer line at byte 32", false},
        {kEmptyStream + Trailer("../EVIL.TXT "), "bad file name in the trailer at byte 18", false},
        {kEmptyStream + Trailer("a.txt       "), "bad file name in the trailer at byte 18", false},
        {kEmptyStream + Trailer("            "), "bad file name in the trailer at byte 18", false},
        {kEmptyStream + Trailer("/tmp/EVIL.TXT"), "bad directory prefix in the trailer", false},
        {kOneByteStream.substr(0, 5) + std::string("\x81", 1) + Trailer("A           "),
         "padding after the end mark is not zero at byte 5", false},
    };
    for (const auto& c : cases) {
        const Reading reading = ReadFile(c.bytes, nullptr);
        EXPECT_EQ(reading.outcome, Outcome::Bad) << c.fault;
        // Only the beginning is compared, so a row may leave out the position or further detail.
        EXPECT_EQ(reading.fault.substr(0, c.fault.size()), c.fault);
        EXPECT_EQ(reading.incomplete, c.incomplete) << reading.fault;
    }
    // The counterpart to the table: a whole file must not be marked as incomplete.
    EXPECT_FALSE(ReadFile(kEmptyStream + Trailer("A           "), nullptr).incomplete);
}

TEST_F(UntolvaPackedFileTest, ASinkThatStopsStopsTheReading) {
    CollectingSink sink;
    // The file is sound and its single byte reaches the limit, so the outcome can only come from
    // the sink's answer.
    sink.stopAfter = 1;
    const Reading reading = ReadFile(kOneByteStream + Trailer("A           "), &sink);
    EXPECT_EQ(reading.outcome, Outcome::SinkStopped);
}

TEST_F(UntolvaPackedFileTest, AnUnreadableDescriptorIsAReadFailure) {
    // A directory can be opened for reading, but read() on it fails, which gives a read error
    // without a damaged disk or special permissions.
    const int fd = open(Directory().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const Reading reading = ReadPacked(fd, nullptr);
    close(fd);
    EXPECT_EQ(reading.outcome, Outcome::ReadFailed);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the reason after it open.
    EXPECT_EQ(reading.fault.rfind("cannot read: ", 0), 0u) << reading.fault;
}

}  // namespace
}  // namespace untolva
