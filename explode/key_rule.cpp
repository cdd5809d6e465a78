// key_rule.cpp - the key rule that undoes the scrambling of a packed source: the working
// key, the block length of the pass, and the XOR of any stretch of the source, also under
// the running key of a source whose size is not known yet, with its fix-up.
//
// The XOR runs a 64-bit word of the key, turned to the key byte where a stretch starts, over
// eight bytes at a time; the key starts again at every block boundary, so each block is
// taken on its own.
#include <algorithm>
#include <cstring>

#include "explode/explode.h"

#if !defined(TOLVA_SCRAMBLE_KEY) || !defined(TOLVA_KEY_MASK)
#error "the scramble key and the key mask are set by the build (TOLVA_SCRAMBLE_KEY, TOLVA_KEY_MASK)"
#endif

namespace explode {

namespace {

constexpr char kBuildKey[] = TOLVA_SCRAMBLE_KEY;
constexpr uint8_t kBuildMask[] = {TOLVA_KEY_MASK};
static_assert(sizeof kBuildKey == kScrambleKeyLength + 1, "the scramble key has 8 characters");
static_assert(sizeof kBuildMask == kKeyMaskLength, "the key mask has 6 bytes");

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Puts `from` XORed with the key running from key byte `first` at `to`, which may be
// `from` itself.
void XorRun(const WorkingKey& key, unsigned first, const uint8_t* from, uint8_t* to, size_t size) {
    uint8_t turned[2 * kScrambleKeyLength];
    for (size_t i = 0; i < sizeof turned; ++i) turned[i] = key[(first + i) % kScrambleKeyLength];
    uint64_t word = 0;
    std::memcpy(&word, turned, sizeof word);  // byte order follows memory: same on any host
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t chunk = 0;
        std::memcpy(&chunk, from + i, 8);
        chunk ^= word;
        std::memcpy(to + i, &chunk, 8);
    }
    for (size_t j = 0; i < size; ++i, ++j) to[i] = from[i] ^ turned[j];
}

void XorRun(const WorkingKey& key, unsigned first, uint8_t* data, size_t size) {
    XorRun(key, first, data, data, size);
}

}  // namespace

ScrambleKey BuildScrambleKey() {
    ScrambleKey key{};
    std::memcpy(key.data(), kBuildKey, kScrambleKeyLength);
    return key;
}

KeyMask BuildKeyMask() {
    KeyMask mask{};
    std::memcpy(mask.data(), kBuildMask, kKeyMaskLength);
    return mask;
}

std::optional<ScrambleKey> ParseScrambleKey(std::string_view digits) {
    if (digits.size() != kScrambleKeyLength) return std::nullopt;
    ScrambleKey key{};
    for (size_t i = 0; i < kScrambleKeyLength; ++i) {
        if (digits[i] < '0' || digits[i] > '9') return std::nullopt;
        key[i] = static_cast<uint8_t>(digits[i]);
    }
    return key;
}

std::optional<KeyMask> ParseKeyMask(std::string_view hex) {
    // Bytes apart, each after an optional 0x; or one run of 12 hex digits.
    std::array<std::string_view, kKeyMaskLength + 1> parts;
    size_t count = 0;
    size_t start = 0;
    while (start <= hex.size()) {
        size_t stop = hex.find_first_of(", ", start);
        if (stop == std::string_view::npos) stop = hex.size();
        if (stop > start) {
            if (count == parts.size()) return std::nullopt;
            parts[count++] = hex.substr(start, stop - start);
        }
        start = stop + 1;
    }
    const auto strip = [](std::string_view part) {
        if (part.size() > 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) part.remove_prefix(2);
        return part;
    };
    KeyMask mask{};
    if (count == 1) {
        const std::string_view run = strip(parts[0]);
        if (run.size() != 2 * kKeyMaskLength) return std::nullopt;
        for (size_t i = 0; i < kKeyMaskLength; ++i) {
            const int high = HexDigit(run[2 * i]);
            const int low = HexDigit(run[2 * i + 1]);
            if (high < 0 || low < 0) return std::nullopt;
            mask[i] = static_cast<uint8_t>(high * 16 + low);
        }
        return mask;
    }
    if (count != kKeyMaskLength) return std::nullopt;
    for (size_t i = 0; i < kKeyMaskLength; ++i) {
        const std::string_view part = strip(parts[i]);
        if (part.empty() || part.size() > 2) return std::nullopt;
        int value = 0;
        for (char c : part) {
            const int digit = HexDigit(c);
            if (digit < 0) return std::nullopt;
            value = value * 16 + digit;
        }
        mask[i] = static_cast<uint8_t>(value);
    }
    return mask;
}

WorkingKey MakeWorkingKey(const ScrambleKey& key, const KeyMask& mask) {
    WorkingKey working{};
    for (size_t i = 0; i < kScrambleKeyLength; ++i) working[i] = key[i] ^ mask[i % kKeyMaskLength];
    return working;
}

WorkingKey BuildWorkingKey() { return MakeWorkingKey(BuildScrambleKey(), BuildKeyMask()); }

uint64_t BlockLength(uint64_t size) {
    const uint64_t whole = size >= kLongestBlock ? kLongestBlock : size;
    const uint64_t block = whole - size % kScrambleKeyLength;
    return block == 0 ? size : block;
}

void ApplyKey(const WorkingKey& key, uint64_t size, uint64_t offset, std::span<uint8_t> data) {
    const uint64_t block = BlockLength(size);
    if (block == 0) return;  // an empty source has no bytes to touch
    uint64_t inBlock = offset % block;
    size_t done = 0;
    while (done < data.size()) {
        const size_t run = static_cast<size_t>(std::min<uint64_t>(block - inBlock, data.size() - done));
        XorRun(key, static_cast<unsigned>(inBlock % kScrambleKeyLength), data.data() + done, run);
        done += run;
        inBlock = 0;
    }
}

void ApplyRunningKey(const WorkingKey& key, uint64_t offset, std::span<uint8_t> data) {
    XorRun(key, static_cast<unsigned>(offset % kScrambleKeyLength), data.data(), data.size());
}

void CopyUnderRunningKey(const WorkingKey& key, uint64_t offset, const uint8_t* from, std::span<uint8_t> to) {
    XorRun(key, static_cast<unsigned>(offset % kScrambleKeyLength), from, to.data(), to.size());
}

bool RunningKeyNeedsFixing(uint64_t size) { return size >= kLongestBlock && size % kScrambleKeyLength != 0; }

void FixRunningKey(const WorkingKey& key, uint64_t size, uint64_t offset, std::span<uint8_t> data) {
    const uint64_t block = BlockLength(size);
    // Within the block that starts at b, byte x has key byte (x - b) mod 8 where the running
    // key gave x mod 8: one fixed pattern per block, for its shift b mod 8.
    while (!data.empty()) {
        const uint64_t start = offset / block * block;
        const size_t part = static_cast<size_t>(std::min<uint64_t>(data.size(), start + block - offset));
        const size_t shift = static_cast<size_t>(start % kScrambleKeyLength);
        WorkingKey pattern{};
        for (size_t j = 0; j < kScrambleKeyLength; ++j) {
            pattern[j] = key[j] ^ key[(j + kScrambleKeyLength - shift) % kScrambleKeyLength];
        }
        XorRun(pattern, static_cast<unsigned>(offset % kScrambleKeyLength), data.data(), part);
        data = data.subspan(part);
        offset += part;
    }
}

// ============================================================================================
// Unscrambling sink
// ============================================================================================

Unscrambler::Unscrambler(const WorkingKey& key, uint64_t size, Sink next) : key_(key), size_(size), next_(next) {}

Sink Unscrambler::AsSink() { return Sink{&Unscrambler::Write, this}; }

bool Unscrambler::Write(void* context, const uint8_t* data, size_t size) {
    Unscrambler& self = *static_cast<Unscrambler*>(context);
    while (size > 0) {
        const size_t piece = std::min(size, self.buffer_.size());
        std::memcpy(self.buffer_.data(), data, piece);
        ApplyKey(self.key_, self.size_, self.offset_, std::span(self.buffer_.data(), piece));
        self.offset_ += piece;
        if (self.next_.write && !self.next_.write(self.next_.context, self.buffer_.data(), piece)) return false;
        data += piece;
        size -= piece;
    }
    return true;
}

}  // namespace explode
