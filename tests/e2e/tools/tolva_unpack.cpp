// tolva_unpack.cpp - a reader of packed files for the end-to-end tests.
//
// Reads N.VRN as a reader in the field would, from the documented layout alone: decodes
// the imploded stream with the test decoder, undoes the scrambling with the key material
// of the build (the same CMake settings the program is built with), writes the source's
// bytes to OUT and the trailer line, exactly as it stands after the stream, to standard
// output. It shares no code with the program, so a fault in the packer cannot hide here.
// With --compare it writes nothing and compares the data with FILE instead (exit code 2
// when they differ), for sources too large to keep a second copy of on disk.
//
//     tolva_unpack PACKED OUT
//     tolva_unpack --compare PACKED FILE
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "tests/support/implode_decoder.h"

namespace {

constexpr char kScrambleKey[] = TOLVA_SCRAMBLE_KEY;
constexpr unsigned kKeyMask[] = {TOLVA_KEY_MASK};
constexpr size_t kKeyLength = sizeof kScrambleKey - 1;
constexpr size_t kMaskLength = std::size(kKeyMask);
constexpr uint64_t kLongestBlock = 4096;

int Fail(const std::string& why) {
    std::fprintf(stderr, "tolva_unpack: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool compare = argc == 4 && std::string(argv[1]) == "--compare";
    if (argc != 3 && !compare) return Fail("usage: tolva_unpack [--compare] PACKED OUT");
    if (compare) ++argv;
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return Fail(std::string("cannot read ") + argv[1]);
    const std::vector<uint8_t> packed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

    implode_test::DecodedStream stream =
        implode_test::DecodeImplodedStream(std::span<const uint8_t>(packed), uint64_t{1} << 36);
    if (stream.result != implode_test::DecodeResult::Complete) return Fail(stream.Describe());
    if (stream.literalMode != 0 || stream.dictionaryCode != 6) return Fail("not binary literals with 4096 bytes");

    uint8_t working[kKeyLength];
    for (size_t i = 0; i < kKeyLength; ++i) {
        working[i] = static_cast<uint8_t>(kScrambleKey[i] ^ kKeyMask[i % kMaskLength]);
    }
    std::vector<uint8_t>& data = stream.data;
    const uint64_t size = data.size();
    uint64_t block = (size >= kLongestBlock ? kLongestBlock : size) - size % kKeyLength;
    if (block == 0) block = size;
    for (uint64_t x = 0; x < size; ++x) data[x] ^= working[(x % block) % kKeyLength];

    std::fwrite(packed.data() + stream.endOffset, 1, packed.size() - stream.endOffset, stdout);
    if (compare) {
        std::ifstream source(argv[2], std::ios::binary);
        std::vector<char> chunk(1 << 20);
        uint64_t offset = 0;
        while (source && offset < size) {
            source.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            const uint64_t got = static_cast<uint64_t>(source.gcount());
            if (got == 0 || std::memcmp(chunk.data(), data.data() + offset, std::min(got, size - offset)) != 0) break;
            offset += got;
        }
        return offset == size && source.peek() == EOF ? 0 : 2;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) return Fail(std::string("cannot write ") + argv[2]);
    return 0;
}
