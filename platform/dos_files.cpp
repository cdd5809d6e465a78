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
#include <string>
#include <utility>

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
    bool locked = false;      // its descriptor holds the lock of the deny read/write mode
    bool identified = false;  // the file's identity is known, for handles that share a descriptor
    dev_t device = 0;
    ino_t inode = 0;
    // A file's position is the handle's own, as in DOS: its reads and writes say where
    // they go, so that two handles may share one descriptor, and a seek is no host call.
    int64_t position = 0;
    // A standard stream's deviceWord, once asked: its descriptor stays on the
    // same file or device for the whole run (only tests, which link the seam, move them).
    int32_t deviceWord = -1;
    // The file's full host path, links resolved, once a check of its open or its lock has
    // asked the host for it; empty otherwise.
    std::string resolvedPath = {};
    // The file's size as the host last gave it to this process, grown by the writes made
    // through its handles since (-1: not known). A read that comes short at it has found
    // the file's end, and needs no further read to find nothing.
    int64_t sizeSeen = -1;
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

bool SharesDescriptor(const HandleEntry& entry) {
    for (const HandleEntry& other : gHandles) {
        if (&other != &entry && other.open && other.isFile && other.fd == entry.fd) return true;
    }
    return false;
}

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

// Every handle on the file of descriptor `fd`, or of `device` and `inode`, learns that its
// size is `size` now (-1: not known).
void SizeChanged(int fd, dev_t device, ino_t inode, bool identified, int64_t size) {
    for (HandleEntry& entry : gHandles) {
        if (!entry.open || !entry.isFile) continue;
        if (entry.fd != fd && !(identified && entry.identified && entry.device == device && entry.inode == inode)) {
            continue;
        }
        entry.sizeSeen = size;
    }
}

uint16_t Install(int fd, uint8_t access, const struct stat& status) {
    SizeChanged(fd, status.st_dev, status.st_ino, true, status.st_size);
    const uint16_t handle = FreeHandle();
    gHandles[handle] = HandleEntry{.open = true,
                                   .isFile = true,
                                   .fd = fd,
                                   .access = access,
                                   .identified = true,
                                   .device = status.st_dev,
                                   .inode = status.st_ino,
                                   .sizeSeen = status.st_size};
    return handle;
}

// What the host said of a handle's file during a run of requests that only ask about it
// (QuietSince): the later ones of the run use that answer and need no host call of their
// own. Any other request, a write on the file included, makes it old.
struct LastStatus {
    uint16_t handle = 0;
    uint64_t request = 0;
    struct stat status {};
};
LastStatus gLastStatus;

bool IsShortOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }

// Whether a descriptor opened with `access` serves a handle that asks for `wanted`.
bool Covers(uint8_t access, uint8_t wanted) { return access == kAccessReadWrite || access == wanted; }

// An open file handle on the file `status` describes whose descriptor serves `wanted`.
HandleEntry* OpenOnSameFile(const struct stat& status, uint8_t wanted) {
    for (HandleEntry& entry : gHandles) {
        if (entry.open && entry.isFile && entry.identified && entry.device == status.st_dev &&
            entry.inode == status.st_ino && Covers(entry.access, wanted)) {
            return &entry;
        }
    }
    return nullptr;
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

// Opens host path `path` as a regular file with `flags`. Gives the descriptor in `fd` and
// what the host says of the file in `status`. A process short of descriptors first gives
// back those it holds only for its own convenience (detail::GiveBackDescriptor).
detail::Outcome OpenRegular(const std::string& path, int flags, mode_t mode, int& fd, struct stat& status) {
    for (;;) {
        fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0 || !IsShortOfDescriptors(errno) || !detail::GiveBackDescriptor()) break;
    }
    if (fd < 0) {
        const int error = errno;
        if ((flags & O_CREAT) != 0 && error == EEXIST) return detail::Outcome::Failure(kErrorFileExists);
        // No room on the disk for the new entry: access denied with DOS's extended error 82.
        if ((flags & O_CREAT) != 0 && (error == ENOSPC || error == EDQUOT)) {
            return detail::Outcome::Failure(kErrorAccessDenied, kNoDirectoryEntry);
        }
        return detail::FromHostError(error, detail::HostOperation::Other);
    }
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        fd = -1;
        return detail::Outcome::Failure(kErrorAccessDenied);
    }
    // Opened with none of the flags that F_SETFL sets but O_NONBLOCK, which goes again.
    fcntl(fd, F_SETFL, 0);
    return detail::Outcome::Success(0);
}

// Makes the new file `path` (5Bh). O_EXCL makes a regular file or nothing, and follows no
// link, so the file needs no look afterwards and no guard against blocking; its identity
// is not asked for (a handle of a created file shares no descriptor).
detail::Outcome OpenNew(const std::string& path, mode_t mode, int& fd) {
    for (;;) {
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0 || !IsShortOfDescriptors(errno) || !detail::GiveBackDescriptor()) break;
    }
    if (fd >= 0) return detail::Outcome::Success(0);
    const int error = errno;
    if (error == EEXIST) return detail::Outcome::Failure(kErrorFileExists);
    if (error == ENOSPC || error == EDQUOT) return detail::Outcome::Failure(kErrorAccessDenied, kNoDirectoryEntry);
    return detail::FromHostError(error, detail::HostOperation::Other);
}

// Whether the entry at `path` may be opened as a file: a regular file, or a link to one.
// Gives success (and what the host says of the file in `status`), file not found for no
// entry, access denied for any other kind of entry.
detail::Outcome CheckIsFile(const char* path, struct stat& status) {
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
    struct stat status;
    const detail::Outcome check = CheckIsFile(path, status);
    if (check.kind != detail::Outcome::Done) return check;
    return UnlinkFile(path);
}

// The file that `name` names, for 3Dh and 41h: success with its host path in `path`, or
// the name's own failure, access denied for a directory or any entry but a file, file not
// found for no entry.
detail::Outcome ExistingFile(const char* name, std::string& path, struct stat& status) {
    const detail::ResolvedName resolved = detail::ResolveName(name);
    if (resolved.Failed()) return resolved.Failure();
    if (resolved.namesDirectory) return detail::Outcome::Failure(kErrorAccessDenied);
    if (!resolved.known) return detail::Outcome::Failure(kErrorFileNotFound);
    path = resolved.HostPath();
    return CheckIsFile(path.c_str(), status);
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
    // A new file is made with O_EXCL, which refuses every entry of the name, a link that
    // leads nowhere included; only a create that may replace looks first.
    struct stat link;
    const bool exists = !exclusive && lstat(path.c_str(), &link) == 0;
    if (exists) {
        struct stat status;
        const detail::Outcome check = CheckIsFile(path.c_str(), status);
        if (check.kind != detail::Outcome::Done) return check;
    }
    const int flags = O_RDWR | O_CREAT | (exclusive ? O_EXCL : O_TRUNC);
    const mode_t mode = (attributes & kAttributeReadOnly) != 0 ? kReadOnlyFileMode : kNewFileMode;
    // Everything that needs memory comes before the file exists.
    detail::NameTable& names = detail::NamesOf(resolved.directory.HostPath());
    if (!resolved.known) names.Prepare(resolved.last.name);
    int fd = -1;
    struct stat status;
    int64_t linked = 0;  // the bytes of a file made ahead that the new name was linked to
    bool taken = false;
    const detail::Outcome opened = !exclusive ? OpenRegular(path, flags, mode, fd, status)
                                   : detail::LinkOfferedFile(path, fd, linked, taken) ? detail::Outcome::Success(0)
                                   : taken ? detail::Outcome::Failure(kErrorFileExists)
                                           : OpenNew(path, mode, fd);
    if (opened.kind != detail::Outcome::Done) return opened;
    if (!resolved.known) names.Record(resolved.last.name, resolved.last.name);
    names.Created(resolved.known ? resolved.hostName : resolved.last.name);
    if (exclusive) {
        const uint16_t handle = FreeHandle();
        gHandles[handle] =
            HandleEntry{.open = true, .isFile = true, .fd = fd, .access = kAccessReadWrite, .position = linked};
        return detail::Outcome::Success(handle);
    }
    return detail::Outcome::Success(Install(fd, kAccessReadWrite, status));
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
                   struct stat status;
                   const detail::Outcome found = ExistingFile(name, path, status);
                   if (found.kind != detail::Outcome::Done) return found;
                   const uint8_t sharing = access & kSharingMask;
                   // A file that a handle has open already shares that handle's descriptor,
                   // unless it needs a lock of its own: it costs the host nothing more.
                   if (sharing != kShareDenyReadWrite) {
                       if (const HandleEntry* same = OpenOnSameFile(status, mode)) {
                           const uint16_t handle = Install(same->fd, mode, status);
                           gLastStatus = LastStatus{
                               .handle = handle, .request = detail::AskingFromOpen(handle), .status = status};
                           return detail::Outcome::Success(handle);
                       }
                   }
                   const int flags = mode == kAccessRead ? O_RDONLY : mode == kAccessWrite ? O_WRONLY : O_RDWR;
                   int fd = -1;
                   const detail::Outcome opened = OpenRegular(path, flags, 0, fd, status);
                   if (opened.kind != detail::Outcome::Done) return opened;
                   detail::Outcome shared = detail::ApplySharingMode(fd, mode, sharing, &status);
                   std::string resolvedPath;
                   if (shared.kind == detail::Outcome::Done && sharing == kShareDenyReadWrite) {
                       shared = detail::CheckNotHeldByRecord(path, fd, status, resolvedPath);
                   }
                   if (shared.kind != detail::Outcome::Done) {
                       close(fd);
                       return shared;
                   }
                   const uint16_t handle = Install(fd, mode, status);
                   gHandles[handle].locked = sharing == kShareDenyReadWrite;
                   gHandles[handle].resolvedPath = std::move(resolvedPath);
                   // What the open found of the file serves the requests that only ask about it next.
                   gLastStatus =
                       LastStatus{.handle = handle, .request = detail::AskingFromOpen(handle), .status = status};
                   return detail::Outcome::Success(handle);
               })
        .answer;
}

DosAnswer DeleteFile(const char* name) {
    const detail::Request request{.function = DosFunction::kDelete, .name = name, .isWrite = true};
    return detail::MakeRequest(request,
                               [&](uint32_t) {
                                   // A name the current directory's table knows already is removed
                                   // without memory, for the way out (runtime/memory.h).
                                   detail::KnownEntry known;
                                   if (detail::FindKnownEntry(name, known)) {
                                       const detail::Outcome removed = RemoveFile(known.path);
                                       if (removed.kind == detail::Outcome::Done) known.table->Removed(*known.hostName);
                                       return removed;
                                   }
                                   detail::FollowWorkingDirectory();
                                   std::string path;
                                   struct stat status;
                                   const detail::Outcome found = ExistingFile(name, path, status);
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
                                   const HandleEntry was = std::move(*entry);
                                   *entry = HandleEntry{};
                                   if (gLastStatus.handle == handle) gLastStatus = LastStatus{};
                                   closed = true;
                                   // A standard stream is closed for DOS only; the host keeps its descriptor,
                                   // and so does a handle that shares it.
                                   if (!was.isFile) return detail::Outcome::Success(0);
                                   if (SharesDescriptor(was)) {
                                       if (was.locked) detail::ReleaseSharingMode(was.fd);
                                       return detail::Outcome::Success(0);
                                   }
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
                                   HandleEntry* entry = Entry(handle);
                                   if (entry == nullptr) return detail::Outcome::Failure(kErrorInvalidHandle);
                                   if (entry->isFile && entry->access == kAccessWrite)
                                       return detail::Outcome::Failure(kErrorAccessDenied);
                                   const size_t wanted = std::min<uint32_t>(count, limit);
                                   // A device gives what it has; only a file is read to the count, at
                                   // its handle's position.
                                   const detail::Transfer read =
                                       entry->isFile ? detail::HostRead(entry->fd, handle, buffer, wanted, true,
                                                                        entry->position, entry->sizeSeen)
                                                     : detail::HostRead(entry->fd, handle, buffer, wanted, false);
                                   if (read.error != 0) {
                                       // Only the end of the file makes a short read: a failure after some
                                       // bytes came is a failure of the whole request, which moved nothing.
                                       return detail::FromHostError(read.error, detail::HostOperation::Read);
                                   }
                                   if (entry->isFile) entry->position += static_cast<int64_t>(read.done);
                                   return detail::Outcome::Success(static_cast<uint16_t>(read.done));
                               })
        .answer;
}

namespace {

// 40h on the host: at most `limit` of `count` bytes to the file or device of `handle`.
detail::Outcome WriteOnHost(uint16_t handle, const void* buffer, uint16_t count, uint32_t limit) {
    HandleEntry* entry = Entry(handle);
    if (entry == nullptr) return detail::Outcome::Failure(kErrorInvalidHandle);
    if (entry->isFile && entry->access == kAccessRead) {
        return detail::Outcome::Failure(kErrorAccessDenied);
    }
    if (count == 0 && entry->isFile) {
        // Whatever the cut did, the size is known no more.
        SizeChanged(entry->fd, entry->device, entry->inode, entry->identified, -1);
        if (ftruncate(entry->fd, static_cast<off_t>(entry->position)) != 0) {
            return detail::FromHostError(errno, detail::HostOperation::Write);
        }
        SizeChanged(entry->fd, entry->device, entry->inode, entry->identified, entry->position);
        return detail::Outcome::Success(0);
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
    // A full disk is the one short write. Any other failure fails the request, whatever
    // went out before it; the position stays where the request began, so that a retry
    // writes the same place.
    if (entry->isFile) {
        // A write that fails part way may still have grown the file: its size is known
        // again only once a write is through.
        const int64_t before = entry->sizeSeen;
        SizeChanged(entry->fd, entry->device, entry->inode, entry->identified, -1);
        const detail::Transfer written = detail::HostWrite(entry->fd, handle, buffer, wanted, entry->position);
        if (written.error != 0) return detail::FromHostError(written.error, detail::HostOperation::Write);
        if (before >= 0) {
            SizeChanged(entry->fd, entry->device, entry->inode, entry->identified,
                        std::max(before, entry->position + static_cast<int64_t>(written.done)));
        }
        entry->position += static_cast<int64_t>(written.done);
        return detail::Outcome::Success(static_cast<uint16_t>(written.done));
    }
    const detail::Transfer written = detail::HostWrite(entry->fd, handle, buffer, wanted);
    if (written.error != 0) return detail::FromHostError(written.error, detail::HostOperation::Write);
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
        HandleEntry* entry = Entry(handle);
        if (entry == nullptr) return detail::Outcome::Failure(kErrorInvalidHandle);
        if (method > kSeekFromEnd) return detail::Outcome::Failure(kErrorInvalidFunction);
        if (entry->isFile) {
            int64_t base = method == kSeekFromStart ? 0 : entry->position;
            if (method == kSeekFromEnd) {
                struct stat status;
                if (const int failure = detail::FileStatus(handle, status); failure != 0) {
                    return detail::FromHostError(failure, detail::HostOperation::Other);
                }
                base = status.st_size;
            }
            // What the host refuses for a seek before the start of a file.
            if (offset < -base) return detail::FromHostError(EINVAL, detail::HostOperation::Other);
            entry->position = base + offset;
            position = entry->position;
            return detail::Outcome::Success(0);
        }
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
    return detail::MakeRequest(
               request,
               [&](uint32_t) {
                   HandleEntry* entry = Entry(handle);
                   if (entry == nullptr) return detail::Outcome::Failure(kErrorInvalidHandle);
                   // A file the program opened is a regular file on the disk.
                   if (entry->isFile) return detail::Outcome::Success(kDeviceDiskC);
                   if (entry->deviceWord >= 0 && detail::gSeam == nullptr) {
                       return detail::Outcome::Success(static_cast<uint16_t>(entry->deviceWord));
                   }
                   struct stat status;
                   if (fstat(entry->fd, &status) != 0)
                       return detail::FromHostError(errno, detail::HostOperation::Other);
                   uint16_t word = kDeviceDiskC;
                   if (S_ISCHR(status.st_mode)) {
                       word = !isatty(entry->fd)
                                  ? kDeviceCharacter
                                  : static_cast<uint16_t>(kDeviceCharacter |
                                                          (handle == 0 ? kDeviceConsoleInput : kDeviceConsoleOutput));
                   }
                   entry->deviceWord = word;
                   return detail::Outcome::Success(word);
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
        if (const int failure = detail::FileStatus(handle, status); failure != 0) {
            return detail::FromHostError(failure, detail::HostOperation::Other);
        }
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

int FileStatus(uint16_t handle, struct stat& status) {
    const HandleEntry* entry = Entry(handle);
    if (entry == nullptr) return EBADF;
    const uint64_t since = QuietSince(handle);
    if (entry->isFile && gLastStatus.handle == handle && gLastStatus.request != 0 && gLastStatus.request >= since) {
        status = gLastStatus.status;
        return 0;
    }
    if (fstat(entry->fd, &status) != 0) return errno;
    if (entry->isFile) {
        gLastStatus = LastStatus{.handle = handle, .request = since, .status = status};
        if (entry->sizeSeen != status.st_size) {
            SizeChanged(entry->fd, entry->device, entry->inode, entry->identified, status.st_size);
        }
    }
    return 0;
}

int HostDescriptor(uint16_t handle) {
    const HandleEntry* entry = Entry(handle);
    return entry != nullptr ? entry->fd : -1;
}

const std::string* ResolvedPath(uint16_t handle) {
    const HandleEntry* entry = Entry(handle);
    return entry != nullptr && !entry->resolvedPath.empty() ? &entry->resolvedPath : nullptr;
}

void MarkLocked(uint16_t handle, std::string resolvedPath) {
    HandleEntry* entry = Entry(handle);
    if (entry == nullptr || !entry->isFile) return;
    entry->locked = true;
    if (!resolvedPath.empty()) entry->resolvedPath = std::move(resolvedPath);
}

bool HeldLockedHere(std::string_view path) {
    return std::any_of(gHandles.begin(), gHandles.end(), [&](const HandleEntry& entry) {
        return entry.open && entry.isFile && entry.locked && entry.resolvedPath == path;
    });
}

bool FileIdentity(uint16_t handle, dev_t& device, ino_t& inode) {
    const HandleEntry* entry = Entry(handle);
    if (entry == nullptr || !entry->identified) return false;
    device = entry->device;
    inode = entry->inode;
    return true;
}

void CloseAllFiles() {
    for (HandleEntry& entry : gHandles) {
        if (!entry.open || !entry.isFile) continue;
        entry.open = false;
        if (!SharesDescriptor(entry)) close(entry.fd);
    }
    gHandles = StartHandles();
}

bool GiveBackDescriptor() {
    if (GiveBackWatches()) return true;
    // Two handles open on one file: the one without a lock of its own takes the other's
    // descriptor, and gives back its own.
    for (HandleEntry& keep : gHandles) {
        if (!keep.open || !keep.isFile) continue;
        for (HandleEntry& join : gHandles) {
            if (&join == &keep || !join.open || !join.isFile || !join.identified || !keep.identified || join.locked ||
                join.fd == keep.fd || join.device != keep.device || join.inode != keep.inode ||
                !Covers(keep.access, join.access) || SharesDescriptor(join)) {
                continue;
            }
            close(join.fd);
            join.fd = keep.fd;
            return true;
        }
    }
    return false;
}

}  // namespace detail

}  // namespace platform
