// program.h - the run's own state between the start sequence, the failure report and the
// end sequence (private to runtime/).
//
// The exit code and the current error change only through EndProgram with a code and
// through the failure report. What the start sequence changes in DOS (the vectors 23h
// and 24h, the Ctrl-C checking flag) is remembered here and put back by the end.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace runtime::program {

// ============================================================================================
// Start
// ============================================================================================

// A fresh run: exit code 0, no current error, no failure cleanup, not ending, nothing
// remembered to put back.
void BeginRun();

void RememberVectors(platform::InterruptVector breakVector, platform::InterruptVector criticalVector);
void RememberBreakFlag(bool on);

// Puts back the vectors 23h and 24h remembered at start, if any.
void RestoreVectors();

// ============================================================================================
// Exit code and current error
// ============================================================================================

void SetExitCode(uint8_t code);

// Whether a failure report has been made: a later run-time error adds none, since the
// end that the first one began is already under way.
bool Reported();

// The failure report's mark: the current error becomes `number`, the exit code 255.
void RecordFailure(uint8_t number);

// ============================================================================================
// End
// ============================================================================================

// Closes the channels, runs the failure cleanup and the key prompt after a run-time
// error, puts back the start state and ends the process with the exit code. A run-time
// error raised while it runs comes back here and goes on from after the channels; one
// raised inside the failure cleanup calls the cleanup again to finish its other steps.
[[noreturn]] void RunEndSequence();

// The end for a termination signal taken by PollTermination: the channels closed, the
// failure cleanup run, the start state put back, and the process ended by `signal`.
// Does nothing once the end sequence has begun, which then finishes on its own.
void RunTerminationSequence(int signal);

}  // namespace runtime::program
