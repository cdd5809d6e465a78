// settings.h - the built-in key material of the scramble pass.
//
// Both values are fixed for the life of the packed-file format: a reader of packed files
// needs the same two to undo the scrambling. They come from the build (TOLVA_SCRAMBLE_KEY,
// TOLVA_KEY_MASK) so that they are written down once, beside the other build settings,
// and are checked here at compile time. Only the driver's own sources see the build's
// definitions; everything else reaches the values through the scramble pass.
#pragma once

#include <cstddef>
#include <cstdint>

#if !defined(TOLVA_SCRAMBLE_KEY) || !defined(TOLVA_KEY_MASK)
#error "the scramble key and the key mask are set by the build (TOLVA_SCRAMBLE_KEY, TOLVA_KEY_MASK)"
#endif

namespace driver::settings {

// ============================================================================================
// Scramble key and key mask
// ============================================================================================

inline constexpr size_t kScrambleKeyLength = 8;
inline constexpr size_t kKeyMaskLength = 6;

// The scramble key: 8 ASCII decimal digits (the array holds the terminating zero too).
inline constexpr char kScrambleKey[] = TOLVA_SCRAMBLE_KEY;

// The key mask: 6 bytes of any value. A value above 255 does not compile (narrowing).
inline constexpr uint8_t kKeyMask[] = {TOLVA_KEY_MASK};

constexpr bool AllDecimalDigits(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

static_assert(sizeof(kScrambleKey) == kScrambleKeyLength + 1, "the scramble key must be 8 characters");
static_assert(AllDecimalDigits(kScrambleKey, kScrambleKeyLength), "the scramble key must be decimal digits");
static_assert(sizeof(kKeyMask) == kKeyMaskLength, "the key mask must be 6 bytes");

}  // namespace driver::settings
