// untolva_corpus.cpp - writes the benchmark corpus as files, for bench/untolva.sh to pack
// with tolva and to read back with untolva and gzip -d.
//
// The classes are those of the encoder's benchmark (text, source code, the tolva
// executable, random bytes, zeros and the stress inputs of the tests), each 4 MiB and 3
// bytes: a size that is not a multiple of 8, so that extraction pays for the key that
// restarts at every block, its worst case.
//
//     untolva_corpus DIR    (prints one line per file: NAME CLASS)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench/bench_corpus.h"

namespace {

constexpr size_t kInputSize = (4 << 20) + 3;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: untolva_corpus DIR\n");
        return 2;
    }
    const std::vector<bench::Input> corpus = bench::Corpus(kInputSize);
    int number = 0;
    for (const bench::Input& input : corpus) {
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
