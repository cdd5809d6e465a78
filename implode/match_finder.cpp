// match_finder.cpp - FindMatch: the candidate walks and their pre-tests.
//
// Every candidate shares P's pair, so a pair with no position in range ends the search at
// once. Any candidate that shares four bytes with P is in P's four-byte list, which is
// walked from its newest position (at most P - 2) back to the dictionary's lowest: when it
// holds one, no candidate sharing fewer bytes can be the best. Newest first, a candidate
// is the best only when it is longer than the best so far, so each is pre-tested on one
// masked word that ends one byte past the best length (the first word while the best is
// short), and only those that may be longer are compared. A length of 516 is the one
// case where the oldest wins: the oldest recurrence of P's 516 bytes comes from the rest
// of a short list, or, in a long one, from the period of those bytes, which leads past
// all the recurrences the periodic stretch holds to the older candidates directly.
// Without a four-byte candidate the best is the newest sharing three bytes (the
// three-byte list, newest first), else the newest pair. Nothing skipped or rejected
// could change the result, which is that of comparing every candidate in full, oldest
// first; the walks only save comparisons.
#include "implode/match_finder.h"

#include "implode/candidate_index.h"
#include "platform/check.h"

#include <bit>
#include <cstring>

namespace implode {

// ============================================================================================
// Comparisons
// ============================================================================================

namespace {

constexpr unsigned kNoCandidate = ~0u;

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

// The pre-test of candidates against a length: one masked word, the 8 bytes before the
// length (all of them below 8, the first byte included). A candidate of that length or
// more equals P in every one of them, so the test rejects nothing that could reach it;
// it only saves comparisons.
class ReachTest {
public:
    ReachTest(const uint8_t* here, unsigned length) { Set(here, length); }

    void Set(const uint8_t* here, unsigned length) {
        offset_ = length >= 8 ? length - 8 : 0;
        const unsigned bytes = length >= 8 ? 8 : length;
        mask_ = bytes == 8                                   ? ~uint64_t{0}
                : std::endian::native == std::endian::little ? (uint64_t{1} << (8 * bytes)) - 1
                                                             : ~(~uint64_t{0} >> (8 * bytes));
        wanted_ = Load64(here + offset_) & mask_;
    }

    // False when the candidate cannot reach the length.
    bool MayReach(const uint8_t* candidate) const { return (Load64(candidate + offset_) & mask_) == wanted_; }

private:
    unsigned offset_ = 0;
    uint64_t mask_ = 0;
    uint64_t wanted_ = 0;
};

// The smallest period of the 516 bytes at `bytes`, which recur `distance` bytes before
// them. Up to a distance of 258 the smallest period divides the distance (two periods
// whose sum is at most the length have a common divisor that is a period too), so it is
// the smallest divisor that is a period; else 516 less their longest proper border, from
// the border table (prefix function) of their prefixes.
unsigned SmallestPeriod(const uint8_t* bytes, unsigned distance) {
    constexpr unsigned length = kMaxMatchLength;
    if (distance <= length / 2) {
        for (unsigned period = 1;; ++period) {
            if (distance % period == 0 && MatchLength(bytes, bytes + period, 0, length - period) == length - period) {
                return period;
            }
        }
    }
    // Entry i: length of the longest proper prefix of the first i bytes that is also
    // their suffix; entry 0 is -1.
    int16_t borders[length + 1];
    borders[0] = -1;
    for (unsigned i = 1; i <= length; ++i) {
        int k = borders[i - 1];
        while (k >= 0 && bytes[k] != bytes[i - 1]) k = borders[k];
        borders[i] = static_cast<int16_t>(k + 1);
    }
    return length - static_cast<unsigned>(borders[length]);
}

// The number of bytes t, at most `most`, for which the t bytes before `a` equal the t
// bytes before `b`. Reads whole words while at least 8 are left.
unsigned EqualBefore(const uint8_t* a, const uint8_t* b, unsigned most) {
    unsigned t = 0;
    for (; t + 8 <= most; t += 8) {
        const uint64_t diff = Load64(a - t - 8) ^ Load64(b - t - 8);
        if (diff != 0) {
            const unsigned last = std::endian::native == std::endian::little
                                      ? static_cast<unsigned>(std::countl_zero(diff)) / 8
                                      : static_cast<unsigned>(std::countr_zero(diff)) / 8;
            return t + last;
        }
    }
    while (t < most && a[-1 - static_cast<int>(t)] == b[-1 - static_cast<int>(t)]) ++t;
    return t;
}

}  // namespace

// ============================================================================================
// Match finder
// ============================================================================================

namespace {

// Steps of a list walked on after a match of 516 before the period of P's bytes is used.
constexpr unsigned kShortWalk = 32;

// A list of P's four-byte hash, walked from its newest position back while positions are
// within the dictionary's lowest: every position links to the one of its hash before it.
struct ListWalk {
    const uint8_t* window;
    const uint32_t* previous;
    uint32_t base;         // stamp of window position 0
    uint32_t lowestStamp;  // stamp of the dictionary's lowest position

    bool InReach(uint32_t stamp) const { return static_cast<int32_t>(stamp - lowestStamp) >= 0; }
    uint32_t Before(uint32_t stamp) const { return previous[stamp & kLinkMask]; }
    unsigned PositionOf(uint32_t stamp) const { return stamp - base; }
};

// P's 516 bytes recur at the candidate of `stamp`, the newest such: the oldest candidate
// they recur at, which is the match, since at 516 the oldest wins.
unsigned OldestWhole(const ListWalk& walk, uint32_t stamp, unsigned p, unsigned lowest) {
    const unsigned limit = kMaxMatchLength;
    const uint8_t* window = walk.window;
    const uint8_t* here = window + p;
    const ReachTest whole(here, limit);
    const unsigned newest = walk.PositionOf(stamp);

    // Most lists end within a few more positions: those that may recur whole are noted,
    // newest first, and the oldest that does is the match.
    uint16_t noted[kShortWalk];
    unsigned count = 0;
    uint32_t s = stamp;
    for (unsigned step = 0; step < kShortWalk; ++step) {
        s = walk.Before(s);
        if (!walk.InReach(s)) {
            while (count != 0) {
                const unsigned q = noted[--count];
                if (MatchLength(window + q, here, 0, limit) == limit) return q;
            }
            return newest;
        }
        const unsigned q = walk.PositionOf(s);
        if (whole.MayReach(window + q)) noted[count++] = static_cast<uint16_t>(q);
    }

    // A long list. With π the smallest period of P's 516 bytes, they recur at every
    // position π, 2π, ... before `newest` while the bytes before it go on with period π;
    // the oldest of those is `oldest`. Any older recurrence in reach lies more than
    // 516 - π before it: one nearer would overlap it by π or more, so that the two
    // recurrences' distance is a multiple of π and the bytes from the older one to
    // `oldest` go on with period π, which would make `oldest` - π a recurrence.
    const unsigned period = SmallestPeriod(here, p - newest);
    const unsigned extent = EqualBefore(window + newest, window + newest + period, newest - lowest);
    const unsigned oldest = newest - extent / period * period;
    unsigned found = oldest;
    // `oldest` is in the list (it shares P's four bytes), so its link leads to the older ones.
    for (s = walk.Before(oldest + walk.base); walk.InReach(s); s = walk.Before(s)) {
        const unsigned q = walk.PositionOf(s);
        if (q + limit - period < oldest && whole.MayReach(window + q) &&
            MatchLength(window + q, here, 0, limit) == limit) {
            found = q;
        }
    }
    return found;
}

// Rejected candidates in a row after which a walk tries the list of later bytes of P.
constexpr unsigned kRejectsBeforeAnchor = 32;
// Newer positions passed over in that list before it is given up.
constexpr unsigned kAnchorSkips = 16;

enum class Anchored { Found, None, WalkOn };

// The anchor step of both walks of FindLong, taken after many candidates in a row that
// share P's first bytes and no more: the newest candidate older than `q` that is longer
// than the best length (`best`, at least 4), found through the list of P's four bytes that
// end at the best length, at offset anchor = best - 3. A longer candidate q' shares them
// at q' + anchor, which is at most P - 2 and so in that list. Found: its position in
// `found`. None: there is no such candidate. WalkOn: the step cannot tell, and the walk
// goes on: that list is P's own (`key`), or holds P's bytes only from the next older
// candidate on, or holds more than kAnchorSkips positions newer than those of use; in the
// last case it was not walked, and `anchors` is cleared, so that the walk tries no more.
// Kept out of line: the walks that call it stay tight.
[[gnu::noinline]] Anchored LongerByAnchor(const ListWalk& walk, const DescendingLists<kListHashCount>& quads,
                                          unsigned key, const uint8_t* here, unsigned p, unsigned best, unsigned q,
                                          unsigned lowest, bool& anchors, unsigned& found) {
    const unsigned anchor = best - 3;
    const unsigned anchorKey = QuadHash(here + anchor);
    if (anchorKey == key || q + anchor > p - kMinMatchLength) return Anchored::WalkOn;
    const uint8_t* window = walk.window;
    const ReachTest longer(here, best + 1);
    const uint32_t highest = walk.base + q - 1 + anchor;  // the anchor of the next older candidate
    const uint32_t lowestAnchor = walk.base + lowest + anchor;
    const auto inReach = [lowestAnchor](uint32_t s) { return static_cast<int32_t>(s - lowestAnchor) >= 0; };
    uint32_t s = quads.newest[anchorKey];
    for (unsigned skipped = 0; static_cast<int32_t>(s - highest) > 0; s = walk.Before(s)) {
        if (!inReach(s)) return Anchored::None;
        if (++skipped > kAnchorSkips) {
            anchors = false;
            return Anchored::WalkOn;
        }
    }
    for (; inReach(s); s = walk.Before(s)) {
        const unsigned candidate = walk.PositionOf(s) - anchor;
        if (longer.MayReach(window + candidate) && MatchLength(window + candidate, here, 0, kMaxMatchLength) > best) {
            found = candidate;
            return Anchored::Found;
        }
    }
    return Anchored::None;
}

// The best of the candidates sharing at least `floor` (4 to 8) bytes with P: the walk of
// P's list of `key` from its newest position (`stamp`, in reach) back to the dictionary's
// lowest. Newest first, only a greater length becomes the best, so among equal lengths the
// newest wins; a length of 516 leaves the choice to OldestWhole. Gives the length, 0 when
// there is none. Kept out of line: most searches find no position of the list in reach,
// and their path stays free of the registers that the walk needs.
[[gnu::noinline]] unsigned FindLong(WorkArea& area, unsigned key, uint32_t stamp, unsigned floor, unsigned p,
                                    unsigned lowest, unsigned& bestPosition) {
    const unsigned limit = kMaxMatchLength;
    const uint8_t* window = WindowBytes(area);
    const uint8_t* here = window + p;
    const uint32_t base = static_cast<uint32_t>(area.slidBytes);
    const ListWalk walk{window, area.quads.previous, base, lowest + base};

    // While the best is shorter than a word, one word of each candidate gives its length
    // outright, and the best is taken without a branch on the bytes; the best starts just
    // below the floor, which rejects the positions of other keys of the same hash.
    const uint64_t wanted = Load64(here);
    unsigned best = floor - 1;
    unsigned position = kNoCandidate;
    unsigned q;
    unsigned sinceBetter = 0;  // candidates since the best last grew
    bool shortAnchors = true;  // whether a list of later bytes may still be tried
    for (;;) {
        q = walk.PositionOf(stamp);
        const uint64_t diff = Load64(window + q) ^ wanted;
        if (diff == 0) break;
        const unsigned equal = EqualBytes(diff);
        const bool better = equal > best;
        best = better ? equal : best;
        position = better ? q : position;
        sinceBetter = better ? 0 : sinceBetter + 1;
        stamp = walk.Before(stamp);
        if (!walk.InReach(stamp)) {
            if (position == kNoCandidate) return 0;
            bestPosition = position;
            return best;
        }
        if (sinceBetter < kRejectsBeforeAnchor || !shortAnchors || best < 4) continue;
        sinceBetter = 0;
        unsigned longerPosition;
        const Anchored outcome =
            LongerByAnchor(walk, area.quads, key, here, p, best, q, lowest, shortAnchors, longerPosition);
        if (outcome == Anchored::WalkOn) continue;
        if (outcome == Anchored::None) {
            // No candidate may have reached the floor yet: the best is then only its start.
            if (position == kNoCandidate) return 0;
            bestPosition = position;
            return best;
        }
        q = longerPosition;
        stamp = q + base;  // a longer candidate shares P's four bytes: it is in P's list
        const unsigned length = MatchLength(window + q, here, 0, limit);
        if (length >= sizeof(uint64_t)) break;
        best = length;
        position = q;
        stamp = walk.Before(stamp);
        if (!walk.InReach(stamp)) {
            bestPosition = position;
            return best;
        }
    }

    // The first candidate equal in a whole word; from it on, the pre-test at one byte more
    // than the best passes only candidates that may be longer.
    best = MatchLength(window + q, here, sizeof(uint64_t), limit);
    position = q;
    if (best < limit) {
        ReachTest longer(here, best + 1);
        unsigned rejected = 0;  // candidates in a row that the pre-test rejected
        bool anchors = true;    // whether a list of later bytes may still be tried
        for (;;) {
            stamp = walk.Before(stamp);
            if (!walk.InReach(stamp)) {
                bestPosition = position;
                return best;
            }
            q = walk.PositionOf(stamp);
            unsigned length;
            if (!longer.MayReach(window + q)) {
                if (++rejected < kRejectsBeforeAnchor || !anchors) continue;
                rejected = 0;
                unsigned longerPosition;
                const Anchored outcome =
                    LongerByAnchor(walk, area.quads, key, here, p, best, q, lowest, anchors, longerPosition);
                if (outcome == Anchored::WalkOn) continue;
                if (outcome == Anchored::None) {
                    bestPosition = position;
                    return best;
                }
                q = longerPosition;
                stamp = q + base;  // a longer candidate shares P's four bytes: it is in P's list
                length = MatchLength(window + q, here, 0, limit);
            } else {
                rejected = 0;
                length = MatchLength(window + q, here, 0, limit);
                if (length <= best) continue;
            }
            best = length;
            position = q;
            if (best == limit) break;
            longer.Set(here, best + 1);
        }
    }
    bestPosition = OldestWhole(walk, stamp, p, lowest);
    return best;
}

// The newest candidate sharing exactly three bytes with P, when none shares four: the walk
// of P's three-byte list back to the dictionary's lowest.
bool FindTriple(WorkArea& area, unsigned p, unsigned lowest, unsigned& position) {
    const uint8_t* window = WindowBytes(area);
    const uint32_t wanted = LoadTriple(window + p);
    const uint32_t base = static_cast<uint32_t>(area.slidBytes);
    const uint32_t lowestStamp = lowest + base;
    for (uint32_t s = area.triples.newest[TripleHashOf(wanted)]; static_cast<int32_t>(s - lowestStamp) >= 0;
         s = area.triples.previous[s & kLinkMask]) {
        if (LoadTriple(window + (s - base)) == wanted) {
            position = s - base;
            return true;
        }
    }
    return false;
}

// The result of a search whose best is `best` (0: none reached the floor) at `bestPosition`.
inline Match Found(unsigned p, unsigned floor, unsigned lowest, unsigned best, unsigned bestPosition) {
    if (best == 0) return 0;
    TOLVA_CHECK(best >= floor && best >= kMinMatchLength && best <= kMaxMatchLength);
    TOLVA_CHECK(bestPosition >= lowest && bestPosition + kMinMatchLength <= p);
    (void)floor;
    (void)lowest;
    return MatchOf(best, p - bestPosition - 1);
}

// No candidate shares four bytes with P (or none reaches a floor above 4): the newest
// sharing three, else the newest pair, when the floor allows.
inline Match FindShort(WorkArea& area, unsigned p, unsigned floor, unsigned lowest, unsigned pairPosition) {
    if (floor > 3) return 0;
    unsigned position = pairPosition;
    const unsigned best = FindTriple(area, p, lowest, position) ? 3 : 2;
    return Found(p, floor, lowest, best < floor ? 0 : best, position);
}

// The walk of P's four-byte list from `stamp`, a position that shares P's four bytes. Kept
// out of line, and entered as the search's last step, so that the searches that need no
// walk save no registers for it.
[[gnu::noinline]] Match FindInList(WorkArea& area, unsigned p, unsigned floor, unsigned lowest,
                                      unsigned pairPosition, uint32_t stamp) {
    unsigned position = pairPosition;
    const unsigned best =
        FindLong(area, QuadHash(WindowBytes(area) + p), stamp, floor > 4 ? floor : 4, p, lowest, position);
    if (best == 0) return FindShort(area, p, floor, lowest, pairPosition);
    return Found(p, floor, lowest, best, position);
}

}  // namespace

Match FindMatchOfPair(WorkArea& area, unsigned p, unsigned floor, unsigned lowest, unsigned pairPosition) {
    const uint8_t* here = WindowBytes(area) + p;
    const uint32_t quad = LoadQuad(here);
    const uint32_t base = static_cast<uint32_t>(area.slidBytes);
    const uint32_t lowestStamp = lowest + base;
    // Positions of other four bytes of the same hash, newest first, are passed over here:
    // none can share four bytes with P. Most lists hold no position in reach, or only such
    // ones, and need no walk.
    uint32_t stamp = area.quads.newest[QuadHashOf(quad)];
    while (static_cast<int32_t>(stamp - lowestStamp) >= 0 && LoadQuad(here - p + (stamp - base)) != quad) {
        stamp = area.quads.previous[stamp & kLinkMask];
    }
    if (static_cast<int32_t>(stamp - lowestStamp) >= 0) return FindInList(area, p, floor, lowest, pairPosition, stamp);
    return FindShort(area, p, floor, lowest, pairPosition);
}

}  // namespace implode
