// dos_answers.cpp - what each DOS answer means to the program, decided once.
//
// The toolbox keeps a failure in its error state and carries on; a file channel raises a
// run-time error that ends the run. The two read some answers differently, and that is
// their DOS program's own doing (a sharing violation is 86 to the toolbox, 70 "Permission
// denied" to a channel), so each row holds both readings side by side, and neither side
// keeps a table of its own. The driver reports a failed scramble pass with the channel
// column of the answer that ended it, so that the pass and channel 1 report one failure
// alike.
#include "platform/platform.h"

#include <algorithm>
#include <iterator>

namespace platform {

namespace {

using enum ErrorNumber;

// ============================================================================================
// Refused requests, by DOS error code
// ============================================================================================

// The toolbox column holds for any framed routine. The channel columns are those of a
// refused open (or create) of a binary channel: DOS gives codes such as 2, 3, 4 and 12
// only to opens and creates, and a channel's read, write, move or close is read by
// kTransferRefused whatever the code. A missing file is created by a binary channel's
// open; 53 is what it raises when even that finds no file. Code 0 clears the toolbox's
// error state; a channel refused without a code has nothing better than 75.
// Faithful: the toolbox's codes for conditions of its own (kConditions) index the same
// rows, so DOS's own code 19 is "Bad file name" to the toolbox, 31 a sharing violation.
constexpr AnswerMeaning kRefusals[] = {
    // toolbox               channel                device
    {kNone, kPathFileAccessError, kDeviceIoError},                 //  0 no error, or a refusal without a code
    {kUnknownDosError, kPathFileAccessError, kDeviceIoError},      //  1 invalid function
    {kFileNotFound, kFileNotFound, kDeviceIoError},                //  2 file not found
    {kPathNotFound, kPathNotFound, kDeviceIoError},                //  3 path not found
    {kNoHandleLeft, kTooManyFiles, kDeviceIoError},                //  4 too many open files
    {kPathFileAccessError, kPathFileAccessError, kDeviceIoError},  //  5 access denied
    {kBadFileNameOrNumber, kPathFileAccessError, kDeviceIoError},  //  6 invalid handle
    {kUnknownDosError, kPathFileAccessError, kDeviceIoError},      //  7 memory control blocks destroyed
    {kUnknownDosError, kPathFileAccessError, kDeviceIoError},      //  8 insufficient memory
    {kUnknownDosError, kPathFileAccessError, kDeviceIoError},      //  9 invalid memory block address
    {kUnknownDosError, kPathFileAccessError, kDeviceIoError},      // 10 invalid environment
    {kUnknownDosError, kPathFileAccessError, kDeviceIoError},      // 11 invalid format
    {kUnknownDosError, kPathFileAccessError, kDeviceIoError},      // 12 invalid access code
    {kUnknownDosError, kPathFileAccessError, kDeviceIoError},      // 13 invalid data
    {kUnknownDosError, kPathFileAccessError, kDeviceIoError},      // 14 reserved
    {kInvalidDrive, kPathFileAccessError, kDeviceIoError},         // 15 invalid drive
    {kPathFileAccessError, kPathFileAccessError, kDeviceIoError},  // 16 attempt to remove the current directory
    {kRenameAcrossDisks, kPathFileAccessError, kDeviceIoError},    // 17 not same device
    {kFileNotFound, kPathFileAccessError, kDeviceIoError},         // 18 no more files
    {kBadFileName, kPathFileAccessError, kDeviceIoError},          // 19 disk write-protected
    {kFileAlreadyExists, kPathFileAccessError, kDeviceIoError},    // 20 unknown unit
    {kDiskFull, kPathFileAccessError, kDeviceIoError},             // 21 drive not ready
    {kTooManyFiles, kPathFileAccessError, kDeviceIoError},         // 22 unknown command
    {kInputPastEndOfFile, kPathFileAccessError, kDeviceIoError},   // 23 data error (CRC)
    {kFeatureRemoved, kPathFileAccessError, kDeviceIoError},       // 24 bad request structure length
    {kSeekError, kPathFileAccessError, kDeviceIoError},            // 25 seek error
    {kUnknownMedia, kPathFileAccessError, kDeviceIoError},         // 26 unknown media type
    {kBadBuffer, kPathFileAccessError, kDeviceIoError},            // 27 sector not found
    {kPrinterOutOfPaper, kPathFileAccessError, kDeviceIoError},    // 28 printer out of paper
    {kFeatureUnavailable, kPathFileAccessError, kDeviceIoError},   // 29 write fault
    {kLockViolation, kPathFileAccessError, kDeviceIoError},        // 30 read fault
    {kSharingViolation, kPathFileAccessError, kDeviceIoError},     // 31 general failure
    {kDosSharingViolation, kPathFileAccessError, kDeviceIoError},  // 32 sharing violation
    {kUnknownDosError, kPathFileAccessError, kDeviceIoError},      // 33 lock violation and every later code
};

// ============================================================================================
// Conditions that the toolbox detects itself, and violations
// ============================================================================================

struct ConditionRow {
    ToolboxCondition condition;
    AnswerMeaning meaning;
};

// The channel column is what a channel raises for the same condition: a name it cannot
// use, a disk that fills, a file cut short under the reader, a file that another program
// holds. A refused handle or buffer has no counterpart on a channel but a failed transfer.
constexpr ConditionRow kConditions[] = {
    {ToolboxCondition::kNoError, {kNone, kNone, kNone}},
    {ToolboxCondition::kBadHandle, {kBadFileNameOrNumber, kPathFileAccessError, kDeviceIoError}},
    {ToolboxCondition::kBadName, {kBadFileName, kBadFileName, kBadFileName}},
    {ToolboxCondition::kShortWrite, {kDiskFull, kDiskFull, kDeviceIoError}},
    {ToolboxCondition::kShortRead, {kInputPastEndOfFile, kInputPastEndOfFile, kInputPastEndOfFile}},
    {ToolboxCondition::kBadBuffer, {kBadBuffer, kPathFileAccessError, kDeviceIoError}},
    // A violation on a character device is a device failure to a channel's transfer.
    {ToolboxCondition::kLockViolation, {kLockViolation, kPermissionDenied, kDeviceIoError}},
    {ToolboxCondition::kSharingViolation, {kSharingViolation, kPermissionDenied, kDeviceIoError}},
};

// Faithful: a condition gives the toolbox the number of the refusal row its code indexes.
constexpr bool ConditionsShareTheRefusalRows() {
    return std::all_of(std::begin(kConditions), std::end(kConditions), [](const ConditionRow& row) {
        return kRefusals[static_cast<uint16_t>(row.condition)].toolbox == row.meaning.toolbox;
    });
}
static_assert(ConditionsShareTheRefusalRows());

// A channel's read, write, move or close that DOS refused other than by a violation.
constexpr AnswerMeaning kTransferRefused = {kNone, kPathFileAccessError, kDeviceIoError};

// ============================================================================================
// Critical errors, by the code that DOS passes to interrupt 24h
// ============================================================================================

// A channel reads a violation that the extended error reports before the code (70 on any
// device), as the toolbox does (kConditions).
constexpr AnswerMeaning kCriticalErrors[] = {
    // toolbox            channel (disk)       device
    {kPermissionDenied, kPermissionDenied, kPermissionDenied},     //  0 disk write-protected
    {kDeviceUnavailable, kDeviceUnavailable, kDeviceUnavailable},  //  1 unknown unit
    {kDiskNotReady, kDiskNotReady, kDeviceTimeout},                //  2 drive not ready
    {kDeviceIoError, kDeviceIoError, kDeviceIoError},              //  3 unknown command
    {kDeviceIoError, kDeviceIoError, kDeviceIoError},              //  4 data error (CRC)
    {kDeviceIoError, kDeviceIoError, kDeviceIoError},              //  5 bad request structure length
    {kDeviceIoError, kDeviceIoError, kDeviceIoError},              //  6 seek error
    {kDiskMediaError, kDiskMediaError, kDeviceIoError},            //  7 unknown media type
    {kDeviceIoError, kDeviceIoError, kDeviceIoError},              //  8 sector not found
    {kOutOfPaper, kOutOfPaper, kOutOfPaper},                       //  9 printer out of paper
    {kDeviceFault, kDeviceFault, kDeviceFault},                    // 10 write fault
    {kDeviceIoError, kDeviceIoError, kDeviceIoError},              // 11 read fault
    {kDeviceIoError, kDeviceIoError, kDeviceIoError},              // 12 general failure
    {kUnknownDosError, kDeviceIoError, kDeviceIoError},            // 13 and every later code
};

constexpr size_t kLastRefusal = std::size(kRefusals) - 1;
constexpr size_t kLastCriticalError = std::size(kCriticalErrors) - 1;
static_assert(kLastRefusal == 33 && kLastCriticalError == 13);

}  // namespace

// ============================================================================================
// Lookups
// ============================================================================================

const AnswerMeaning& RefusalMeaning(uint16_t code) { return kRefusals[std::min<size_t>(code, kLastRefusal)]; }

const AnswerMeaning& TransferRefusalMeaning() { return kTransferRefused; }

const AnswerMeaning& ConditionMeaning(ToolboxCondition condition) {
    for (const ConditionRow& row : kConditions) {
        if (row.condition == condition) return row.meaning;
    }
    return RefusalMeaning(static_cast<uint16_t>(condition));
}

const AnswerMeaning& CriticalMeaning(uint8_t code) {
    return kCriticalErrors[std::min<size_t>(code, kLastCriticalError)];
}

bool IsViolation(uint16_t extendedCode) {
    return extendedCode == kErrorSharingViolation || extendedCode == kErrorLockViolation;
}

ToolboxCondition ViolationCondition(uint16_t extendedCode) {
    return extendedCode == kErrorLockViolation ? ToolboxCondition::kLockViolation : ToolboxCondition::kSharingViolation;
}

}  // namespace platform
