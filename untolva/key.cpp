// key.cpp - the key material: the build's settings, overridden from the command line.
// The running-key shortcut lets extraction unscramble while it decodes, before the
// source's size (and with it the block length) is known.
#include "untolva/key.h"

#include <algorithm>
#include <cstring>

namespace untolva {

explode::WorkingKey ChosenWorkingKey(const Options& options) {
    return explode::MakeWorkingKey(options.key.value_or(explode::BuildScrambleKey()),
                                   options.mask.value_or(explode::BuildKeyMask()));
}

namespace {

constexpr size_t kKeyLength = explode::kScrambleKeyLength;

// XORs data[i] with pattern[(phase + i) mod 8], eight bytes at a time.
void XorPeriodic(const std::array<uint8_t, kKeyLength>& pattern, size_t phase, std::span<uint8_t> data) {
    uint8_t rotated[kKeyLength];
    for (size_t j = 0; j < kKeyLength; ++j) rotated[j] = pattern[(phase + j) % kKeyLength];
    uint64_t word;
    std::memcpy(&word, rotated, sizeof word);
    uint8_t* bytes = data.data();
    size_t i = 0;
    for (; i + kKeyLength <= data.size(); i += kKeyLength) {
        uint64_t chunk;
        std::memcpy(&chunk, bytes + i, sizeof chunk);
        chunk ^= word;
        std::memcpy(bytes + i, &chunk, sizeof chunk);
    }
    for (size_t j = 0; i < data.size(); ++i, ++j) bytes[i] ^= rotated[j];
}

}  // namespace

void ApplyRunningKey(const explode::WorkingKey& key, uint64_t offset, std::span<uint8_t> data) {
    XorPeriodic(key, static_cast<size_t>(offset % kKeyLength), data);
}

bool RunningKeyNeedsFixing(uint64_t size) { return size >= explode::kLongestBlock && size % kKeyLength != 0; }

void FixRunningKey(const explode::WorkingKey& key, uint64_t size, uint64_t offset, std::span<uint8_t> data) {
    const uint64_t block = explode::BlockLength(size);
    // Within the block that starts at b, byte x has key byte (x - b) mod 8 where the running
    // key gave x mod 8: one fixed pattern per block, for its shift b mod 8.
    while (!data.empty()) {
        const uint64_t start = offset / block * block;
        const size_t part = static_cast<size_t>(std::min<uint64_t>(data.size(), start + block - offset));
        const size_t shift = static_cast<size_t>(start % kKeyLength);
        std::array<uint8_t, kKeyLength> pattern{};
        for (size_t j = 0; j < kKeyLength; ++j) pattern[j] = key[j] ^ key[(j + kKeyLength - shift) % kKeyLength];
        XorPeriodic(pattern, static_cast<size_t>(offset % kKeyLength), data.first(part));
        data = data.subspan(part);
        offset += part;
    }
}

}  // namespace untolva
