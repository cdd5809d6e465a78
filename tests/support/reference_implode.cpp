// reference_implode.cpp - the plain encoder: no window, no slide, no bucket table; every
// rule of the real encoder restated over absolute input offsets.
//
// The candidates of a position are found in a list of all positions sorted by their first
// two bytes (the real pair, not the encoder's pair key), so that a fault in the key or in
// the first-byte test of the real encoder shows up as a difference.
#include "tests/support/reference_implode.h"

#include <algorithm>

#include "implode/code_tables.h"

namespace implode_test {

namespace {

constexpr int64_t kBlock = 4096;
constexpr int64_t kLookAhead = 516;
constexpr int64_t kMaxLength = 516;

// ============================================================================================
// Bits
// ============================================================================================

class BitSink {
public:
    void Put(unsigned n, uint32_t value) {
        for (unsigned i = 0; i < n; ++i) {
            if (bit_ % 8 == 0) bytes_.push_back(0);
            bytes_.back() = static_cast<uint8_t>(bytes_.back() | (((value >> i) & 1u) << (bit_ % 8)));
            ++bit_;
        }
    }
    void PutByte(uint8_t byte) { Put(8, byte); }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
    uint64_t bit_ = 0;
};

// ============================================================================================
// Candidates
// ============================================================================================

struct Match {
    int64_t length = 0;
    int64_t distanceValue = 0;
};

class Candidates {
public:
    Candidates(std::span<const uint8_t> input, std::span<const uint8_t> tail) {
        bytes_.assign(input.begin(), input.end());
        bytes_.insert(bytes_.end(), tail.begin(), tail.end());
        const int64_t n = static_cast<int64_t>(input.size());
        for (int64_t p = 0; p + 1 < n; ++p) byPair_.push_back(p);
        std::stable_sort(byPair_.begin(), byPair_.end(), [&](int64_t a, int64_t b) { return Pair(a) < Pair(b); });
    }

    // The match at p among the positions from `lowest` to p - 2.
    Match Find(int64_t p, int64_t lowest) const {
        const int64_t size = static_cast<int64_t>(bytes_.size());
        if (p + 1 >= size) return {};  // nothing stands after p
        const uint32_t pair = static_cast<uint32_t>(At(p) << 8 | At(p + 1));
        const int64_t limit = std::min(kMaxLength, size - p);  // bytes past the tail match nothing
        auto it = std::lower_bound(byPair_.begin(), byPair_.end(), lowest, [&](int64_t q, int64_t value) {
            return Pair(q) < pair || (Pair(q) == pair && q < value);
        });
        Match best;
        int64_t bestPosition = -1;
        for (; it != byPair_.end() && Pair(*it) == pair && *it <= p - 2; ++it) {
            const int64_t q = *it;
            int64_t length = 0;
            while (length < limit && At(q + length) == At(p + length)) ++length;
            if (length >= best.length) {
                best.length = length;
                bestPosition = q;
            }
            if (length == kMaxLength) break;  // the first to reach 516 ends the search
        }
        if (bestPosition >= 0) best.distanceValue = p - bestPosition - 1;
        return best;
    }

private:
    uint32_t Pair(int64_t p) const { return static_cast<uint32_t>(At(p) << 8 | At(p + 1)); }
    // The byte at p of the input and its tail (positions are signed here: the search subtracts).
    uint8_t At(int64_t p) const { return bytes_[static_cast<size_t>(p)]; }

    std::vector<uint8_t> bytes_;  // the input, then the tail
    std::vector<int64_t> byPair_;
};

// ============================================================================================
// Tokens
// ============================================================================================

class TokenWriter {
public:
    TokenWriter(BitSink& sink, unsigned distanceBits) : sink_(sink), distanceBits_(distanceBits) {}

    // Both literal modes write the byte itself: coded literals use the flat 8-bit code.
    void Literal(uint8_t byte) {
        sink_.Put(1, 0);
        sink_.PutByte(byte);
    }

    void Copy(int64_t length, int64_t distanceValue) {
        const uint32_t lengthValue = static_cast<uint32_t>(length - 2);
        size_t i = 0;
        while (i + 1 < implode::kLengthCodes.size() && implode::kLengthCodes[i + 1].base <= lengthValue) ++i;
        const implode::LengthCode& code = implode::kLengthCodes[i];
        sink_.Put(1, 1);
        sink_.Put(code.bits, code.value);
        sink_.Put(code.extraBits, lengthValue - code.base);
        const unsigned lowBits = length == 2 ? 2 : distanceBits_;
        const uint32_t d = static_cast<uint32_t>(distanceValue);
        const implode::DistanceCode& distance = implode::kDistanceCodes[d >> lowBits];
        sink_.Put(distance.bits, distance.value);
        sink_.Put(lowBits, d & ((1u << lowBits) - 1));
    }

    void EndMark() {
        sink_.Put(1, 1);
        sink_.Put(implode::kLengthCodes[15].bits, implode::kLengthCodes[15].value);
        sink_.Put(8, 255);
    }

private:
    BitSink& sink_;
    unsigned distanceBits_;
};

bool TooFarForPair(int64_t length, int64_t distanceValue) { return length == 2 && distanceValue >= 256; }

}  // namespace

// ============================================================================================
// Encoder
// ============================================================================================

std::vector<uint8_t> ReferenceImplode(std::span<const uint8_t> input, uint16_t literalMode, uint16_t dictionarySize,
                                      std::span<const uint8_t> tail) {
    const unsigned distanceBits = dictionarySize == 1024 ? 4 : dictionarySize == 2048 ? 5 : 6;
    BitSink sink;
    sink.PutByte(static_cast<uint8_t>(literalMode));
    sink.PutByte(static_cast<uint8_t>(distanceBits));
    TokenWriter writer(sink, distanceBits);

    const int64_t n = static_cast<int64_t>(input.size());
    const int64_t dictionary = dictionarySize;
    const Candidates candidates(input, tail);
    int64_t p = 0;
    for (int64_t block = 1; n > 0; ++block) {
        // Block b holds input [4096 (b - 1), 4096 b); it is the last one when the input
        // ends inside it (for an input of 4096 k bytes that is block k + 1, left empty).
        const bool last = n < kBlock * block;
        const int64_t limit = last ? n : kBlock * block - kLookAhead;
        int64_t indexStart = p - dictionary;
        if (block == 1) indexStart = p;
        if (block == 2 && dictionary == 4096) indexStart = p - (kBlock - kLookAhead);

        const auto find = [&](int64_t at) { return candidates.Find(at, std::max(indexStart, at - dictionary + 1)); };
        Match match;
        bool carried = false;
        while (p < limit) {
            if (!carried) match = find(p);
            carried = false;
            int64_t m = match.length;
            const int64_t d = match.distanceValue;
            if (m == 0 || TooFarForPair(m, d)) {  // rule 2
                writer.Literal(input[static_cast<size_t>(p)]);
                p += 1;
                continue;
            }
            if (last && p + m > limit) {  // rule 3: cut at the end of the input
                m = limit - p;
                if (m < 2 || TooFarForPair(m, d)) {
                    writer.Literal(input[static_cast<size_t>(p)]);
                    p += 1;
                } else {
                    writer.Copy(m, d);
                    p += m;
                }
                continue;
            }
            if (m >= 8 || p + 1 >= limit) {  // rule 4
                writer.Copy(m, d);
                p += m;
                continue;
            }
            const Match next = find(p + 1);  // rule 5
            if (next.length <= m || (next.length == m + 1 && d <= 128)) {
                writer.Copy(m, d);
                p += m;
                continue;
            }
            writer.Literal(input[static_cast<size_t>(p)]);
            p += 1;
            match = next;
            carried = true;
        }
        if (last) break;
    }
    writer.EndMark();
    return sink.Take();
}

}  // namespace implode_test
