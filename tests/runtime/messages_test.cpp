// messages_test.cpp - the message table's lookup rule.
#include <gtest/gtest.h>

#include <string_view>

#include "runtime/messages.h"

namespace runtime::messages {
namespace {

// A number asked for and the text the table gives for it.
struct LookupCase {
    uint16_t number;
    std::string_view text;
};

const LookupCase kLookupCases[] = {
    // Error texts, by message number and by bare error number (high byte 0).
    {0x1002, "Syntax error"},
    {0x0002, "Syntax error"},
    {0x103D, "Disk full"},
    {61, "Disk full"},
    {75, "Path/File access error"},
    {14, "Out of string space"},
    {0x1050, "Feature removed"},
    {0x1045, "Communication-buffer overflow"},
    // Numbers without a text fall back to 10FFh.
    {0x10FF, "Unprintable error"},
    {0x00FF, "Unprintable error"},
    {0x0001, "Unprintable error"},
    {0x0000, "Unprintable error"},
    {0x003C, "Unprintable error"},
    {0x0051, "Unprintable error"},
    {0x1001, "Unprintable error"},
    // A high byte that is not 0 is looked up as it stands.
    {0x2035, "Unprintable error"},
    {0x8035, "Unprintable error"},
    {0x9801, "Unprintable error"},
    // The pieces of the report, the prompt and the start-up failures.
    {0x8007, "Hit any key to return to system"},
    {0x8008, " in "},
    {0x800B, "module "},
    {0x800C, " at address "},
    {0x9802, "Out of memory"},
    {0x9803, "DOS memory-arena error"},
    {0x9A04, "R6004\r\n- DOS 2.10 or later required"},
    {0x9AFF, "\r\nrun-time error "},
};

TEST(MessageTable, LooksUpByNumberWithTheFallback) {
    for (const LookupCase& lookup : kLookupCases) {
        EXPECT_EQ(MessageText(lookup.number), lookup.text) << std::hex << lookup.number;
    }
}

TEST(MessageTable, EveryErrorTextIsFourToFortyThreeBytes) {
    for (int number = 0; number <= 0xFF; ++number) {
        const std::string_view text = MessageText(static_cast<uint16_t>(number));
        EXPECT_GE(text.size(), 4u) << number;
        EXPECT_LE(text.size(), 43u) << number;
    }
}

}  // namespace
}  // namespace runtime::messages
