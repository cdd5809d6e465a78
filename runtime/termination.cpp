// termination.cpp - a terminating signal (SIGTERM, SIGHUP and the others the platform
// records) while the program has files to put back.
//
// The platform records such a signal while the hold is on; the run acts on it only at a
// point where its files are consistent with what the program knows of them: between
// console and channel operations, and between the blocks of a scramble pass. There it
// takes the end that a run-time error takes, without the report and the key prompt, and
// the process ends by the signal, as its sender expects.
#include "platform/platform.h"
#include "runtime/program.h"
#include "runtime/runtime.h"

namespace runtime {

// ============================================================================================
// Hold and poll
// ============================================================================================

void HoldTermination(bool hold) {
    platform::HoldTermination(hold);
    if (!hold) PollTermination();
}

void PollTermination() {
    const int signal = platform::TakeTerminationSignal();
    if (signal != 0) program::RunTerminationSequence(signal);
}

}  // namespace runtime
