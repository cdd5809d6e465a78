// bios.cpp - the BIOS as the program reads it: the timer tick count in real-mode memory,
// the waits on it, and the video teletype output with its cursor column.
//
// The tick count is not kept: every read computes it from the host clock as the ticks
// since local midnight at 1193182/65536 ticks a second, which is what the BIOS timer
// interrupt would have counted by then. A wait sleeps to the next tick boundary instead of
// spinning on memory that nothing advances.
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/seam_link.h"

namespace platform {

namespace {

// ============================================================================================
// Tick count
// ============================================================================================

constexpr int64_t kTimerInputHz = 1193182;  // the timer's input clock
constexpr int64_t kTimerDivisor = 65536;    // the BIOS timer runs with the largest divisor
constexpr int64_t kMicrosecondsPerSecond = 1000000;
constexpr int64_t kSecondsPerDay = 86400;
constexpr uint32_t kLastTickOfDay = 0x1800AF;  // the BIOS count wraps to 0 after 1800AFh

// Linear addresses of the count: 0040:006C = 0000:046C, four bytes.
constexpr uint32_t kTickCountAddress = 0x046C;
constexpr uint32_t kTickCountBytes = 4;

// Microseconds since local midnight, now.
int64_t MicrosecondsSinceMidnight() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm local;
    const time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    const int64_t secondOfDay = (local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec;
    return (secondOfDay % kSecondsPerDay) * kMicrosecondsPerSecond + now.tv_nsec / 1000;
}

uint32_t TicksAt(int64_t microseconds) {
    const int64_t ticks = microseconds * kTimerInputHz / (kTimerDivisor * kMicrosecondsPerSecond);
    return static_cast<uint32_t>(ticks > kLastTickOfDay ? kLastTickOfDay : ticks);
}

// Sleeps until the host clock reaches the tick after the current one.
void SleepToNextTick() {
    const int64_t now = MicrosecondsSinceMidnight();
    const int64_t next = static_cast<int64_t>(TicksAt(now)) + 1;
    // The first microsecond of tick `next`, rounded up.
    const int64_t boundary = (next * kTimerDivisor * kMicrosecondsPerSecond + kTimerInputHz - 1) / kTimerInputHz;
    int64_t wait = boundary - now;
    if (wait < 1) wait = 1;
    timespec pause{static_cast<time_t>(wait / kMicrosecondsPerSecond),
                   static_cast<long>(wait % kMicrosecondsPerSecond) * 1000};
    nanosleep(&pause, nullptr);  // a signal cuts it short; the caller looks again
}

// ============================================================================================
// Video
// ============================================================================================

constexpr uint16_t kDefaultColumns = 80;
constexpr uint16_t kDefaultRows = 25;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kBell = 7;

uint16_t gCursorColumn = 0;

ScreenGeometry TerminalGeometry() {
    ScreenGeometry geometry;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
        if (size.ws_col != 0) geometry.columns = size.ws_col;
        if (size.ws_row != 0) geometry.rows = size.ws_row;
    }
    if (geometry.columns == 0) geometry.columns = kDefaultColumns;
    if (geometry.rows == 0) geometry.rows = kDefaultRows;
    geometry.cursorColumn = gCursorColumn;
    return geometry;
}

}  // namespace

// ============================================================================================
// Real-mode memory and the tick waits
// ============================================================================================

namespace detail {

uint32_t ReadTickCount() {
    if (gSeam != nullptr && gSeam->tickSource) return CallHook(gSeam->tickSource);
    return TicksAt(MicrosecondsSinceMidnight());
}

void ResetVideo() { gCursorColumn = 0; }

}  // namespace detail

uint8_t PeekByte(uint16_t segment, uint16_t offset) {
    const uint32_t address = static_cast<uint32_t>(segment) * 16 + offset;
    if (address < kTickCountAddress || address >= kTickCountAddress + kTickCountBytes) return 0;
    return static_cast<uint8_t>(detail::ReadTickCount() >> (8 * (address - kTickCountAddress)));
}

uint16_t PeekWord(uint16_t segment, uint16_t offset) {
    const uint32_t address = static_cast<uint32_t>(segment) * 16 + offset;
    const bool touchesCount = address + 1 >= kTickCountAddress && address < kTickCountAddress + kTickCountBytes;
    if (!touchesCount) return 0;
    // One read of the count for both bytes, as the 16-bit load on a PC gives.
    const uint32_t ticks = detail::ReadTickCount();
    const auto byteAt = [&](uint32_t at) -> uint16_t {
        if (at < kTickCountAddress || at >= kTickCountAddress + kTickCountBytes) return 0;
        return static_cast<uint8_t>(ticks >> (8 * (at - kTickCountAddress)));
    };
    return static_cast<uint16_t>(byteAt(address) | byteAt(address + 1) << 8);
}

void WaitForTickChange(uint8_t seen) {
    for (;;) {
        if (static_cast<uint8_t>(detail::ReadTickCount()) != seen) return;
        if (detail::gSeam == nullptr || !detail::gSeam->tickSource) SleepToNextTick();
    }
}

// ============================================================================================
// Video
// ============================================================================================

ScreenGeometry GetScreenGeometry() { return TerminalGeometry(); }

void VideoWriteCharacter(uint8_t ch) {
    const uint16_t columns = TerminalGeometry().columns;
    detail::WriteStandardOutput(&ch, 1);
    switch (ch) {
        case detail::kCarriageReturn: gCursorColumn = 0; break;
        case kLineFeed:
        case kBell: break;  // a line feed moves down a row; the column stays
        case kBackspace:
            if (gCursorColumn > 0) --gCursorColumn;
            break;
        default:
            // At the last column the cursor goes on at the start of the next row.
            if (++gCursorColumn >= columns) gCursorColumn = 0;
            break;
    }
}

}  // namespace platform
