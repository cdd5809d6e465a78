// messages.h - the message table of the run-time services (private to runtime/).
//
// One numbering serves the whole program: message 1000h + n is the text of error n,
// which the toolbox's error numbers share. The other groups hold the pieces of the
// failure report, the key prompt and the start-up failures.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/error_number.h"

namespace runtime::messages {

// ============================================================================================
// Message numbers
// ============================================================================================

inline constexpr uint16_t kErrorGroup = 0x1000;         // 1000h + n: text of error n
inline constexpr uint16_t kUnprintableError = 0x10FF;   // the text of every number not found
inline constexpr uint16_t kKeyPrompt = 0x8007;          // "Hit any key to return to system"
inline constexpr uint16_t kReportIn = 0x8008;           // " in "
inline constexpr uint16_t kReportModule = 0x800B;       // "module "
inline constexpr uint16_t kReportAddress = 0x800C;      // " at address "
inline constexpr uint16_t kStartOutOfMemory = 0x9802;   // "Out of memory"
inline constexpr uint16_t kStartArenaError = 0x9803;    // "DOS memory-arena error"
inline constexpr uint16_t kStartDosVersion = 0x9A04;    // "R6004" CR LF "- DOS 2.10 or later required"
inline constexpr uint16_t kStartRunTimeError = 0x9AFF;  // CR LF "run-time error "

// ============================================================================================
// Lookup
// ============================================================================================

// The text of message `number`. A number whose high byte is 0 is taken as error number
// 1000h + number; a number the table does not hold gives the text of 10FFh.
std::string_view MessageText(uint16_t number);
// The text of error `error`.
inline std::string_view MessageText(ErrorNumber error) { return MessageText(static_cast<uint16_t>(NumberOf(error))); }

}  // namespace runtime::messages
