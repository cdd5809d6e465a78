// safe_output.cpp - temporary files and the rename that never replaces unasked.
//
// Each temporary file is named to the process's handlers (untolva/process.h) before it
// exists, with the signals held, and forgotten by them once it is renamed or removed.
#include "untolva/safe_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace untolva {

namespace {

constexpr size_t kTempNameCapacity = 64;
constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as for any new file

std::string Reason(int error) { return std::strerror(error); }

}  // namespace

OutputDirectory::~OutputDirectory() {
    if (fd_ >= 0) close(fd_);
}

bool OutputDirectory::Open(const std::string& path, std::string& error) {
    fd_ = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        error = Reason(errno);
        return false;
    }
    path_ = path;
    return true;
}

std::string OutputDirectory::Shown(const std::string& name) const {
    if (path_ == ".") return name;
    if (!path_.empty() && path_.back() == '/') return path_ + name;
    return path_ + "/" + name;
}

TemporaryFile::~TemporaryFile() { Discard(); }

bool TemporaryFile::Create(std::string& error) {
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[kTempNameCapacity];
        std::snprintf(name, sizeof name, ".untolva-%ld-%u", static_cast<long>(getpid()), serial++);
        {
            SignalHold hold;
            SetTemporaryToRemove(directory_.Descriptor(), name);
            fd_ =
                openat(directory_.Descriptor(), name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
            if (fd_ < 0) ClearTemporaryToRemove();
        }
        if (fd_ >= 0) {
            name_ = name;
            present_ = true;
            return true;
        }
        if (errno != EEXIST) break;
    }
    error = Reason(errno);
    return false;
}

bool TemporaryFile::Write(const uint8_t* data, size_t size, std::string& error) {
    while (size > 0) {
        const ssize_t done = write(fd_, data, size);
        if (done < 0) {
            if (errno == EINTR) continue;
            error = Reason(errno);
            return false;
        }
        if (done == 0) {
            error = Reason(ENOSPC);
            return false;
        }
        data += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

bool TemporaryFile::Publish(const std::string& name, bool replace, std::string& error) {
    const int dir = directory_.Descriptor();
    if (close(fd_) != 0) {
        fd_ = -1;
        error = Reason(errno);
        return false;
    }
    fd_ = -1;
    struct stat there {};
    if (fstatat(dir, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(there.st_mode)) {
            error = "is a symbolic link; not replaced";
            return false;
        }
        if (S_ISDIR(there.st_mode)) {
            error = "is a directory";
            return false;
        }
        if (!replace) {
            error = "exists; -f replaces it";
            return false;
        }
    }
    SignalHold hold;
    int result = 0;
    if (replace) {
        // rename replaces a name, never what a link at it points to.
        result = renameat(dir, name_.c_str(), dir, name.c_str());
    } else {
#ifdef RENAME_NOREPLACE
        result = renameat2(dir, name_.c_str(), dir, name.c_str(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS))
#endif
        {
            // A hard link fails when the name exists; the temporary name goes after it.
            result = linkat(dir, name_.c_str(), dir, name.c_str(), 0);
            if (result == 0) unlinkat(dir, name_.c_str(), 0);
        }
    }
    if (result != 0) {
        error = errno == EEXIST ? "exists; -f replaces it" : Reason(errno);
        return false;
    }
    present_ = false;
    ClearTemporaryToRemove();
    return true;
}

void TemporaryFile::Discard() {
    SignalHold hold;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (present_) unlinkat(directory_.Descriptor(), name_.c_str(), 0);
    present_ = false;
    ClearTemporaryToRemove();
}

}  // namespace untolva
