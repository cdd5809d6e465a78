// host_times.h - a host file's modification and change times (private to platform/).
//
// POSIX names the nanosecond times of a file's status differently from host to host
// (st_mtim here, st_mtimespec elsewhere): every unit reads them through these two, so that
// the spelling stands in one place.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <cstdint>

namespace platform::detail {

// The time of the last change of the file's data.
timespec ModificationTime(const struct stat& status);
// The time of the last change of the file's status (its entry, its attributes).
timespec ChangeTime(const struct stat& status);

// A time as nanoseconds since the epoch, and back.
int64_t Nanoseconds(const timespec& time);
timespec TimeOfNanoseconds(int64_t nanoseconds);

}  // namespace platform::detail
