// implode_test_util.h - helpers shared by the compressor's tests: decoding with a clear
// failure, and inputs laid out byte by byte around chosen matches.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "tests/implode/implode_session.h"
#include "tests/support/implode_decoder.h"
#include "tests/support/implode_inputs.h"

namespace implode_test {

inline constexpr uint16_t kDictionarySizes[] = {1024, 2048, 4096};

// The stream's tokens; fails the test when it does not decode completely to `input`.
inline std::vector<StreamToken> TokensOf(const std::vector<uint8_t>& stream, const Bytes& input) {
    const DecodedStream decoded = DecodeImplodedStream(stream);
    EXPECT_EQ(decoded.result, StreamFault::None) << decoded.Describe();
    EXPECT_EQ(decoded.endOffset, stream.size());
    EXPECT_TRUE(decoded.data == input) << "decoded data differs from the input";
    return decoded.tokens;
}

// The token that starts at `position`, or a literal of byte 0 at position ~0 when none does.
inline StreamToken TokenAt(const std::vector<StreamToken>& tokens, uint64_t position) {
    for (const StreamToken& token : tokens) {
        if (token.position == position) return token;
    }
    return Literal(~uint64_t{0}, 0);
}

// Builds an input in which only the placed texts can match each other: the filler between
// them has no repeated pair, and each text sits between two guard bytes used only once.
// Texts are ASCII below 0x80; filler bytes are 0x80 to 0xBF, guards 0xC0 to 0xFF.
class Layout {
public:
    Layout() : filler_(DistinctPairs(4097, 0x80, 64)) {}

    // Pads with filler so that `text` starts at `position`, after a guard; a guard follows
    // unless `atEnd`, which leaves the text as the last bytes of the input.
    void Place(size_t position, std::string_view text, bool atEnd = false) {
        EXPECT_GE(position, bytes_.size() + 1) << "texts overlap";
        EXPECT_GE(guard_, 0xC0) << "out of guard bytes";
        while (bytes_.size() + 1 < position) bytes_.push_back(filler_.at(fillerUsed_++));
        bytes_.push_back(guard_++);
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        if (!atEnd) bytes_.push_back(guard_++);
    }

    void PadTo(size_t size) {
        while (bytes_.size() < size) bytes_.push_back(filler_.at(fillerUsed_++));
    }

    const Bytes& bytes() const { return bytes_; }

private:
    Bytes filler_;
    size_t fillerUsed_ = 0;
    uint8_t guard_ = 0xC0;
    Bytes bytes_;
};

}  // namespace implode_test
