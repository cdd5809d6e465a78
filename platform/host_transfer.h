// host_transfer.h - the host reads and writes behind 3Fh, 40h and the console (private to
// platform/).
//
// A DOS request may take several host calls: a file is read to the count asked for, and
// a write goes on until every byte is out. What ends such a loop early decides the DOS
// answer, so it is decided here once: the end of a file, and a full disk, give a short
// count; any other failure is the request's failure, however many bytes moved before it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::detail {

struct Transfer {
    size_t done = 0;  // bytes moved
    int error = 0;    // errno of the failure that ended the transfer; 0: none
};

// The position argument of a transfer on a descriptor's own position (a device).
inline constexpr int64_t kOwnPosition = -1;

// Reads up to `count` bytes of `fd` (DOS handle `handle`), at `position` in the file
// unless it is kOwnPosition. A file (`whole`) is read until the count or its end;
// anything else gives the bytes it has at the first read. A file's end is `knownEnd`
// when that is not negative, the size the host last gave for it: a short read that
// reaches it is its end, with no read after it to find nothing.
Transfer HostRead(int fd, uint16_t handle, void* buffer, size_t count, bool whole, int64_t position = kOwnPosition,
                  int64_t knownEnd = -1);
// Writes `count` bytes to `fd` (DOS handle `handle`), at `position` in the file unless it
// is kOwnPosition. A full disk (no space, quota, file size limit) ends it with a short
// count and no error.
Transfer HostWrite(int fd, uint16_t handle, const void* bytes, size_t count, int64_t position = kOwnPosition);

}  // namespace platform::detail
