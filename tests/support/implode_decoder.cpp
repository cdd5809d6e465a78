// implode_decoder.cpp - collects what the product decoder hands out (bytes and tokens) into
// the vectors of a DecodedStream.
#include "tests/support/implode_decoder.h"

#include <sstream>

namespace implode_test {

namespace {

// Runs a stream through explode::ExplodeBytes and gathers the outcome in a DecodedStream. During
// the call Collect appends the decoded bytes, while See turns each token into a StreamToken. Both
// get their vector through an untyped context pointer, so the context must match the type that the
// callback casts to. The fault, modes and end positions are copied afterwards.
bool Collect(void* context, const uint8_t* data, size_t size) {
    auto& bytes = *static_cast<std::vector<uint8_t>*>(context);
    bytes.insert(bytes.end(), data, data + size);
    return true;
}

void See(void* context, const explode::Token& token) {
    auto& tokens = *static_cast<std::vector<StreamToken>*>(context);
    tokens.push_back(token.copy ? Copy(token.position, token.length, token.distance)
                                : Literal(token.position, token.byte));
}

}  // namespace

// Fields that do not belong to the kind keep their zero defaults, so comparing whole tokens with
// == works.
StreamToken Literal(uint64_t position, uint8_t byte) {
    StreamToken token;
    token.kind = StreamToken::Kind::Literal;
    token.position = position;
    token.byte = byte;
    return token;
}

StreamToken Copy(uint64_t position, uint16_t length, uint32_t distance) {
    StreamToken token;
    token.kind = StreamToken::Kind::Copy;
    token.position = position;
    token.length = length;
    token.distance = distance;
    return token;
}

std::ostream& operator<<(std::ostream& out, const StreamToken& token) {
    if (token.kind == StreamToken::Kind::Literal) {
        // Without the cast the byte would be printed as a character.
        return out << "literal@" << token.position << "(" << static_cast<int>(token.byte) << ")";
    }
    return out << "copy@" << token.position << "(length " << token.length << ", distance " << token.distance << ")";
}

std::string DecodedStream::Describe() const {
    std::ostringstream text;
    text << explode::DescribeFault(result);
    if (!complete()) text << " at bit " << faultBit;
    text << " (" << data.size() << " bytes decoded, " << tokens.size() << " tokens)";
    return text.str();
}

DecodedStream DecodeImplodedStream(std::span<const uint8_t> stream, uint64_t outputLimit) {
    DecodedStream decoded;
    explode::Options options;
    options.outputLimit = outputLimit;
    options.see = See;
    // The contexts point into the local result, which outlives the call; what was gathered before
    // a fault stays in it.
    options.seeContext = &decoded.tokens;
    const explode::StreamEnd end = explode::ExplodeBytes(stream, {Collect, &decoded.data}, options);
    decoded.result = end.fault;
    decoded.literalMode = end.literalMode;
    decoded.dictionaryCode = end.dictionaryCode;
    decoded.endBit = end.endBit;
    decoded.endOffset = end.streamBytes;
    decoded.faultBit = end.faultBit;
    return decoded;
}

}  // namespace implode_test
