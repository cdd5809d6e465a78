// implode_fuzzer.cpp - libFuzzer target of the encoder: compresses arbitrary input with
// every dictionary size and checks that the test decoder gives it back, that the stream is
// the reference encoder's byte for byte, and that the callbacks are called as promised.
//
// The first input byte chooses how the rest is used: as the data itself, or as a small
// program that builds repetitive data (runs, copies, copies with one byte changed) of up
// to 32 KB, which reaches long matches, many candidates and the border scan far more
// often than random bytes. It also chooses the read sizes, and whether the input is cut or
// padded (with its own bytes, cycled) to end in a nearly full last block, whose last matches
// are measured past the window's end. Before the checked calls the work area is dirtied by
// compressing data derived from the input, of the same length, so that the bytes another
// input left in the window and behind it are in play; each stream, and the bytes past the
// end of the input that its last matches were measured over, must equal those a fresh work
// area gives.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "tests/implode/implode_session.h"
#include "tests/support/implode_decoder.h"
#include "tests/support/reference_implode.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kMaxBuilt = 32 * 1024;
constexpr uint16_t kDictionarySizes[] = {1024, 2048, 4096};

// Builds data from a program of operations, each a leading byte and its operands.
Bytes Build(const uint8_t* program, size_t size) {
    Bytes out;
    size_t at = 0;
    const auto next = [&]() -> unsigned { return at < size ? program[at++] : 0; };
    const auto copy = [&](size_t distance, size_t length) {
        if (out.empty()) return;
        if (distance > out.size()) distance = out.size();
        for (size_t i = 0; i < length && out.size() < kMaxBuilt; ++i) out.push_back(out[out.size() - distance]);
    };
    while (at < size && out.size() < kMaxBuilt) {
        const unsigned op = next();
        if (op < 0x40) {  // literal bytes
            for (unsigned i = 0; i <= (op & 0x3F) && at < size; ++i) out.push_back(static_cast<uint8_t>(next()));
        } else if (op < 0x80) {  // a copy from up to 4096 back
            const size_t distance = 1 + ((op & 0x0F) << 8 | next());
            copy(distance, 2 + next() * ((op & 0x30) + 1) / 16);
        } else if (op < 0xC0) {  // a run
            const uint8_t value = static_cast<uint8_t>(next());
            const size_t length = (next() + 1) * ((op & 0x3F) + 1);
            for (size_t i = 0; i < length && out.size() < kMaxBuilt; ++i) out.push_back(value);
        } else {  // a copy of 12 to 43 bytes with one byte changed
            const size_t distance = 1 + (next() << 4 | (op & 0x0F));
            const size_t length = 12 + (next() & 0x1F);
            const size_t start = out.size();
            copy(distance, length);
            const size_t change = next() % (length + 1);
            if (start + change < out.size()) out[start + change] = static_cast<uint8_t>(out[start + change] ^ (op | 1));
        }
    }
    return out;
}

// `bytes` cut, or padded with its own bytes cycled, to `shortOfFull` bytes less than a whole
// number of blocks: at most 4095 in the last one.
Bytes NearlyFullLastBlock(Bytes bytes, unsigned shortOfFull) {
    constexpr size_t block = 4096;
    if (bytes.empty()) bytes.push_back(0);
    const size_t size = bytes.size() / block * block + block - 1 - shortOfFull;
    for (size_t i = 0; bytes.size() < size; ++i) bytes.push_back(bytes[i]);
    bytes.resize(size);
    return bytes;
}

[[noreturn]] void Fail(const char* what, uint16_t dictionarySize, size_t size) {
    std::fprintf(stderr, "implode_fuzzer: %s (dictionary size %u, %zu input bytes)\n", what,
                 static_cast<unsigned>(dictionarySize), size);
    std::abort();
}

// Checks the stream of `input` packed in `area` and gives it.
Bytes Check(const Bytes& input, uint16_t dictionarySize, void* area, std::span<const uint16_t> readSizes) {
    const implode_test::Compression packed = implode_test::CompressBytes(input, 0, dictionarySize, area, readSizes);
    if (packed.result != implode::ImplodeResult::Complete) Fail("result not complete", dictionarySize, input.size());

    const implode_test::CallLog& calls = packed.calls;
    if (calls.readAfterEnd) Fail("read after the input ended", dictionarySize, input.size());
    for (int asked : calls.readAsked) {
        if (asked < 1 || asked > 4096) Fail("read count out of 1 to 4096", dictionarySize, input.size());
    }
    for (size_t i = 0; i < calls.writeCounts.size(); ++i) {
        const bool last = i + 1 == calls.writeCounts.size();
        if (last ? calls.writeCounts[i] > 2048 || calls.writeCounts[i] < 0 : calls.writeCounts[i] != 2048) {
            Fail("write count", dictionarySize, input.size());
        }
    }

    const implode_test::DecodedStream decoded = implode_test::DecodeImplodedStream(packed.stream);
    if (decoded.result != implode_test::StreamFault::None)
        Fail(decoded.Describe().c_str(), dictionarySize, input.size());
    if (decoded.endOffset != packed.stream.size()) Fail("bytes after the end mark", dictionarySize, input.size());
    if (decoded.data != input) Fail("decoded data differs from the input", dictionarySize, input.size());
    for (const implode_test::StreamToken& token : decoded.tokens) {
        if (token.kind != implode_test::StreamToken::Kind::Copy) continue;
        if (token.length > 516 || token.distance < 2 || token.distance >= dictionarySize ||
            (token.length == 2 && token.distance > 256)) {
            Fail("copy outside the encoder's limits", dictionarySize, input.size());
        }
    }

    const std::vector<uint8_t> tail = implode_test::TailAfterInput(area, input.size(), dictionarySize);
    if (implode_test::ReferenceImplode(input, 0, dictionarySize, tail) != packed.stream) {
        Fail("stream differs from the reference encoder", dictionarySize, input.size());
    }
    return packed.stream;
}

implode_test::WorkAreaBlock gArea;
implode_test::WorkAreaBlock gFresh;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    Bytes input = (mode & 1) != 0 ? Build(data + 1, size - 1) : Bytes(data + 1, data + size);
    if ((mode & 8) != 0) input = NearlyFullLastBlock(std::move(input), (mode >> 4) & 3);

    static const uint16_t kWhole[] = {4096};
    static const uint16_t kHalves[] = {2048};
    static const uint16_t kOdd[] = {1, 4095, 7, 2048, 333};
    static const std::span<const uint16_t> kReadSizes[] = {kWhole, kHalves, kOdd, kWhole};
    const std::span<const uint16_t> readSizes = kReadSizes[(mode >> 1) & 3];

    std::memset(gArea.bytes, 0, sizeof gArea.bytes);
    const Bytes earlier(input.rbegin(), input.rend());
    implode_test::CompressBytes(earlier, 0, 4096, gArea.get(), {}, false);
    for (uint16_t dictionarySize : kDictionarySizes) {
        const Bytes used = Check(input, dictionarySize, gArea.get(), readSizes);
        std::memset(gFresh.bytes, 0, sizeof gFresh.bytes);
        if (implode_test::CompressBytes(input, 0, dictionarySize, gFresh.get(), {}, false).stream != used) {
            Fail("stream depends on an earlier call", dictionarySize, input.size());
        }
        // The bytes past the end that the last matches were measured over: equal, or some
        // other input would give another stream.
        if (implode_test::TailAfterInput(gArea.get(), input.size(), dictionarySize) !=
            implode_test::TailAfterInput(gFresh.get(), input.size(), dictionarySize)) {
            Fail("bytes past the end depend on an earlier call", dictionarySize, input.size());
        }
    }
    return 0;
}
