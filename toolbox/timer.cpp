// timer.cpp - real-mode memory, the speaker and the tick wait: PeekWord, SpeakerTone and
// WaitTicks.
//
// The speaker is timer channel 2 driven in square-wave mode and gated through port 61h.
// The tone's divisor uses 1190000, not the timer's input clock, so every tone keeps the
// pitch it has always had. None of these routines touches the error state.
#include "toolbox/toolbox.h"

#include "platform/platform.h"

namespace toolbox {

namespace {

// ============================================================================================
// Ports, timer values and the tick count
// ============================================================================================

// Channel 2, low byte then high byte, mode 3 (square wave), binary count.
constexpr uint8_t kChannel2SquareWave = 0xB6;
constexpr uint16_t kLowestFrequency = 37;  // below it the divisor would not fit 16 bits
constexpr uint32_t kToneClock = 1190000;   // divided by the frequency gives the count
constexpr uint8_t kSpeakerOn = 0x03;       // bit 0 gates channel 2, bit 1 drives the speaker

constexpr uint16_t kTickCountSegment = 0x0000;
constexpr uint16_t kTickCountOffset = 0x046C;  // 0040:006C, the low word of the tick count

}  // namespace

// ============================================================================================
// Memory, speaker and timer
// ============================================================================================

uint16_t PeekWord(int16_t segment, int16_t offset) {
    return platform::PeekWord(static_cast<uint16_t>(segment), static_cast<uint16_t>(offset));
}

void SpeakerTone(int16_t frequency, int16_t duration) {
    using platform::IoDelay;
    using platform::PortIn;
    using platform::PortOut;
    PortOut(platform::kPortTimerControl, kChannel2SquareWave);
    const uint16_t hertz = static_cast<uint16_t>(frequency);
    if (hertz < kLowestFrequency) return;
    const uint16_t divisor = static_cast<uint16_t>(kToneClock / hertz);
    IoDelay();
    PortOut(platform::kPortTimerChannel2, static_cast<uint8_t>(divisor & 0xFF));
    IoDelay();
    PortOut(platform::kPortTimerChannel2, static_cast<uint8_t>(divisor >> 8));
    IoDelay();
    const uint8_t gate = PortIn(platform::kPortSpeaker);
    IoDelay();
    PortOut(platform::kPortSpeaker, static_cast<uint8_t>(gate | kSpeakerOn));
    WaitTicks(duration);
    IoDelay();
    const uint8_t sounding = PortIn(platform::kPortSpeaker);
    IoDelay();
    PortOut(platform::kPortSpeaker, static_cast<uint8_t>(sounding & ~kSpeakerOn));
}

// Each round waits for the low byte of the tick count to change, so the first round ends
// at the next tick, however soon it comes.
void WaitTicks(int16_t count) {
    for (int16_t round = 0; round < count; ++round) {
        platform::WaitForTickChange(platform::PeekByte(kTickCountSegment, kTickCountOffset));
    }
}

}  // namespace toolbox
