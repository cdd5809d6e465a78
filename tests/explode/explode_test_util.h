// explode_test_util.h - helpers of the decoder's tests: streams written bit by bit, the
// encoder run on bytes in memory, and decoding through chunks of a chosen size.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "explode/explode.h"
#include "implode/implode.h"

namespace explode_test {

using Bytes = std::vector<uint8_t>;

// Builds a stream field by field after its two header bytes.
class StreamBuilder {
public:
    explicit StreamBuilder(uint8_t literalMode = 0, uint8_t distanceBits = 6) : bytes_{literalMode, distanceBits} {}

    StreamBuilder& Bits(unsigned n, uint32_t value) {
        for (unsigned i = 0; i < n; ++i, ++bit_) {
            if (bit_ % 8 == 0) bytes_.push_back(0);
            bytes_.back() = static_cast<uint8_t>(bytes_.back() | (((value >> i) & 1u) << (bit_ % 8)));
        }
        return *this;
    }
    StreamBuilder& Literal(uint8_t byte) { return Bits(1, 0).Bits(8, byte); }
    // A copy of 518 bytes (length code 15, x = 254) at distance 1 (distance code 0, low 0).
    StreamBuilder& LongestCopyAtOne() { return Bits(1, 1).Bits(7, 0).Bits(8, 254).Bits(2, 3).Bits(6, 0); }
    StreamBuilder& EndMark() { return Bits(16, 0xFF01); }
    Bytes bytes() const { return bytes_; }

private:
    Bytes bytes_;
    unsigned bit_ = 0;
};

// ============================================================================================
// The encoder
// ============================================================================================

namespace detail {
struct EncodeSession {
    std::span<const uint8_t> input;
    size_t taken = 0;
    Bytes stream;
};
inline EncodeSession gSession;
inline int16_t EncodeRead(uint8_t* buffer, int16_t& count) {
    const size_t n = std::min(static_cast<size_t>(count), gSession.input.size() - gSession.taken);
    std::memcpy(buffer, gSession.input.data() + gSession.taken, n);
    gSession.taken += n;
    return static_cast<int16_t>(n);
}
inline void EncodeWrite(uint8_t* buffer, int16_t& count) {
    gSession.stream.insert(gSession.stream.end(), buffer, buffer + count);
}
struct alignas(implode::kWorkAreaAlignment) WorkArea {
    uint8_t bytes[implode::kWorkAreaSize] = {};
};
}  // namespace detail

// The encoder's stream for `input`.
inline Bytes Encode(std::span<const uint8_t> input, uint16_t dictionarySize = implode::kPackDictionarySize) {
    static detail::WorkArea area;
    detail::gSession = {input, 0, {}};
    implode::ImplodeStream(detail::EncodeRead, detail::EncodeWrite, area.bytes, implode::kBinaryLiterals,
                           dictionarySize);
    return std::move(detail::gSession.stream);
}

// ============================================================================================
// Decoding
// ============================================================================================

// The input handed out in chunks of at most `chunk` bytes.
struct ChunkedInput {
    std::span<const uint8_t> bytes;
    size_t chunk;
    size_t at = 0;
    size_t calls = 0;

    static ptrdiff_t Read(void* context, uint8_t* buffer, size_t size) {
        ChunkedInput& in = *static_cast<ChunkedInput*>(context);
        ++in.calls;
        const size_t n = std::min({size, in.chunk, in.bytes.size() - in.at});
        if (n > 0) std::memcpy(buffer, in.bytes.data() + in.at, n);  // an empty span may have no data
        in.at += n;
        return static_cast<ptrdiff_t>(n);
    }
};

inline bool Collect(void* context, const uint8_t* data, size_t size) {
    auto& bytes = *static_cast<Bytes*>(context);
    bytes.insert(bytes.end(), data, data + size);
    return true;
}

inline void CollectToken(void* context, const explode::Token& token) {
    static_cast<std::vector<explode::Token>*>(context)->push_back(token);
}

struct Decoded {
    explode::StreamEnd end;
    Bytes data;
    std::vector<explode::Token> tokens;
    Bytes rest;  // Rest(), then what the read callback still gives
};

// Decodes through the read callback in chunks of `chunk` bytes (0: the whole span at once),
// collecting the tokens unless `tokens` is false (the decoder has faster paths without).
inline Decoded Decode(std::span<const uint8_t> stream, size_t chunk = 0, explode::Options options = {},
                      bool tokens = true) {
    Decoded decoded;
    if (tokens) {
        options.see = CollectToken;
        options.seeContext = &decoded.tokens;
    }
    explode::Exploder exploder;
    const explode::Sink sink{Collect, &decoded.data};
    if (chunk == 0) {
        decoded.end = exploder.RunOver(stream, sink, options);
        const std::span<const uint8_t> rest = exploder.Rest();
        decoded.rest.assign(rest.begin(), rest.end());
        return decoded;
    }
    ChunkedInput input{stream, chunk};
    decoded.end = exploder.Run(ChunkedInput::Read, &input, sink, options);
    const std::span<const uint8_t> rest = exploder.Rest();
    decoded.rest.assign(rest.begin(), rest.end());
    decoded.rest.insert(decoded.rest.end(), stream.begin() + static_cast<ptrdiff_t>(input.at), stream.end());
    return decoded;
}

inline bool SameToken(const explode::Token& a, const explode::Token& b) {
    return a.copy == b.copy && a.position == b.position && a.bit == b.bit && a.byte == b.byte && a.length == b.length &&
           a.distance == b.distance;
}

}  // namespace explode_test
