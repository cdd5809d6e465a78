// implode_decoder.h - the product's stream decoder in the shape that tests want: the data,
// the tokens with the position where each starts, and where the stream ends, all in
// vectors, so that tests can check the encoder's choices and not only its round trips.
//
// It adds no decoding of its own: every stream goes through explode::ExplodeBytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "explode/explode.h"

namespace implode_test {

// ============================================================================================
// Tokens
// ============================================================================================

struct StreamToken {
    enum class Kind { Literal, Copy };
    Kind kind = Kind::Literal;
    uint64_t position = 0;  // offset in the decoded data where the token starts
    uint8_t byte = 0;       // a literal's byte
    uint16_t length = 0;    // a copy's length, 2 to 518
    uint32_t distance = 0;  // a copy's distance (distance value + 1)

    bool operator==(const StreamToken&) const = default;
};

StreamToken Literal(uint64_t position, uint8_t byte);
StreamToken Copy(uint64_t position, uint16_t length, uint32_t distance);
std::ostream& operator<<(std::ostream& out, const StreamToken& token);

// ============================================================================================
// Decoding
// ============================================================================================

using explode::StreamFault;

struct DecodedStream {
    StreamFault result = StreamFault::TruncatedHeader;
    uint8_t literalMode = 0;
    uint8_t dictionaryCode = 0;  // low distance bits d of copies of 3 bytes or more
    std::vector<uint8_t> data;
    std::vector<StreamToken> tokens;  // the end mark is not listed
    uint64_t endBit = 0;              // bits from the stream's first byte through the end mark
    uint64_t endOffset = 0;           // bytes of the stream: header, tokens, end mark, padding
    uint64_t faultBit = 0;            // where a fault was found, when the result is not None

    bool complete() const { return result == StreamFault::None; }
    std::string Describe() const;  // the result and where, for failure messages
};

inline constexpr uint64_t kDefaultOutputLimit = uint64_t{1} << 30;

// Decodes the stream at the start of `stream`; bytes after its end are not looked at.
DecodedStream DecodeImplodedStream(std::span<const uint8_t> stream, uint64_t outputLimit = kDefaultOutputLimit);

}  // namespace implode_test
