// ports.cpp - the PC's timer channel 2 and speaker gate (ports 42h, 43h, 61h).
//
// The ports are kept as the program programs them: the control word on 43h, the count on
// 42h (low byte, then high byte, after a control word that asks for both), and the value
// last written to 61h. When port 61h gets both the gate (bit 0) and the speaker data
// (bit 1) set, the speaker would sound: the controlling terminal's bell rings instead, if
// the process has a terminal. Nothing goes to standard output or standard error.
#include <fcntl.h>
#include <unistd.h>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/seam_link.h"

namespace platform {

namespace {

// ============================================================================================
// State of the ports
// ============================================================================================

constexpr uint8_t kSpeakerOn = 0x03;          // port 61h: gate of channel 2 and speaker data
constexpr uint8_t kChannelSelectMask = 0xC0;  // control word: the channel
constexpr uint8_t kChannel2 = 0x80;
constexpr uint8_t kAccessShift = 4;     // control word bits 4-5: how the count is loaded
constexpr uint8_t kAccessHighOnly = 2;  // 1 is low only, which is the other branch
constexpr uint8_t kAccessLowThenHigh = 3;
constexpr uint8_t kNoDevice = 0xFF;  // what a port without a device reads

struct Ports {
    uint8_t control = 0;    // last control word for channel 2
    uint16_t count = 0;     // channel 2's count
    bool highNext = false;  // the next count byte is the high one
    uint8_t speaker = 0;    // port 61h
};

Ports gPorts;

void Record(bool out, uint16_t port, uint8_t value) {
    if (detail::gSeam != nullptr) detail::gSeam->portLog.push_back(detail::PortAccess{out, port, value});
}

void RingBell() {
    if (detail::gSeam != nullptr && detail::gSeam->bellHook) {
        detail::CallHook(detail::gSeam->bellHook);
        return;
    }
    const int terminal = open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (terminal < 0) return;  // no controlling terminal: the tone is silent
    const char bell = '\a';
    (void)!write(terminal, &bell, 1);
    close(terminal);
}

uint8_t AccessMode() { return (gPorts.control >> kAccessShift) & 0x03; }

}  // namespace

// ============================================================================================
// Port access
// ============================================================================================

void PortOut(uint16_t port, uint8_t value) {
    Record(true, port, value);
    switch (port) {
        case kPortTimerControl:
            if ((value & kChannelSelectMask) == kChannel2) {
                gPorts.control = value;
                gPorts.highNext = false;
            }
            break;
        case kPortTimerChannel2:
            if (AccessMode() == kAccessHighOnly || (AccessMode() == kAccessLowThenHigh && gPorts.highNext)) {
                gPorts.count = static_cast<uint16_t>((gPorts.count & 0x00FF) | value << 8);
            } else {
                gPorts.count = static_cast<uint16_t>((gPorts.count & 0xFF00) | value);
            }
            if (AccessMode() == kAccessLowThenHigh) gPorts.highNext = !gPorts.highNext;
            break;
        case kPortSpeaker: {
            const bool wasOn = (gPorts.speaker & kSpeakerOn) == kSpeakerOn;
            gPorts.speaker = value;
            if (!wasOn && (value & kSpeakerOn) == kSpeakerOn) RingBell();
            break;
        }
        default: break;
    }
}

uint8_t PortIn(uint16_t port) {
    uint8_t value = kNoDevice;
    switch (port) {
        case kPortTimerControl: value = gPorts.control; break;
        case kPortTimerChannel2: {
            const bool high =
                AccessMode() == kAccessHighOnly || (AccessMode() == kAccessLowThenHigh && gPorts.highNext);
            value = static_cast<uint8_t>(high ? gPorts.count >> 8 : gPorts.count & 0xFF);
            if (AccessMode() == kAccessLowThenHigh) gPorts.highNext = !gPorts.highNext;
            break;
        }
        case kPortSpeaker: value = gPorts.speaker; break;
        default: break;
    }
    Record(false, port, value);
    return value;
}

void IoDelay() {}

namespace detail {

void ResetPorts() { gPorts = Ports{}; }

}  // namespace detail

}  // namespace platform
