// start.cpp - the start sequence that runs before the driver.
//
// In order: the DOS version, the break and critical-error vectors, the screen, the
// memory block, the console state and the Ctrl-C checking flag. Before all of them an
// allocation failure is made the run-time error "Out of memory". The two start-up
// failures (a DOS too old, memory) end the process here without the end sequence; on
// DOS 1 the program leaves silently, as a DOS 1 program does, with no exit code of its
// own (0 here).
#include <cstdint>

#include "platform/platform.h"
#include "runtime/channels.h"
#include "runtime/console.h"
#include "runtime/memory.h"
#include "runtime/messages.h"
#include "runtime/program.h"
#include "runtime/runtime.h"
#include "runtime/service.h"

namespace runtime {

namespace {

// ============================================================================================
// Limits of the start checks
// ============================================================================================

constexpr uint8_t kDos2 = 2;              // majors below it: DOS 1 and earlier
constexpr uint8_t kLowestDos2Minor = 10;  // 2.10 is the first DOS 2 accepted
constexpr uint8_t kDos1ExitCode = 0;      // DOS 1 ends a program with no code
constexpr uint8_t kVersionFailureExitCode = 255;
constexpr uint8_t kMemoryFailureExitCode = 0;

constexpr uint16_t kUngrantableParagraphs = 0xFFFF;  // asks DOS for the largest size
constexpr uint16_t kDataAreaParagraphs = 4096;       // the 64 KB data area
// 4Ah's one expected failure; any other (7 memory chain damaged, 9 bad block) is an arena error.
constexpr uint16_t kMemoryInsufficient = 8;

// What the memory step found.
enum class MemoryCheck {
    Fits,         // the block holds the data area
    OutOfMemory,  // the largest block DOS has is too small for the data area
    ArenaError,   // the memory chain is damaged, or DOS answered otherwise than expected
};

// The break interrupt: Ctrl-C and Ctrl-Break change nothing.
void IgnoreBreak() {}

// ============================================================================================
// Steps
// ============================================================================================

void CheckDosVersion() {
    const platform::DosVersion version = platform::GetVersion();
    if (version.major < kDos2) {
        platform::ExitProcess(kDos1ExitCode);
    }
    if (version.major == kDos2 && version.minor < kLowestDos2Minor) {
        console::WriteDirect(messages::MessageText(messages::kStartRunTimeError));
        console::WriteDirect(messages::MessageText(messages::kStartDosVersion));
        platform::ExitProcess(kVersionFailureExitCode);
    }
}

void TakeVectors() {
    program::RememberVectors(platform::GetVector(platform::kBreakInterrupt),
                             platform::GetVector(platform::kCriticalErrorInterrupt));
    platform::InterruptVector breakVector;
    breakVector.brk = IgnoreBreak;
    platform::SetVector(platform::kBreakInterrupt, breakVector);
    platform::InterruptVector criticalVector;
    criticalVector.critical = ChannelCriticalErrorHandler;
    platform::SetVector(platform::kCriticalErrorInterrupt, criticalVector);
}

// Asks for a block that cannot be granted, which gives the largest one, then for that.
// A host grants the first request, which leaves more than enough.
MemoryCheck ClaimMemory() {
    uint16_t largest = 0;
    const platform::DosAnswer first = platform::ResizeMemory(kUngrantableParagraphs, largest);
    if (!first.failed) {
        return MemoryCheck::Fits;
    }
    if (first.value != kMemoryInsufficient) {
        return MemoryCheck::ArenaError;
    }
    uint16_t unused = 0;
    const platform::DosAnswer second = platform::ResizeMemory(largest, unused);
    if (second.failed) {
        return MemoryCheck::ArenaError;
    }
    return largest < kDataAreaParagraphs ? MemoryCheck::OutOfMemory : MemoryCheck::Fits;
}

// The memory failure's text alone, and the end with exit code 0. The vectors go back as
// DOS puts them back from the program segment prefix at a process end. Faithful: no line
// end, no report, exit code 0.
[[noreturn]] void EndForMemory(uint16_t message) {
    console::WriteDirect(messages::MessageText(message));
    program::RestoreVectors();
    platform::ExitProcess(kMemoryFailureExitCode);
}

void CheckMemory() {
    switch (ClaimMemory()) {
        case MemoryCheck::Fits: return;
        case MemoryCheck::OutOfMemory: EndForMemory(messages::kStartOutOfMemory);
        case MemoryCheck::ArenaError: EndForMemory(messages::kStartArenaError);
    }
}

void SwitchBreakCheckingOff() {
    program::RememberBreakFlag(platform::GetBreakFlag());
    platform::SetBreakFlag(false);
}

}  // namespace

// ============================================================================================
// StartProgram
// ============================================================================================

[[gnu::noinline]] void StartProgram(int argc, char** argv) {
    RUNTIME_SERVICE_ENTRY();
    memory::TakeAllocationFailures();
    platform::PlatformStart(argc, argv);
    program::BeginRun();
    SetModule(kModuleTolva);
    CheckDosVersion();
    TakeVectors();
    console::SettleScreen();
    CheckMemory();
    console::SettleConsoleState();
    SwitchBreakCheckingOff();
}

}  // namespace runtime
