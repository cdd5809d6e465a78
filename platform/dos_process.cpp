// dos_process.cpp - the process as DOS sees it: start, command tail, signals, interrupt
// vectors 23h and 24h, version, break flag, memory and the end of the process.
//
// The host's signals take the place of DOS's break keys and of a shutdown from outside:
// SIGINT and SIGQUIT change nothing (no key stops the program while it runs), SIGPIPE and
// SIGXFSZ are ignored so that a closed pipe is a failed write and a file-size limit a full
// disk, and every other signal that would end the process and can be caught (SIGTERM,
// SIGHUP, SIGUSR1, SIGALRM, the real-time signals, ...) is only recorded, for the program
// to take between its steps. The job-control signals and the signals of a fault in the
// program itself keep their default actions. The handlers do not restart an interrupted
// request, so that a request that waits (a full pipe, a terminal) comes back to look for
// the signal instead of waiting on.
//
// A standard stream that is closed at start is opened on /dev/null before anything else,
// so that no file the program opens can ever become handle 0, 1 or 2.
#include <fcntl.h>
#include <signal.h>
#include <sys/select.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/dos_request.h"
#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/seam_link.h"

namespace platform {

namespace {

// ============================================================================================
// State
// ============================================================================================

constexpr size_t kTailLength = 126;        // the command tail's room before its CR
constexpr uint16_t kHostVersion = 0x0005;  // AL = 5, AH = 0: DOS 5.00
constexpr int kSignalExitBase = 128;       // exit status of a process that a signal ends

uint8_t gTail[kTailLength + 1] = {detail::kCarriageReturn};
uint8_t gTailLength = 0;

volatile sig_atomic_t gPendingSignal = 0;
volatile sig_atomic_t gTerminationHeld = 0;
bool gBreakFlag = false;

// A terminating signal while the program holds termination is recorded for it to take;
// otherwise the process ends by the signal at once: the default action is put back and
// the signal raised again, to be delivered as the handler returns.
void NoteTermination(int signal) {
    if (gTerminationHeld != 0) {
        gPendingSignal = signal;
        return;
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

// The platform's own handlers, in force until the program installs its own.
CriticalAction FailEveryCriticalError(const CriticalError&) { return CriticalAction::Fail; }
void IgnoreBreak() {}

constexpr std::array<InterruptVector, 256> StartVectors() {
    std::array<InterruptVector, 256> vectors{};
    vectors[kBreakInterrupt].brk = IgnoreBreak;
    vectors[kCriticalErrorInterrupt].critical = FailEveryCriticalError;
    return vectors;
}

std::array<InterruptVector, 256> gVectors = StartVectors();

// The signals that end the process by default and that a handler can catch, apart from
// those that report a fault of the program itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGTRAP, SIGSYS, SIGABRT), which must keep their default end, and apart from the
// break keys and SIGPIPE and SIGXFSZ, which are ignored. All of them are recorded while
// termination is held; the real-time signals join them at start.
constexpr int kTerminatingSignals[] = {
    SIGTERM, SIGHUP,    SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef __linux__
    SIGPWR,  SIGSTKFLT, SIGIO,  // elsewhere SIGIO is ignored by default, and the others absent
#endif
};

// The signals that change nothing.
constexpr int kIgnoredSignals[] = {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ};

// Calls `visit` for every terminating signal of the host.
template <typename Visit>
void ForEachTerminatingSignal(Visit visit) {
    for (const int signal : kTerminatingSignals) visit(signal);
#ifdef SIGRTMIN
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) visit(signal);
#endif
}

void TermSignals(sigset_t& set) {
    sigemptyset(&set);
    ForEachTerminatingSignal([&](int signal) { sigaddset(&set, signal); });
}

// No SA_RESTART: a request that a recorded signal interrupts comes back with EINTR and
// looks for it before it waits again. The handler runs with every terminating signal
// blocked, so that two of them never race for the record.
void SetDisposition(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    TermSignals(action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// Opens /dev/null on standard descriptor `fd` when it is closed. Without /dev/null a pipe
// whose other end is closed stands in: it reads as empty and takes no bytes.
void OpenIfClosed(int fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
    const bool reading = fd == STDIN_FILENO;
    const int null = open("/dev/null", reading ? O_RDONLY : O_WRONLY);
    if (null >= 0) {
        if (null != fd) {
            dup2(null, fd);
            close(null);
        }
        return;
    }
    int ends[2];
    if (pipe(ends) != 0) return;
    const int chosen = reading ? ends[0] : ends[1];
    if (chosen != fd) dup2(chosen, fd);  // also when the other end took the slot
    for (const int end : ends) {
        if (end != fd) close(end);
    }
}

}  // namespace

// ============================================================================================
// Start
// ============================================================================================

void PlatformStart(int argc, char** argv) {
    // In order: a slot filled for 0 is no longer free when 1 and 2 are looked at.
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) OpenIfClosed(fd);

    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    if (tail.size() > kTailLength) tail.resize(kTailLength);
    std::memcpy(gTail, tail.data(), tail.size());
    gTail[tail.size()] = detail::kCarriageReturn;
    gTailLength = static_cast<uint8_t>(tail.size());

    detail::MapWorkingDirectory();

    for (const int signal : kIgnoredSignals) SetDisposition(signal, SIG_IGN);
    ForEachTerminatingSignal([](int signal) { SetDisposition(signal, NoteTermination); });
}

const uint8_t* CommandTail(uint8_t& length) {
    length = gTailLength;
    return gTail;
}

// ============================================================================================
// Termination signals
// ============================================================================================

void HoldTermination(bool hold) { gTerminationHeld = hold ? 1 : 0; }

int TakeTerminationSignal() {
    if (gPendingSignal == 0) return 0;  // the common case, polled often: no system call
    sigset_t signals, previous;
    TermSignals(signals);
    sigprocmask(SIG_BLOCK, &signals, &previous);
    const int signal = gPendingSignal;
    gPendingSignal = 0;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return signal;
}

void EndBySignal(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, signal);
    sigprocmask(SIG_UNBLOCK, &signals, nullptr);
    raise(signal);
    _exit(kSignalExitBase + signal);
}

// ============================================================================================
// Interrupt vectors
// ============================================================================================

InterruptVector GetVector(uint8_t number) {
    const detail::Request request{.function = DosFunction::kGetVector, .al = number};
    InterruptVector vector;
    detail::MakeRequest(request, [&](uint32_t) {
        vector = gVectors[number];
        return detail::Outcome::Success(0);
    });
    return vector;
}

void SetVector(uint8_t number, InterruptVector vector) {
    const detail::Request request{.function = DosFunction::kSetVector, .al = number};
    detail::MakeRequest(request, [&](uint32_t) {
        gVectors[number] = vector;
        return detail::Outcome::Success(0);
    });
}

// ============================================================================================
// Version, break flag, memory
// ============================================================================================

DosVersion GetVersion() {
    const detail::Request request{.function = DosFunction::kVersion};
    const detail::RequestResult result =
        detail::MakeRequest(request, [](uint32_t) { return detail::Outcome::Success(kHostVersion); });
    if (result.answer.failed) return {};
    DosVersion version;
    version.major = static_cast<uint8_t>(result.answer.value & 0xFF);  // AL
    version.minor = static_cast<uint8_t>(result.answer.value >> 8);    // AH
    return version;
}

bool GetBreakFlag() {
    const detail::Request request{.function = DosFunction::kBreakFlag, .al = 0};
    const detail::RequestResult result =
        detail::MakeRequest(request, [](uint32_t) { return detail::Outcome::Success(gBreakFlag ? 1 : 0); });
    return !result.answer.failed && result.answer.value != 0;
}

void SetBreakFlag(bool on) {
    const detail::Request request{
        .function = DosFunction::kBreakFlag,
        .al = 1,
        .drive = on,  // DL: 1 on, 0 off
    };
    detail::MakeRequest(request, [&](uint32_t) {
        gBreakFlag = on;
        return detail::Outcome::Success(0);
    });
}

DosAnswer ResizeMemory(uint16_t paragraphs, uint16_t& largest) {
    const detail::Request request{
        .function = DosFunction::kResizeMemory,
        .count = paragraphs,  // BX
    };
    // The host has all the memory a DOS program can ask for.
    const detail::RequestResult result =
        detail::MakeRequest(request, [&](uint32_t) { return detail::Outcome::Success(paragraphs); });
    largest = result.answer.failed ? result.hookValue : paragraphs;
    return result.answer;
}

// ============================================================================================
// End of the process
// ============================================================================================

void ExitProcess(uint8_t code) {
    if (detail::gSeam != nullptr) {
        const detail::Request request{.function = DosFunction::kExit, .al = code};
        detail::gSeam->log.push_back(request);
        // The hook sees the request; nothing it answers keeps the process alive.
        if (detail::gSeam->hook) detail::CallHook(detail::gSeam->hook, request);
        if (detail::gSeam->exitHook) detail::CallHook(detail::gSeam->exitHook, code);
    }
    _exit(code);
}

namespace detail {

bool TerminationPending() { return gPendingSignal != 0; }

bool AwaitReady(int fd, bool forWriting) {
    // The terminating signals stay blocked from the look at the record until the wait
    // has begun, which lets them in again: one that comes in between ends the wait at
    // once instead of being missed by it.
    sigset_t signals, previous;
    TermSignals(signals);
    sigprocmask(SIG_BLOCK, &signals, &previous);
    if (gPendingSignal == 0 && fd >= 0 && fd < FD_SETSIZE) {
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(fd, &ready);
        pselect(fd + 1, forWriting ? nullptr : &ready, forWriting ? &ready : nullptr, nullptr, nullptr, &previous);
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return gPendingSignal == 0;
}

CriticalHandler CriticalVector() { return gVectors[kCriticalErrorInterrupt].critical; }

void RestoreStartVectors() {
    constexpr std::array<InterruptVector, 256> start = StartVectors();
    gVectors[kBreakInterrupt] = start[kBreakInterrupt];
    gVectors[kCriticalErrorInterrupt] = start[kCriticalErrorInterrupt];
}

void ResetProcessState() {
    gBreakFlag = false;
    gPendingSignal = 0;
}

}  // namespace detail

}  // namespace platform
