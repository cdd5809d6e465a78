// progress.h - the progress line on standard error: shown only when standard error is
// a terminal and a file has taken more than about a second, so a pipe or a log never
// sees it and short files never flicker.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace untolva {

class Progress {
public:
    using Clock = std::chrono::steady_clock;
    using Now = Clock::time_point (*)();
    // `terminal`: whether standard error is a terminal (the program asks isatty); `now`
    // reads the clock (a test gives its own).
    Progress(bool terminal, std::string name, Now now = &Clock::now);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Bytes done so far; cheap between the checks of the clock.
    void Advance(uint64_t done) {
        if (terminal_ && done >= nextCheck_) Check(done);
    }
    // Clears the line if it was shown.
    void Finish();

    // The line as shown for `done` bytes ("untolva: 1234.VRN: 52428800 bytes").
    std::string Line(uint64_t done) const;

private:
    void Check(uint64_t done);

    bool terminal_;
    std::string name_;
    Now now_;
    Clock::time_point start_;
    Clock::time_point lastShown_;
    uint64_t nextCheck_;
    bool shown_ = false;
};

}  // namespace untolva
