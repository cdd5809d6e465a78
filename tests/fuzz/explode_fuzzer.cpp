// explode_fuzzer.cpp - libFuzzer target of the reading side: arbitrary bytes as a stream and
// as a packed file, decoded from memory and through read callbacks in chunks, and as a
// trailer on its own.
//
// Every way of reading the same bytes has to give the same outcome (fault, where, bytes
// decoded, the data itself); every token has to be one the format allows at its place; a
// trailer that parses has to be exactly the line that its fields give back. The sanitizers
// catch any read outside the input.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "explode/explode.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint64_t kOutputLimit = 1 << 20;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "explode_fuzzer: %s\n", what);
    std::abort();
}

struct Input {
    const uint8_t* data;
    size_t size;
    size_t chunk;
    size_t at = 0;
};

ptrdiff_t Read(void* context, uint8_t* buffer, size_t size) {
    Input& in = *static_cast<Input*>(context);
    const size_t n = std::min({size, in.chunk, in.size - in.at});
    if (n > 0) std::memcpy(buffer, in.data + in.at, n);
    in.at += n;
    return static_cast<ptrdiff_t>(n);
}

bool Collect(void* context, const uint8_t* data, size_t size) {
    auto& bytes = *static_cast<Bytes*>(context);
    bytes.insert(bytes.end(), data, data + size);
    return true;
}

// Checks each token against the format as it comes.
struct TokenCheck {
    uint64_t next = 0;
    uint64_t lastBit = 0;
    size_t count = 0;
};

void See(void* context, const explode::Token& token) {
    TokenCheck& check = *static_cast<TokenCheck*>(context);
    if (token.position != check.next) Fail("token out of place");
    if (token.bit < 16 || (check.count > 0 && token.bit <= check.lastBit)) Fail("token bit out of order");
    if (token.copy) {
        if (token.length < 2 || token.length > 518) Fail("copy length outside 2 to 518");
        if (token.distance < 1 || token.distance > 4096 || token.distance > token.position) Fail("copy distance");
        if (token.length == 2 && token.distance > 256) Fail("two-byte copy beyond 256");
        check.next += token.length;
    } else {
        check.next += 1;
    }
    check.lastBit = token.bit;
    ++check.count;
}

bool SameEnd(const explode::StreamEnd& a, const explode::StreamEnd& b) {
    return a.fault == b.fault && a.faultBit == b.faultBit && a.decoded == b.decoded && a.endBit == b.endBit &&
           a.streamBytes == b.streamBytes;
}

void CheckStream(const uint8_t* data, size_t size, size_t chunk) {
    explode::Options options;
    options.outputLimit = kOutputLimit;
    TokenCheck tokens;
    options.see = See;
    options.seeContext = &tokens;

    Bytes whole;
    explode::Exploder fromMemory;
    const explode::StreamEnd end = fromMemory.RunOver(std::span(data, size), {Collect, &whole}, options);
    if (whole.size() != end.decoded || tokens.next != end.decoded) Fail("decoded count differs from the data");
    if (end.ok()) {
        if (end.streamBytes > size || end.streamBytes != (end.endBit + 7) / 8) Fail("stream length");
        if (fromMemory.Rest().size() != size - end.streamBytes) Fail("rest after the stream");
    } else if (end.FaultByte() > size) {
        Fail("fault beyond the input");
    }

    options.see = nullptr;
    Bytes chunked;
    Input input{data, size, chunk};
    explode::Exploder throughReads;
    const explode::StreamEnd read = throughReads.Run(Read, &input, {Collect, &chunked}, options);
    if (!SameEnd(end, read) || chunked != whole) Fail("chunked reading differs");
    if (end.ok() && (throughReads.Rest().size() + (size - input.at) != size - end.streamBytes)) {
        Fail("rest after the stream, read in chunks");
    }

    const explode::StreamEnd counted = explode::ExplodeBytes(std::span(data, size), {}, options);
    if (!SameEnd(end, counted)) Fail("decoding without a sink differs");
}

void CheckTrailer(const uint8_t* data, size_t size) {
    const explode::Trailer trailer = explode::ParseTrailer(std::span(data, size));
    if (!trailer.ok()) {
        if (trailer.faultOffset > size) Fail("trailer fault beyond the input");
        return;
    }
    if (!explode::IsDosName(trailer.name)) Fail("trailer name not a DOS name");
    std::string line(explode::kTrailerMark);
    line += trailer.prefix + trailer.name + std::string(explode::kNameFieldLength - trailer.name.size(), ' ');
    line += explode::kLineEnd;
    if (line.size() != size || std::memcmp(line.data(), data, size) != 0) Fail("trailer not given back by its fields");
}

void CheckPacked(const uint8_t* data, size_t size, size_t chunk) {
    Bytes whole;
    const explode::PackedEnd end = explode::ReadPackedBytes(std::span(data, size), {Collect, &whole});
    Bytes chunked;
    Input input{data, size, chunk};
    const explode::PackedEnd read = explode::ReadPacked(Read, &input, {Collect, &chunked});
    if (end.Describe() != read.Describe() || whole != chunked) Fail("packed file read in chunks differs");
    if (end.ok() && (end.stream.literalMode != 0 || end.stream.dictionaryCode != 6)) Fail("packed header");
    if (end.ok()) CheckTrailer(data + end.stream.streamBytes, size - end.stream.streamBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the read chunk; the rest is the input.
    static const size_t kChunks[] = {1, 2, 3, 7, 8, 9, 64, 4096};
    const size_t chunk = kChunks[data[0] % std::size(kChunks)];
    ++data;
    --size;
    CheckStream(data, size, chunk);
    CheckPacked(data, size, chunk);
    CheckTrailer(data, size);
    return 0;
}
