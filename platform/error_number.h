// error_number.h - the program's one numbering of errors.
//
// The toolbox's error state, the run-time errors that end the program and the texts of the
// message table (message 1000h + n is the text of error n) share these numbers. DOS's error
// codes are a numbering of their own whose values overlap these: keeping the two apart as
// types means a DOS code cannot be passed where an error number is expected. The header
// needs nothing of the program, so that every layer can use it.
#pragma once

#include <cstdint>

// The names follow the texts of the message table; the numbers without a text there are
// those that only the toolbox gives, named after the DOS failure they stand for.
enum class ErrorNumber : int16_t {
    kNone = 0,  // the error state after a routine that succeeded
    kSyntaxError = 2,
    kReturnWithoutGosub = 3,
    kOutOfData = 4,
    kIllegalFunctionCall = 5,
    kOverflow = 6,
    kOutOfMemory = 7,
    kSubscriptOutOfRange = 9,
    kDuplicateDefinition = 10,
    kDivisionByZero = 11,
    kTypeMismatch = 13,
    kOutOfStringSpace = 14,
    kStringFormulaTooComplex = 16,
    kNoResume = 19,
    kResumeWithoutError = 20,
    kDeviceTimeout = 24,
    kDeviceFault = 25,
    kOutOfPaper = 27,
    kVariableRequired = 40,
    kFieldOverflow = 50,
    kInternalError = 51,
    kBadFileNameOrNumber = 52,
    kFileNotFound = 53,
    kBadFileMode = 54,
    kFileAlreadyOpen = 55,
    kFieldStatementActive = 56,
    kDeviceIoError = 57,
    kFileAlreadyExists = 58,
    kBadRecordLength = 59,
    kDiskFull = 61,
    kInputPastEndOfFile = 62,
    kBadRecordNumber = 63,
    kBadFileName = 64,
    kTooManyFiles = 67,
    kDeviceUnavailable = 68,
    kCommunicationBufferOverflow = 69,
    kPermissionDenied = 70,
    kDiskNotReady = 71,
    kDiskMediaError = 72,
    kFeatureUnavailable = 73,
    kRenameAcrossDisks = 74,
    kPathFileAccessError = 75,
    kPathNotFound = 76,
    kInvalidDrive = 77,  // toolbox: DOS's invalid drive
    kNoHandleLeft = 78,  // toolbox: DOS's too many open files
    kFeatureRemoved = 80,
    kSeekError = 81,            // toolbox: DOS's seek error
    kUnknownMedia = 82,         // toolbox: DOS's unknown media type
    kBadBuffer = 83,            // toolbox: an empty buffer, DOS's sector not found
    kPrinterOutOfPaper = 84,    // toolbox: DOS's printer out of paper
    kLockViolation = 85,        // toolbox: the extended error reports a lock violation
    kSharingViolation = 86,     // toolbox: the extended error reports a sharing violation
    kDosSharingViolation = 87,  // toolbox: DOS's sharing violation as an error code
    kUnknownDosError = 127,     // toolbox: every DOS code and critical error it has no number for
};

// The number as the error state and the failure report hold it.
constexpr int16_t NumberOf(ErrorNumber error) { return static_cast<int16_t>(error); }
