// messages.cpp - the message table and its lookup.
//
// The table is a flat list scanned for an equal number: it is small, looked up only on
// the way out of the program, and a scan keeps entries in the order they are written.
#include "runtime/messages.h"

namespace runtime::messages {

// ============================================================================================
// Table
// ============================================================================================

namespace {

struct Message {
    uint16_t number;
    std::string_view text;
};

using enum ErrorNumber;

// The number of the message that is the text of `error`.
constexpr uint16_t ErrorText(ErrorNumber error) { return static_cast<uint16_t>(kErrorGroup + NumberOf(error)); }

// Every text the program can show: the error texts (1000h + error number), the pieces of
// the failure report and the key prompt (80h), the start-up failures (98h, 9Ah).
// Faithful: the numbers and the texts are the DOS program's run time's, to the letter,
// those it never shows ("RETURN without GOSUB") included.
constexpr Message kMessages[] = {
    {ErrorText(kSyntaxError), "Syntax error"},
    {ErrorText(kReturnWithoutGosub), "RETURN without GOSUB"},
    {ErrorText(kOutOfData), "Out of DATA"},
    {ErrorText(kIllegalFunctionCall), "Illegal function call"},
    {ErrorText(kOverflow), "Overflow"},
    {ErrorText(kOutOfMemory), "Out of memory"},
    {ErrorText(kSubscriptOutOfRange), "Subscript out of range"},
    {ErrorText(kDuplicateDefinition), "Duplicate definition"},
    {ErrorText(kDivisionByZero), "Division by zero"},
    {ErrorText(kTypeMismatch), "Type mismatch"},
    {ErrorText(kOutOfStringSpace), "Out of string space"},
    {ErrorText(kStringFormulaTooComplex), "String formula too complex"},
    {ErrorText(kNoResume), "No RESUME"},
    {ErrorText(kResumeWithoutError), "RESUME without error"},
    {ErrorText(kDeviceTimeout), "Device timeout"},
    {ErrorText(kDeviceFault), "Device fault"},
    {ErrorText(kOutOfPaper), "Out of paper"},
    {ErrorText(kVariableRequired), "Variable required"},
    {ErrorText(kFieldOverflow), "FIELD overflow"},
    {ErrorText(kInternalError), "Internal error"},
    {ErrorText(kBadFileNameOrNumber), "Bad file name or number"},
    {ErrorText(kFileNotFound), "File not found"},
    {ErrorText(kBadFileMode), "Bad file mode"},
    {ErrorText(kFileAlreadyOpen), "File already open"},
    {ErrorText(kFieldStatementActive), "FIELD statement active"},
    {ErrorText(kDeviceIoError), "Device I/O error"},
    {ErrorText(kFileAlreadyExists), "File already exists"},
    {ErrorText(kBadRecordLength), "Bad record length"},
    {ErrorText(kDiskFull), "Disk full"},
    {ErrorText(kInputPastEndOfFile), "Input past end of file"},
    {ErrorText(kBadRecordNumber), "Bad record number"},
    {ErrorText(kBadFileName), "Bad file name"},
    {ErrorText(kTooManyFiles), "Too many files"},
    {ErrorText(kDeviceUnavailable), "Device unavailable"},
    {ErrorText(kCommunicationBufferOverflow), "Communication-buffer overflow"},
    {ErrorText(kPermissionDenied), "Permission denied"},
    {ErrorText(kDiskNotReady), "Disk not ready"},
    {ErrorText(kDiskMediaError), "Disk-media error"},
    {ErrorText(kFeatureUnavailable), "Feature unavailable"},
    {ErrorText(kRenameAcrossDisks), "Rename across disks"},
    {ErrorText(kPathFileAccessError), "Path/File access error"},
    {ErrorText(kPathNotFound), "Path not found"},
    {ErrorText(kFeatureRemoved), "Feature removed"},
    {kUnprintableError, "Unprintable error"},

    {kKeyPrompt, "Hit any key to return to system"},
    {kReportIn, " in "},
    {kReportModule, "module "},
    {kReportAddress, " at address "},

    {kStartOutOfMemory, "Out of memory"},
    {kStartArenaError, "DOS memory-arena error"},

    {kStartDosVersion, "R6004\r\n- DOS 2.10 or later required"},
    {kStartRunTimeError, "\r\nrun-time error "},
};

constexpr uint16_t kGroupMask = 0xFF00;

// The scan; nullptr when the table does not hold `number`.
constexpr const Message* FindMessage(uint16_t number) {
    for (const Message& message : kMessages) {
        if (message.number == number) {
            return &message;
        }
    }
    return nullptr;
}

constexpr bool HoldsMessage(uint16_t number) { return FindMessage(number) != nullptr; }
static_assert(HoldsMessage(kUnprintableError), "the fallback text must exist");

}  // namespace

// ============================================================================================
// Lookup
// ============================================================================================

std::string_view MessageText(uint16_t number) {
    if ((number & kGroupMask) == 0) {
        number = static_cast<uint16_t>(kErrorGroup + number);
    }
    const Message* message = FindMessage(number);
    if (message == nullptr) {
        message = FindMessage(kUnprintableError);
    }
    return message->text;
}

}  // namespace runtime::messages
