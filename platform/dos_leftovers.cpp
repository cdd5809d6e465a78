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
#include <string_view>
#include <vector>

#include "platform/dos_names.h"
#include "platform/dos_paths.h"
#include "platform/dos_request.h"
#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/seam_link.h"

namespace platform::detail {

namespace {

// Whether the whole record at `path` names the file at `real` (its full path, links
// resolved) with `status`.
bool Names(const std::string& path, const std::string& real, const struct stat& status) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat record;
    RecordLayout layout;
    int held = fd;
    const bool whole = fstat(fd, &record) == 0 && S_ISREG(record.st_mode) &&
                       ReadRecord(ReadFromDescriptor, &held, record.st_size, layout);
    close(fd);
    return whole && (layout.facts.path == real || (layout.facts.device == static_cast<uint64_t>(status.st_dev) &&
                                                   layout.facts.inode == static_cast<uint64_t>(status.st_ino)));
}

// Whether a whole record in `folder` names the file. The folder's name table, which the
// run keeps up to date anyway, gives the entries of the record's kind without a read or a
// walk of the folder each time; a folder that cannot be read that way is read afresh.
bool NamedIn(const std::string& folder, const std::string& real, const struct stat& status) {
    std::vector<std::string> records;
    NameTable& names = NamesOf(folder);
    if (names.Refresh(folder, false) == 0) {
        names.ForEachRecordPresent([&](std::string_view host) { records.emplace_back(host); });
    } else if (DIR* directory = opendir(folder.c_str()); directory != nullptr) {
        while (const dirent* entry = readdir(directory)) {
            if (IsRecordName(entry->d_name)) records.emplace_back(entry->d_name);
        }
        closedir(directory);
    }
    for (const std::string& record : records) {
        const std::string path = folder == "/" ? "/" + record : folder + "/" + record;
        // A record that this process holds locked is its own, not a leftover of a run that has died.
        if (!HeldLockedHere(path) && Names(path, real, status)) return true;
    }
    return false;
}

// The full path of the file open on `fd`, links resolved; empty when the host cannot tell.
std::string RealPathOf(int fd, const std::string& path) {
    char real[PATH_MAX];
#if defined(F_GETPATH)
    if (fcntl(fd, F_GETPATH, real) == 0) return real;
#else
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), real, sizeof(real) - 1);
    if (length > 0) {
        real[length] = '\0';
        return real;
    }
#endif
    return realpath(path.c_str(), real) != nullptr ? std::string(real) : std::string();
}

}  // namespace

Outcome CheckNotHeldByRecord(const std::string& path, int fd, const struct stat& status, std::string& realPath) {
    const Outcome inUse = Outcome::Failure(kErrorAccessDenied, kErrorSharingViolation);
    const size_t cut = path.find_last_of('/');
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (IsRecordName(name)) return inUse;
    realPath = RealPathOf(fd, path);
    if (realPath.empty() || realPath[0] != '/') {
        realPath.clear();
        return Outcome::Success(0);
    }
    const size_t folderCut = realPath.find_last_of('/');
    const std::string folder = folderCut == 0 ? "/" : realPath.substr(0, folderCut);
    if (NamedIn(folder, realPath, status)) return inUse;
    // A source in the folder where the program started is in the current folder: the
    // program never moves away from it (tests do, between their cases).
    if (gSeam == nullptr && folder == MappedWorkingDirectory()) return Outcome::Success(0);
    char here[PATH_MAX];
    if (getcwd(here, sizeof(here)) != nullptr && folder != here && NamedIn(here, realPath, status)) return inUse;
    return Outcome::Success(0);
}

}  // namespace platform::detail
