// command_tail.cpp - CommandTail: the command tail as the program reads it.
//
// DOS leaves the tail in the program segment prefix ended by CR. The program takes it up
// to that CR (or a NUL, which ends it as well), without the blanks that DOS leaves in
// front of it, and with the letters a to z upper-cased; tabs and trailing blanks stay.
#include <cstdint>

#include "platform/platform.h"
#include "runtime/runtime.h"
#include "runtime/service.h"
#include "runtime/text_build.h"

namespace runtime {

namespace {

constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kNul = 0;
constexpr uint8_t kBlank = 32;

}  // namespace

// ============================================================================================
// CommandTail
// ============================================================================================

[[gnu::noinline]] Text CommandTail() {
    RUNTIME_SERVICE_ENTRY();
    uint8_t length = 0;
    const uint8_t* tail = platform::CommandTail(length);
    size_t end = 0;
    while (end < length && tail[end] != kCarriageReturn && tail[end] != kNul) {
        ++end;
    }
    size_t begin = 0;
    while (begin < end && tail[begin] == kBlank) {
        ++begin;
    }
    return text::BuildText([&] {
        Text text(reinterpret_cast<const char*>(tail + begin), end - begin);
        return Upper(text);
    });
}

}  // namespace runtime
