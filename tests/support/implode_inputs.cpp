// implode_inputs.cpp - the input generators, on one small fixed pseudo-random generator
// (SplitMix64) so that every platform builds the same bytes.
#include "tests/support/implode_inputs.h"

#include <algorithm>

namespace implode_test {

namespace {

// Builds test inputs that are given by a size and, for most, a seed. A generator makes its own
// Random and takes its choices from it in sequence, so adding, dropping or reordering a draw
// changes the bytes that follow. Many generators append whole pieces until the size is reached and
// then cut the last piece off; the others fill a buffer of the final size. MutatedCopies serves
// two of them, and AdversarialInputs gathers the difficult inputs under names for use in failure
// messages.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        // The state only moves on by a fixed step; the mixing below works on a copy and never
        // feeds back into it.
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // The result lies from 0 to bound - 1. The bound must not be 0, since the remainder would then
    // divide by zero.
    size_t Below(size_t bound) { return static_cast<size_t>(Next() % bound); }
    uint8_t Byte() { return static_cast<uint8_t>(Next()); }

private:
    uint64_t state_;
};

// Repeats `stretch`, changing one byte of each copy at an offset from [low, high).
Bytes MutatedCopies(size_t size, const Bytes& stretch, size_t low, size_t high, Random& random) {
    Bytes out;
    out.reserve(size);
    while (out.size() < size) {
        // Each copy starts from the unchanged stretch, so changes do not pile up: two copies
        // differ in two places at most.
        Bytes copy = stretch;
        // The upper end is cut to the stretch's length. The lower end must stay below it, or the
        // subtraction leaves no valid bound.
        const size_t at = low + random.Below(std::min(high, copy.size()) - low);
        // Adding 1 to 255 modulo 256 always gives a different byte; 250 + 10, for example, becomes
        // 4.
        copy[at] = static_cast<uint8_t>(copy[at] + 1 + random.Below(255));
        out.insert(out.end(), copy.begin(), copy.end());
    }
    out.resize(size);
    return out;
}

}  // namespace

// ============================================================================================
// Plain data
// ============================================================================================

Bytes RandomBytes(size_t size, uint64_t seed) {
    Random random(seed);
    Bytes out(size);
    for (uint8_t& byte : out) byte = random.Byte();
    return out;
}

Bytes RunOf(size_t size, uint8_t value) { return Bytes(size, value); }

Bytes TextLike(size_t size, uint64_t seed) {
    static const char* const kWords[] = {
        "the",   "packed", "file",     "stream",     "of",     "and",     "a",    "to",      "is",    "in",
        "block", "window", "match",    "distance",   "length", "literal", "copy", "encoder", "reads", "writes",
        "every", "byte",   "position", "dictionary", "that",   "with",    "for",  "bits",    "table", "code",
    };
    Random random(seed);
    Bytes out;
    // One round adds at most 13 bytes (a word of 10, a mark, CR and LF), so the spare 16 cover the
    // overshoot.
    out.reserve(size + 16);
    size_t column = 0;
    while (out.size() < size) {
        const std::string word = kWords[random.Below(std::size(kWords))];
        out.insert(out.end(), word.begin(), word.end());
        column += word.size() + 1;
        // A single draw decides both marks, so a word gets a comma or a full stop, each about once
        // in sixteen, but never both.
        const size_t mark = random.Below(16);
        if (mark == 0) out.push_back(',');
        if (mark == 1) out.push_back('.');
        // The column counts the word and one separator but not the mark. The line is broken after
        // the word that takes the count past 72.
        if (column > 72) {
            out.push_back('\r');
            out.push_back('\n');
            column = 0;
        } else {
            out.push_back(' ');
        }
    }
    out.resize(size);
    return out;
}

// The period must not be 0 unless the size is 0 too. A period of the size or more gives plain
// random data without a repeat.
Bytes Periodic(size_t size, size_t period, uint64_t seed) {
    const Bytes unit = RandomBytes(period, seed);
    Bytes out(size);
    for (size_t i = 0; i < size; ++i) out[i] = unit[i % period];
    return out;
}

// The bytes are 0 to symbols - 1. The count must be from 1 to 256; above that the cast would fold
// values together.
Bytes SmallAlphabet(size_t size, unsigned symbols, uint64_t seed) {
    Random random(seed);
    Bytes out(size);
    for (uint8_t& byte : out) byte = static_cast<uint8_t>(random.Below(symbols));
    return out;
}

// With 'a' and 3 symbols the bytes are a a b a c b b c c a: 10 bytes holding 9 different pairs. In
// general there are at most symbols * symbols + 1 bytes, so the result can be shorter than the
// size asked for.
Bytes DistinctPairs(size_t size, uint8_t first, unsigned symbols) {
    // The de Bruijn sequence of order 2: each symbol i, then i j for every j > i; its cyclic
    // pairs are all different, and its first symbol again at the end closes the cycle.
    Bytes sequence;
    for (unsigned i = 0; i < symbols; ++i) {
        sequence.push_back(static_cast<uint8_t>(first + i));
        for (unsigned j = i + 1; j < symbols; ++j) {
            sequence.push_back(static_cast<uint8_t>(first + i));
            sequence.push_back(static_cast<uint8_t>(first + j));
        }
    }
    sequence.push_back(first);
    sequence.resize(std::min(size, sequence.size()));
    return sequence;
}

// ============================================================================================
// Data that stresses the match finder
// ============================================================================================

Bytes SharedPrefixes(size_t size, size_t stretch, uint64_t seed) {
    Random random(seed);
    // The stretch takes seed + 1 so that its bytes and the places of the changes do not come from
    // the same sequence. The change may fall anywhere, so the prefixes that copies share vary
    // widely in length.
    return MutatedCopies(size, RandomBytes(stretch, seed + 1), 0, stretch, random);
}

Bytes BorderStart(size_t size, uint64_t seed) {
    Random random(seed);
    // In every copy of the 40 bytes the change falls on offset 12 to 16, so two copies agree on at
    // least their first 12 bytes.
    return MutatedCopies(size, RandomBytes(40, seed + 1), 12, 17, random);
}

Bytes FibonacciWord(size_t size, uint64_t seed) {
    Bytes previous = {'a'};
    Bytes word = {'a', 'b'};
    while (word.size() < size) {
        // Each word is the last one followed by the one before it: ab, aba, abaab, with lengths 2,
        // 3, 5, 8.
        Bytes next = word;
        next.insert(next.end(), previous.begin(), previous.end());
        previous = std::move(word);
        word = std::move(next);
    }
    word.resize(size);
    Random random(seed);
    // One mark goes in for every full 997 bytes, at random places that may coincide; a shorter
    // word stays unmarked.
    for (size_t i = 0; i < size / 997; ++i) word[random.Below(size)] = 'c';
    return word;
}

Bytes MutatedPeriods(size_t size, uint64_t seed) {
    Random random(seed);
    Bytes out;
    out.reserve(size);
    while (out.size() < size) {
        // The period is 1 to 6 bytes and its stretch 20 to 1519 bytes long, so a stretch may stop
        // in the middle of a period.
        const size_t period = 1 + random.Below(6);
        const Bytes unit = RandomBytes(period, random.Next());
        const size_t length = 20 + random.Below(1500);
        for (size_t i = 0; i < length; ++i) out.push_back(unit[i % period]);
        // About half the stretches are followed by a stray byte; the others meet the next period
        // directly.
        if (random.Below(2) == 0) out.push_back(random.Byte());
    }
    out.resize(size);
    return out;
}

Bytes KeyCollisions(size_t size, uint64_t seed) {
    static const uint8_t kValues[] = {0, 1, 8};
    Random random(seed);
    Bytes out(size);
    for (uint8_t& byte : out) byte = kValues[random.Below(3)];
    return out;
}

Bytes LongRepeats(size_t size, uint64_t seed) {
    Random random(seed);
    // The stretch is 3000 to 4999 bytes long and is repeated unchanged, so each byte after the
    // first stretch has its equal exactly one stretch back.
    const Bytes stretch = RandomBytes(3000 + random.Below(2000), seed + 1);
    Bytes out;
    out.reserve(size + stretch.size());
    while (out.size() < size) out.insert(out.end(), stretch.begin(), stretch.end());
    out.resize(size);
    return out;
}

Bytes TiedTriples(size_t size, uint64_t seed) {
    Random random(seed);
    Bytes out;
    out.reserve(size + 4);
    while (out.size() < size) {
        // The same three bytes return every four positions, so a search for them finds many
        // equally long candidates, told apart only by the random byte that follows.
        out.insert(out.end(), {'a', 'a', 'a'});
        out.push_back(random.Byte());
    }
    out.resize(size);
    return out;
}

Bytes LongRuns(size_t size, uint64_t seed) {
    Random random(seed);
    Bytes out;
    // A run is at most 4999 bytes, so the last one fits in the spare 5000.
    out.reserve(size + 5000);
    while (out.size() < size) out.insert(out.end(), 600 + random.Below(4400), random.Byte());
    out.resize(size);
    return out;
}

Bytes RunsWithAMark(size_t size, size_t run, uint64_t seed) {
    Random random(seed);
    Bytes out;
    out.reserve(size + run + 1);
    while (out.size() < size) {
        out.insert(out.end(), run, 'a');
        // The random byte can itself be 'a' and then joins two runs: 515 + 1 + 515 gives one of
        // 1031.
        out.push_back(random.Byte());
    }
    out.resize(size);
    return out;
}

Bytes PairedRandom(size_t size, uint64_t seed) {
    Random random(seed);
    Bytes out;
    out.reserve(size + 3);
    while (out.size() < size) {
        const uint8_t byte = random.Byte();
        // The pair returns every three bytes with a random byte after it, so most repeats are
        // short.
        out.insert(out.end(), {'a', 'b', byte});
    }
    out.resize(size);
    return out;
}

// Each input has its own seed, so changing one entry leaves the bytes of the others as they are.
std::vector<NamedInput> AdversarialInputs(size_t size) {
    return {
        {"shared prefixes", SharedPrefixes(size, 600, 11)},
        {"border start", BorderStart(size, 12)},
        {"fibonacci word", FibonacciWord(size, 13)},
        {"mutated periods", MutatedPeriods(size, 14)},
        {"key collisions", KeyCollisions(size, 15)},
        {"long repeats", LongRepeats(size, 16)},
        {"two symbols", SmallAlphabet(size, 2, 17)},
        {"tied triples", TiedTriples(size, 18)},
        {"long runs", LongRuns(size, 19)},
        {"runs of 515", RunsWithAMark(size, 515, 20)},
        {"runs of 14", RunsWithAMark(size, 14, 21)},
        {"paired random", PairedRandom(size, 22)},
    };
}

}  // namespace implode_test
