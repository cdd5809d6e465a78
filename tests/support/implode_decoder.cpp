// implode_decoder.cpp - the test decoder, a plain reading of the stream format: a bit
// reader, the two prefix codes read bit by bit, literals and copies, the end mark.
//
// Codes are looked up one bit at a time in per-length maps built from the encoder's
// constant tables, so a table that were not a prefix code would show up as decoding faults.
#include "tests/support/implode_decoder.h"

#include <array>
#include <sstream>

#include "implode/code_tables.h"

namespace implode_test {

namespace {

// ============================================================================================
// Bit reader
// ============================================================================================

class BitReader {
public:
    explicit BitReader(std::span<const uint8_t> bytes) : bytes_(bytes), bit_(16) {}

    // Reads an n-bit field least significant bit first; false when the stream has run out.
    bool Read(unsigned n, uint32_t& value) {
        value = 0;
        for (unsigned i = 0; i < n; ++i) {
            if (bit_ >= 8 * static_cast<uint64_t>(bytes_.size())) return false;
            const uint32_t bit = (bytes_[bit_ / 8] >> (bit_ % 8)) & 1u;
            value |= bit << i;
            ++bit_;
        }
        return true;
    }

    uint64_t Bit() const { return bit_; }

private:
    std::span<const uint8_t> bytes_;
    uint64_t bit_;  // next bit to read; the bit stream starts after the 2 header bytes
};

// ============================================================================================
// Prefix codes
// ============================================================================================

// Symbols by (code length, code value as written), for reading a code bit by bit.
class PrefixCode {
public:
    static constexpr unsigned kMaxBits = 8;

    void Add(unsigned bits, uint32_t value, int symbol) {
        if (symbols_[bits].empty()) symbols_[bits].assign(size_t{1} << bits, -1);
        symbols_[bits][value] = symbol;
    }

    // The symbol read, -1 for bits that start no code, -2 when the stream ran out.
    int Read(BitReader& reader) const {
        uint32_t value = 0;
        for (unsigned bits = 1; bits <= kMaxBits; ++bits) {
            uint32_t bit = 0;
            if (!reader.Read(1, bit)) return -2;
            value |= bit << (bits - 1);
            if (!symbols_[bits].empty() && symbols_[bits][value] >= 0) return symbols_[bits][value];
        }
        return -1;
    }

private:
    std::array<std::vector<int>, kMaxBits + 1> symbols_;
};

const PrefixCode& LengthCodes() {
    static const PrefixCode code = [] {
        PrefixCode built;
        for (size_t i = 0; i < implode::kLengthCodes.size(); ++i) {
            built.Add(implode::kLengthCodes[i].bits, implode::kLengthCodes[i].value, static_cast<int>(i));
        }
        return built;
    }();
    return code;
}

const PrefixCode& DistanceCodes() {
    static const PrefixCode code = [] {
        PrefixCode built;
        for (size_t j = 0; j < implode::kDistanceCodes.size(); ++j) {
            built.Add(implode::kDistanceCodes[j].bits, implode::kDistanceCodes[j].value, static_cast<int>(j));
        }
        return built;
    }();
    return code;
}

constexpr uint32_t kEndMarkLength = 517;  // length value of the end mark

}  // namespace

// ============================================================================================
// Tokens
// ============================================================================================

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
        return out << "literal@" << token.position << "(" << static_cast<int>(token.byte) << ")";
    }
    return out << "copy@" << token.position << "(length " << token.length << ", distance " << token.distance << ")";
}

// ============================================================================================
// Decoding
// ============================================================================================

const char* DescribeDecodeResult(DecodeResult result) {
    switch (result) {
        case DecodeResult::Complete: return "complete";
        case DecodeResult::TruncatedHeader: return "truncated header";
        case DecodeResult::BadLiteralMode: return "bad literal mode";
        case DecodeResult::BadDictionaryCode: return "bad dictionary-size code";
        case DecodeResult::TruncatedStream: return "stream ends before the end mark";
        case DecodeResult::UnknownCode: return "bits that start no code";
        case DecodeResult::CopyBeforeStart: return "copy reaches before the start of the data";
        case DecodeResult::NonZeroPadding: return "padding bit after the end mark is not 0";
        case DecodeResult::OutputTooLong: return "data longer than the limit";
    }
    return "unknown result";
}

std::string DecodedStream::Describe() const {
    std::ostringstream text;
    text << DescribeDecodeResult(result);
    if (result != DecodeResult::Complete) text << " at bit " << faultBit;
    text << " (" << data.size() << " bytes decoded, " << tokens.size() << " tokens)";
    return text.str();
}

DecodedStream DecodeImplodedStream(std::span<const uint8_t> stream, uint64_t outputLimit) {
    DecodedStream decoded;
    if (stream.size() < 2) {
        decoded.result = DecodeResult::TruncatedHeader;
        decoded.faultBit = 8 * static_cast<uint64_t>(stream.size());
        return decoded;
    }
    decoded.literalMode = stream[0];
    decoded.dictionaryCode = stream[1];
    if (decoded.literalMode > 1) {
        decoded.result = DecodeResult::BadLiteralMode;
        return decoded;
    }
    if (decoded.dictionaryCode < 4 || decoded.dictionaryCode > 6) {
        decoded.result = DecodeResult::BadDictionaryCode;
        decoded.faultBit = 8;
        return decoded;
    }

    BitReader reader(stream);
    const auto fail = [&](DecodeResult result, uint64_t bit) {
        decoded.result = result;
        decoded.faultBit = bit;
        return decoded;
    };
    for (;;) {
        const uint64_t tokenBit = reader.Bit();
        uint32_t flag = 0;
        if (!reader.Read(1, flag)) return fail(DecodeResult::TruncatedStream, tokenBit);

        if (flag == 0) {
            // Literal: 8 bits, the byte itself in either literal mode.
            uint32_t byte = 0;
            if (!reader.Read(implode::kCodedLiteralBits, byte)) return fail(DecodeResult::TruncatedStream, tokenBit);
            if (decoded.data.size() >= outputLimit) return fail(DecodeResult::OutputTooLong, tokenBit);
            decoded.tokens.push_back(Literal(decoded.data.size(), static_cast<uint8_t>(byte)));
            decoded.data.push_back(static_cast<uint8_t>(byte));
            continue;
        }

        const int lengthCode = LengthCodes().Read(reader);
        if (lengthCode == -2) return fail(DecodeResult::TruncatedStream, tokenBit);
        if (lengthCode < 0) return fail(DecodeResult::UnknownCode, tokenBit);
        const implode::LengthCode& entry = implode::kLengthCodes[static_cast<size_t>(lengthCode)];
        uint32_t extra = 0;
        if (!reader.Read(entry.extraBits, extra)) return fail(DecodeResult::TruncatedStream, tokenBit);
        const uint32_t lengthValue = entry.base + extra;
        if (lengthValue == kEndMarkLength) {
            decoded.endBit = reader.Bit();
            decoded.endOffset = (decoded.endBit + 7) / 8;
            uint32_t padding = 0;
            reader.Read(static_cast<unsigned>(decoded.endOffset * 8 - decoded.endBit), padding);
            if (padding != 0) return fail(DecodeResult::NonZeroPadding, decoded.endBit);
            decoded.result = DecodeResult::Complete;
            return decoded;
        }
        const uint32_t length = lengthValue + 2;

        const int distanceCode = DistanceCodes().Read(reader);
        if (distanceCode == -2) return fail(DecodeResult::TruncatedStream, tokenBit);
        if (distanceCode < 0) return fail(DecodeResult::UnknownCode, tokenBit);
        const unsigned lowBits = length == 2 ? 2 : decoded.dictionaryCode;
        uint32_t low = 0;
        if (!reader.Read(lowBits, low)) return fail(DecodeResult::TruncatedStream, tokenBit);
        const uint32_t distance = ((static_cast<uint32_t>(distanceCode) << lowBits) | low) + 1;

        const uint64_t position = decoded.data.size();
        if (distance > position) return fail(DecodeResult::CopyBeforeStart, tokenBit);
        if (position + length > outputLimit) return fail(DecodeResult::OutputTooLong, tokenBit);
        decoded.tokens.push_back(Copy(position, static_cast<uint16_t>(length), distance));
        for (uint32_t i = 0; i < length; ++i) {
            const uint8_t byte = decoded.data[decoded.data.size() - distance];  // may be one of this copy's own
            decoded.data.push_back(byte);
        }
    }
}

}  // namespace implode_test
