// report.cpp - RaiseError: the failure report, the module names and the code location.
//
// A run-time error ends the program from whatever depth it is raised: the report goes out
// by direct console output, which reaches standard output even while it is redirected,
// and the end sequence follows; nothing returns to the caller. The location is the
// return point of the program's call into the service that failed, as an offset in the
// executable, so that it names the calling line in the program's own code.
#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "runtime/console.h"
#include "runtime/messages.h"
#include "runtime/program.h"
#include "runtime/runtime.h"
#include "runtime/service.h"

namespace runtime {

namespace {

// ============================================================================================
// Module and location
// ============================================================================================

constexpr int kLowestError = 1;
constexpr int kHighestError = 255;  // also the number reported for one out of range
constexpr std::string_view kLineEnd = "\r\n";
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr int kHalfDigits = 4;  // hexadecimal digits on each side of the colon
constexpr int kDigits = 2 * kHalfDigits;
constexpr int kBitsPerDigit = 4;
constexpr uint32_t kDigitMask = 0xF;

const char* gModule = kModuleTolva;

// The return point as an offset in the executable, less one so that it lies in the call
// instruction itself rather than on the line after it.
uint32_t CodeOffset(const void* returnAddress) {
    if (returnAddress == nullptr) {
        return 0;
    }
    return platform::ImageOffset(returnAddress) - 1;
}

// "XXXX:XXXX": the high and the low 16 bits of the offset. Built in place, without a
// text: the way out allocates nothing (memory.h).
struct Location {
    char text[kDigits + 1];
};

Location FormatLocation(uint32_t offset) {
    Location location{};
    location.text[kHalfDigits] = ':';
    for (int digit = 0; digit < kDigits; ++digit) {
        const int shift = (kDigits - 1 - digit) * kBitsPerDigit;
        const char hex = kHexDigits[(offset >> shift) & kDigitMask];
        location.text[digit < kHalfDigits ? digit : digit + 1] = hex;
    }
    return location;
}

}  // namespace

// ============================================================================================
// Module names
// ============================================================================================

[[gnu::noinline]] const char* SetModule(const char* name) {
    RUNTIME_SERVICE_ENTRY();
    const char* previous = gModule;
    gModule = name;
    return previous;
}

// ============================================================================================
// RaiseError
// ============================================================================================

[[gnu::noinline]] void RaiseError(ErrorNumber error) {
    RUNTIME_SERVICE_ENTRY();
    // The end that an earlier report began is under way: it goes on, with that report as
    // the only one.
    if (program::Reported()) {
        program::RunEndSequence();
    }
    int number = NumberOf(error);
    if (number < kLowestError || number > kHighestError) {
        number = kHighestError;
    }
    program::RecordFailure(static_cast<uint8_t>(number));

    console::WriteDirect(kLineEnd);
    console::WriteDirect(messages::MessageText(static_cast<uint16_t>(number)));
    console::WriteDirect(messages::MessageText(messages::kReportIn));
    console::WriteDirect(messages::MessageText(messages::kReportModule));
    console::WriteDirect(gModule);
    console::WriteDirect(messages::MessageText(messages::kReportAddress));
    const Location location = FormatLocation(CodeOffset(service::CallerLocation()));
    console::WriteDirect(std::string_view(location.text, sizeof location.text));
    console::WriteDirect(kLineEnd);

    program::RunEndSequence();
}

}  // namespace runtime
