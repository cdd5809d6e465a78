// implode_bench.cpp - compresses a fixed corpus in memory with the packing parameters
// (binary literals, 4096-byte dictionary) and prints, per input, the speed in MB/s and the
// compressed size.
//
// The corpus is built deterministically at start: text, the project's own source code, a
// binary (the tolva executable, or this program when tolva is not built), random bytes,
// zeros and the stress inputs of the tests, 4 MiB each. Each input is compressed three
// times with the same work area, as the driver reuses it, and the fastest time counts.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "implode/implode.h"
#include "tests/support/implode_inputs.h"

namespace {

using implode_test::Bytes;

constexpr size_t kInputSize = 4 << 20;
constexpr int kRepeats = 3;

// ============================================================================================
// Corpus
// ============================================================================================

Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// `bytes` repeated (or cut) to `size`.
Bytes Repeated(const Bytes& bytes, size_t size) {
    Bytes out;
    if (bytes.empty()) return out;
    out.reserve(size);
    while (out.size() < size) out.insert(out.end(), bytes.begin(), bytes.begin() + std::min(bytes.size(), size - out.size()));
    return out;
}

// The project's .cpp and .h files in name order, joined.
Bytes SourceCode() {
    std::vector<std::filesystem::path> files;
    for (const char* folder : {"platform", "toolbox", "runtime", "implode", "driver", "tests", "bench"}) {
        const std::filesystem::path dir = std::filesystem::path(TOLVA_SOURCE_DIR) / folder;
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h")) files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    Bytes out;
    for (const auto& file : files) {
        const Bytes bytes = ReadFile(file);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

struct Input {
    std::string name;
    Bytes bytes;
};

std::vector<Input> Corpus() {
    std::vector<Input> corpus;
    corpus.push_back({"text", implode_test::TextLike(kInputSize, 1)});
    corpus.push_back({"source code", Repeated(SourceCode(), kInputSize)});
    Bytes binary = ReadFile(TOLVA_BINARY);
    std::string binaryName = "tolva executable";
    if (binary.empty()) {
        binary = ReadFile("/proc/self/exe");
        binaryName = "bench executable";
    }
    corpus.push_back({binaryName, Repeated(binary, kInputSize)});
    corpus.push_back({"random", implode_test::RandomBytes(kInputSize, 2)});
    corpus.push_back({"zeros", implode_test::RunOf(kInputSize, 0)});
    for (implode_test::NamedInput& input : implode_test::AdversarialInputs(kInputSize)) {
        corpus.push_back({input.name, std::move(input.bytes)});
    }
    return corpus;
}

// ============================================================================================
// Callbacks
// ============================================================================================

const Bytes* gInput = nullptr;
size_t gDelivered = 0;
size_t gWritten = 0;

int16_t ReadInput(uint8_t* buffer, int16_t& count) {
    const size_t n = std::min<size_t>(static_cast<size_t>(count), gInput->size() - gDelivered);
    std::memcpy(buffer, gInput->data() + gDelivered, n);
    gDelivered += n;
    return static_cast<int16_t>(n);
}

uint64_t gDigest = 0;  // FNV-1a of every stream of a run: equal figures mean equal bytes
bool gDigesting = false;  // only in the first run, so that the others time the encoder alone

void CountOutput(uint8_t* buffer, int16_t& count) {
    if (gDigesting) {
        for (int16_t i = 0; i < count; ++i) gDigest = (gDigest ^ buffer[i]) * 0x100000001B3u;
    }
    gWritten += static_cast<size_t>(count);
}

alignas(implode::kWorkAreaAlignment) uint8_t gWorkArea[implode::kWorkAreaSize];

}  // namespace

// ============================================================================================
// Main
// ============================================================================================

// With arguments, only the inputs of those names are run (for profiling one of them).
int main(int argc, char** argv) {
    std::vector<Input> corpus = Corpus();
    if (argc > 1) {
        std::erase_if(corpus, [&](const Input& input) {
            return std::find(argv + 1, argv + argc, input.name) == argv + argc;
        });
    }
    std::printf("%-18s %10s %12s %7s %9s\n", "input", "bytes", "compressed", "ratio", "MB/s");
    double totalSeconds = 0;
    size_t totalBytes = 0;
    uint64_t streamsDigest = 0xCBF29CE484222325u;
    for (const Input& input : corpus) {
        double best = 1e30;
        for (int run = 0; run < kRepeats; ++run) {
            gInput = &input.bytes;
            gDelivered = 0;
            gWritten = 0;
            gDigesting = run == 0;
            if (gDigesting) gDigest = 0xCBF29CE484222325u;
            const auto start = std::chrono::steady_clock::now();
            implode::ImplodeStream(ReadInput, CountOutput, gWorkArea, implode::kBinaryLiterals,
                                   implode::kPackDictionarySize);
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        streamsDigest = (streamsDigest ^ gDigest) * 0x100000001B3u;
        totalSeconds += best;
        totalBytes += input.bytes.size();
        std::printf("%-18s %10zu %12zu %6.1f%% %9.1f\n", input.name.c_str(), input.bytes.size(), gWritten,
                    100.0 * static_cast<double>(gWritten) / static_cast<double>(input.bytes.size()),
                    static_cast<double>(input.bytes.size()) / 1e6 / best);
    }
    std::printf("%-18s %10zu %12s %7s %9.1f\n", "all", totalBytes, "", "", static_cast<double>(totalBytes) / 1e6 / totalSeconds);
    std::printf("digest of the streams: %016llx\n", static_cast<unsigned long long>(streamsDigest));
    return 0;
}
