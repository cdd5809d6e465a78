// dos_leftovers.cpp - a source that a leftover crash record names, and a crash record
// itself, are in use until untolva -r has dealt with them.
//
// A record that outlives its run says that its source may hold scrambled bytes: packing
// that source again would scramble it a second time, and pack scrambled bytes, and a new
// record would hide the old one. So the open that a run makes of a source for its
// scramble passes (deny read/write) is refused as a sharing violation when the file is
// of the record's name kind, or when a whole record beside it or in the current folder
// names it (by its path, or by its device and inode as they are now). A torn record is
// not looked at: its source was never touched.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/dos_request.h"
#include "platform/internal.h"
#include "platform/platform.h"

namespace platform::detail {

namespace {

bool ReadAt(void* context, int64_t offset, uint8_t* buffer, size_t count) {
    const int fd = *static_cast<const int*>(context);
    while (count > 0) {
        const ssize_t got = pread(fd, buffer, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        buffer += got;
        count -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

// Whether a whole record in `folder` names the file at `real` (its full path, links
// resolved) with `status`.
bool NamedIn(const std::string& folder, const std::string& real, const struct stat& status) {
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr) return false;
    bool named = false;
    while (const dirent* entry = readdir(directory)) {
        if (!IsRecordName(entry->d_name)) continue;
        const std::string path = folder + "/" + entry->d_name;
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
        if (fd < 0) continue;
        struct stat record;
        RecordLayout layout;
        int held = fd;
        const bool whole =
            fstat(fd, &record) == 0 && S_ISREG(record.st_mode) && ReadRecord(ReadAt, &held, record.st_size, layout);
        close(fd);
        if (whole && (layout.facts.path == real || (layout.facts.device == static_cast<uint64_t>(status.st_dev) &&
                                                    layout.facts.inode == static_cast<uint64_t>(status.st_ino)))) {
            named = true;
            break;
        }
    }
    closedir(directory);
    return named;
}

}  // namespace

Outcome CheckNotHeldByRecord(const std::string& path, int fd) {
    const Outcome inUse = Outcome::Failure(kErrorAccessDenied, kErrorSharingViolation);
    const size_t cut = path.find_last_of('/');
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (IsRecordName(name)) return inUse;
    struct stat status;
    if (fstat(fd, &status) != 0) return FromHostError(errno, HostOperation::Other);
    char real[PATH_MAX];
    if (realpath(path.c_str(), real) == nullptr) return Outcome::Success(0);
    const std::string realPath = real;
    const size_t folderCut = realPath.find_last_of('/');
    const std::string folder = folderCut == 0 ? "/" : realPath.substr(0, folderCut);
    if (NamedIn(folder, realPath, status)) return inUse;
    char here[PATH_MAX];
    if (getcwd(here, sizeof(here)) != nullptr && folder != here && NamedIn(here, realPath, status)) return inUse;
    return Outcome::Success(0);
}

}  // namespace platform::detail
