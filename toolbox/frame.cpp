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

ErrorNumber gErrorState = ErrorNumber::kNone;  // kNone: the last routine that sets it succeeded
bool gCriticalErrorFlag = false;               // set by CriticalErrorHandler, taken by DosCall
platform::InterruptVector gSavedVector;        // interrupt 24h as the running routine found it
uint8_t gDosMajor = 0;                         // DOS's major version at the last frame entry
char gNameBuffer[kMaxNameLength + 1] = {};     // the name last handed to DOS, zero-terminated

// ============================================================================================
// Translation tables
// ============================================================================================

using enum ErrorNumber;

// Error number for each critical-error code that DOS passes to interrupt 24h; the last
// entry stands for 13 and above.
constexpr ErrorNumber kCriticalErrorTable[] = {
    kPermissionDenied,   //  0 disk write-protected
    kDeviceUnavailable,  //  1 unknown unit
    kDiskNotReady,       //  2 drive not ready
    kDeviceIoError,      //  3 unknown command
    kDeviceIoError,      //  4 data error (CRC)
    kDeviceIoError,      //  5 bad request structure length
    kDeviceIoError,      //  6 seek error
    kDiskMediaError,     //  7 unknown media type
    kDeviceIoError,      //  8 sector not found
    kOutOfPaper,         //  9 printer out of paper
    kDeviceFault,        // 10 write fault
    kDeviceIoError,      // 11 read fault
    kDeviceIoError,      // 12 general failure
    kUnknownDosError,    // 13 and every later code
};

// Error number for each DOS error code, and for the toolbox codes that share the indexes
// (see ToolboxCode); the last entry stands for 33 and above.
constexpr ErrorNumber kDosErrorTable[] = {
    kNone,                 //  0 no error
    kUnknownDosError,      //  1 invalid function
    kFileNotFound,         //  2 file not found
    kPathNotFound,         //  3 path not found
    kNoHandleLeft,         //  4 too many open files
    kPathFileAccessError,  //  5 access denied
    kBadFileNameOrNumber,  //  6 invalid handle; kCodeBadHandle
    kUnknownDosError,      //  7 memory control blocks destroyed
    kUnknownDosError,      //  8 insufficient memory
    kUnknownDosError,      //  9 invalid memory block address
    kUnknownDosError,      // 10 invalid environment
    kUnknownDosError,      // 11 invalid format
    kUnknownDosError,      // 12 invalid access code
    kUnknownDosError,      // 13 invalid data
    kUnknownDosError,      // 14 reserved
    kInvalidDrive,         // 15 invalid drive
    kPathFileAccessError,  // 16 attempt to remove the current directory
    kRenameAcrossDisks,    // 17 not same device
    kFileNotFound,         // 18 no more files
    kBadFileName,          // 19 disk write-protected; kCodeBadName
    kFileAlreadyExists,    // 20 unknown unit
    kDiskFull,             // 21 drive not ready; kCodeShortWrite
    kTooManyFiles,         // 22 unknown command
    kInputPastEndOfFile,   // 23 data error (CRC); kCodeShortRead
    kFeatureRemoved,       // 24 bad request structure length
    kSeekError,            // 25 seek error
    kUnknownMedia,         // 26 unknown media type
    kBadBuffer,            // 27 sector not found; kCodeBadBuffer
    kPrinterOutOfPaper,    // 28 printer out of paper
    kFeatureUnavailable,   // 29 write fault
    kLockViolation,        // 30 read fault; kCodeLockViolation
    kSharingViolation,     // 31 general failure; kCodeSharingViolation
    kDosSharingViolation,  // 32 sharing violation
    kUnknownDosError,      // 33 lock violation and every later code
};

constexpr size_t kLastCriticalEntry = std::size(kCriticalErrorTable) - 1;
constexpr size_t kLastDosEntry = std::size(kDosErrorTable) - 1;
static_assert(kLastCriticalEntry == 13 && kLastDosEntry == 33);

// The toolbox's own codes give the errors that their names promise.
static_assert(kDosErrorTable[kCodeNoError] == kNone);
static_assert(kDosErrorTable[kCodeBadHandle] == kBadFileNameOrNumber);
static_assert(kDosErrorTable[kCodeBadName] == kBadFileName);
static_assert(kDosErrorTable[kCodeShortWrite] == kDiskFull);
static_assert(kDosErrorTable[kCodeShortRead] == kInputPastEndOfFile);
static_assert(kDosErrorTable[kCodeBadBuffer] == kBadBuffer);
static_assert(kDosErrorTable[kCodeLockViolation] == kLockViolation);
static_assert(kDosErrorTable[kCodeSharingViolation] == kSharingViolation);

// The version from which DOS keeps an extended error (59h) that tells sharing and lock
// violations apart.
constexpr uint8_t kFirstExtendedErrorVersion = 3;

}  // namespace

// ============================================================================================
// Error state
// ============================================================================================

int16_t DosErrorFlag() { return gErrorState != ErrorNumber::kNone ? kTrue : kFalse; }

ErrorNumber DosErrorCode() { return gErrorState; }

void DosSetError(ErrorNumber number) { gErrorState = number; }

void MapCriticalError(uint8_t code) { gErrorState = kCriticalErrorTable[std::min<size_t>(code, kLastCriticalEntry)]; }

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
    gErrorState = ErrorNumber::kNone;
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
