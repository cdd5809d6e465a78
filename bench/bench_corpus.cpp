// bench_corpus.cpp - builds the benchmarks' corpus (bench_corpus.h).
//
// Source code and the executable are files of the tree and the build, repeated or cut to
// the size asked for; their bytes change with the tree, the others never do.
#include "bench/bench_corpus.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace bench {
namespace {

using implode_test::Bytes;

// The folders whose .cpp and .h files make the source-code input.
constexpr const char* kSourceFolders[] = {"platform", "toolbox", "runtime", "implode", "explode",
                                          "driver",   "untolva", "tests",   "bench"};

Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// `bytes` repeated (or cut) to `size`.
Bytes Repeated(const Bytes& bytes, size_t size) {
    Bytes out;
    if (bytes.empty()) return out;
    out.reserve(size);
    while (out.size() < size) {
        const size_t piece = std::min(bytes.size(), size - out.size());
        out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(piece));
    }
    return out;
}

// The project's .cpp and .h files in name order, joined.
Bytes SourceCode() {
    std::vector<std::filesystem::path> files;
    for (const char* folder : kSourceFolders) {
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

}  // namespace

std::vector<Input> Corpus(size_t size) {
    std::vector<Input> corpus;
    corpus.push_back({"text", implode_test::TextLike(size, 1)});
    corpus.push_back({"source code", Repeated(SourceCode(), size)});
    Bytes binary = ReadFile(TOLVA_BINARY);
    std::string binaryName = "tolva executable";
    if (binary.empty()) {
        binary = ReadFile("/proc/self/exe");
        binaryName = "bench executable";
    }
    corpus.push_back({binaryName, Repeated(binary, size)});
    corpus.push_back({"random", implode_test::RandomBytes(size, 2)});
    corpus.push_back({"zeros", implode_test::RunOf(size, 0)});
    for (implode_test::NamedInput& input : implode_test::AdversarialInputs(size)) {
        corpus.push_back({input.name, std::move(input.bytes)});
    }
    return corpus;
}

}  // namespace bench
