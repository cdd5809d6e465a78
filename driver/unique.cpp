// unique.cpp - UniqueName, the one function of the UNIQUE module.
//
// The tick word is read once per call and taken as a signed 16-bit number; its absolute
// value is taken in 32-bit arithmetic so that 8000h gives 32768 rather than overflowing.
// Candidates are looked up exactly as built, without extension.
#include "driver/unique.h"

#include <cstdlib>
#include <iterator>
#include <map>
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

// ============================================================================================
// Numbers known to be taken
// ============================================================================================

// Runs of numbers that the packed-file search has found taken in this run, with the
// directory they were found in: first number -> one past the last. The numbers of a
// folder's packed files mostly follow each other, so this stays a few entries.
std::map<int32_t, int32_t> gTaken;
runtime::Text gTakenDirectory;

// The first number from `number` on that is not known to be taken.
int32_t PastTaken(int32_t number) {
    auto after = gTaken.upper_bound(number);
    if (after == gTaken.begin()) return number;
    const auto run = std::prev(after);
    return number < run->second ? run->second : number;
}

}  // namespace

void ForgetTaken() {
    gTaken.clear();
    gTakenDirectory.clear();
}

void NoteTaken(int32_t number) {
    if (PastTaken(number) != number) return;  // known already
    auto after = gTaken.upper_bound(number);
    // Joins the run that ends at `number` and the one that begins after it.
    int32_t first = number;
    int32_t end = number + 1;
    if (after != gTaken.begin()) {
        const auto before = std::prev(after);
        if (before->second == number) {
            first = before->first;
            gTaken.erase(before);
        }
    }
    if (after != gTaken.end() && after->first == end) {
        end = after->second;
        gTaken.erase(after);
    }
    gTaken[first] = end;
}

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

    // Only the packed-file search keeps what it finds; the plain one asks every time.
    const bool packed = !extension.empty();
    if (packed && directory != gTakenDirectory) {
        ForgetTaken();
        gTakenDirectory = directory;
    }
    const auto taken = [&](const runtime::Text& candidate) {
        if (toolbox::DosExists(candidate) == toolbox::kTrue) return true;
        return packed && toolbox::DosExists(runtime::Join(candidate, extension)) == toolbox::kTrue;
    };
    runtime::Text candidate;
    for (;;) {
        if (packed) counter = PastTaken(counter);
        candidate = runtime::Join(directory, std::to_string(counter));
        if (!taken(candidate)) break;
        if (packed) NoteTaken(counter);
        ++counter;
    }

    runtime::SetModule(previousModule);
    return candidate;
}

}  // namespace driver
