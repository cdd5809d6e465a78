// key.cpp - the key material: the build's settings, overridden from the command line.
// The running-key shortcut lets extraction unscramble while it decodes, before the
// source's size (and with it the block length) is known.
#include "untolva/key.h"

namespace untolva {

explode::WorkingKey ChosenWorkingKey(const Options& options) {
    return explode::MakeWorkingKey(options.key.value_or(explode::BuildScrambleKey()),
                                   options.mask.value_or(explode::BuildKeyMask()));
}

void ApplyRunningKey(const explode::WorkingKey& key, uint64_t offset, std::span<uint8_t> data) {
    size_t index = static_cast<size_t>(offset % key.size());
    for (uint8_t& byte : data) {
        byte ^= key[index];
        index = index + 1 == key.size() ? 0 : index + 1;
    }
}

bool RunningKeyNeedsFixing(uint64_t size) {
    return size >= explode::kLongestBlock && size % explode::kScrambleKeyLength != 0;
}

void FixRunningKey(const explode::WorkingKey& key, uint64_t size, uint64_t offset, std::span<uint8_t> data) {
    ApplyRunningKey(key, offset, data);
    explode::ApplyKey(key, size, offset, data);
}

}  // namespace untolva
