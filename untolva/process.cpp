// process.cpp - the standard descriptors, the signals that end the program and the new
// handler, set up once before anything else.
//
// A handler may run at any moment, so the temporary file it removes is named in a fixed
// buffer that is filled, with the signals held, before the file exists, and cleared once
// the file is renamed or removed; unlinkat and write are safe to call from a handler. A
// signal that is ignored when the program starts (nohup, a shell's trap) stays ignored.
#include "untolva/process.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

namespace untolva {

namespace {

constexpr size_t kNameCapacity = 64;
constexpr int kExitFailed = 1;
constexpr char kOutOfMemory[] = "untolva: out of memory\n";

// The signals that would end the program and that a handler can catch, apart from those
// that report a fault of the program itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
// ...), which keep their default end; the real-time signals join them at start.
constexpr int kEndingSignals[] = {
    SIGINT, SIGTERM,   SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef __linux__
    SIGPWR, SIGSTKFLT, SIGIO,  // elsewhere SIGIO is ignored by default, and the others absent
#endif
};

volatile sig_atomic_t gToRemove = 0;
int gToRemoveDirectory = -1;
char gToRemoveName[kNameCapacity];

sigset_t gHeldPrevious;
int gHoldDepth = 0;

template <typename Visit>
void ForEachEndingSignal(Visit visit) {
    for (const int signal : kEndingSignals) visit(signal);
#ifdef SIGRTMIN
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) visit(signal);
#endif
}

void EndingSignals(sigset_t& set) {
    sigemptyset(&set);
    ForEachEndingSignal([&](int signal) { sigaddset(&set, signal); });
}

void RemoveTemporary() {
    if (gToRemove != 0) unlinkat(gToRemoveDirectory, gToRemoveName, 0);
}

// The default action is put back and the signal raised again: it is delivered, and ends
// the program, as the handler returns.
void RemoveAndEnd(int signal) {
    RemoveTemporary();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

// Opens /dev/null on standard descriptor `fd` when it is closed. Without /dev/null a pipe
// whose other end is closed stands in: it reads as empty and takes no bytes. When neither
// can be had the program ends at once, before it has opened anything.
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
    if (pipe(ends) != 0) _exit(kExitFailed);
    const int chosen = reading ? ends[0] : ends[1];
    if (chosen != fd) dup2(chosen, fd);  // also when the other end took the slot
    for (const int end : ends) {
        if (end != fd) close(end);
    }
}

}  // namespace

void TakeOverProcess() {
    // In order: a slot filled for 0 is no longer free when 1 and 2 are looked at.
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) OpenIfClosed(fd);
    std::set_new_handler(EndOutOfMemory);
    ForEachEndingSignal([](int signal) {
        struct sigaction action {};
        if (sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) return;
        action = {};
        action.sa_handler = RemoveAndEnd;
        EndingSignals(action.sa_mask);
        sigaction(signal, &action, nullptr);
    });
    std::signal(SIGXFSZ, SIG_IGN);
}

void EndOutOfMemory() {
    RemoveTemporary();
    std::fflush(stdout);  // the results so far; the buffer is there already
    (void)!write(STDERR_FILENO, kOutOfMemory, sizeof kOutOfMemory - 1);
    _exit(kExitFailed);
}

void SetTemporaryToRemove(int directory, const char* name) {
    SignalHold hold;
    std::strncpy(gToRemoveName, name, kNameCapacity - 1);
    gToRemoveName[kNameCapacity - 1] = '\0';
    gToRemoveDirectory = directory;
    gToRemove = 1;
}

void ClearTemporaryToRemove() { gToRemove = 0; }

SignalHold::SignalHold() {
    if (gHoldDepth++ == 0) {
        sigset_t signals;
        EndingSignals(signals);
        sigprocmask(SIG_BLOCK, &signals, &gHeldPrevious);
    }
}

SignalHold::~SignalHold() {
    if (--gHoldDepth == 0) sigprocmask(SIG_SETMASK, &gHeldPrevious, nullptr);
}

}  // namespace untolva
