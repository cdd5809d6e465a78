// drive.cpp - the current drive and the drive check: DosGetDrive and DosDriveValid.
//
// Neither runs in a frame: they only give or select the current drive, which reads no
// disk and so raises no critical error. Faithful: both clear the error state and never
// set it, as a drive that DOS will not make current is an answer, not a failure.
#include "toolbox/frame.h"
#include "toolbox/toolbox.h"

namespace toolbox {

namespace {

constexpr uint8_t kLetterA = 'A';
constexpr uint8_t kLowerCaseA = 'a';
constexpr uint8_t kCaseDistance = 'a' - 'A';

}  // namespace

// ============================================================================================
// Drive routines
// ============================================================================================

int16_t DosGetDrive() {
    MapDosError(kCodeNoError);
    return static_cast<int16_t>(kLetterA + platform::GetCurrentDrive());
}

int16_t DosDriveValid(const std::string& drive) {
    MapDosError(kCodeNoError);
    const uint8_t current = platform::GetCurrentDrive();
    if (drive.empty()) return kFalse;
    // 8-bit arithmetic throughout: a byte below "A" wraps to a drive number of 191 or
    // more, which DOS refuses like any other drive it does not have.
    uint8_t letter = static_cast<uint8_t>(drive[0]);
    if (letter >= kLowerCaseA) letter = static_cast<uint8_t>(letter - kCaseDistance);
    const uint8_t number = static_cast<uint8_t>(letter - kLetterA);
    platform::SelectDrive(number);
    const bool selected = platform::GetCurrentDrive() == number;
    platform::SelectDrive(current);
    return selected ? kTrue : kFalse;
}

}  // namespace toolbox
