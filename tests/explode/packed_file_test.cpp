// packed_file_test.cpp - one packed file read whole: the stream of the scrambled source,
// the trailer after it, the header that packed files have, the first fault by its byte in
// the file; the same through a read callback in any chunks as from memory.
#include <gtest/gtest.h>

#include <string>

#include "tests/explode/explode_test_util.h"
#include "tests/support/implode_inputs.h"

namespace explode_test {
namespace {

using explode::StreamFault;
using explode::TrailerFault;

// Builds packed files in memory and checks that reading them gives one outcome, in the same words,
// from memory and through a callback. Packed scrambles a copy of the source, encodes it and
// appends the trailer text as given, so a test can pass a good line or a broken one. ReadFile
// picks the way of reading by its chunk size and gathers the output in the result it returns. That
// output is still scrambled, so a test applies the key once more before it compares.
Bytes Packed(const Bytes& source, const std::string& trailer) {
    Bytes scrambled = source;
    explode::ApplyKey(explode::BuildWorkingKey(), scrambled.size(), 0, scrambled);
    Bytes file = Encode(scrambled);
    file.insert(file.end(), trailer.begin(), trailer.end());
    return file;
}

struct Read {
    explode::PackedEnd end;
    Bytes data;
};

// Reads `file` from memory (chunk 0) or through the read callback in chunks.
Read ReadFile(const Bytes& file, size_t chunk) {
    Read read;
    const explode::Sink sink{Collect, &read.data};
    if (chunk == 0) {
        read.end = explode::ReadPackedBytes(file, sink);
    } else {
        ChunkedInput input{file, chunk};
        read.end = explode::ReadPacked(ChunkedInput::Read, &input, sink);
    }
    return read;
}

TEST(PackedFile, GivesTheScrambledSourceAndTheTrailer) {
    const Bytes source = implode_test::TextLike(10003, 4);
    // The name field is 12 bytes wide, here A.TXT and seven spaces. Source() must drop the spaces.
    const Bytes file = Packed(source, "OUTPUTFILENAMEC:\\DATA\\A.TXT       \r\n");
    for (size_t chunk : {0u, 1u, 100u, 65536u}) {
        Read read = ReadFile(file, chunk);
        ASSERT_TRUE(read.end.ok()) << chunk << ": " << read.end.Describe();
        EXPECT_EQ(read.end.Describe(), "OK");
        EXPECT_EQ(read.end.trailer.Source(), "C:\\DATA\\A.TXT");
        EXPECT_EQ(read.end.packedBytes, file.size());
        // The same key call that scrambled the source undoes it, so this has to come before the
        // comparison.
        explode::ApplyKey(explode::BuildWorkingKey(), read.data.size(), 0, read.data);
        EXPECT_TRUE(read.data == source) << chunk;
    }
}

TEST(PackedFile, NamesTheFirstFaultByItsByteInTheFile) {
    const Bytes empty = {0x00, 0x06, 0x01, 0xFF};  // the stream of an empty source
    const auto with = [&](const Bytes& stream, const std::string& tail) {
        Bytes file = stream;
        file.insert(file.end(), tail.begin(), tail.end());
        return file;
    };
    // 28 bytes: the mark takes 14, the name field 12 and the line end 2. After a 4-byte stream the
    // line ends at byte 32.
    const std::string good = "OUTPUTFILENAMEA.TXT       \r\n";
    struct Case {
        const char* name;
        Bytes file;
        std::string message;
    };
    // The longest line is 14 + 128 + 12 + 2 = 156 bytes, so after the 4-byte stream a longer one
    // is refused at byte 160. In the last case the name field is the final 12 bytes, ./ETC/PASSWD,
    // and the prefix is the single dot at byte 18; the prefix is reported although the name is bad
    // too.
    const Case cases[] = {
        {"empty file", {}, "stream header cut short at byte 0"},
        {"another dictionary size", with({0x00, 0x05, 0x01, 0xFF}, good), "bad dictionary-size code at byte 1"},
        {"coded literals", with({0x01, 0x06, 0x01, 0xFF}, good), "bad literal mode at byte 0"},
        {"no end mark", {0x00, 0x06, 0xC2, 0x02}, "stream ends early at byte 4"},
        {"stream only", empty, "no trailer after the stream at byte 4"},
        {"trailer cut", with(empty, good.substr(0, 20)), "trailer has no line end at byte 24"},
        {"a second line", with(empty, good + "MORE\r\n"), "data after the trailer line at byte 32"},
        {"a long tail", with(empty, good + std::string(1000, 'x')), "data after the trailer line at byte 32"},
        {"no line end in a long tail", with(empty, "OUTPUTFILENAME" + std::string(1000, 'x')),
         "trailer line too long at byte 160"},
        {"a name that leaves its folder", with(empty, "OUTPUTFILENAME../ETC/PASSWD\r\n"),
         "bad directory prefix in the trailer at byte 18"},
    };
    for (const Case& c : cases) {
        for (size_t chunk : {0u, 1u, 7u}) {
            const Read read = ReadFile(c.file, chunk);
            EXPECT_FALSE(read.end.ok()) << c.name;
            EXPECT_EQ(read.end.Describe(), c.message) << c.name << " in chunks of " << chunk;
        }
    }
}

}  // namespace
}  // namespace explode_test
