// host_times.cpp - the host's spelling of a file's nanosecond times.
#include "platform/host_times.h"

namespace platform::detail {

namespace {

// Selects the host's stat time fields at compile time and converts between a timespec and a signed
// 64-bit count of nanoseconds.
constexpr int64_t kNanosecondsPerSecond = 1000000000;

}  // namespace

#if defined(__APPLE__)
timespec ModificationTime(const struct stat& status) { return status.st_mtimespec; }
timespec ChangeTime(const struct stat& status) { return status.st_ctimespec; }
#else
timespec ModificationTime(const struct stat& status) { return status.st_mtim; }
timespec ChangeTime(const struct stat& status) { return status.st_ctim; }
#endif

int64_t Nanoseconds(const timespec& time) {
    // Widening before the multiplication keeps the product in 64 bits even where time_t is
    // narrower; the count reaches about 292 years either side of 1970.
    return static_cast<int64_t>(time.tv_sec) * kNanosecondsPerSecond + time.tv_nsec;
}

timespec TimeOfNanoseconds(int64_t nanoseconds) {
    int64_t seconds = nanoseconds / kNanosecondsPerSecond;
    int64_t rest = nanoseconds % kNanosecondsPerSecond;
    // Division truncates toward zero, so -1 gives 0 seconds and rest -1, which becomes second -1
    // with 999999999 nanoseconds, as tv_nsec may not be negative.
    if (rest < 0) {  // before the epoch: the nanoseconds still count forward
        rest += kNanosecondsPerSecond;
        --seconds;
    }
    timespec time{};
    time.tv_sec = static_cast<time_t>(seconds);
    time.tv_nsec = static_cast<long>(rest);
    return time;
}

}  // namespace platform::detail
