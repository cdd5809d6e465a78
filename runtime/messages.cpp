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

// Every text the program can show: the error texts (1000h + error number), the pieces of
// the failure report and the key prompt (80h), the start-up failures (98h, 9Ah).
constexpr Message kMessages[] = {
    {0x1002, "Syntax error"},
    {0x1003, "RETURN without GOSUB"},
    {0x1004, "Out of DATA"},
    {0x1005, "Illegal function call"},
    {0x1006, "Overflow"},
    {0x1007, "Out of memory"},
    {0x1009, "Subscript out of range"},
    {0x100A, "Duplicate definition"},
    {0x100B, "Division by zero"},
    {0x100D, "Type mismatch"},
    {0x100E, "Out of string space"},
    {0x1010, "String formula too complex"},
    {0x1013, "No RESUME"},
    {0x1014, "RESUME without error"},
    {0x1018, "Device timeout"},
    {0x1019, "Device fault"},
    {0x101B, "Out of paper"},
    {0x1028, "Variable required"},
    {0x1032, "FIELD overflow"},
    {0x1033, "Internal error"},
    {0x1034, "Bad file name or number"},
    {0x1035, "File not found"},
    {0x1036, "Bad file mode"},
    {0x1037, "File already open"},
    {0x1038, "FIELD statement active"},
    {0x1039, "Device I/O error"},
    {0x103A, "File already exists"},
    {0x103B, "Bad record length"},
    {0x103D, "Disk full"},
    {0x103E, "Input past end of file"},
    {0x103F, "Bad record number"},
    {0x1040, "Bad file name"},
    {0x1043, "Too many files"},
    {0x1044, "Device unavailable"},
    {0x1045, "Communication-buffer overflow"},
    {0x1046, "Permission denied"},
    {0x1047, "Disk not ready"},
    {0x1048, "Disk-media error"},
    {0x1049, "Feature unavailable"},
    {0x104A, "Rename across disks"},
    {0x104B, "Path/File access error"},
    {0x104C, "Path not found"},
    {0x1050, "Feature removed"},
    {0x10FF, "Unprintable error"},

    {0x8007, "Hit any key to return to system"},
    {0x8008, " in "},
    {0x800B, "module "},
    {0x800C, " at address "},

    {0x9802, "Out of memory"},
    {0x9803, "DOS memory-arena error"},

    {0x9A04, "R6004\r\n- DOS 2.10 or later required"},
    {0x9AFF, "\r\nrun-time error "},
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
