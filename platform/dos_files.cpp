// dos_files.cpp - the DOS handle table and the file functions by handle and by name
// (3Ch, 3Dh, 3Eh, 3Fh, 40h, 41h, 42h, 4400h, 4401h, 5700h, 5701h, 5Bh).
//
// The sharing mode of 3Dh is applied in dos_sharing.cpp.
//
// Handles 0, 1 and 2 are the host's standard streams; 3 and 4 stand for DOS's auxiliary
// and printer handles, which are not there, and are never handed out; files get 5 to 19.
// Only regular files (and symbolic links to them) can be opened: every other kind of entry
// is refused before anything could block on it, and the opened descriptor is checked again
// so that an entry swapped under the name is refused too.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/dos_names.h"
#include "platform/dos_paths.h"
#include "platform/dos_request.h"
#include "platform/host_times.h"
#include "platform/host_transfer.h"
#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/seam_link.h"

namespace platform {

namespace {

// ============================================================================================
// Handle table
// ============================================================================================

struct HandleEntry {
    bool open = false;
    bool isFile = false;  // a file the program opened (not a standard stream)
    int fd = -1;
    uint8_t access = kAccessReadWrite;
};

constexpr uint16_t kStandardHandles = 3;  // 0, 1, 2

std::array<HandleEntry, kHandleCount> StartHandles() {
    std::array<HandleEntry, kHandleCount> handles{};
    for (uint16_t h = 0; h < kStandardHandles; ++h) {
        handles[h].open = true;
        handles[h].fd = h;
    }
    return handles;
}

std::array<HandleEntry, kHandleCount> gHandles = StartHandles();

HandleEntry* Entry(uint16_t handle) {
    if (handle >= kHandleCount || !gHandles[handle].open) return nullptr;
    return &gHandles[handle];
}

// The lowest free file handle, or 0 when all are taken.
uint16_t FreeHandle() {
    for (uint16_t h = kFirstFileHandle; h < kHandleCount; ++h) {
        if (!gHandles[h].open) return h;
    }
    return 0;
}

uint16_t Install(int fd, uint8_t access) {
    const uint16_t handle = FreeHandle();
    gHandles[handle] = HandleEntry{true, true, fd, access};
    return handle;
}

constexpr uint8_t kAccessMask = 0x07;   // AL bits 0-2 of 3Dh: the access code
constexpr uint8_t kSharingMask = 0x70;  // AL bits 4-6 of 3Dh: the sharing mode
constexpr uint16_t kCreateRefused = kAttributeVolume | kAttributeDirectory;
constexpr mode_t kNewFileMode = 0666;  // the umask applies
constexpr mode_t kReadOnlyFileMode = 0444;
constexpr uint16_t kNoDirectoryEntry = 82;  // extended error: no room for a directory entry

// Device information words of 4400h.
constexpr uint16_t kDeviceCharacter = 0x80;
constexpr uint16_t kDeviceConsoleInput = 0x01;
constexpr uint16_t kDeviceConsoleOutput = 0x02;
constexpr uint16_t kDeviceDiskC = 0x02;  // a disk file: bits 0-5 hold the drive, 2 = C:

// ============================================================================================
// Host helpers
// ============================================================================================

// Opens host path `path` as a regular file with `flags`. Gives the descriptor in `fd`.
detail::Outcome OpenRegular(const std::string& path, int flags, mode_t mode, int& fd) {
    fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        const int error = errno;
        if ((flags & O_CREAT) != 0 && error == EEXIST) return detail::Outcome::Failure(kErrorFileExists);
        // No room on the disk for the new entry: access denied with DOS's extended error 82.
        if ((flags & O_CREAT) != 0 && (error == ENOSPC || error == EDQUOT)) {
            return detail::Outcome::Failure(kErrorAccessDenied, kNoDirectoryEntry);
        }
        return detail::FromHostError(error, detail::HostOperation::Other);
    }
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        fd = -1;
        return detail::Outcome::Failure(kErrorAccessDenied);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return detail::Outcome::Success(0);
}

// Whether the entry at `path` may be opened as a file: a regular file, or a link to one.
// Gives success, file not found for no entry, access denied for any other kind of entry.
detail::Outcome CheckIsFile(const char* path) {
    struct stat status;
    if (stat(path, &status) != 0) {
        if (errno == ENOENT) {
            // A dangling link is an entry of its own kind, and must not be created through.
            struct stat link;
            if (lstat(path, &link) == 0) return detail::Outcome::Failure(kErrorAccessDenied);
        }
        return detail::FromHostError(errno, detail::HostOperation::Other);
    }
    if (!S_ISREG(status.st_mode)) return detail::Outcome::Failure(kErrorAccessDenied);
    return detail::Outcome::Success(0);
}

// Unlinks the file at `path`, which has been found to be one. DOS does not delete a
// read-only file.
detail::Outcome UnlinkFile(const char* path) {
    if (faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) return detail::Outcome::Failure(kErrorAccessDenied);
    if (unlink(path) != 0) return detail::FromHostError(errno, detail::HostOperation::Other);
    return detail::Outcome::Success(0);
}

// The file at `path` removed as 41h removes it, if it is a file.
detail::Outcome RemoveFile(const char* path) {
    const detail::Outcome check = CheckIsFile(path);
    if (check.kind != detail::Outcome::Done) return check;
    return UnlinkFile(path);
}

// The file that `name` names, for 3Dh and 41h: success with its host path in `path`, or
// the name's own failure, access denied for a directory or any entry but a file, file not
// found for no entry.
detail::Outcome ExistingFile(const char* name, std::string& path) {
    const detail::ResolvedName resolved = detail::ResolveName(name);
    if (resolved.Failed()) return resolved.Failure();
    if (resolved.namesDirectory) return detail::Outcome::Failure(kErrorAccessDenied);
    if (!resolved.known) return detail::Outcome::Failure(kErrorFileNotFound);
    path = resolved.HostPath();
    return CheckIsFile(path.c_str());
}

// The 64-bit answer (DosPosition, DosFileTime) of a request whose host work leaves its
// result in `carried`: the error code when the request failed, `carried` when the host
// work ran, and AX when it did not (the hook answered in DOS's place, or a critical
// error was ignored).
template <typename Wide>
Wide WideAnswer(const detail::RequestResult& result, int64_t Wide::*field, int64_t carried) {
    Wide answer;
    answer.failed = result.answer.failed;
    if (answer.failed) {
        answer.error = result.answer.value;
    } else {
        answer.*field = result.carried ? carried : result.answer.value;
    }
    return answer;
}

// 3Ch and 5Bh on the host: the file `name` made empty, or made new when `exclusive`.
detail::Outcome CreateOnHost(const char* name, uint16_t attributes, bool exclusive) {
    if ((attributes & kCreateRefused) != 0) return detail::Outcome::Failure(kErrorAccessDenied);
    const detail::ResolvedName resolved = detail::ResolveName(name);
    if (resolved.Failed()) return resolved.Failure();
    if (resolved.namesDirectory) return detail::Outcome::Failure(kErrorAccessDenied);
    if (resolved.last.status != detail::DosComponent::Valid) {
        return detail::Outcome::Failure(kErrorFileNotFound);
    }
    if (FreeHandle() == 0) return detail::Outcome::Failure(kErrorTooManyOpenFiles);
    const std::string path = resolved.HostPath();
    struct stat link;
    const bool exists = lstat(path.c_str(), &link) == 0;
    if (exists && exclusive) return detail::Outcome::Failure(kErrorFileExists);
    if (exists) {
        const detail::Outcome check = CheckIsFile(path.c_str());
        if (check.kind != detail::Outcome::Done) return check;
    }
    const int flags = O_RDWR | O_CREAT | (exclusive ? O_EXCL : O_TRUNC);
    const mode_t mode = (attributes & kAttributeReadOnly) != 0 ? kReadOnlyFileMode : kNewFileMode;
    // Everything that needs memory comes before the file exists.
    detail::NameTable& names = detail::NamesOf(resolved.directory.HostPath());
    if (!resolved.known) names.Prepare(resolved.last.name);
    int fd = -1;
    const detail::Outcome opened = OpenRegular(path, flags, mode, fd);
    if (opened.kind != detail::Outcome::Done) return opened;
    if (!resolved.known) names.Record(resolved.last.name, resolved.last.name);
    names.Created(resolved.known ? resolved.hostName : resolved.last.name);
    return detail::Outcome::Success(Install(fd, kAccessReadWrite));
}

// 3Ch and 5Bh.
DosAnswer Create(DosFunction function, const char* name, uint16_t attributes) {
    const detail::Request request{.function = function, .count = attributes, .name = name, .isWrite = true};
    const bool exclusive = function == DosFunction::kCreateNew;
    const auto work = [&](uint32_t) { return CreateOnHost(name, attributes, exclusive); };
    return detail::MakeRequest(request, work).answer;
}

}  // namespace

// ============================================================================================
// By name
// ============================================================================================

DosAnswer CreateFile(const char* name, uint16_t attributes) { return Create(DosFunction::kCreate, name, attributes); }

DosAnswer CreateNewFile(const char* name, uint16_t attributes) {
    return Create(DosFunction::kCreateNew, name, attributes);
}

DosAnswer OpenFile(const char* name, uint8_t access) {
    const detail::Request request{.function = DosFunction::kOpen, .al = access, .name = name};
    return detail::MakeRequest(
               request,
               [&](uint32_t) {
                   const uint8_t mode = access & kAccessMask;
                   if (mode > kAccessReadWrite) return detail::Outcome::Failure(kErrorInvalidAccessCode);
                   if (FreeHandle() == 0) return detail::Outcome::Failure(kErrorTooManyOpenFiles);
                   std::string path;
                   const detail::Outcome found = ExistingFile(name, path);
                   if (found.kind != detail::Outcome::Done) return found;
                   const int flags = mode == kAccessRead ? O_RDONLY : mode == kAccessWrite ? O_WRONLY : O_RDWR;
                   int fd = -1;
                   const detail::Outcome opened = OpenRegular(path, flags, 0, fd);
                   if (opened.kind != detail::Outcome::Done) return opened;
                   detail::Outcome shared = detail::ApplySharingMode(fd, mode, access & kSharingMask);
                   if (shared.kind == detail::Outcome::Done && (access & kSharingMask) == kShareDenyReadWrite) {
                       shared = detail::CheckNotHeldByRecord(path, fd);
                   }
                   if (shared.kind != detail::Outcome::Done) {
                       close(fd);
                       return shared;
                   }
                   return detail::Outcome::Success(Install(fd, mode));
               })
        .answer;
}

DosAnswer DeleteFile(const char* name) {
    const detail::Request request{.function = DosFunction::kDelete, .name = name, .isWrite = true};
    return detail::MakeRequest(request,
                               [&](uint32_t) {
                                   // A name the current directory's table knows already is removed
                                   // without memory: the way out of a run that has run out of it.
                                   detail::KnownEntry known;
                                   if (detail::FindKnownEntry(name, known)) {
                                       const detail::Outcome removed = RemoveFile(known.path);
                                       if (removed.kind == detail::Outcome::Done) known.table->Removed(*known.hostName);
                                       return removed;
                                   }
                                   std::string path;
                                   const detail::Outcome found = ExistingFile(name, path);
                                   if (found.kind != detail::Outcome::Done) return found;
                                   const detail::Outcome removed = UnlinkFile(path.c_str());
                                   if (removed.kind != detail::Outcome::Done) return removed;
                                   const size_t slash = path.rfind('/');
                                   detail::NamesOf(slash == 0 ? std::string("/") : path.substr(0, slash))
                                       .Removed(path.substr(slash + 1));
                                   return detail::Outcome::Success(0);
                               })
        .answer;
}

// ============================================================================================
// By handle
// ============================================================================================

DosAnswer CloseFile(uint16_t handle) {
    const detail::Request request{.function = DosFunction::kClose, .handle = handle};
    bool closed = false;  // a retry after a failed close finds the handle closed already
    return detail::MakeRequest(request,
                               [&](uint32_t) {
                                   if (closed) return detail::Outcome::Success(0);
                                   HandleEntry* entry = Entry(handle);
                                   if (entry == nullptr) return detail::Outcome::Failure(kErrorInvalidHandle);
                                   const HandleEntry was = *entry;
                                   *entry = HandleEntry{};
                                   closed = true;
                                   // A standard stream is closed for DOS only; the host keeps its descriptor.
                                   if (!was.isFile) return detail::Outcome::Success(0);
                                   if (close(was.fd) != 0 && errno != EINTR) {
                                       return detail::FromHostError(errno, detail::HostOperation::Other);
                                   }
                                   return detail::Outcome::Success(0);
                               })
        .answer;
}

DosAnswer ReadFile(uint16_t handle, void* buffer, uint16_t count) {
    const detail::Request request{.function = DosFunction::kRead, .handle = handle, .count = count};
    return detail::MakeRequest(request,
                               [&](uint32_t limit) {
                                   const HandleEntry* entry = Entry(handle);
                                   if (entry == nullptr) return detail::Outcome::Failure(kErrorInvalidHandle);
                                   if (entry->isFile && entry->access == kAccessWrite)
                                       return detail::Outcome::Failure(kErrorAccessDenied);
                                   const size_t wanted = std::min<uint32_t>(count, limit);
                                   // A device gives what it has; only a file is read to the count.
                                   const detail::Transfer read =
                                       detail::HostRead(entry->fd, handle, buffer, wanted, entry->isFile);
                                   if (read.error != 0) {
                                       // Only the end of the file makes a short read: a failure after some
                                       // bytes came is a failure of the whole request, which moved nothing.
                                       if (entry->isFile) detail::TakeBack(entry->fd, read.done);
                                       return detail::FromHostError(read.error, detail::HostOperation::Read);
                                   }
                                   return detail::Outcome::Success(static_cast<uint16_t>(read.done));
                               })
        .answer;
}

namespace {

// 40h on the host: at most `limit` of `count` bytes to the file or device of `handle`.
detail::Outcome WriteOnHost(uint16_t handle, const void* buffer, uint16_t count, uint32_t limit) {
    const HandleEntry* entry = Entry(handle);
    if (entry == nullptr) return detail::Outcome::Failure(kErrorInvalidHandle);
    if (entry->isFile && entry->access == kAccessRead) {
        return detail::Outcome::Failure(kErrorAccessDenied);
    }
    if (count == 0) {
        // Count 0 cuts a file at its position; a device has nothing to cut.
        struct stat status;
        if (fstat(entry->fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            return detail::Outcome::Success(0);
        }
        const off_t position = lseek(entry->fd, 0, SEEK_CUR);
        if (position < 0 || ftruncate(entry->fd, position) != 0) {
            return detail::FromHostError(errno, detail::HostOperation::Write);
        }
        return detail::Outcome::Success(0);
    }
    const size_t wanted = std::min<uint32_t>(count, limit);
    if (handle == 1) {
        const long written = detail::WriteStandardOutput(buffer, wanted);
        if (written >= 0) return detail::Outcome::Success(static_cast<uint16_t>(written));
        return detail::FromHostError(errno, detail::HostOperation::Write);
    }
    const detail::Transfer written = detail::HostWrite(entry->fd, handle, buffer, wanted);
    if (written.error != 0) {
        // A full disk is the one short write. Any other failure fails the
        // request, whatever went out before it; the position goes back to
        // where the request began, so that a retry writes the same place.
        if (entry->isFile) detail::TakeBack(entry->fd, written.done);
        return detail::FromHostError(written.error, detail::HostOperation::Write);
    }
    return detail::Outcome::Success(static_cast<uint16_t>(written.done));
}

}  // namespace

DosAnswer WriteFile(uint16_t handle, const void* buffer, uint16_t count) {
    const detail::Request request{.function = DosFunction::kWrite, .handle = handle, .count = count, .isWrite = true};
    const auto work = [&](uint32_t limit) { return WriteOnHost(handle, buffer, count, limit); };
    return detail::MakeRequest(request, work).answer;
}

DosPosition MoveFilePointer(uint16_t handle, int64_t offset, uint8_t method) {
    const detail::Request request{.function = DosFunction::kSeek, .al = method, .handle = handle};
    int64_t position = 0;
    const detail::RequestResult result = detail::MakeRequest(request, [&](uint32_t) {
        const HandleEntry* entry = Entry(handle);
        if (entry == nullptr) return detail::Outcome::Failure(kErrorInvalidHandle);
        if (method > kSeekFromEnd) return detail::Outcome::Failure(kErrorInvalidFunction);
        const int whence = method == kSeekFromStart ? SEEK_SET : method == kSeekFromCurrent ? SEEK_CUR : SEEK_END;
        const off_t moved = lseek(entry->fd, static_cast<off_t>(offset), whence);
        if (moved < 0) {
            // A device has no position; DOS answers 0 for it.
            if (errno == ESPIPE) return detail::Outcome::Success(0);
            return detail::FromHostError(errno, detail::HostOperation::Other);
        }
        position = moved;
        return detail::Outcome::Success(0);
    });
    return WideAnswer(result, &DosPosition::position, position);
}

DosAnswer GetDeviceInformation(uint16_t handle) {
    const detail::Request request{.function = DosFunction::kDeviceInformation, .handle = handle};
    return detail::MakeRequest(request,
                               [&](uint32_t) {
                                   const HandleEntry* entry = Entry(handle);
                                   if (entry == nullptr) return detail::Outcome::Failure(kErrorInvalidHandle);
                                   struct stat status;
                                   if (fstat(entry->fd, &status) != 0)
                                       return detail::FromHostError(errno, detail::HostOperation::Other);
                                   if (!S_ISCHR(status.st_mode)) return detail::Outcome::Success(kDeviceDiskC);
                                   if (!isatty(entry->fd)) return detail::Outcome::Success(kDeviceCharacter);
                                   return detail::Outcome::Success(
                                       kDeviceCharacter | (handle == 0 ? kDeviceConsoleInput : kDeviceConsoleOutput));
                               })
        .answer;
}

DosAnswer SetDeviceInformation(uint16_t handle, uint16_t information) {
    (void)information;  // raw mode changes nothing on the host
    const detail::Request request{.function = DosFunction::kSetDeviceInformation, .handle = handle};
    return detail::MakeRequest(request,
                               [&](uint32_t) {
                                   if (Entry(handle) == nullptr) return detail::Outcome::Failure(kErrorInvalidHandle);
                                   return detail::Outcome::Success(0);
                               })
        .answer;
}

DosFileTime GetFileTime(uint16_t handle) {
    const detail::Request request{.function = DosFunction::kGetFileTime, .handle = handle};
    int64_t nanoseconds = 0;
    const detail::RequestResult result = detail::MakeRequest(request, [&](uint32_t) {
        const HandleEntry* entry = Entry(handle);
        if (entry == nullptr) return detail::Outcome::Failure(kErrorInvalidHandle);
        struct stat status;
        if (fstat(entry->fd, &status) != 0) return detail::FromHostError(errno, detail::HostOperation::Other);
        nanoseconds = detail::Nanoseconds(detail::ModificationTime(status));
        return detail::Outcome::Success(0);
    });
    return WideAnswer(result, &DosFileTime::nanoseconds, nanoseconds);
}

DosAnswer SetFileTime(uint16_t handle, int64_t nanoseconds) {
    const detail::Request request{.function = DosFunction::kSetFileTime, .handle = handle, .isWrite = true};
    return detail::MakeRequest(request,
                               [&](uint32_t) {
                                   const HandleEntry* entry = Entry(handle);
                                   if (entry == nullptr) return detail::Outcome::Failure(kErrorInvalidHandle);
                                   timespec times[2];
                                   times[0].tv_sec = 0;
                                   times[0].tv_nsec = UTIME_OMIT;  // the access time stays
                                   times[1] = detail::TimeOfNanoseconds(nanoseconds);
                                   if (futimens(entry->fd, times) != 0)
                                       return detail::FromHostError(errno, detail::HostOperation::Other);
                                   return detail::Outcome::Success(0);
                               })
        .answer;
}

namespace detail {

int HostDescriptor(uint16_t handle) {
    const HandleEntry* entry = Entry(handle);
    return entry != nullptr ? entry->fd : -1;
}

void CloseAllFiles() {
    for (HandleEntry& entry : gHandles) {
        if (entry.open && entry.isFile) close(entry.fd);
    }
    gHandles = StartHandles();
}

}  // namespace detail

}  // namespace platform
