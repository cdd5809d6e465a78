// process_test.cpp - how a run of untolva ends when something outside stops it: each case
// runs in a child process that takes the process over, names a temporary file to remove
// and is then hit by a signal or runs out of memory; the parent sees how the child ended
// and whether the file is gone.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <new>
#include <string>

#include "tests/untolva/untolva_test_util.h"
#include "untolva/process.h"

namespace untolva {
namespace {

using test::TempDirTest;

constexpr char kTemporary[] = ".untolva-test-0";

class ProcessTest : public TempDirTest {
protected:
    // In the child: the temporary file, made and named to the handlers.
    void MakeTemporary() const {
        const int directory = open(Directory().c_str(), O_RDONLY | O_DIRECTORY);
        WriteHostFile(kTemporary, "part of a file");
        SetTemporaryToRemove(directory, kTemporary);
    }

    // The children of the cases below.
    [[noreturn]] void EndBy(int signal) const {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);  // SIGQUIT leaves no core file
        std::signal(signal, SIG_DFL);
        TakeOverProcess();
        MakeTemporary();
        raise(signal);
        _exit(0);
    }
    [[noreturn]] void HoldAndEnd() const {
        TakeOverProcess();
        {
            SignalHold hold;
            raise(SIGTERM);
            WriteHostFile("FINISHED", "the held work went on");
        }
        _exit(0);
    }
    [[noreturn]] static void IgnoreAndGoOn() {
        std::signal(SIGHUP, SIG_IGN);  // as under nohup
        TakeOverProcess();
        raise(SIGHUP);
        _exit(3);
    }
    [[noreturn]] void RunOutOfMemory() const {
        TakeOverProcess();
        MakeTemporary();
        EndOutOfMemory();  // what operator new calls when the host has no memory left
    }
    [[noreturn]] void StartClosed() const {
        struct stat null {};
        stat("/dev/null", &null);
        close(STDIN_FILENO);
        close(STDERR_FILENO);
        TakeOverProcess();
        struct stat in {};
        struct stat error {};
        const bool nulls = fstat(STDIN_FILENO, &in) == 0 && fstat(STDERR_FILENO, &error) == 0 &&
                           in.st_rdev == null.st_rdev && error.st_rdev == null.st_rdev;
        const int opened = open(HostPath("A").c_str(), O_WRONLY | O_CREAT, 0644);
        _exit(nulls && opened > STDERR_FILENO ? 0 : 1);
    }
};

TEST_F(ProcessTest, AnEndingSignalRemovesTheTemporaryFileAndEndsTheProgramByItself) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGALRM, SIGXCPU, SIGRTMIN}) {
        EXPECT_EXIT(EndBy(signal), ::testing::KilledBySignal(signal), "") << signal;
        EXPECT_FALSE(HostFileExists(kTemporary)) << signal;
    }
}

TEST_F(ProcessTest, AHeldSignalWaitsForTheHolderAndAnIgnoredOneStaysIgnored) {
    EXPECT_EXIT(HoldAndEnd(), ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_TRUE(HostFileExists("FINISHED"));
    EXPECT_EXIT(IgnoreAndGoOn(), ::testing::ExitedWithCode(3), "");
}

TEST_F(ProcessTest, RunningOutOfMemoryRemovesTheTemporaryFileAndSaysSo) {
    EXPECT_EXIT(RunOutOfMemory(), ::testing::ExitedWithCode(1), "untolva: out of memory");
    EXPECT_FALSE(HostFileExists(kTemporary));
}

TEST_F(ProcessTest, AClosedStandardStreamIsTheNullDevice) {
    EXPECT_EXIT(StartClosed(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace untolva
