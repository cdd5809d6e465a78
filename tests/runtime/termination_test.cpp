// termination_test.cpp - a SIGTERM or SIGHUP while termination is held: the run acts on
// it at the next console or channel operation, runs the failure cleanup with the channels
// already closed, and ends by the signal. Each case runs in a child process, since the
// end by a signal cannot be caught in-process.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/runtime/runtime_fixture.h"
#include "tests/support/command_line.h"
#include "tests/support/platform_fixture.h"

namespace runtime::testing {
namespace {

// Where the child's cleanup leaves its mark for the parent.
std::string gMarkPath;
void MarkCleanup() { std::ofstream(gMarkPath) << "cleaned"; }

class TerminationTest : public platform::testsupport::TempDirectoryTest {
protected:
    // Runs `body` in a child after the start sequence, with the marking cleanup and the
    // hold; gives the child's wait status.
    int StatusOf(void (*body)()) {
        gMarkPath = (std::filesystem::current_path() / "MARK").string();
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            platform::testsupport::CommandLine line({"tolva"});
            StartProgram(line.Count(), line.Words());
            platform::seam::CaptureOutput(&output_);
            SetFailureCleanup(MarkCleanup);
            body();
            _exit(99);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return status;
    }
    bool Marked() const { return std::filesystem::exists("MARK"); }
    static inline std::string output_;
};

TEST_F(TerminationTest, AHeldSignalEndsTheRunAtTheNextOperationAfterTheCleanup) {
    for (int signal : {SIGTERM, SIGHUP}) {
        std::filesystem::remove("MARK");
        static int raised;
        raised = signal;
        const int status = StatusOf([] {
            OpenChannel("OUT.BIN", 2, ChannelMode::Output);
            PrintToChannel(2, "kept", false);
            HoldTermination(true);
            raise(raised);
            PrintToChannel(2, "x", false);  // acted on here: the channel is closed first
            _exit(98);
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << signal;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_TRUE(Marked());
        EXPECT_EQ(ReadHostFile("OUT.BIN"), "kept");
    }
}

TEST_F(TerminationTest, ReleasingTheHoldActsOnASignalThatCameMeanwhile) {
    const int status = StatusOf([] {
        HoldTermination(true);
        raise(SIGTERM);
        PollTermination();
        _exit(97);  // the poll took it: not reached
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(Marked());

    std::filesystem::remove("MARK");
    const int released = StatusOf([] {
        HoldTermination(true);
        raise(SIGTERM);
        HoldTermination(false);
        _exit(96);
    });
    ASSERT_TRUE(WIFSIGNALED(released));
    EXPECT_EQ(WTERMSIG(released), SIGTERM);
    EXPECT_TRUE(Marked());
}

TEST_F(TerminationTest, NothingPendingChangesNothing) {
    const int status = StatusOf([] {
        HoldTermination(true);
        PollTermination();
        PrintLine("still running");
        HoldTermination(false);
        _exit(42);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42);
    EXPECT_FALSE(Marked());
}

}  // namespace
}  // namespace runtime::testing
