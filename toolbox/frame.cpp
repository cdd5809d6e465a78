// frame.cpp - the toolbox's error state, its call frame and its critical-error handling.
//
// All toolbox routines share one error number. The framed routines run with the
// toolbox's own handler on interrupt 24h: it never retries and asks nobody, it records
// the error number, raises a flag and tells DOS to ignore the error. DosCall hands that
// flag to the routine with DOS's answer, and the routine takes its recovery path.
// What each DOS answer means is read from platform's table of DOS answers, which holds
// beside the error state's number what a file channel raises for the same failure: the
// toolbox keeps that too, so that a caller can report a failure as a channel would.
#include <cstring>

#include "toolbox/frame.h"
#include "toolbox/toolbox.h"

namespace toolbox {

namespace {

// ============================================================================================
// Static state of the toolbox
// ============================================================================================

ErrorNumber gErrorState = ErrorNumber::kNone;    // kNone: the last routine that sets it succeeded
ErrorNumber gChannelError = ErrorNumber::kNone;  // what a channel raises for the same failure
bool gCriticalErrorFlag = false;                 // set by CriticalErrorHandler, taken by DosCall
platform::InterruptVector gSavedVector;          // interrupt 24h as the running routine found it
uint8_t gDosMajor = 0;                           // DOS's major version at the last frame entry
char gNameBuffer[kMaxNameLength + 1] = {};       // the name last handed to DOS, zero-terminated

// The version from which DOS keeps an extended error (59h) that tells sharing and lock
// violations apart.
constexpr uint8_t kFirstExtendedErrorVersion = 3;

}  // namespace

// ============================================================================================
// Error state
// ============================================================================================

int16_t DosErrorFlag() { return gErrorState != ErrorNumber::kNone ? kTrue : kFalse; }

ErrorNumber DosErrorCode() { return gErrorState; }

ErrorNumber DosChannelError() { return gChannelError; }

void DosSetError(ErrorNumber number) { gErrorState = gChannelError = number; }

namespace {

void SetErrorState(const platform::AnswerMeaning& meaning) {
    gErrorState = meaning.toolbox;
    gChannelError = meaning.channel;
}

}  // namespace

// The toolbox's files are disk files: a channel's reading is the one of a disk.
void MapCriticalError(uint8_t code) { SetErrorState(platform::CriticalMeaning(code)); }

uint16_t MapDosError(uint16_t code) {
    SetErrorState(platform::RefusalMeaning(code));
    return code;
}

uint16_t MapDosError(ToolboxCode code) {
    SetErrorState(platform::ConditionMeaning(static_cast<platform::ToolboxCondition>(code)));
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
    gErrorState = gChannelError = ErrorNumber::kNone;
    gCriticalErrorFlag = false;
}

void ToolboxLeave() { platform::SetVector(platform::kCriticalErrorInterrupt, gSavedVector); }

uint8_t DosMajorVersion() { return gDosMajor; }

platform::CriticalAction CriticalErrorHandler(const platform::CriticalError& error) {
    // Interrupts are already enabled on the host: the handler runs as a plain call.
    if (gDosMajor < kFirstExtendedErrorVersion) {
        MapCriticalError(error.code);
    } else if (const ExtendedErrorAnswer extended = ExtendedErrorCode(); extended.violation) {
        MapDosError(static_cast<ToolboxCode>(extended.code));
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
// device, and is also made from inside CriticalErrorHandler, outside any DosCall.
ExtendedErrorAnswer ExtendedErrorCode() {
    const uint16_t code = platform::GetExtendedError().code;
    if (!platform::IsViolation(code)) return {code, false};
    return {static_cast<uint16_t>(platform::ViolationCondition(code)), true};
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
