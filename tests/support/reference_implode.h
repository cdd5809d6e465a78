// reference_implode.h - a deliberately plain encoder of imploded streams for tests, to
// compare the real encoder with, byte for byte.
//
// It works on the whole input at once, in input offsets, and follows the definitions
// literally: the blocks of 4096 bytes and the encode limit of each, the index start of each
// block, candidates as every earlier position with the same first two bytes in range,
// examined oldest first, and the token rules one by one. Where a match of the last block
// runs past the end of the input it is measured over `tail`, the bytes that followed the
// input in the real encoder's memory (bytes past the tail match nothing). Slow, but
// obviously right.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace implode_test {

// The whole stream for `input`; the parameters must be valid (literal mode 0 or 1,
// dictionary size 1024, 2048 or 4096).
std::vector<uint8_t> ReferenceImplode(std::span<const uint8_t> input, uint16_t literalMode, uint16_t dictionarySize,
                                      std::span<const uint8_t> tail = {});

}  // namespace implode_test
