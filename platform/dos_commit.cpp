// dos_commit.cpp - host services that keep a file safe across a crash: committing a file
// and its folder to the disk, locking a file, and the facts a crash record keeps of it.
//
// A crash record must be on the disk, and findable there, before the source it covers is
// changed; a restored source must be on the disk before its record goes. Committing the
// file (68h, fsync) and then its folder (F006h) gives both. The lock (F008h) is the one
// the sharing mode deny read/write takes, so that a run holding its record is told apart
// from one that has died: the lock goes with the process.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/dos_paths.h"
#include "platform/dos_request.h"
#include "platform/host_times.h"
#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

namespace {

// The host's failure of a commit: an I/O error is a write fault, as on a write.
detail::Outcome CommitFailure(int error) { return detail::FromHostError(error, detail::HostOperation::Write); }

// The full host path of the file open on descriptor `fd`, links resolved; empty when the
// host cannot tell.
std::string PathOf(int fd) {
    char path[PATH_MAX];
#if defined(F_GETPATH)
    if (fcntl(fd, F_GETPATH, path) == 0) return path;
    return {};
#else
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), path, sizeof(path) - 1);
    if (length <= 0) return {};
    path[length] = '\0';
    return path;
#endif
}

}  // namespace

DosAnswer CommitFile(uint16_t handle) {
    const detail::Request request{.function = DosFunction::kCommitFile, .handle = handle, .isWrite = true};
    return detail::MakeRequest(request,
                               [&](uint32_t) {
                                   const int fd = detail::HostDescriptor(handle);
                                   if (fd < 0) return detail::Outcome::Failure(kErrorInvalidHandle);
                                   if (fsync(fd) != 0 && errno != EINVAL) return CommitFailure(errno);
                                   return detail::Outcome::Success(0);
                               })
        .answer;
}

DosAnswer CommitFolder(const char* name) {
    const detail::Request request{.function = DosFunction::kCommitFolder, .name = name, .isWrite = true};
    return detail::MakeRequest(request,
                               [&](uint32_t) {
                                   const detail::ResolvedName resolved = detail::ResolveName(name);
                                   if (resolved.Failed()) return resolved.Failure();
                                   const std::string folder = resolved.directory.HostPath();
                                   const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                                   if (fd < 0) return detail::FromHostError(errno, detail::HostOperation::Other);
                                   const bool synced = fsync(fd) == 0 || errno == EINVAL;
                                   const int error = errno;
                                   close(fd);
                                   if (!synced) return CommitFailure(error);
                                   return detail::Outcome::Success(0);
                               })
        .answer;
}

DosAnswer LockFile(uint16_t handle) {
    const detail::Request request{.function = DosFunction::kLockFile, .handle = handle};
    return detail::MakeRequest(request,
                               [&](uint32_t) {
                                   const int fd = detail::HostDescriptor(handle);
                                   if (fd < 0) return detail::Outcome::Failure(kErrorInvalidHandle);
                                   const detail::Outcome locked =
                                       detail::ApplySharingMode(fd, kAccessReadWrite, kShareDenyReadWrite);
                                   // Known by its path, a file this run holds is no other run's leftover.
                                   if (locked.kind == detail::Outcome::Done) detail::MarkLocked(handle, PathOf(fd));
                                   return locked;
                               })
        .answer;
}

DosAnswer DescribeFile(uint16_t handle, HostFileFacts& facts) {
    const detail::Request request{.function = DosFunction::kDescribeFile, .handle = handle};
    return detail::MakeRequest(request,
                               [&](uint32_t) {
                                   const int fd = detail::HostDescriptor(handle);
                                   if (fd < 0) return detail::Outcome::Failure(kErrorInvalidHandle);
                                   struct stat status;
                                   if (const int failure = detail::FileStatus(handle, status); failure != 0) {
                                       return detail::FromHostError(failure, detail::HostOperation::Other);
                                   }
                                   // The path that the check of the file's open found, if it looked.
                                   const std::string* resolved = detail::ResolvedPath(handle);
                                   facts.path = resolved != nullptr ? *resolved : PathOf(fd);
                                   if (facts.path.empty() || facts.path[0] != '/') {
                                       return detail::Outcome::Failure(kErrorGeneralFailure);
                                   }
                                   facts.size = status.st_size;
                                   facts.modifiedAt = detail::Nanoseconds(detail::ModificationTime(status));
                                   facts.mode = static_cast<uint32_t>(status.st_mode & 07777);
                                   facts.device = static_cast<uint64_t>(status.st_dev);
                                   facts.inode = static_cast<uint64_t>(status.st_ino);
                                   return detail::Outcome::Success(0);
                               })
        .answer;
}

DosAnswer HostPathOf(const char* name, std::string& path) {
    const detail::Request request{.function = DosFunction::kHostPath, .name = name};
    return detail::MakeRequest(request,
                               [&](uint32_t) {
                                   const detail::ResolvedName resolved = detail::ResolveName(name, true);
                                   if (resolved.Failed()) return resolved.Failure();
                                   path = resolved.HostPath();
                                   return detail::Outcome::Success(0);
                               })
        .answer;
}

}  // namespace platform
