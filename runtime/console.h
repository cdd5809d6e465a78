// console.h - the console state of the run-time services (private to runtime/).
//
// Settled once by the start sequence: whether standard output and standard input are the
// console, the console width and the output column. PrintLine (runtime.h) writes through
// it; the failure report, the key prompt and the start-up failures use direct console
// output, which reaches standard output whether or not it is redirected.
#pragma once

#include <string_view>

namespace runtime::console {

// ============================================================================================
// Settling at start
// ============================================================================================

// The console width and the output column from the BIOS screen geometry and cursor.
void SettleScreen();

// Whether handles 1 and 0 are the console, from DOS's device information.
void SettleConsoleState();

bool OutputIsConsole();
bool InputIsConsole();

// ============================================================================================
// Direct console output
// ============================================================================================

// The bytes to standard output, one direct console output request (06h) each.
void WriteDirect(std::string_view bytes);

}  // namespace runtime::console
