// dos_sharing.cpp - the sharing mode of 3Dh on the host.
//
// A POSIX host has no DOS sharing. The one mode kept, deny read/write, is what a run asks
// for the file it scrambles in place: two runs that changed one file at once would each
// XOR the other's blocks, and a program that holds a lock on a file asks that nobody
// write it. The host knows two kinds of lock that are blind to each other: record locks
// (fcntl, POSIX or open-file-description, read or write) and whole-file flock(2) locks.
// The open takes one of each, so that a lock of either kind held by another program, or
// by another handle of this run, refuses it with a sharing violation. Both belong to the
// open file description: they go with the handle's last descriptor, and nothing is left
// behind when a process ends in any way.
//
// Where the file system emulates flock with record locks (NFS, CIFS/SMB), a flock lock is
// a record lock already, which the record lock meets; there the open takes the record
// lock alone, so that its own two locks cannot collide. A host or file system without
// such locks opens the file as DOS does without its sharing module: unshared.
#include <fcntl.h>
#include <sys/file.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif

#include <cerrno>

#include "platform/dos_request.h"
#include "platform/internal.h"
#include "platform/platform.h"

namespace platform::detail {

namespace {

// Whether `error` says that the file system or the kernel has no such lock.
bool NoSuchLock(int error) { return error == EINVAL || error == ENOLCK || error == EOPNOTSUPP; }

Outcome Violation() { return Outcome::Failure(kErrorAccessDenied, kErrorSharingViolation); }

// Whether flock on this file is a record lock of the file system's making. The answer for
// the file system of the last file whose device was known is kept: a run opens its
// sources one after another, mostly on one file system.
bool FlockIsRecordLock([[maybe_unused]] int fd, [[maybe_unused]] const struct stat* status) {
#if defined(__linux__) && defined(F_OFD_SETLK)
    constexpr long kNfs = 0x6969;
    constexpr long kSmb = 0x517B;
    constexpr long kCifs = static_cast<long>(0xFF534D42);
    constexpr long kSmb2 = static_cast<long>(0xFE534D42);
    static struct {
        bool known = false;
        dev_t device = 0;
        bool recordLock = false;
    } last;
    if (status != nullptr && last.known && last.device == status->st_dev) return last.recordLock;
    struct statfs about {};
    if (fstatfs(fd, &about) != 0) return false;
    const long type = static_cast<long>(about.f_type);
    const bool recordLock = type == kNfs || type == kSmb || type == kCifs || type == kSmb2;
    if (status != nullptr) last = {.known = true, .device = status->st_dev, .recordLock = recordLock};
    return recordLock;
#else
    return false;  // without record locks of its own, the open takes flock alone
#endif
}

// The whole-file flock lock: shared for a read-only handle, exclusive otherwise.
Outcome TakeFlock(int fd, uint8_t access) {
    const int kind = access == kAccessRead ? LOCK_SH : LOCK_EX;
    if (flock(fd, kind | LOCK_NB) == 0) return Outcome::Success(0);
    const int error = errno;
    if (error == EWOULDBLOCK) return Violation();
    if (NoSuchLock(error)) return Outcome::Success(0);
    return FromHostError(error, HostOperation::Other);
}

// The record lock over the whole file, however long it grows.
Outcome TakeRecordLock([[maybe_unused]] int fd, [[maybe_unused]] uint8_t access) {
#ifdef F_OFD_SETLK
    struct flock lock {};
    // A write lock needs a descriptor open for writing; a read-only one excludes writers' locks.
    lock.l_type = access == kAccessRead ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return Outcome::Success(0);
    const int error = errno;
    if (error == EAGAIN || error == EACCES) return Violation();
    if (NoSuchLock(error)) return Outcome::Success(0);
    return FromHostError(error, HostOperation::Other);
#else
    return Outcome::Success(0);
#endif
}

}  // namespace

// A refusal leaves whatever lock was taken on `fd`, which the caller closes.
Outcome ApplySharingMode(int fd, uint8_t access, uint8_t sharing, const struct stat* status) {
    if (sharing != kShareDenyReadWrite) return Outcome::Success(0);
    if (!FlockIsRecordLock(fd, status)) {
        const Outcome whole = TakeFlock(fd, access);
        if (whole.kind != Outcome::Done) return whole;
    }
    return TakeRecordLock(fd, access);
}

// Both kinds of lock go, for a descriptor that another handle goes on sharing.
void ReleaseSharingMode(int fd) {
    flock(fd, LOCK_UN);
#ifdef F_OFD_SETLK
    struct flock lock {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    fcntl(fd, F_OFD_SETLK, &lock);
#endif
}

}  // namespace platform::detail
