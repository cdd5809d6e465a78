// key.h - the working key untolva undoes the scrambling with: the build's scramble key
// and key mask (the same settings tolva is built with) unless --key or --mask names others.
#pragma once

#include "explode/explode.h"
#include "untolva/command_line.h"

namespace untolva {

explode::WorkingKey ChosenWorkingKey(const Options& options);

// The working key's byte for position x when the key simply runs on (x mod 8): right
// for every byte of a source under 4096 bytes or of a size that is a multiple of 8, and
// for the first 4088 bytes of any source.
void ApplyRunningKey(const explode::WorkingKey& key, uint64_t offset, std::span<uint8_t> data);

// Turns bytes that ApplyRunningKey unscrambled into bytes unscrambled by the rule for a
// source of `size` bytes. False when the two agree for every byte of such a source, and
// nothing needs doing.
bool RunningKeyNeedsFixing(uint64_t size);
void FixRunningKey(const explode::WorkingKey& key, uint64_t size, uint64_t offset, std::span<uint8_t> data);

}  // namespace untolva
