// tolva_unpack.cpp - a reader of packed files for the end-to-end tests.
//
// Reads N.VRN as a reader in the field would, from the documented layout alone: decodes
// the imploded stream with the test decoder, undoes the scrambling with the key material
// of the build (the same CMake settings the program is built with), writes the source's
// bytes to OUT and the trailer line, exactly as it stands after the stream, to standard
// output. It shares no code with the program, so a fault in the packer cannot hide here.
//
//     tolva_unpack PACKED OUT
#include <cstdio>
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
    if (argc != 3) return Fail("usage: tolva_unpack PACKED OUT");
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

    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) return Fail(std::string("cannot write ") + argv[2]);
    std::fwrite(packed.data() + stream.endOffset, 1, packed.size() - stream.endOffset, stdout);
    return 0;
}
