// host_transfer.cpp - the loops of host reads and writes under the file and console
// requests.
//
// A standard stream that is a pipe, a terminal or a socket can keep a request waiting for
// as long as its other end wishes. Once a terminating signal is recorded such a request
// gives up, so that the program gets to take the signal: a read waits through
// AwaitReady, which the signal ends; a write is not begun with one recorded, and one that
// waits inside the host call is interrupted by it (the handlers do not restart calls). A
// file on a disk never waits like that; a call on it that a signal interrupts is made
// again unless a terminating signal is recorded.
#include "platform/host_transfer.h"
#include "platform/platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/internal.h"
#include "platform/seam_link.h"

namespace platform::detail {

namespace {

bool IsFullDisk(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

bool (*gSpaceRelief)() = nullptr;

// Whether a write that met a full disk may be tried again: the relief freed space. Where
// the file system frees it lazily, the retry waits a moment for it first.
bool RelievedSpace() {
    if (gSpaceRelief == nullptr || !gSpaceRelief()) return false;
    usleep(50 * 1000);
    return true;
}

// Whether calls on `fd` may wait on another process: anything but a file on a disk.
bool MayWait(int fd) {
    // A standard stream stays on what it was opened on for the whole run (only tests,
    // which link the seam, move them): it is looked at once.
    static int8_t known[3] = {-1, -1, -1};
    const bool standard = fd >= 0 && fd < 3 && gSeam == nullptr;
    if (standard && known[fd] >= 0) return known[fd] != 0;
    struct stat status;
    const bool waits = fstat(fd, &status) != 0 || !S_ISREG(status.st_mode);
    if (standard) known[fd] = waits ? 1 : 0;
    return waits;
}

// One host call of `count` bytes, or what the test seam's host hook makes of it.
template <typename Call>
ssize_t MakeHostCall(bool write, uint16_t handle, size_t count, Call call) {
    if (gSeam != nullptr && gSeam->hostHook) {
        HostCall seen;
        seen.write = write;
        seen.handle = handle;
        seen.count = count;
        const HostFault fault = CallHook(gSeam->hostHook, seen);
        if (fault.error != 0) {
            errno = fault.error;
            return -1;
        }
        count = std::min(count, fault.most);
    }
    return call(count);
}

// What a call that failed with `error` leaves the loop to do: go on, or give up.
bool GoOnAfter(int error, int fd, bool waits, bool forWriting) {
    if (error == EINTR) return !TerminationPending();
    if (error == EAGAIN || error == EWOULDBLOCK) {
        // A standard stream left non-blocking by whoever shares it.
        return waits ? AwaitReady(fd, forWriting) : true;
    }
    return false;
}

}  // namespace

Transfer HostRead(int fd, uint16_t handle, void* buffer, size_t count, bool whole, int64_t position, int64_t knownEnd) {
    const bool waits = !whole && MayWait(fd);
    auto* bytes = static_cast<uint8_t*>(buffer);
    Transfer transfer;
    while (transfer.done < count) {
        if (waits && !AwaitReady(fd, false)) {
            transfer.error = EINTR;
            break;
        }
        const ssize_t got = MakeHostCall(false, handle, count - transfer.done, [&](size_t most) {
            if (position == kOwnPosition) return read(fd, bytes + transfer.done, most);
            return pread(fd, bytes + transfer.done, most,
                         static_cast<off_t>(position) + static_cast<off_t>(transfer.done));
        });
        if (got > 0) {
            transfer.done += static_cast<size_t>(got);
            if (!whole) break;
            if (knownEnd >= 0 && position != kOwnPosition &&
                position + static_cast<int64_t>(transfer.done) == knownEnd) {
                break;  // a regular file reads short only at its end: at its size, that is the end
            }
            continue;
        }
        if (got == 0) break;  // the end of the file
        const int error = errno;
        if (!GoOnAfter(error, fd, waits, false)) {
            transfer.error = error;
            break;
        }
    }
    return transfer;
}

Transfer HostWrite(int fd, uint16_t handle, const void* bytes, size_t count, int64_t position) {
    // A file at a position of its own is on a disk: it never waits.
    const bool waits = position == kOwnPosition && MayWait(fd);
    const auto* data = static_cast<const uint8_t*>(bytes);
    Transfer transfer;
    while (transfer.done < count) {
        // The write is made straight away rather than after a wait for room: a pipe may
        // take a few bytes more while a wait would already see it full. A signal that
        // comes while it waits inside the write interrupts it.
        if (waits && TerminationPending()) {
            transfer.error = EINTR;
            break;
        }
        const ssize_t put = MakeHostCall(true, handle, count - transfer.done, [&](size_t most) {
            if (position == kOwnPosition) return write(fd, data + transfer.done, most);
            return pwrite(fd, data + transfer.done, most,
                          static_cast<off_t>(position) + static_cast<off_t>(transfer.done));
        });
        if (put > 0) {
            transfer.done += static_cast<size_t>(put);
            continue;
        }
        if (put == 0 || IsFullDisk(errno)) {
            // Nothing taken: the disk is full, unless work done ahead can give its space back.
            if (RelievedSpace()) continue;
            break;
        }
        const int error = errno;
        if (!GoOnAfter(error, fd, waits, true)) {
            transfer.error = error;
            break;
        }
    }
    return transfer;
}

}  // namespace platform::detail

namespace platform {

void SetSpaceRelief(bool (*relief)()) { detail::gSpaceRelief = relief; }

}  // namespace platform
