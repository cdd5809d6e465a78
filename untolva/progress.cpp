// progress.cpp - the clock is read once per megabyte of output at most, and the line is
// rewritten in place (CR) at most a few times a second.
#include "untolva/progress.h"

#include <unistd.h>
#include <cstdio>

namespace untolva {

namespace {

constexpr uint64_t kCheckEvery = 1 << 20;
constexpr auto kQuietStart = std::chrono::seconds(1);
constexpr auto kRedrawEvery = std::chrono::milliseconds(250);

void Show(const std::string& text) { (void)!write(STDERR_FILENO, text.data(), text.size()); }

}  // namespace

Progress::Progress(bool terminal, std::string name, Now now)
    : terminal_(terminal),
      name_(std::move(name)),
      now_(now),
      start_(now_()),
      lastShown_(start_),
      nextCheck_(kCheckEvery) {}

Progress::~Progress() { Finish(); }

std::string Progress::Line(uint64_t done) const { return "untolva: " + name_ + ": " + std::to_string(done) + " bytes"; }

void Progress::Check(uint64_t done) {
    nextCheck_ = done + kCheckEvery;
    const Clock::time_point now = now_();
    if (now - start_ < kQuietStart) return;
    if (shown_ && now - lastShown_ < kRedrawEvery) return;
    std::string text = "\r";
    text.append(Line(done));
    text.append("\033[K");  // clears what a longer line left
    Show(text);
    shown_ = true;
    lastShown_ = now;
}

void Progress::Finish() {
    if (!shown_) return;
    Show("\r\033[K");
    shown_ = false;
}

}  // namespace untolva
