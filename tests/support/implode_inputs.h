// implode_inputs.h - deterministic inputs for the compressor's tests, fuzz target and
// benchmark: plain kinds of data and data built to stress the match finder.
//
// Every generator is a pure function of its arguments (fixed seeds), so a failing case can
// be named and rerun.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace implode_test {

using Bytes = std::vector<uint8_t>;

// ============================================================================================
// Plain data
// ============================================================================================

Bytes RandomBytes(size_t size, uint64_t seed);
Bytes RunOf(size_t size, uint8_t value);
Bytes TextLike(size_t size, uint64_t seed);                         // words, spaces, punctuation, line ends
Bytes Periodic(size_t size, size_t period, uint64_t seed);          // one random period repeated
Bytes SmallAlphabet(size_t size, unsigned symbols, uint64_t seed);  // random bytes 0 to symbols-1

// `size` bytes over `symbols` values from `first` on, no two consecutive pairs equal: no
// match of 2 bytes or more exists in it. At most symbols^2 + 1 bytes.
Bytes DistinctPairs(size_t size, uint8_t first, unsigned symbols);

// ============================================================================================
// Data that stresses the match finder
// ============================================================================================

// Copies of one random stretch, each with one byte changed at a random place: many
// candidates that share long prefixes of varied lengths.
Bytes SharedPrefixes(size_t size, size_t stretch, uint64_t seed);
// Like SharedPrefixes, with the changed byte 12 to 16 bytes into each copy: best lengths
// just below and above 14, where the border scan starts.
Bytes BorderStart(size_t size, uint64_t seed);
// A Fibonacci word over two byte values, with rare changes: long borders everywhere.
Bytes FibonacciWord(size_t size, uint64_t seed);
// Runs and short periods with rare changes: the border scan's skips and drops.
Bytes MutatedPeriods(size_t size, uint64_t seed);
// Bytes 0, 1 and 8 only: the pairs (0,8) and (1,0) share a pair key, and so on.
Bytes KeyCollisions(size_t size, uint64_t seed);
// A random stretch of 3000 to 5000 bytes repeated: matches of 516 that run past the
// encode limit of every block.
Bytes LongRepeats(size_t size, uint64_t seed);

// "aaa" and one random byte, repeated: every candidate of a pair ties at 2 or 3 bytes,
// and a match longer than 4 is rare.
Bytes TiedTriples(size_t size, uint64_t seed);
// Runs of one random byte value, 600 to 5000 bytes each.
Bytes LongRuns(size_t size, uint64_t seed);
// Runs of `run` bytes 'a', each ended by one random byte: many candidates share long
// prefixes, and only those at the same place in their run go on past the mark.
Bytes RunsWithAMark(size_t size, size_t run, uint64_t seed);
// "ab" and one random byte, repeated: the pair "ab" at every third position.
Bytes PairedRandom(size_t size, uint64_t seed);

struct NamedInput {
    std::string name;
    Bytes bytes;
};

// The stress inputs above, each of `size` bytes.
std::vector<NamedInput> AdversarialInputs(size_t size);

}  // namespace implode_test
