// process_test.cpp - start and command tail, signals, version, break flag, memory, drives,
// and the keyboard.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include <string>
#include <vector>

#include "tests/platform/platform_test.h"
#include "tests/support/command_line.h"

namespace platform::testsupport {
namespace {

// The command tail after PlatformStart with these arguments (the program's name first).
std::string TailOf(std::vector<std::string> words) {
    CommandLine line(std::move(words));
    PlatformStart(line.Count(), line.Words());
    uint8_t length = 0;
    const uint8_t* tail = CommandTail(length);
    EXPECT_EQ(tail[length], 13) << "the tail ends in CR";
    return std::string(reinterpret_cast<const char*>(tail), length);
}

TEST(CommandTail, JoinsTheArgumentsWithSingleBlanks) {
    EXPECT_EQ(TailOf({"tolva"}), "");
    EXPECT_EQ(TailOf({"tolva", "*.TXT"}), "*.TXT");
    EXPECT_EQ(TailOf({"tolva", "a", "b c", "", "d"}), "a b c  d");
    EXPECT_EQ(TailOf({"tolva", std::string(126, 'x')}), std::string(126, 'x'));
    EXPECT_EQ(TailOf({"tolva", std::string(100, 'x'), std::string(100, 'y')}),
              std::string(100, 'x') + " " + std::string(25, 'y'));
    EXPECT_EQ(TailOf({"tolva", std::string(300, 'z')}), std::string(126, 'z'));
    seam::Restart();
}

TEST(Signals, TerminationIsRecordedAndTakenOnce) {
    CommandLine line({"tolva"});
    PlatformStart(line.Count(), line.Words());
    EXPECT_EQ(TakeTerminationSignal(), 0);
    HoldTermination(true);
    raise(SIGTERM);
    EXPECT_EQ(TakeTerminationSignal(), SIGTERM);
    EXPECT_EQ(TakeTerminationSignal(), 0);
    raise(SIGHUP);
    EXPECT_EQ(TakeTerminationSignal(), SIGHUP);
    // Ctrl-C changes nothing.
    raise(SIGINT);
    EXPECT_EQ(TakeTerminationSignal(), 0);
    HoldTermination(false);
}

TEST(Signals, WithoutTheHoldATerminationSignalEndsTheProcessAtOnce) {
    for (int signal : {SIGTERM, SIGHUP}) {
        const int status = StatusOfChild([signal] {
            CommandLine line({"tolva"});
            PlatformStart(line.Count(), line.Words());
            raise(signal);
            return true;  // not reached: the signal ends the child
        });
        EXPECT_TRUE(WIFSIGNALED(status)) << signal;
        EXPECT_EQ(WTERMSIG(status), signal);
    }
}

TEST(Signals, EndBySignalEndsByThatSignal) {
    for (int signal : {SIGTERM, SIGHUP}) {
        const int status = StatusOfChild([signal] {
            CommandLine line({"tolva"});
            PlatformStart(line.Count(), line.Words());
            HoldTermination(true);
            raise(signal);
            EndBySignal(TakeTerminationSignal());
            return false;
        });
        EXPECT_TRUE(WIFSIGNALED(status)) << signal;
        EXPECT_EQ(WTERMSIG(status), signal);
    }
}

// Starts the platform as the program does.
void StartAsTolva() {
    CommandLine line({"tolva"});
    PlatformStart(line.Count(), line.Words());
}

TEST(StandardStreams, AClosedOneIsOpenedOnTheNullDevice) {
    struct stat null;
    ASSERT_EQ(stat("/dev/null", &null), 0);
    const std::vector<std::vector<int>> closedSets = {{0}, {1}, {2}, {0, 1}, {1, 2}, {0, 1, 2}};
    for (const std::vector<int>& closed : closedSets) {
        const int status = StatusOfChild([&] {
            for (const int fd : closed) close(fd);
            StartAsTolva();
            // Every standard descriptor is open, the closed ones on /dev/null, the right
            // way round, so that no file the program opens can take one of them.
            for (const int fd : closed) {
                struct stat opened;
                if (fstat(fd, &opened) != 0 || opened.st_rdev != null.st_rdev || !S_ISCHR(opened.st_mode)) return false;
                const int flags = fcntl(fd, F_GETFL) & O_ACCMODE;
                if (flags != (fd == 0 ? O_RDONLY : O_WRONLY)) return false;
            }
            const int next = open("/dev/null", O_RDONLY);
            return next > 2;
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "closed: " << closed.size() << " from " << closed[0];
    }
}

TEST(StandardStreams, WithoutTheNullDeviceAPipeStandsIn) {
    constexpr int kCannotHideDev = 2;
    const int status = StatusOfChild([] {
        // A /dev of its own, empty, seen by this child alone.
        if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(kCannotHideDev);
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", "/dev", "tmpfs", 0, nullptr) != 0) {
            _exit(kCannotHideDev);
        }
        close(0);
        close(1);
        StartAsTolva();
        struct stat input, output;
        if (fstat(0, &input) != 0 || fstat(1, &output) != 0) return false;
        if (!S_ISFIFO(input.st_mode) || !S_ISFIFO(output.st_mode)) return false;
        // Standard input reads as empty; standard output takes nothing, and says so.
        char byte = 0;
        if (read(0, &byte, 1) != 0) return false;
        if (write(1, "x", 1) != -1 || errno != EPIPE) return false;
        const int next = dup(0);
        return next > 2;
    });
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotHideDev)
        GTEST_SKIP() << "no mount namespace to hide /dev in";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// What the program makes of each signal.
enum class Disposition { Ignored, Terminating, Default };

struct SignalCase {
    int signal;
    Disposition disposition;
};

std::vector<SignalCase> SignalCases() {
    std::vector<SignalCase> cases = {
        {SIGINT, Disposition::Ignored},
        {SIGQUIT, Disposition::Ignored},
        {SIGPIPE, Disposition::Ignored},
        {SIGXFSZ, Disposition::Ignored},
        {SIGTERM, Disposition::Terminating},
        {SIGHUP, Disposition::Terminating},
        {SIGUSR1, Disposition::Terminating},
        {SIGUSR2, Disposition::Terminating},
        {SIGALRM, Disposition::Terminating},
        {SIGVTALRM, Disposition::Terminating},
        {SIGPROF, Disposition::Terminating},
        {SIGXCPU, Disposition::Terminating},
#ifdef __linux__
        {SIGPWR, Disposition::Terminating},
        {SIGSTKFLT, Disposition::Terminating},
        {SIGIO, Disposition::Terminating},
#endif
        // Job control, and the signals of a fault in the program, keep their default.
        {SIGTSTP, Disposition::Default},
        {SIGTTIN, Disposition::Default},
        {SIGTTOU, Disposition::Default},
        {SIGCONT, Disposition::Default},
        {SIGCHLD, Disposition::Default},
        {SIGWINCH, Disposition::Default},
        {SIGSEGV, Disposition::Default},
        {SIGBUS, Disposition::Default},
        {SIGFPE, Disposition::Default},
        {SIGILL, Disposition::Default},
        {SIGABRT, Disposition::Default},
        {SIGTRAP, Disposition::Default},
        {SIGSYS, Disposition::Default},
    };
#ifdef SIGRTMIN
    cases.push_back({SIGRTMIN, Disposition::Terminating});
    cases.push_back({SIGRTMIN + 1, Disposition::Terminating});
    cases.push_back({SIGRTMAX, Disposition::Terminating});
#endif
    return cases;
}

// A child that dumps no core when a signal ends it.
void NoCore() {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

TEST(Signals, EachSignalIsIgnoredRecordedOrLeftAsItWas) {
    for (const SignalCase& test : SignalCases()) {
        switch (test.disposition) {
            case Disposition::Ignored: {
                const int status = StatusOfChild([&] {
                    StartAsTolva();
                    raise(test.signal);
                    HoldTermination(true);
                    raise(test.signal);
                    return TakeTerminationSignal() == 0;
                });
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << strsignal(test.signal);
                break;
            }
            case Disposition::Terminating: {
                // Held: recorded, taken once, and the end is by that signal.
                const int held = StatusOfChild([&] {
                    NoCore();
                    StartAsTolva();
                    HoldTermination(true);
                    raise(test.signal);
                    if (TakeTerminationSignal() != test.signal || TakeTerminationSignal() != 0) return false;
                    EndBySignal(test.signal);
                });
                EXPECT_TRUE(WIFSIGNALED(held) && WTERMSIG(held) == test.signal) << strsignal(test.signal);
                // Not held: the end at once.
                const int unheld = StatusOfChild([&] {
                    NoCore();
                    StartAsTolva();
                    raise(test.signal);
                    return false;
                });
                EXPECT_TRUE(WIFSIGNALED(unheld) && WTERMSIG(unheld) == test.signal) << strsignal(test.signal);
                break;
            }
            case Disposition::Default: {
                // The default at start stays the default (whatever an earlier start in
                // this process, or a sanitizer, put there).
                const int status = StatusOfChild([&] {
                    signal(test.signal, SIG_DFL);
                    StartAsTolva();
                    struct sigaction now;
                    return sigaction(test.signal, nullptr, &now) == 0 && now.sa_handler == SIG_DFL;
                });
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << strsignal(test.signal);
                break;
            }
        }
    }
}

// Runs `body` in a child and gives its exit status; a child still running after 20 seconds
// is killed (it waits for something that will not come) and reported as such.
int StatusOfChildThatMustEnd(const std::function<bool()>& body) {
    const pid_t child = fork();
    if (child == 0) _exit(body() ? 0 : 1);
    int status = 0;
    for (int waited = 0; waited < 20000; waited += 10) {
        if (waitpid(child, &status, WNOHANG) == child) return status;
        usleep(10000);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    ADD_FAILURE() << "the child was still waiting";
    return status;
}

// A pipe that nobody reads and that takes no more bytes, on standard output.
bool StallStandardOutput() {
    int ends[2];
    if (pipe(ends) != 0) return false;
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    const std::string chunk(4096, 'x');
    while (write(ends[1], chunk.data(), chunk.size()) > 0 || errno == EINTR) {}
    while (write(ends[1], chunk.data(), 1) > 0) {}
    fcntl(ends[1], F_SETFL, 0);
    return dup2(ends[1], STDOUT_FILENO) == STDOUT_FILENO;  // the read end stays open, unread
}

TEST(Signals, ATerminatingSignalEndsAWaitOnTheConsole) {
    const int status = StatusOfChildThatMustEnd([] {
        StartAsTolva();
        seam::Restart();
        HoldTermination(true);
        if (!StallStandardOutput()) return false;
        // The alarm comes while the write waits: the write gives up.
        const itimerval soon{{0, 0}, {0, 100000}};
        setitimer(ITIMER_REAL, &soon, nullptr);
        const DosAnswer first = WriteFile(1, "I", 1);
        // With the signal still to be taken, the next write does not wait at all, nor
        // does direct console output.
        const DosAnswer second = WriteFile(1, "m", 1);
        DirectConsoleOutput('p');
        return first.failed && second.failed && TakeTerminationSignal() == SIGALRM;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(DosProcess, VersionBreakFlagAndMemory) {
    seam::Restart();
    EXPECT_EQ(GetVersion().major, 5);
    EXPECT_EQ(GetVersion().minor, 0);
    EXPECT_FALSE(GetBreakFlag());
    SetBreakFlag(true);
    EXPECT_TRUE(GetBreakFlag());
    SetBreakFlag(false);
    EXPECT_FALSE(GetBreakFlag());
    for (uint16_t paragraphs : std::initializer_list<uint16_t>{0x0001, 0x1000, 0xFFFF}) {
        uint16_t largest = 0;
        const DosAnswer answer = ResizeMemory(paragraphs, largest);
        EXPECT_FALSE(answer.failed);
        EXPECT_EQ(answer.value, paragraphs);
        EXPECT_EQ(largest, paragraphs);
    }
}

TEST(DosDrives, OnlyCIsThere) {
    seam::Restart();
    EXPECT_EQ(GetCurrentDrive(), 2);
    for (uint8_t drive : std::initializer_list<uint8_t>{0, 1, 2, 3, 25}) {
        EXPECT_EQ(SelectDrive(drive), 3);
        EXPECT_EQ(GetCurrentDrive(), 2) << int(drive);
    }
    for (uint8_t drive : std::initializer_list<uint8_t>{0, 3}) {
        const DosAnswer answer = GetFreeSpace(drive);
        EXPECT_FALSE(answer.failed);
        EXPECT_EQ(answer.value, 8);
    }
    for (uint8_t drive : std::initializer_list<uint8_t>{1, 2, 4, 26}) {
        const DosAnswer answer = GetFreeSpace(drive);
        EXPECT_EQ(answer.value, 0xFFFF) << int(drive);
        EXPECT_EQ(GetExtendedError().code, kErrorInvalidDrive);
    }
    ResetDisk();
}

// ============================================================================================
// Keyboard
// ============================================================================================

// A pseudo terminal whose slave side stands in for standard input.
class PseudoTerminal {
public:
    PseudoTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    }
    ~PseudoTerminal() {
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    bool Ready() const { return slave_ >= 0; }
    int master() const { return master_; }
    int slave() const { return slave_; }

private:
    int master_ = -1;
    int slave_ = -1;
};

TEST(Keyboard, ReadsOneKeyFromStandardInput) {
    seam::Restart();
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    ASSERT_EQ(write(pipeEnds[1], "qr", 2), 2);
    close(pipeEnds[1]);
    const RedirectedDescriptor input(0, pipeEnds[0]);
    EXPECT_EQ(FlushKeyboardAndRead(0x07), 'q');
    EXPECT_EQ(FlushKeyboardAndRead(0x00), 0);  // flush only: no key is taken
    EXPECT_EQ(FlushKeyboardAndRead(0x08), 'r');
    EXPECT_EQ(FlushKeyboardAndRead(0x07), 0);  // the end of the input
    close(pipeEnds[0]);
}

TEST(Keyboard, FlushesTypeAheadAndAPendingSignalEndsTheWait) {
    seam::Restart();
    const PseudoTerminal terminal;
    if (!terminal.Ready()) GTEST_SKIP() << "no pseudo terminal on this host";
    termios before;
    ASSERT_EQ(tcgetattr(terminal.slave(), &before), 0);
    // A whole line, which a read would find if it were still there.
    ASSERT_EQ(write(terminal.master(), "typed ahead\n", 12), 12);
    CommandLine line({"tolva"});
    PlatformStart(line.Count(), line.Words());
    uint8_t key = 0xFF;
    {
        const RedirectedDescriptor input(0, terminal.slave());
        // The pending SIGTERM ends the wait at once; the key is 0.
        HoldTermination(true);
        raise(SIGTERM);
        key = FlushKeyboardAndRead(0x07);
    }
    EXPECT_EQ(key, 0);
    EXPECT_EQ(TakeTerminationSignal(), SIGTERM);
    HoldTermination(false);
    // Nothing typed ahead is left, and the terminal is set as it was.
    fcntl(terminal.slave(), F_SETFL, O_NONBLOCK);
    char left;
    EXPECT_EQ(read(terminal.slave(), &left, 1), -1);
    termios after;
    ASSERT_EQ(tcgetattr(terminal.slave(), &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
}

}  // namespace
}  // namespace platform::testsupport
