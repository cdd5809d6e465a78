// change_on_write.cpp - a preloaded library (LD_PRELOAD) for the end-to-end tests that
// plays another writer: at the n-th write of the program to a chosen file (write or
// pwrite), it first changes the first byte of another file (XORed with 1), once.
//
// Set by the environment of the run under test (the program itself knows nothing of it):
//     CHANGE_WHEN_FILE   a pattern (fnmatch) for the written file's name without its directory
//     CHANGE_WHEN_AT     n, counted from 1 over the writes to matching files
//     CHANGE_TARGET      the path of the file to change
// Built for the tests only, and never linked into the program.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fd_name.h"

namespace {

using WriteCall = ssize_t (*)(int, const void*, size_t);
using WriteAtCall = ssize_t (*)(int, const void*, size_t, off_t);

std::atomic<long> gSeen{0};

void ChangeTarget(const char* path) {
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    unsigned char first = 0;
    if (pread(fd, &first, 1, 0) == 1) {
        first ^= 1;
        if (pwrite(fd, &first, 1, 0) != 1) perror("change_on_write");
    }
    close(fd);
}

void Consider(int fd) {
    const char* pattern = getenv("CHANGE_WHEN_FILE");
    const char* at = getenv("CHANGE_WHEN_AT");
    const char* target = getenv("CHANGE_TARGET");
    if (pattern == nullptr || at == nullptr || target == nullptr) return;
    if (gSeen.load() >= atol(at) || !FileNameMatches(fd, pattern)) return;
    if (++gSeen == atol(at)) ChangeTarget(target);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
    static const WriteCall next = reinterpret_cast<WriteCall>(dlsym(RTLD_NEXT, "write"));
    Consider(fd);
    return next(fd, bytes, count);
}

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
    static const WriteAtCall next = reinterpret_cast<WriteAtCall>(dlsym(RTLD_NEXT, "pwrite"));
    Consider(fd);
    return next(fd, bytes, count, offset);
}

// The same call under the name that a build with 64-bit file offsets links.
extern "C" ssize_t pwrite64(int fd, const void* bytes, size_t count, off_t offset) {
    return pwrite(fd, bytes, count, offset);
}
