// match_finder.cpp - FindMatch: the bucket walk, the pre-tests and the border scan.
//
// The walk takes the candidates of P's pair key in ascending order from the bucket head,
// which it first moves past positions that have left the dictionary, and stops at the
// first position at or above P - 1 (P itself is in the bucket). A simple scan pre-tests
// each candidate on the bytes before the best length so far (one masked word, which takes
// in the first byte while the best is short) and compares only those that may reach it.
// From a best length of 14 on, the border scan skips candidates that cannot reach the best
// length, using the border table of P's bytes (a prefix function): a candidate that starts
// inside the last compared match, more than its border before the end of it, would make a
// longer border. Nothing skipped or rejected could change the result, which is that of
// comparing every candidate in full; the scans only save comparisons.
#include "implode/match_finder.h"

#include <bit>
#include <cstring>

namespace implode {

// ============================================================================================
// Shared state
// ============================================================================================

namespace {

// Entry i: length of the longest proper prefix of P's first i bytes that is also their
// suffix; entry 0 is -1. Filled up to the best length of the search in progress.
int16_t gBorderTable[kMaxMatchLength];

constexpr uint16_t kBorderScanLength = 14;  // best length from which the border scan runs

inline uint64_t Load64(const uint8_t* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Number of leading equal bytes in two words loaded from memory.
inline unsigned EqualBytes(uint64_t diff) {
    return std::endian::native == std::endian::little ? static_cast<unsigned>(std::countr_zero(diff)) / 8
                                                      : static_cast<unsigned>(std::countl_zero(diff)) / 8;
}

// Number of equal bytes of `a` and `b` from offset `from` on, at most `limit`. Reads whole
// words: up to 7 bytes past `limit`, which still lie inside the work area.
inline unsigned MatchLength(const uint8_t* a, const uint8_t* b, unsigned from, unsigned limit) {
    for (unsigned n = from; n < limit; n += 8) {
        const uint64_t diff = Load64(a + n) ^ Load64(b + n);
        if (diff != 0) return n + EqualBytes(diff) < limit ? n + EqualBytes(diff) : limit;
    }
    return limit;
}

// The pre-test of candidates against a best length: one masked word, the 8 bytes before
// the best length (all of them below 8, the first byte included). A candidate of the best
// length or more equals P in every one of them, so the test rejects nothing that could
// change the result; it only saves comparisons.
class ReachTest {
public:
    ReachTest(const uint8_t* here, unsigned best) { Set(here, best); }

    void Set(const uint8_t* here, unsigned best) {
        offset_ = best >= 8 ? best - 8 : 0;
        const unsigned bytes = best >= 8 ? 8 : best;
        mask_ = bytes == 8 ? ~uint64_t{0}
                : std::endian::native == std::endian::little ? (uint64_t{1} << (8 * bytes)) - 1
                                                             : ~(~uint64_t{0} >> (8 * bytes));
        wanted_ = Load64(here + offset_) & mask_;
    }

    // False when the candidate cannot reach the best length.
    bool MayReach(const uint8_t* candidate) const { return (Load64(candidate + offset_) & mask_) == wanted_; }

private:
    unsigned offset_ = 0;
    uint64_t mask_ = 0;
    uint64_t wanted_ = 0;
};

// Extends the border table of `bytes` from entry `from` + 1 to entry `to`.
inline void ExtendBorders(const uint8_t* bytes, unsigned from, unsigned to) {
    for (unsigned i = from + 1; i <= to; ++i) {
        int k = gBorderTable[i - 1];
        while (k >= 0 && bytes[k] != bytes[i - 1]) k = gBorderTable[k];
        gBorderTable[i] = static_cast<int16_t>(k + 1);
    }
}

inline unsigned BorderOf(unsigned length) {
    const int border = gBorderTable[length];
    return border < 0 ? 0 : static_cast<unsigned>(border);
}

}  // namespace

// ============================================================================================
// Match finder
// ============================================================================================

uint16_t FindMatch(WorkArea& area, uint16_t position) {
    const unsigned p = position;
    const unsigned limit = kMaxMatchLength;
    const uint8_t* window = WindowBytes(area);
    const uint8_t* here = window + p;
    const uint16_t* index = area.positionIndex;

    // Bucket: drop for good the positions that have left the dictionary.
    const unsigned key = PairKey(window, position);
    const unsigned lowest = p + 1 - area.dictionarySize;
    unsigned slot = area.bucketHeads[key];
    while (index[slot] < lowest) ++slot;
    area.bucketHeads[key] = static_cast<uint16_t>(slot);
    const unsigned stop = p - 1;  // the walk ends at the first position at or above P - 1

    unsigned best = 1;
    unsigned bestPosition = 0;
    unsigned length = 0;
    unsigned q = index[slot];

    // Simple scan. At best length 1 the pre-test is the first byte, which with the key
    // makes the second byte equal: candidates of a colliding pair are rejected there.
    ReachTest reach(here, best);
    for (; q < stop; q = index[++slot]) {
        if (!reach.MayReach(window + q)) continue;
        length = MatchLength(window + q, here, 0, limit);
        if (length < best) continue;
        bestPosition = q;
        if (length > best) {
            best = length;
            reach.Set(here, best);
        }
        if (best == kMaxMatchLength) break;
        if (best >= kBorderScanLength && index[slot + 1] < stop && index[slot + 2] < stop) break;
    }

    if (q < stop && best < kMaxMatchLength) {
        // Border scan from the candidate just compared, with at least two candidates left.
        gBorderTable[0] = -1;
        gBorderTable[1] = 0;
        ExtendBorders(here, 1, best);
        unsigned target = q + length;  // where the candidate last compared stopped matching
        unsigned known = BorderOf(length);
        bool dropped = false;  // after a drop: no skipping until the next comparison
        for (q = index[++slot]; q < stop; q = index[++slot]) {
            if (!dropped && q + known < target) continue;
            if (!reach.MayReach(window + q)) {
                dropped = true;
                continue;
            }
            // The first `known` bytes are known to match when q' + k = target.
            const unsigned from = !dropped && q + known == target ? known : 0;
            dropped = false;
            length = MatchLength(window + q, here, from, limit);
            if (length >= best) {
                bestPosition = q;
                if (length > best) {
                    if (length == kMaxMatchLength) {
                        best = length;
                        break;
                    }
                    ExtendBorders(here, best, length);
                    best = length;
                    reach.Set(here, best);
                }
            }
            target = q + length;
            known = BorderOf(length);
        }
    }

    if (best < kMinMatchLength) return 0;
    area.matchDistance = static_cast<uint16_t>(p - bestPosition - 1);
    return static_cast<uint16_t>(best);
}

}  // namespace implode
