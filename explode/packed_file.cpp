// packed_file.cpp - one packed file read whole: its stream, with the header that every
// packed file has, and then the trailer line, which has to be the last bytes of the file.
//
// The trailer is at most 158 bytes, so what follows the stream is read into a fixed buffer
// one byte longer than that: a longer tail is always a fault, and the parser names it.
#include <algorithm>
#include <cstring>
#include <sstream>

#include "explode/explode.h"

namespace explode {

PackedEnd ReadPacked(ReadInput read, void* readContext, Sink sink, Options options) {
    options.packedHeader = true;
    PackedEnd end;
    Exploder exploder;
    end.stream = exploder.Run(read, readContext, sink, options);
    end.packedBytes = end.stream.streamBytes;
    if (!end.stream.ok()) return end;

    std::array<uint8_t, kLongestTrailer + 1> tail{};
    const std::span<const uint8_t> rest = exploder.Rest();
    size_t size = std::min(rest.size(), tail.size());
    if (size > 0) std::memcpy(tail.data(), rest.data(), size);
    while (size < tail.size()) {
        const ptrdiff_t got = read(readContext, tail.data() + size, tail.size() - size);
        if (got < 0) {
            end.trailer.fault = TrailerFault::ReadFailed;
            end.trailer.faultOffset = size;
            end.packedBytes += size;
            return end;
        }
        if (got == 0) break;
        size += std::min(static_cast<size_t>(got), tail.size() - size);
    }
    end.trailer = ParseTrailer(std::span(tail.data(), size));
    end.packedBytes += size;
    return end;
}

PackedEnd ReadPackedBytes(std::span<const uint8_t> file, Sink sink, Options options) {
    options.packedHeader = true;
    PackedEnd end;
    Exploder exploder;
    end.stream = exploder.RunOver(file, sink, options);
    end.packedBytes = end.stream.ok() ? file.size() : end.stream.streamBytes;
    if (end.stream.ok()) end.trailer = ParseTrailer(exploder.Rest());
    return end;
}

std::string PackedEnd::Describe() const {
    if (!stream.ok()) return stream.Describe();
    if (trailer.ok()) return DescribeTrailerFault(trailer.fault);
    std::ostringstream text;
    text << DescribeTrailerFault(trailer.fault) << " at byte " << stream.streamBytes + trailer.faultOffset;
    return text.str();
}

}  // namespace explode
