// untolva_corpus.cpp - writes the benchmark corpus as files, for bench/untolva.sh to pack
// with tolva and to read back with untolva and gzip -d.
//
// The classes are those of the encoder's benchmark (text, source code, the tolva
// executable, random bytes, zeros and the stress inputs of the tests), each 4 MiB and 3
// bytes: a size that is not a multiple of 8, so that extraction pays for the key that
// restarts at every block, its worst case.
//
//     untolva_corpus DIR    (prints one line per file: NAME CLASS)
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/implode_inputs.h"

namespace {

using implode_test::Bytes;

constexpr size_t kInputSize = (4 << 20) + 3;

Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

Bytes Repeated(const Bytes& bytes, size_t size) {
    Bytes out;
    if (bytes.empty()) return out;
    out.reserve(size);
    while (out.size() < size) out.insert(out.end(), bytes.begin(), bytes.begin() + std::min(bytes.size(), size - out.size()));
    return out;
}

Bytes SourceCode() {
    std::vector<std::filesystem::path> files;
    for (const char* folder : {"platform", "toolbox", "runtime", "implode", "explode", "driver", "untolva", "tests", "bench"}) {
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

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: untolva_corpus DIR\n");
        return 2;
    }
    struct Input {
        std::string name;
        Bytes bytes;
    };
    std::vector<Input> corpus;
    corpus.push_back({"text", implode_test::TextLike(kInputSize, 1)});
    corpus.push_back({"source code", Repeated(SourceCode(), kInputSize)});
    corpus.push_back({"tolva executable", Repeated(ReadFile(TOLVA_BINARY), kInputSize)});
    corpus.push_back({"random", implode_test::RandomBytes(kInputSize, 2)});
    corpus.push_back({"zeros", implode_test::RunOf(kInputSize, 0)});
    for (implode_test::NamedInput& input : implode_test::AdversarialInputs(kInputSize)) {
        corpus.push_back({input.name, std::move(input.bytes)});
    }
    int number = 0;
    for (const Input& input : corpus) {
        if (input.bytes.empty()) continue;
        char name[16];
        std::snprintf(name, sizeof name, "C%02d.DAT", number++);
        std::ofstream out(std::filesystem::path(argv[1]) / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(input.bytes.data()), static_cast<std::streamsize>(input.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "untolva_corpus: cannot write %s\n", name);
            return 1;
        }
        std::printf("%s %s\n", name, input.name.c_str());
    }
    return 0;
}
