// end.cpp - EndProgram and the end sequence, which every run but the two start-up
// failures goes through.
//
// The end closes the file channels, gives the program its failure cleanup and the key
// prompt after a run-time error, puts back the Ctrl-C checking flag and the vectors taken
// at start, and ends the process with the exit code. A run-time error raised during the
// end (a channel that cannot be written out) is reported, unless one has been reported
// already, and comes back here; it goes on from after the channels instead of closing them
// again, so that it cannot loop, and a failure cleanup that it cut short goes on.
#include <cstdint>

#include "platform/platform.h"
#include "runtime/channels.h"
#include "runtime/console.h"
#include "runtime/messages.h"
#include "runtime/program.h"
#include "runtime/runtime.h"
#include "runtime/service.h"

namespace runtime {

namespace {

// ============================================================================================
// State of the run
// ============================================================================================

// How far the end sequence has gone.
enum class EndPhase {
    Running,  // the end sequence has not begun
    Ending,   // the channels have been taken on; a second entry must not close them again
};

constexpr uint8_t kExitCodeMask = 0xFF;
constexpr uint8_t kFailureExitCode = 255;

uint8_t gExitCode = 0;
uint8_t gCurrentError = 0;  // never cleared once a failure report has set it
EndPhase gPhase = EndPhase::Running;
void (*gFailureCleanup)() = nullptr;
constexpr int kMostCleanupEntries = 16;
int gCleanupEntries = 0;  // calls of the failure cleanup so far

bool gVectorsRemembered = false;
platform::InterruptVector gBreakVector;
platform::InterruptVector gCriticalVector;
bool gBreakFlagRemembered = false;
bool gBreakFlag = false;

// ============================================================================================
// Key prompt
// ============================================================================================

// Faithful: the pause before the key wait is a busy loop of 200 times 1000 iterations.
constexpr int kPauseOuterCount = 200;   // the pause before the key wait: 200 times
constexpr int kPauseInnerCount = 1000;  // 1000 iterations, not timed
constexpr uint8_t kReadKeyNoEcho = 0x07;
constexpr uint8_t kDiscardOnly = 0x00;
constexpr std::string_view kLineEnd = "\r\n";

// A busy pause the optimiser must keep: every step touches a volatile counter.
void Pause() {
    volatile int steps = 0;
    for (int outer = 0; outer < kPauseOuterCount; ++outer) {
        for (int inner = 0; inner < kPauseInnerCount; ++inner) {
            steps = steps + 1;
        }
    }
}

// After a run-time error on an interactive console the report stays on the screen until
// a key is pressed; keys typed before the prompt do not count.
void KeyPrompt() {
    if (gCurrentError == 0 || !console::InputIsConsole() || !console::OutputIsConsole()) {
        return;
    }
    console::WriteDirect(kLineEnd);
    console::WriteDirect(messages::MessageText(messages::kKeyPrompt));
    Pause();
    (void)platform::FlushKeyboardAndRead(kReadKeyNoEcho);
    (void)platform::FlushKeyboardAndRead(kDiscardOnly);
    console::WriteDirect(kLineEnd);
}

// The program's cleanup after a run-time error or a termination signal. A run-time error
// inside it comes back here and calls it again, so that it goes on with the steps it has
// not tried yet (it takes each step at most once); the bound stops a cleanup that fails at
// its first step every time.
void RunFailureCleanup(bool failed) {
    if (!failed || gFailureCleanup == nullptr) {
        return;
    }
    if (++gCleanupEntries > kMostCleanupEntries) {
        gFailureCleanup = nullptr;
        return;
    }
    gFailureCleanup();
    gFailureCleanup = nullptr;
}

void RestoreBreakFlag() {
    if (gBreakFlagRemembered) {
        platform::SetBreakFlag(gBreakFlag);
    }
}

}  // namespace

// ============================================================================================
// State shared with the start sequence and the failure report
// ============================================================================================

namespace program {

void BeginRun() {
    gExitCode = 0;
    gCurrentError = 0;
    gPhase = EndPhase::Running;
    gFailureCleanup = nullptr;
    gCleanupEntries = 0;
    gVectorsRemembered = false;
    gBreakFlagRemembered = false;
}

void RememberVectors(platform::InterruptVector breakVector, platform::InterruptVector criticalVector) {
    gBreakVector = breakVector;
    gCriticalVector = criticalVector;
    gVectorsRemembered = true;
}

void RememberBreakFlag(bool on) {
    gBreakFlag = on;
    gBreakFlagRemembered = true;
}

void RestoreVectors() {
    if (gVectorsRemembered) {
        platform::SetVector(platform::kBreakInterrupt, gBreakVector);
        platform::SetVector(platform::kCriticalErrorInterrupt, gCriticalVector);
    }
}

void SetExitCode(uint8_t code) { gExitCode = code; }

bool Reported() { return gCurrentError != 0; }

void RecordFailure(uint8_t number) {
    gCurrentError = number;
    gExitCode = kFailureExitCode;
}

// ============================================================================================
// End sequence
// ============================================================================================

void RunEndSequence() {
    if (gPhase == EndPhase::Running) {
        gPhase = EndPhase::Ending;
        CloseAllChannels();
    }
    RunFailureCleanup(gCurrentError != 0);
    KeyPrompt();
    RestoreBreakFlag();
    RestoreVectors();
    platform::ExitProcess(gExitCode);
}

void RunTerminationSequence(int signal) {
    if (gPhase != EndPhase::Running) {
        return;
    }
    gPhase = EndPhase::Ending;
    CloseAllChannels();
    RunFailureCleanup(true);
    RestoreBreakFlag();
    RestoreVectors();
    platform::EndBySignal(signal);
}

}  // namespace program

// ============================================================================================
// EndProgram and the failure cleanup
// ============================================================================================

[[gnu::noinline]] void EndProgram() {
    RUNTIME_SERVICE_ENTRY();
    program::RunEndSequence();
}

[[gnu::noinline]] void EndProgram(int code) {
    RUNTIME_SERVICE_ENTRY();
    program::SetExitCode(static_cast<uint8_t>(code & kExitCodeMask));
    program::RunEndSequence();
}

[[gnu::noinline]] void SetFailureCleanup(void (*cleanup)()) {
    RUNTIME_SERVICE_ENTRY();
    gFailureCleanup = cleanup;
}

}  // namespace runtime
