// frame.cpp - the toolbox's error state, its call frame and its critical-error handling.
//
// All toolbox routines share one error number. The framed routines run with the
// toolbox's own handler on interrupt 24h: it never retries and asks nobody, it records
// the error number, raises a flag and tells DOS to ignore the error. DosCall hands that
// flag to the routine with DOS's answer, and the routine takes its recovery path.
// The translation of DOS's codes into error numbers is done by two tables only.
#include <algorithm>
#include <cstring>

#include "toolbox/frame.h"
#include "toolbox/toolbox.h"

namespace toolbox {

namespace {

// ============================================================================================
// Static state of the toolbox
// ============================================================================================

int16_t gErrorState = 0;                 // 0: the last routine that sets it succeeded
bool gCriticalErrorFlag = false;         // set by CriticalErrorHandler, taken by DosCall
platform::InterruptVector gSavedVector;  // interrupt 24h as the running routine found it
uint8_t gDosMajor = 0;                   // DOS's major version at the last frame entry
char gNameBuffer[kMaxNameLength + 1] = {};  // the name last handed to DOS, zero-terminated

// ============================================================================================
// Translation tables
// ============================================================================================

// Error number for each critical-error code that DOS passes to interrupt 24h (0 disk
// write-protected ... 12 general failure); the last entry stands for 13 and above.
constexpr uint8_t kCriticalErrorTable[] = {
    70, 68, 71, 57, 57, 57, 57, 72, 57, 27, 25, 57, 57, 127,
};

// Error number for each DOS error code, and for the toolbox codes that share the indexes
// (see ToolboxCode); the last entry stands for 33 and above.
constexpr uint8_t kDosErrorTable[] = {
    0,   127, 53,  76,  78,  75,  52,  127, 127, 127,  //  0 ..  9
    127, 127, 127, 127, 127, 77,  75,  74,  53,  64,   // 10 .. 19
    58,  61,  67,  62,  80,  81,  82,  83,  84,  73,   // 20 .. 29
    85,  86,  87,  127,                                // 30 .. 33
};

constexpr size_t kLastCriticalEntry = std::size(kCriticalErrorTable) - 1;
constexpr size_t kLastDosEntry = std::size(kDosErrorTable) - 1;
static_assert(kLastCriticalEntry == 13 && kLastDosEntry == 33);

// The version from which DOS keeps an extended error (59h) that tells sharing and lock
// violations apart.
constexpr uint8_t kFirstExtendedErrorVersion = 3;

}  // namespace

// ============================================================================================
// Error state
// ============================================================================================

int16_t DosErrorFlag() { return gErrorState != 0 ? -1 : 0; }

int16_t DosErrorCode() { return gErrorState; }

void DosSetError(int16_t number) { gErrorState = number; }

void MapCriticalError(uint8_t code) {
    gErrorState = kCriticalErrorTable[std::min<size_t>(code, kLastCriticalEntry)];
}

uint16_t MapDosError(uint16_t code) {
    gErrorState = kDosErrorTable[std::min<size_t>(code, kLastDosEntry)];
    return code;
}

// ============================================================================================
// Frame
// ============================================================================================

void ToolboxEnter() {
    gSavedVector = platform::GetVector(platform::kCriticalErrorInterrupt);
    platform::InterruptVector own;
    own.critical = CriticalErrorHandler;
    platform::SetVector(platform::kCriticalErrorInterrupt, own);
    gDosMajor = platform::GetVersion().major;
    gErrorState = 0;
    gCriticalErrorFlag = false;
}

void ToolboxLeave() { platform::SetVector(platform::kCriticalErrorInterrupt, gSavedVector); }

uint8_t DosMajorVersion() { return gDosMajor; }

platform::CriticalAction CriticalErrorHandler(const platform::CriticalError& error) {
    // Interrupts are already enabled on the host: the handler runs as a plain call.
    if (gDosMajor < kFirstExtendedErrorVersion) {
        MapCriticalError(error.code);
    } else if (const ExtendedErrorAnswer extended = ExtendedErrorCode(); extended.violation) {
        MapDosError(extended.code);
    } else {
        MapCriticalError(error.code);
    }
    gCriticalErrorFlag = true;
    return platform::CriticalAction::Ignore;
}

bool TakeCriticalErrorFlag() {
    const bool raised = gCriticalErrorFlag;
    gCriticalErrorFlag = false;
    return raised;
}

// ============================================================================================
// Extended error and names
// ============================================================================================

// 59h goes to DOS directly: it only reads DOS's record of the last failure, touches no
// device, and is also made from inside CriticalErrorHandler, where the gate is not open.
ExtendedErrorAnswer ExtendedErrorCode() {
    const uint16_t code = platform::GetExtendedError().code;
    if (code == platform::kErrorSharingViolation) return {kCodeSharingViolation, true};
    if (code == platform::kErrorLockViolation) return {kCodeLockViolation, true};
    return {code, false};
}

uint16_t RefineAccessDenied(uint16_t code) {
    if (code != platform::kErrorAccessDenied || gDosMajor < kFirstExtendedErrorVersion) return code;
    const ExtendedErrorAnswer extended = ExtendedErrorCode();
    return extended.violation ? extended.code : code;
}

bool MakeAsciizName(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameLength) return false;
    std::memcpy(gNameBuffer, name.data(), name.size());
    gNameBuffer[name.size()] = '\0';
    return true;
}

const char* AsciizName() { return gNameBuffer; }

}  // namespace toolbox
