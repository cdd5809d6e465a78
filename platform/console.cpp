// console.cpp - standard output and the keyboard: direct console output (06h), the
// keyboard flush and key read (0Ch), and the writer behind handle 1 and the BIOS video.
//
// The keyboard is the terminal on standard input. A key is read with the terminal
// switched to non-canonical input without echo for the one read, and put back after.
// Neither the key wait nor a write to a standard output that does not take it (a full
// pipe, a stopped terminal) outlasts a terminating signal: the request gives up, key 0
// or a failed write, and the program finds the signal.
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_request.h"
#include "platform/host_transfer.h"
#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/seam_link.h"

namespace platform {

namespace {

// Input functions that 0Ch runs after the flush: 01h with echo, 07h and 08h without.
constexpr uint8_t kReadWithEcho = 0x01;
constexpr uint8_t kReadRaw = 0x07;
constexpr uint8_t kReadNoEcho = 0x08;
constexpr uint8_t kDirectConsoleInput = 0xFF;  // DL of 06h that asks for input instead

// The terminal settings of standard input, restored when the read is over.
class RawKeyboard {
public:
    RawKeyboard() {
        if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios raw = saved_;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
        raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR));  // Enter gives CR, as on DOS
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    ~RawKeyboard() {
        if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
    RawKeyboard(const RawKeyboard&) = delete;
    RawKeyboard& operator=(const RawKeyboard&) = delete;

private:
    termios saved_{};
    bool active_ = false;
};

// One key from standard input; 0 at its end or when a terminating signal is recorded.
uint8_t ReadKey() {
    const RawKeyboard raw;
    uint8_t key = 0;
    const detail::Transfer read = detail::HostRead(STDIN_FILENO, 0, &key, 1, false);
    return read.done == 1 ? key : 0;
}

}  // namespace

// ============================================================================================
// Standard output
// ============================================================================================

namespace detail {

long WriteStandardOutput(const void* bytes, size_t count) {
    if (gSeam != nullptr && gSeam->outputSink != nullptr) {
        gSeam->outputSink->append(static_cast<const char*>(bytes), count);
        return static_cast<long>(count);
    }
    const Transfer written = HostWrite(STDOUT_FILENO, 1, bytes, count);
    if (written.error != 0) {
        errno = written.error;
        return -1;
    }
    return static_cast<long>(written.done);
}

}  // namespace detail

// ============================================================================================
// 06h and 0Ch
// ============================================================================================

void DirectConsoleOutput(uint8_t ch) {
    const detail::Request request{
        .function = DosFunction::kDirectConsole,
        .drive = ch,  // DL
    };
    detail::MakeRequest(request, [&](uint32_t) {
        // DL = FFh asks for input, which this program never does: nothing is written.
        if (ch != kDirectConsoleInput) detail::WriteStandardOutput(&ch, 1);
        return detail::Outcome::Success(0);
    });
}

uint8_t FlushKeyboardAndRead(uint8_t function) {
    const detail::Request request{.function = DosFunction::kFlushKeyboard, .al = function};
    const detail::RequestResult result = detail::MakeRequest(request, [&](uint32_t) {
        if (isatty(STDIN_FILENO)) tcflush(STDIN_FILENO, TCIFLUSH);
        if (function != kReadWithEcho && function != kReadRaw && function != kReadNoEcho) {
            return detail::Outcome::Success(0);
        }
        const uint8_t key = ReadKey();
        if (function == kReadWithEcho && key != 0) detail::WriteStandardOutput(&key, 1);
        return detail::Outcome::Success(key);
    });
    return static_cast<uint8_t>(result.answer.value);
}

}  // namespace platform
