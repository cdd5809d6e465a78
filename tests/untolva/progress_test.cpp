// progress_test.cpp - the progress line on a scripted clock: nothing in the first second
// of a file, nothing ever when standard error is not a terminal, then the bytes done,
// rewritten in place and cleared at the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "untolva/progress.h"

namespace untolva {
namespace {

using namespace std::chrono_literals;

Progress::Clock::time_point gNow;
Progress::Clock::time_point FakeNow() { return gNow; }

// Standard error into a pipe for the length of a test.
class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        gNow = Progress::Clock::time_point{};
        ASSERT_EQ(pipe(pipe_), 0);
        fcntl(pipe_[0], F_SETFL, O_NONBLOCK);
        saved_ = dup(STDERR_FILENO);
        dup2(pipe_[1], STDERR_FILENO);
    }
    void TearDown() override {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        close(pipe_[0]);
        close(pipe_[1]);
    }
    std::string Shown() {
        std::string text;
        char buffer[256];
        for (ssize_t got; (got = read(pipe_[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(got));
        return text;
    }
    int pipe_[2] = {-1, -1};
    int saved_ = -1;
};

constexpr uint64_t kMiB = 1 << 20;

TEST_F(ProgressTest, ShowsTheBytesDoneAfterASecondOnATerminal) {
    Progress progress(true, "1234.VRN", FakeNow);
    gNow += 900ms;
    progress.Advance(5 * kMiB);
    EXPECT_EQ(Shown(), "");
    gNow += 200ms;
    progress.Advance(7 * kMiB);
    EXPECT_EQ(Shown(), "\runtolva: 1234.VRN: 7340032 bytes\033[K");
    gNow += 1s;
    progress.Advance(9 * kMiB);
    EXPECT_EQ(Shown(), "\runtolva: 1234.VRN: 9437184 bytes\033[K");
    progress.Finish();
    EXPECT_EQ(Shown(), "\r\033[K");
    progress.Finish();
    EXPECT_EQ(Shown(), "");
}

TEST_F(ProgressTest, NeverShownWhenStandardErrorIsNoTerminal) {
    {
        Progress progress(false, "1234.VRN", FakeNow);
        for (uint64_t done = kMiB; done < 100 * kMiB; done += kMiB) {
            gNow += 1s;
            progress.Advance(done);
        }
    }
    EXPECT_EQ(Shown(), "");
}

TEST_F(ProgressTest, AQuickFileShowsNothing) {
    {
        Progress progress(true, "1234.VRN", FakeNow);
        gNow += 500ms;
        progress.Advance(50 * kMiB);
    }
    EXPECT_EQ(Shown(), "");
}

}  // namespace
}  // namespace untolva
