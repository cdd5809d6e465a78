// directory_watch.cpp - identity and timestamps of host directories, and inotify watches.
//
// One inotify instance serves every watch; it is made at the first watch, non-blocking
// and close-on-exec, and kept above the standard descriptors so that it can never stand in
// for a closed standard stream. Hosts without inotify get no watch, and the timestamps
// alone tell a change.
#include "platform/directory_watch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>

#include "platform/host_times.h"

#if defined(__linux__)
#include <sys/inotify.h>
#include <sys/vfs.h>
#endif

namespace platform::detail {

// ============================================================================================
// Identity and timestamps
// ============================================================================================

namespace {

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

bool DirectoryStamp::SameDirectory(const DirectoryStamp& other) const {
    return valid && other.valid && device == other.device && inode == other.inode;
}

bool DirectoryStamp::operator==(const DirectoryStamp& other) const {
    return SameDirectory(other) && SameTime(modified, other.modified) && SameTime(changed, other.changed);
}

DirectoryStamp StampOf(const std::string& hostDirectory) {
    DirectoryStamp stamp;
    struct stat status;
    if (stat(hostDirectory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return stamp;
    stamp.valid = true;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.modified = ModificationTime(status);
    stamp.changed = ChangeTime(status);
    return stamp;
}

// ============================================================================================
// Watches
// ============================================================================================

#if defined(__linux__)

namespace {

constexpr int kFirstFreeDescriptor = 3;  // above standard input, output and error
constexpr uint32_t kWatchedEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Room for many events per read; each is a header and a name of at most NAME_MAX bytes.
constexpr size_t kEventBufferSize = 16 * (sizeof(inotify_event) + NAME_MAX + 1);

int gInstance = -1;
bool gUnavailable = false;  // the host refused an instance: no more attempts
bool gAllowed = true;
unsigned gWatchAfter = 8;  // requests that a folder serves before it gets a watch

int Instance() {
    if (gInstance >= 0 || gUnavailable) return gInstance;
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd >= 0 && fd < kFirstFreeDescriptor) {
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, kFirstFreeDescriptor);
        close(fd);
        fd = moved;
    }
    if (fd < 0) {
        gUnavailable = true;
        return -1;
    }
    gInstance = fd;
    return gInstance;
}

}  // namespace

int WatchDirectory(const std::string& hostDirectory) {
    if (!gAllowed) return kNoWatch;
    const int instance = Instance();
    if (instance < 0) return kNoWatch;
    const int watch = inotify_add_watch(instance, hostDirectory.c_str(), kWatchedEvents);
    return watch >= 0 ? watch : kNoWatch;
}

bool WatchSeesEveryChange(const std::string& hostDirectory) {
    // File systems that other machines (or a user-space server) change as well.
    constexpr long kShared[] = {
        0x6969,      // NFS
        0x517B,      // SMB
        0xFF534D42,  // CIFS
        0xFE534D42,  // SMB2
        0x65735546,  // FUSE
        0x00C36400,  // Ceph
        0x5346414F,  // AFS
        0x01021997,  // 9P
        0x73757245,  // Coda
        0x01161970,  // GFS2
        0x7461636F,  // OCFS2
        0x0BD00BD0,  // Lustre
    };
    struct statfs system;
    if (statfs(hostDirectory.c_str(), &system) != 0) return false;
    for (const long type : kShared) {
        if (static_cast<long>(system.f_type) == type) return false;
    }
    return true;
}

void TakeWatchEvents(const std::function<void(const WatchEvent&)>& deliver) {
    if (gInstance < 0) return;
    alignas(inotify_event) char buffer[kEventBufferSize];
    for (;;) {
        const ssize_t got = read(gInstance, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;  // nothing more has arrived (EAGAIN)
        // A read takes every event that fits: one that left room for the longest event
        // found none waiting after those it took.
        const bool emptied = static_cast<size_t>(got) + sizeof(inotify_event) + NAME_MAX + 1 <= sizeof buffer;
        for (size_t at = 0; at + sizeof(inotify_event) <= static_cast<size_t>(got);) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += sizeof(inotify_event) + event->len;
            WatchEvent delivered;
            delivered.watch = event->wd;
            if ((event->mask & IN_Q_OVERFLOW) != 0) {
                delivered.kind = WatchEvent::Overflow;
                delivered.watch = kNoWatch;
            } else if ((event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0) {
                delivered.kind = WatchEvent::Lost;
            } else if (event->len == 0) {
                continue;
            } else {
                delivered.kind =
                    (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0 ? WatchEvent::Appeared : WatchEvent::Went;
                delivered.name = event->name;  // zero-terminated within its padding
            }
            deliver(delivered);
        }
        if (emptied) return;
    }
}

void ForgetWatches() {
    if (gInstance >= 0) close(gInstance);
    gInstance = -1;
    gUnavailable = false;
    gAllowed = true;
    gWatchAfter = 8;
}

void AllowWatches(bool allowed) {
    gAllowed = allowed;
    gWatchAfter = 0;
}

unsigned WatchAfterRequests() { return gWatchAfter; }

bool WatchesOpen() { return gInstance >= 0; }

void CloseWatches() {
    if (gInstance >= 0) close(gInstance);
    gInstance = -1;
    gUnavailable = true;
}

#else

int WatchDirectory(const std::string&) { return kNoWatch; }
bool WatchSeesEveryChange(const std::string&) { return false; }
void TakeWatchEvents(const std::function<void(const WatchEvent&)>&) {}
void ForgetWatches() {}
void AllowWatches(bool) {}
unsigned WatchAfterRequests() { return 0; }
bool WatchesOpen() { return false; }
void CloseWatches() {}

#endif

}  // namespace platform::detail
