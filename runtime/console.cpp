// console.cpp - console lines: PrintLine, the output column, screen or redirected output.
//
// On the screen every character goes through the BIOS teletype output, which moves the
// cursor, wraps at the last column and scrolls; the output column follows it the way the
// BIOS moves the cursor. Redirected output is the text's bytes and CR LF exactly, never
// wrapped, a whole line in one write request. Nothing here can fail: write failures on
// standard output are ignored.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/platform.h"
#include "runtime/console.h"
#include "runtime/runtime.h"
#include "runtime/service.h"

namespace runtime {

// ============================================================================================
// Console state
// ============================================================================================

namespace {

constexpr uint16_t kStandardInput = 0;
constexpr uint16_t kStandardOutput = 1;
constexpr int kDefaultWidth = 80;  // the usual 80 by 25 text mode

// Device information bits (4400h) that make a handle the console.
constexpr uint16_t kDeviceIsCharacter = 0x80;
constexpr uint16_t kDeviceIsConsoleInput = 0x01;
constexpr uint16_t kDeviceIsConsoleOutput = 0x02;

constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kLineFeed = 10;
constexpr std::string_view kLineEnd = "\r\n";
constexpr size_t kLargestWrite = 0xFFFF;  // CX of one DOS write
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kBell = 7;

bool gOutputIsConsole = false;
bool gInputIsConsole = false;
int gWidth = kDefaultWidth;  // console width in columns
int gColumn = 0;             // column of the next character, 0 at the start of a line

bool IsConsole(uint16_t handle) {
    const platform::DosAnswer answer = platform::GetDeviceInformation(handle);
    if (answer.failed) {
        return false;
    }
    const uint16_t consoleBits = kDeviceIsConsoleInput | kDeviceIsConsoleOutput;
    return (answer.value & kDeviceIsCharacter) != 0 && (answer.value & consoleBits) != 0;
}

// One character at the cursor; the column moves as the BIOS teletype moves the cursor.
void ScreenCharacter(uint8_t ch) {
    platform::VideoWriteCharacter(ch);
    switch (ch) {
        case kCarriageReturn: gColumn = 0; break;
        case kLineFeed:
        case kBell: break;
        case kBackspace:
            if (gColumn > 0) {
                --gColumn;
            }
            break;
        default:
            ++gColumn;
            if (gColumn >= gWidth) {
                gColumn = 0;
            }
            break;
    }
}

// Bytes to redirected standard output, in as few write requests as DOS takes; a failed or
// short write is ignored.
void RedirectedBytes(std::string_view bytes) {
    gColumn += static_cast<int>(bytes.size());
    while (!bytes.empty()) {
        const size_t part = bytes.size() < kLargestWrite ? bytes.size() : kLargestWrite;
        (void)platform::WriteFile(kStandardOutput, bytes.data(), static_cast<uint16_t>(part));
        bytes.remove_prefix(part);
    }
}

// A whole line to redirected standard output: the text and CR LF in one request, put
// together in a buffer that holds the longest text: printing allocates nothing (memory.h).
void RedirectedLine(const Text& text) {
    static char line[kMaxTextLength + kLineEnd.size()];
    if (text.size() > kMaxTextLength) {
        RedirectedBytes(text);
        RedirectedBytes(kLineEnd);
    } else {
        std::memcpy(line, text.data(), text.size());
        std::memcpy(line + text.size(), kLineEnd.data(), kLineEnd.size());
        RedirectedBytes({line, text.size() + kLineEnd.size()});
    }
    gColumn = 0;
}

void EndLine() {
    if (gOutputIsConsole) {
        ScreenCharacter(kCarriageReturn);
        ScreenCharacter(kLineFeed);
    } else {
        RedirectedBytes(kLineEnd);
    }
    gColumn = 0;
}

}  // namespace

// ============================================================================================
// Settling at start
// ============================================================================================

namespace console {

void SettleScreen() {
    const platform::ScreenGeometry geometry = platform::GetScreenGeometry();
    gWidth = geometry.columns > 0 ? geometry.columns : kDefaultWidth;
    gColumn = geometry.cursorColumn < gWidth ? geometry.cursorColumn : 0;
}

void SettleConsoleState() {
    gOutputIsConsole = IsConsole(kStandardOutput);
    gInputIsConsole = IsConsole(kStandardInput);
}

bool OutputIsConsole() { return gOutputIsConsole; }
bool InputIsConsole() { return gInputIsConsole; }

// ============================================================================================
// Direct console output
// ============================================================================================

void WriteDirect(std::string_view bytes) {
    for (const char ch : bytes) {
        platform::DirectConsoleOutput(static_cast<uint8_t>(ch));
    }
}

}  // namespace console

// ============================================================================================
// PrintLine
// ============================================================================================

[[gnu::noinline]] void PrintLine(const Text& text) {
    RUNTIME_SERVICE_ENTRY();
    PollTermination();
    // Faithful: a text that does not fit on the rest of a started line begins on a line of
    // its own.
    const int64_t room = static_cast<int64_t>(gWidth) - gColumn;
    if (gColumn != 0 && static_cast<int64_t>(text.size()) > room) {
        EndLine();
    }
    if (!gOutputIsConsole) {
        RedirectedLine(text);
        return;
    }
    for (const char ch : text) {
        ScreenCharacter(static_cast<uint8_t>(ch));
    }
    EndLine();
}

}  // namespace runtime
