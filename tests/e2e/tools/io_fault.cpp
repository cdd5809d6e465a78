// io_fault.cpp - a preloaded library (LD_PRELOAD) for the end-to-end tests that makes one
// read or write of a chosen file go wrong the way a failing disk does: the n-th call of
// that kind on the file (read or pread, write or pwrite) moves half of its bytes, and the
// next one fails with EIO.
//
// Set by the environment of the run under test (the program itself knows nothing of it):
//     IO_FAULT_OP     read or write
//     IO_FAULT_FILE   a pattern (fnmatch) for the file's name without its directory
//     IO_FAULT_AT     n, counted from 1 over the calls of that kind on matching files
//     IO_FAULT_MARK   a file that is created when the failing call has been answered
//     IO_FAULT_NO_LINK  when set, every linkat fails with EXDEV, as on a file system that
//                     cannot link an open file under a new name
// Built for the tests only, and never linked into the program.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "fd_name.h"

namespace {

using ReadCall = ssize_t (*)(int, void*, size_t);
using WriteCall = ssize_t (*)(int, const void*, size_t);
using PreadCall = ssize_t (*)(int, void*, size_t, off_t);
using PwriteCall = ssize_t (*)(int, const void*, size_t, off_t);

struct Plan {
    bool ready = false;
    bool onWrites = false;
    const char* pattern = nullptr;
    long at = 0;
    const char* mark = nullptr;
    long seen = 0;  // calls of the chosen kind on matching files so far
};

Plan gPlan;

Plan& TheFault() {
    if (!gPlan.ready) {
        gPlan.ready = true;
        const char* op = getenv("IO_FAULT_OP");
        const char* at = getenv("IO_FAULT_AT");
        gPlan.pattern = getenv("IO_FAULT_FILE");
        gPlan.mark = getenv("IO_FAULT_MARK");
        gPlan.onWrites = op != nullptr && strcmp(op, "write") == 0;
        gPlan.at = at != nullptr ? atol(at) : 0;
        if (op == nullptr || gPlan.pattern == nullptr) gPlan.at = 0;
    }
    return gPlan;
}

// What to do with this call: 0 make it, 1 move half, 2 fail with EIO.
int Decide(bool write, int fd) {
    Plan& plan = TheFault();
    if (plan.at <= 0 || write != plan.onWrites || plan.seen > plan.at) return 0;
    if (!FileNameMatches(fd, plan.pattern)) return 0;
    ++plan.seen;
    if (plan.seen < plan.at) return 0;
    if (plan.seen == plan.at) return 1;
    if (plan.mark != nullptr) {
        const int made = open(plan.mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (made >= 0) close(made);
    }
    return 2;
}

template <typename Call>
Call Next(const char* name) {
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
    static const ReadCall next = Next<ReadCall>("read");
    switch (Decide(false, fd)) {
        case 1: return next(fd, buffer, count / 2);
        case 2: errno = EIO; return -1;
        default: return next(fd, buffer, count);
    }
}

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
    static const WriteCall next = Next<WriteCall>("write");
    switch (Decide(true, fd)) {
        case 1: return next(fd, bytes, count / 2);
        case 2: errno = EIO; return -1;
        default: return next(fd, bytes, count);
    }
}

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    static const PreadCall next = Next<PreadCall>("pread");
    switch (Decide(false, fd)) {
        case 1: return next(fd, buffer, count / 2, offset);
        case 2: errno = EIO; return -1;
        default: return next(fd, buffer, count, offset);
    }
}

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
    static const PwriteCall next = Next<PwriteCall>("pwrite");
    switch (Decide(true, fd)) {
        case 1: return next(fd, bytes, count / 2, offset);
        case 2: errno = EIO; return -1;
        default: return next(fd, bytes, count, offset);
    }
}

// The same calls under the names that a build with 64-bit file offsets links.
extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
    return pread(fd, buffer, count, offset);
}
extern "C" ssize_t pwrite64(int fd, const void* bytes, size_t count, off_t offset) {
    return pwrite(fd, bytes, count, offset);
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    using LinkatCall = int (*)(int, const char*, int, const char*, int);
    static const LinkatCall next = Next<LinkatCall>("linkat");
    if (getenv("IO_FAULT_NO_LINK") != nullptr) {
        errno = EXDEV;
        return -1;
    }
    return next(fromFolder, from, toFolder, to, flags);
}
