// tolva_unpack.cpp - a reader of packed files for the end-to-end tests.
//
// Reads N.VRN as a reader in the field would: decodes the imploded stream with the reading
// side of packed files (explode/), which shares nothing with the packer, so a fault in the
// packer cannot hide here; undoes the scrambling with the key material of the build (the
// same CMake settings the program is built with); writes the source's bytes to OUT and the
// trailer line, exactly as it stands after the stream, to standard output. With --compare
// it writes nothing and compares the data with FILE instead (exit code 2 when they differ).
// The file is read twice, once to learn the source's size (the key rule needs it) and once
// to decode, so sources of any size pass through a few fixed buffers.
//
//     tolva_unpack PACKED OUT
//     tolva_unpack --compare PACKED FILE
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "explode/explode.h"

namespace {

int Fail(const std::string& why) {
    std::fprintf(stderr, "tolva_unpack: %s\n", why.c_str());
    return 1;
}

ptrdiff_t ReadFile(void* context, uint8_t* buffer, size_t size) {
    std::FILE* file = static_cast<std::FILE*>(context);
    const size_t got = std::fread(buffer, 1, size, file);
    return got == 0 && std::ferror(file) ? -1 : static_cast<ptrdiff_t>(got);
}

bool WriteFile(void* context, const uint8_t* data, size_t size) {
    return std::fwrite(data, 1, size, static_cast<std::FILE*>(context)) == size;
}

// Compares the data with a file as it comes; any difference refuses the rest.
struct Comparison {
    std::FILE* file;
    std::vector<uint8_t> chunk;
    bool same = true;
};

bool Compare(void* context, const uint8_t* data, size_t size) {
    Comparison& comparison = *static_cast<Comparison*>(context);
    comparison.chunk.resize(size);
    comparison.same = std::fread(comparison.chunk.data(), 1, size, comparison.file) == size &&
                      std::memcmp(comparison.chunk.data(), data, size) == 0;
    return comparison.same;
}

}  // namespace

int main(int argc, char** argv) {
    const bool compare = argc == 4 && std::string(argv[1]) == "--compare";
    if (argc != 3 && !compare) return Fail("usage: tolva_unpack [--compare] PACKED OUT");
    if (compare) ++argv;
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in) return Fail(std::string("cannot read ") + argv[1]);

    explode::Options options;
    options.packedHeader = true;
    explode::Exploder exploder;
    const explode::StreamEnd measured = exploder.Run(ReadFile, in, {}, options);
    if (!measured.ok()) return Fail(measured.Describe());
    std::rewind(in);
    exploder.Reset();

    explode::Sink sink;
    std::FILE* out = nullptr;
    Comparison comparison{nullptr, {}};
    if (compare) {
        comparison.file = std::fopen(argv[2], "rb");
        if (!comparison.file) return 2;
        sink = {Compare, &comparison};
    } else {
        out = std::fopen(argv[2], "wb");
        if (!out) return Fail(std::string("cannot write ") + argv[2]);
        sink = {WriteFile, out};
    }
    explode::Unscrambler unscrambler(explode::BuildWorkingKey(), measured.decoded, sink);
    const explode::StreamEnd stream = exploder.Run(ReadFile, in, unscrambler.AsSink(), options);

    // The trailer: whatever follows the stream, unchanged.
    const std::span<const uint8_t> rest = exploder.Rest();
    std::fwrite(rest.data(), 1, rest.size(), stdout);
    std::vector<uint8_t> tail(4096);
    for (size_t got; (got = std::fread(tail.data(), 1, tail.size(), in)) > 0;) std::fwrite(tail.data(), 1, got, stdout);

    if (compare) {
        if (!stream.ok()) return 2;
        return std::fgetc(comparison.file) == EOF ? 0 : 2;
    }
    if (!stream.ok()) return Fail(stream.Describe());
    if (std::fclose(out) != 0) return Fail(std::string("cannot write ") + argv[2]);
    return 0;
}
