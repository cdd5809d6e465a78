// unique.cpp - UniqueName, the one function of the UNIQUE module.
//
// The tick word is read once per call and taken as a signed 16-bit number; its absolute
// value is taken in 32-bit arithmetic so that 8000h gives 32768 rather than overflowing.
// Candidates are looked up exactly as built, without extension.
#include "driver/unique.h"

#include <cstdlib>
#include <string>

#include "driver/tolva.h"
#include "toolbox/toolbox.h"

namespace driver {

namespace {

// ============================================================================================
// Constants
// ============================================================================================

constexpr int16_t kTickSegment = 0;
constexpr int16_t kTickOffset = 0x046C;  // 0040:006C, the low word of the BIOS tick count
constexpr char kSeparator = '\\';

}  // namespace

// ============================================================================================
// UniqueName
// ============================================================================================

runtime::Text UniqueName(runtime::Text& directory) { return UniqueName(directory, {}); }

runtime::Text UniqueName(runtime::Text& directory, const runtime::Text& extension, int32_t from) {
    const char* const previousModule = runtime::SetModule(runtime::kModuleUnique);
    if (!directory.empty() && directory.back() != kSeparator) {
        directory = runtime::Join(directory, runtime::Text(1, kSeparator));
    }
    int32_t counter = from;
    if (from == kFromTick) {
        const int16_t tick = static_cast<int16_t>(toolbox::PeekWord(kTickSegment, kTickOffset));
        counter = std::abs(static_cast<int32_t>(tick));
    }

    runtime::Text candidate;
    if (!extension.empty()) {
        // Both names of each number asked about at once, from the counter on.
        const runtime::Text spec = runtime::Join(runtime::Join(directory, "*"), extension);
        candidate = runtime::Join(directory, std::to_string(toolbox::DosFirstFreeNumber(spec, counter)));
    } else {
        for (;;) {
            candidate = runtime::Join(directory, std::to_string(counter));
            ++counter;
            if (toolbox::DosExists(candidate) != toolbox::kTrue) break;
        }
    }

    runtime::SetModule(previousModule);
    return candidate;
}

}  // namespace driver
