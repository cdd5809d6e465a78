// host_ahead.cpp - the host routines of the threads that pack later files ahead of their
// turn: how many may run, a read-only path to a source and an unnamed spool file, and the
// link that makes a spool the packed file at its turn.
//
// Those the threads call keep no state, make no DOS request and pass no seam, so they are
// safe on any thread; the program's own thread alone reaches the DOS services, and it
// alone offers a spool to the create-new request.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/seam_link.h"

namespace platform {

namespace {

// The whole of a small host file (at most `capacity` - 1 bytes), zero-terminated; false
// when it cannot be opened. Plain reads into the caller's buffer: the count of CPUs is
// asked at start, where neither a stream nor an exception is wanted.
bool ReadSmallFile(const std::string& path, char* buffer, size_t capacity) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t filled = 0;
    while (filled + 1 < capacity) {
        const ssize_t got = read(fd, buffer + filled, capacity - 1 - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        filled += static_cast<size_t>(got);
    }
    close(fd);
    buffer[filled] = '\0';
    return true;
}

// The CPUs that one cpu.max file allows ("max PERIOD" or "QUOTA PERIOD"); INT_MAX without
// a limit, or when the file cannot be read as numbers.
int CpuMaxProcessors(const std::string& path) {
    char text[128];
    if (!ReadSmallFile(path, text, sizeof text)) return INT_MAX;
    char* end = nullptr;
    const long long quota = std::strtoll(text, &end, 10);
    if (end == text || quota <= 0) return INT_MAX;  // "max", or nothing that reads as a quota
    const char* periodText = end;
    const long long period = std::strtoll(periodText, &end, 10);
    if (end == periodText || period <= 0) return INT_MAX;
    const long long allowed = (quota + period - 1) / period;
    return static_cast<int>(std::clamp(allowed, 1LL, static_cast<long long>(INT_MAX)));
}

// The CPUs that the cgroup's cpu.max allows, the lowest of the process's cgroup and its
// parents; INT_MAX without a limit.
int CgroupProcessors() {
    char membership[4096];
    if (!ReadSmallFile("/proc/self/cgroup", membership, sizeof membership)) return INT_MAX;
    std::string group;
    for (const char* line = membership; *line != '\0';) {
        const char* lineEnd = std::strchr(line, '\n');
        const size_t length = lineEnd != nullptr ? static_cast<size_t>(lineEnd - line) : std::strlen(line);
        if (length >= 3 && std::strncmp(line, "0::", 3) == 0) group.assign(line + 3, length - 3);
        line += length + (lineEnd != nullptr ? 1 : 0);
    }
    if (group.empty()) return INT_MAX;
    int most = INT_MAX;
    for (;;) {
        most = std::min(most, CpuMaxProcessors("/sys/fs/cgroup" + group + "/cpu.max"));
        if (group == "/") break;
        const size_t cut = group.rfind('/');
        group = cut == 0 || cut == std::string::npos ? std::string("/") : group.substr(0, cut);
    }
    return most;
}

}  // namespace

int UsableProcessors() {
    if (detail::gSeam != nullptr) return 1;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int mask = CPU_COUNT(&set);
    return std::max(1, std::min(mask, CgroupProcessors()));
}

int DescriptorLimit() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > INT_MAX) return INT_MAX;
    return static_cast<int>(limit.rlim_cur);
}

int AheadOpen(const std::string& hostPath) {
    const int fd = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

int64_t AheadLength(int fd) {
    struct stat status;
    if (fstat(fd, &status) != 0) return -1;
    return status.st_size;
}

long AheadReadAt(int fd, void* buffer, size_t count, int64_t offset) {
    for (;;) {
        const ssize_t got = pread(fd, buffer, count, static_cast<off_t>(offset));
        if (got >= 0) return static_cast<long>(got);
        if (errno != EINTR) return -1;
    }
}

int AheadSpool() {
#ifdef O_TMPFILE
    // The mode of a new file (the umask and the folder's default access list apply), which
    // the packed file keeps when the spool is linked under its name.
    const int fd = open(".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
#endif
    // Where the file system has no unnamed files: a named one, removed at once.
    char name[] = ".tolva-ahead-XXXXXX";
    const int named = mkostemp(name, O_CLOEXEC);
    if (named < 0) return -1;
    if (unlink(name) != 0) {
        close(named);
        return -1;
    }
    return named;
}

bool AheadWriteAt(int fd, const void* buffer, size_t count, int64_t offset) {
    const auto* bytes = static_cast<const char*>(buffer);
    while (count > 0) {
        const ssize_t put = pwrite(fd, bytes, count, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes += put;
        count -= static_cast<size_t>(put);
        offset += put;
    }
    return true;
}

void AheadClose(int fd) {
    if (fd >= 0) close(fd);
}

namespace {

int gOffered = -1;  // the spool that the next create-new may link, or -1
bool gOfferTaken = false;

}  // namespace

void OfferNewFile(int fd) {
    gOffered = fd;
    gOfferTaken = false;
}

bool OfferTaken() {
    gOffered = -1;
    return std::exchange(gOfferTaken, false);
}

namespace detail {

bool LinkOfferedFile(const std::string& path, int& fd, int64_t& length, bool& taken) {
    taken = false;
    if (gOffered < 0 || gSeam != nullptr) return false;
    struct stat status;
    if (fstat(gOffered, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 0) return false;
    // A descriptor of the handle's own, got before the name exists.
    const int own = fcntl(gOffered, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return false;
    // An unnamed file is linked through its entry under /proc, which needs no privilege.
    char entry[64];
    std::snprintf(entry, sizeof entry, "/proc/self/fd/%d", gOffered);
    if (linkat(AT_FDCWD, entry, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        taken = errno == EEXIST;
        close(own);
        return false;
    }
    gOffered = -1;
    gOfferTaken = true;
    fd = own;
    length = status.st_size;
    return true;
}

}  // namespace detail

std::thread StartQuietThread(std::function<void()> work) {
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    // The new thread starts with the mask in force now: every signal blocked.
    std::thread thread;
    try {
        thread = std::thread(std::move(work));
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        throw;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return thread;
}

}  // namespace platform
