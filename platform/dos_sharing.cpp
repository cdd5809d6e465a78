// dos_sharing.cpp - the sharing mode of 3Dh on the host.
//
// A POSIX host has no DOS sharing. The one mode kept, deny read/write, is what a run asks
// for the file it scrambles in place: two runs that changed one file at once would each
// XOR the other's blocks. It is an open-file-description lock on the whole file, so it
// belongs to the handle (two handles of one process exclude each other as two processes
// do), it goes with the last descriptor of that open, and nothing is left behind when a
// process ends in any way. A host without such locks opens the file as DOS does without
// its sharing module: unshared.
#include <fcntl.h>

#include <cerrno>

#include "platform/dos_request.h"
#include "platform/internal.h"
#include "platform/platform.h"

namespace platform::detail {

Outcome ApplySharingMode(int fd, uint8_t access, uint8_t sharing) {
    if (sharing != kShareDenyReadWrite) return Outcome::Success(0);
#ifdef F_OFD_SETLK
    struct flock lock {};
    // A write lock needs a descriptor open for writing; a read-only one excludes writers' locks.
    lock.l_type = access == kAccessRead ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // the whole file, however long it grows
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return Outcome::Success(0);
    const int error = errno;
    if (error == EAGAIN || error == EACCES) return Outcome::Failure(kErrorAccessDenied, kErrorSharingViolation);
    // A file system or kernel without these locks: the file is opened unshared.
    if (error == EINVAL || error == ENOLCK || error == EOPNOTSUPP) return Outcome::Success(0);
    return FromHostError(error, HostOperation::Other);
#else
    (void)fd;
    (void)access;
    return Outcome::Success(0);
#endif
}

void ReleaseSharingMode(int fd) {
#ifdef F_OFD_SETLK
    struct flock lock {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    fcntl(fd, F_OFD_SETLK, &lock);
#else
    (void)fd;
#endif
}

}  // namespace platform::detail
