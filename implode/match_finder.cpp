// match_finder.cpp - FindMatch: the candidate walks, the pre-tests and the border scan.
//
// Every candidate shares P's pair, so a pair with no position in range ends the search at
// once. Any candidate that shares four bytes with P is in P's four-byte list, which is
// walked in ascending order from its oldest live position to its newest (at most P - 2):
// when it holds one, no candidate sharing fewer bytes can be the best. A simple scan
// pre-tests each candidate on the bytes before the best length so far (one masked word,
// which takes in the first bytes while the best is short) and compares only those that
// may reach it. From a best length of 14 on, the border scan skips candidates that cannot
// reach the best length, using the border table of P's bytes (a prefix function): a
// candidate that starts inside the last compared match, more than its border before the
// end of it, would make a longer border. Without a four-byte candidate the best is the
// newest sharing three bytes (the three-byte chain, newest first), else the newest pair.
// Nothing skipped or rejected could change the result, which is that of comparing every
// candidate in full, oldest first; the walks only save comparisons.
#include "implode/match_finder.h"

#include "implode/candidate_index.h"

#include <bit>
#include <cstring>

namespace implode {

// ============================================================================================
// Comparisons
// ============================================================================================

namespace {

constexpr uint16_t kBorderScanLength = 14;  // best length from which the border scan runs
constexpr unsigned kNoCandidate = ~0u;

// A hint to fetch the cache line of `address`; a no-op where the compiler has no such hint.
inline void Prefetch(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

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

    // From `stamp` on, up to `newest`, the first stamp of a list whose candidate may reach
    // the best length; false when none does (`stamp` is then `newest`). The loop most
    // candidates end in, kept to one load, one test and one link each.
    bool NextReaching(const uint8_t* window, const uint32_t* next, uint32_t base, uint32_t newest,
                      uint32_t& stamp) const {
        const uint8_t* tested = window + offset_;  // the candidate of stamp s: tested + (s - base)
        const uint64_t mask = mask_;
        const uint64_t wanted = wanted_;
        uint32_t s = stamp;
        for (;;) {
            if ((Load64(tested + static_cast<uint32_t>(s - base)) & mask) == wanted) break;
            if (s == newest) {
                stamp = s;
                return false;
            }
            s = next[s & kLinkMask];
        }
        stamp = s;
        return true;
    }

private:
    unsigned offset_ = 0;
    uint64_t mask_ = 0;
    uint64_t wanted_ = 0;
};

// Extends the border table of `bytes` from entry `from` + 1 to entry `to`.
inline void ExtendBorders(int16_t* borders, const uint8_t* bytes, unsigned from, unsigned to) {
    for (unsigned i = from + 1; i <= to; ++i) {
        int k = borders[i - 1];
        while (k >= 0 && bytes[k] != bytes[i - 1]) k = borders[k];
        borders[i] = static_cast<int16_t>(k + 1);
    }
}

inline unsigned BorderOf(const int16_t* borders, unsigned length) {
    const int border = borders[length];
    return border < 0 ? 0 : static_cast<unsigned>(border);
}

}  // namespace

// ============================================================================================
// Match finder
// ============================================================================================

namespace {

// The best of the candidates sharing at least `floor` (4 to 8) bytes with P: the walk of
// P's list of `key` in `lists` from its oldest live position to its newest. Gives the
// length, 0 when there is none.
unsigned FindLong(WorkArea& area, AscendingLists& lists, unsigned key, unsigned floor, unsigned p,
                  unsigned lowest, unsigned& bestPosition) {
    const unsigned limit = kMaxMatchLength;
    const uint8_t* window = WindowBytes(area);
    const uint8_t* here = window + p;
    const uint32_t* next = lists.next;
    const uint32_t base = static_cast<uint32_t>(area.slidBytes);  // stamp of window position 0
    const uint32_t lowestStamp = lowest + base;
    const uint32_t newest = lists.ends[key].newest;
    if (static_cast<int32_t>(newest - lowestStamp) < 0) return 0;

    // Drop for good the positions that have left the dictionary; the newest has not.
    uint32_t stamp = lists.ends[key].oldest;
    while (static_cast<int32_t>(stamp - lowestStamp) < 0) stamp = next[stamp & kLinkMask];
    lists.ends[key].oldest = stamp;
    const auto after = [&](uint32_t s) { return next[s & kLinkMask]; };

    // Simple scan. The pre-test at the floor takes the first `floor` bytes, which rejects
    // the positions of other keys of the same hash.
    unsigned best = floor;
    bool found = false;
    unsigned length = 0;
    bool more = true;  // candidates after `stamp`

    // While the best is shorter than a word, one word of each candidate gives its length
    // outright, and the best is taken without a branch on the bytes. The first candidate
    // equal in a whole word is measured in full by the scan below, which goes on from it.
    if (best < sizeof(uint64_t)) {
        const uint64_t wanted = Load64(here);
        unsigned shortBest = best;
        unsigned shortPosition = kNoCandidate;
        for (;;) {
            const unsigned q = stamp - base;
            const uint64_t diff = Load64(window + q) ^ wanted;
            const unsigned equal = diff == 0 ? static_cast<unsigned>(sizeof(uint64_t)) : EqualBytes(diff);
            const bool better = equal >= shortBest;
            shortBest = better ? equal : shortBest;
            shortPosition = better ? q : shortPosition;
            if (equal == sizeof(uint64_t)) break;
            if (stamp == newest) {
                if (shortPosition == kNoCandidate) return 0;
                bestPosition = shortPosition;
                return shortBest;
            }
            stamp = after(stamp);
        }
        if (shortPosition != kNoCandidate) {
            best = shortBest;
            bestPosition = shortPosition;
            found = true;
        }
    }
    ReachTest reach(here, best);
    for (;; stamp = after(stamp)) {
        if (!reach.NextReaching(window, next, base, newest, stamp)) {
            more = false;
            break;
        }
        more = stamp != newest;
        const unsigned q = stamp - base;
        length = MatchLength(window + q, here, 0, limit);
        if (length >= best) {
            bestPosition = q;
            found = true;
            if (length > best) {
                best = length;
                reach.Set(here, best);
            }
            if (best == kMaxMatchLength) return best;
            // From 14 on with at least two candidates left, the border scan goes on.
            if (best >= kBorderScanLength && more && after(stamp) != newest) break;
        }
        if (!more) break;
    }

    if (more && found && best >= kBorderScanLength) {
        // Border scan from the candidate just compared.
        // Entry i: length of the longest proper prefix of P's first i bytes that is also
        // their suffix; entry 0 is -1. Filled up to the best length as it grows.
        int16_t borders[kMaxMatchLength];
        borders[0] = -1;
        borders[1] = 0;
        ExtendBorders(borders, here, 1, best);
        unsigned target = stamp - base + length;  // where the candidate last compared stopped matching
        unsigned known = BorderOf(borders, length);
        do {
            stamp = after(stamp);
            unsigned q = stamp - base;
            if (q + known < target) continue;
            // The first `known` bytes are known to match when q' + k = target.
            unsigned from = q + known == target ? known : 0;
            if (!reach.MayReach(window + q)) {
                // Dropped: no skipping until the next candidate that passes the pre-test.
                if (stamp == newest) break;
                stamp = after(stamp);
                if (!reach.NextReaching(window, next, base, newest, stamp)) break;
                q = stamp - base;
                from = 0;
            }
            length = MatchLength(window + q, here, from, limit);
            if (length >= best) {
                bestPosition = q;
                if (length > best) {
                    if (length == kMaxMatchLength) return length;
                    ExtendBorders(borders, here, best, length);
                    best = length;
                    reach.Set(here, best);
                }
            }
            target = q + length;
            known = BorderOf(borders, length);
        } while (stamp != newest);
    }
    return found ? best : 0;
}

// The newest candidate sharing exactly three bytes with P, when none shares four.
bool FindTriple(WorkArea& area, unsigned p, unsigned lowest, unsigned& position) {
    const uint8_t* window = WindowBytes(area);
    const uint32_t wanted = LoadTriple(window + p);
    for (unsigned q = area.tripleNewest[TripleHash(window + p)]; q >= lowest; q = area.triplePrevious[q]) {
        if (LoadTriple(window + q) == wanted) {
            position = q;
            return true;
        }
    }
    return false;
}

// The newest candidate sharing P's two bytes, when none shares three. The pair table holds
// input offsets; one that names a position in range holding P's pair is the newest there,
// since every position in range entered the table after any older offset it could stand
// for.
bool FindPair(WorkArea& area, unsigned p, unsigned lowest, unsigned& position) {
    const uint8_t* window = WindowBytes(area);
    const unsigned pair = PairOf(window + p);
    const unsigned distance = static_cast<uint16_t>(p + area.slidBytes - area.pairNewest[pair]);
    if (distance < kMinMatchLength || distance > p - lowest) return false;
    const unsigned q = p - distance;
    if (PairOf(window + q) != pair) return false;
    position = q;
    return true;
}

}  // namespace

uint16_t FindMatch(WorkArea& area, uint16_t position, uint16_t floor) {
    const unsigned p = position;
    InsertCandidates(area, p - kMinMatchLength);
    const unsigned dictionaryLowest = p + 1 - area.dictionarySize;
    const unsigned lowest = area.indexStart > dictionaryLowest ? area.indexStart : dictionaryLowest;

    // No position in range holds P's pair: no candidate at all (most positions of data
    // that does not repeat). Else a candidate sharing four bytes, when there is one, leaves
    // out every candidate that shares fewer; else the newest sharing three, or else two.
    const uint8_t* here = WindowBytes(area) + p;
    // The next position's entries, which its search and later its insertion will touch,
    // are fetched now, while this search runs.
    Prefetch(&area.quads.ends[QuadHash(here + 1)]);
    Prefetch(&area.pairNewest[PairOf(here + 1)]);
    unsigned pairPosition = 0;
    if (!FindPair(area, p, lowest, pairPosition)) return 0;
    unsigned bestPosition = pairPosition;
    const unsigned longFloor = floor > 4 ? floor : 4;
    unsigned best = FindLong(area, area.quads, QuadHash(here), longFloor, p, lowest, bestPosition);
    if (best == 0) {
        if (floor > 3) return 0;
        best = FindTriple(area, p, lowest, bestPosition) ? 3 : 2;
        if (best < floor) return 0;
    }
    area.matchDistance = static_cast<uint16_t>(p - bestPosition - 1);
    return static_cast<uint16_t>(best);
}

}  // namespace implode
