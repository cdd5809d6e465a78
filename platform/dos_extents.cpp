// dos_extents.cpp - host services on open files that DOS has no function for: whether
// two handles reach one file, and the holes of sparse files.
//
// A file that is rewritten in place through one handle and read through another must be
// one file for both, whatever became of its name in between; the identity is the host's
// (device and inode). The holes are asked of the host with SEEK_HOLE and SEEK_DATA and
// made again with a hole punch; where the host knows neither, a file has no holes and
// punching is refused, so callers fall back to writing zeros.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_request.h"
#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

DosAnswer SameFile(uint16_t first, uint16_t second) {
    const detail::Request request{.function = DosFunction::kSameFile, .handle = first, .count = second};
    return detail::MakeRequest(request,
                               [&](uint32_t) {
                                   dev_t devices[2];
                                   ino_t inodes[2];
                                   if (detail::FileIdentity(first, devices[0], inodes[0]) &&
                                       detail::FileIdentity(second, devices[1], inodes[1])) {
                                       const bool same = devices[0] == devices[1] && inodes[0] == inodes[1];
                                       return detail::Outcome::Success(same ? 1 : 0);
                                   }
                                   const int one = detail::HostDescriptor(first);
                                   const int other = detail::HostDescriptor(second);
                                   if (one < 0 || other < 0) return detail::Outcome::Failure(kErrorInvalidHandle);
                                   struct stat left;
                                   struct stat right;
                                   if (fstat(one, &left) != 0 || fstat(other, &right) != 0) {
                                       return detail::FromHostError(errno, detail::HostOperation::Other);
                                   }
                                   const bool same = left.st_dev == right.st_dev && left.st_ino == right.st_ino;
                                   return detail::Outcome::Success(same ? 1 : 0);
                               })
        .answer;
}

DosExtent FindHole(uint16_t handle, int64_t from) {
    const detail::Request request{.function = DosFunction::kFindHole, .handle = handle};
    DosExtent extent;
    const detail::RequestResult result = detail::MakeRequest(request, [&](uint32_t) {
        const int fd = detail::HostDescriptor(handle);
        if (fd < 0) return detail::Outcome::Failure(kErrorInvalidHandle);
        struct stat status;
        if (const int failure = detail::FileStatus(handle, status); failure != 0) {
            return detail::FromHostError(failure, detail::HostOperation::Other);
        }
        const int64_t size = status.st_size;
        extent.start = from;
        if (from >= size) return detail::Outcome::Success(0);
#if defined(SEEK_HOLE) && defined(SEEK_DATA)
        // The handles keep their positions themselves: the descriptor's is free to move.
        const off_t hole = lseek(fd, static_cast<off_t>(from), SEEK_HOLE);
        if (hole >= 0 && hole < size) {
            const off_t data = lseek(fd, hole, SEEK_DATA);
            const int64_t end = data >= 0 ? static_cast<int64_t>(data) : size;  // ENXIO: a hole to the end
            extent.start = hole;
            extent.length = end - hole;
        }
#endif
        return detail::Outcome::Success(0);
    });
    extent.failed = result.answer.failed;
    if (extent.failed) {
        extent.error = result.answer.value;
        extent.length = 0;
    } else if (!result.carried) {
        extent = DosExtent{};
        extent.start = from;
    }
    return extent;
}

DosAnswer PunchHole(uint16_t handle, int64_t offset, int64_t length) {
    const detail::Request request{.function = DosFunction::kPunchHole, .handle = handle, .isWrite = true};
    return detail::MakeRequest(request,
                               [&](uint32_t) {
                                   const int fd = detail::HostDescriptor(handle);
                                   if (fd < 0) return detail::Outcome::Failure(kErrorInvalidHandle);
                                   if (offset < 0 || length <= 0)
                                       return detail::Outcome::Failure(kErrorInvalidFunction);
#if defined(FALLOC_FL_PUNCH_HOLE) && defined(FALLOC_FL_KEEP_SIZE)
                                   if (fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                                                 static_cast<off_t>(offset), static_cast<off_t>(length)) == 0) {
                                       return detail::Outcome::Success(0);
                                   }
                                   const int error = errno;
                                   if (error == EOPNOTSUPP || error == ENOSYS || error == EINVAL) {
                                       return detail::Outcome::Failure(kErrorInvalidFunction);
                                   }
                                   return detail::FromHostError(error, detail::HostOperation::Write);
#else
                   return detail::Outcome::Failure(kErrorInvalidFunction);
#endif
                               })
        .answer;
}

}  // namespace platform
