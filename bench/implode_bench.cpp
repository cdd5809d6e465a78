// implode_bench.cpp - compresses a fixed corpus in memory with the packing parameters
// (binary literals, 4096-byte dictionary) and prints, per input, the speed in MB/s and the
// compressed size; then decodes each stream with the product decoder and prints its speed,
// alone and with the unscrambling that a reader of packed files adds.
//
// The corpus is built deterministically at start: text, the project's own source code, a
// binary (the tolva executable, or this program when tolva is not built), random bytes,
// zeros and the stress inputs of the tests, 4 MiB each. Each input is compressed three
// times with the same work area, as the driver reuses it, and the fastest time counts.
// With --files, the inputs are instead the files named after it, each scrambled with the
// packing key as tolva scrambles a source before it compresses it: the bytes the encoder
// meets in a real run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_corpus.h"
#include "explode/explode.h"
#include "implode/implode.h"

namespace {

using implode_test::Bytes;

constexpr size_t kInputSize = 4 << 20;
constexpr int kRepeats = 3;

// ============================================================================================
// Callbacks
// ============================================================================================

const Bytes* gInput = nullptr;
size_t gDelivered = 0;
size_t gWritten = 0;
Bytes gStream;

int16_t ReadInput(uint8_t* buffer, int16_t& count) {
    const size_t n = std::min<size_t>(static_cast<size_t>(count), gInput->size() - gDelivered);
    std::memcpy(buffer, gInput->data() + gDelivered, n);
    gDelivered += n;
    return static_cast<int16_t>(n);
}

bool gCollecting = false;  // only in the first run, so that the others time the encoder alone

void CollectOutput(uint8_t* buffer, int16_t& count) {
    if (gCollecting) gStream.insert(gStream.end(), buffer, buffer + count);
    gWritten += static_cast<size_t>(count);
}

constexpr uint64_t kFnvBasis = 0xCBF29CE484222325u;
constexpr uint64_t kFnvPrime = 0x100000001B3u;

// FNV-1a of one stream; the streams' digests are folded the same way, so that equal
// digests over the same inputs mean equal streams.
uint64_t Digest(const Bytes& bytes) {
    uint64_t digest = kFnvBasis;
    for (uint8_t byte : bytes) digest = (digest ^ byte) * kFnvPrime;
    return digest;
}

// A sink that copies what it is given into a buffer of its own, as a writer of files would
// hand it on, and counts it.
struct CopySink {
    Bytes buffer = Bytes(1 << 20);
    size_t total = 0;
    static bool Write(void* context, const uint8_t* data, size_t size) {
        CopySink& sink = *static_cast<CopySink*>(context);
        for (size_t done = 0; done < size;) {
            const size_t piece = std::min(size - done, sink.buffer.size());
            std::memcpy(sink.buffer.data(), data + done, piece);
            done += piece;
        }
        sink.total += size;
        return true;
    }
};

// The fastest of kRepeats runs of `decode`, in seconds.
template <typename Decode>
double Fastest(Decode decode) {
    double best = 1e30;
    for (int run = 0; run < kRepeats; ++run) {
        const auto start = std::chrono::steady_clock::now();
        decode();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

double MegabytesPerSecond(size_t bytes, double seconds) { return static_cast<double>(bytes) / 1e6 / seconds; }

alignas(implode::kWorkAreaAlignment) uint8_t gWorkArea[implode::kWorkAreaSize];

// The files named, each scrambled as packing scrambles a source of its size.
std::vector<bench::Input> ScrambledFiles(char** names, int count) {
    std::vector<bench::Input> inputs;
    const explode::WorkingKey key = explode::BuildWorkingKey();
    for (int i = 0; i < count; ++i) {
        std::ifstream file(names[i], std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "tolva_bench: cannot read %s\n", names[i]);
            std::exit(1);
        }
        Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        explode::ApplyKey(key, bytes.size(), 0, bytes);
        inputs.push_back({names[i], std::move(bytes)});
    }
    return inputs;
}

}  // namespace

// ============================================================================================
// Main
// ============================================================================================

// With arguments, only the inputs of those names are run (for profiling one of them);
// with --files first, the files named after it, scrambled.
int main(int argc, char** argv) {
    const bool files = argc > 1 && std::strcmp(argv[1], "--files") == 0;
    std::vector<bench::Input> corpus = files ? ScrambledFiles(argv + 2, argc - 2) : bench::Corpus(kInputSize);
    if (!files && argc > 1) {
        std::erase_if(corpus, [&](const bench::Input& input) {
            return std::find(argv + 1, argv + argc, input.name) == argv + argc;
        });
    }
    std::vector<Bytes> streams;
    std::printf("%-18s %10s %12s %7s %9s\n", "input", "bytes", "compressed", "ratio", "MB/s");
    double totalSeconds = 0;
    size_t totalBytes = 0;
    uint64_t streamsDigest = kFnvBasis;
    for (const bench::Input& input : corpus) {
        double best = 1e30;
        for (int run = 0; run < kRepeats; ++run) {
            gInput = &input.bytes;
            gDelivered = 0;
            gWritten = 0;
            gCollecting = run == 0;
            if (gCollecting) {
                gStream.clear();
                gStream.reserve(input.bytes.size() + input.bytes.size() / 8 + 64);
            }
            const auto start = std::chrono::steady_clock::now();
            implode::ImplodeStream(ReadInput, CollectOutput, gWorkArea, implode::kBinaryLiterals,
                                   implode::kPackDictionarySize);
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        streamsDigest = (streamsDigest ^ Digest(gStream)) * kFnvPrime;
        streams.push_back(gStream);
        totalSeconds += best;
        totalBytes += input.bytes.size();
        std::printf("%-18s %10zu %12zu %6.1f%% %9.1f\n", input.name.c_str(), input.bytes.size(), gWritten,
                    100.0 * static_cast<double>(gWritten) / static_cast<double>(input.bytes.size()),
                    MegabytesPerSecond(input.bytes.size(), best));
    }
    std::printf("%-18s %10zu %12s %7s %9.1f\n", "all", totalBytes, "", "",
                MegabytesPerSecond(totalBytes, totalSeconds));
    std::printf("digest of the streams: %016llx\n", static_cast<unsigned long long>(streamsDigest));

    // Decoding: MB/s of decoded bytes. "check" decodes without a sink (what a listing or a
    // test does first), "decode" hands the bytes to a sink that copies them, "unscramble"
    // adds the key rule on the way.
    std::printf("\n%-18s %10s %10s %10s %10s\n", "decode", "bytes", "check", "decode", "unscramble");
    double checkSeconds = 0, decodeSeconds = 0, keySeconds = 0;
    for (size_t i = 0; i < corpus.size(); ++i) {
        const Bytes& stream = streams[i];
        const size_t size = corpus[i].bytes.size();
        CopySink sink;
        const double check = Fastest([&] {
            if (explode::ExplodeBytes(stream, {}).decoded != size) std::printf("decoding failed\n");
        });
        const double decode = Fastest([&] { explode::ExplodeBytes(stream, {CopySink::Write, &sink}); });
        const double key = Fastest([&] {
            explode::Unscrambler unscrambler(explode::BuildWorkingKey(), size, {CopySink::Write, &sink});
            explode::ExplodeBytes(stream, unscrambler.AsSink());
        });
        checkSeconds += check;
        decodeSeconds += decode;
        keySeconds += key;
        std::printf("%-18s %10zu %10.1f %10.1f %10.1f\n", corpus[i].name.c_str(), size, MegabytesPerSecond(size, check),
                    MegabytesPerSecond(size, decode), MegabytesPerSecond(size, key));
    }
    std::printf("%-18s %10zu %10.1f %10.1f %10.1f\n", "all", totalBytes, MegabytesPerSecond(totalBytes, checkSeconds),
                MegabytesPerSecond(totalBytes, decodeSeconds), MegabytesPerSecond(totalBytes, keySeconds));
    return 0;
}
