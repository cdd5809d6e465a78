// failing_malloc.cpp - a preloaded allocator for the end-to-end tests that fails from the
// n-th request on.
//
// Loaded with LD_PRELOAD into a run of the program, it takes over malloc and its kin and
// passes each request on to the C library's allocator until the request numbered
// FAILING_MALLOC_FROM (counted from 1 over every allocating call of the process); that
// request and all after it answer "no memory" (a null pointer, errno ENOMEM), as a host
// whose memory is exhausted does. free is the C library's own. Without the variable
// nothing fails. With FAILING_MALLOC_COUNT naming a file, the number of requests so far
// is written over it at every request, so that a test learns how many a run makes.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

// The C library's own allocator, under the names that glibc exports for it.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

constexpr unsigned long kNeverFails = 0;
constexpr int kDecimalBase = 10;
constexpr size_t kCountDigits = 24;
constexpr mode_t kCountFileMode = 0644;

unsigned long gRequests = 0;
bool gSettled = false;
unsigned long gFailFrom = kNeverFails;
int gCountFile = -1;

// Reads the settings once, at the first request; getenv, strtoul and open allocate nothing.
void Settle() {
    if (gSettled) return;
    gSettled = true;
    if (const char* from = getenv("FAILING_MALLOC_FROM")) {
        gFailFrom = strtoul(from, nullptr, kDecimalBase);
    }
    if (const char* count = getenv("FAILING_MALLOC_COUNT")) {
        gCountFile = open(count, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kCountFileMode);
    }
}

// The count so far, in decimal and a line end, over the start of the count file.
void WriteCount() {
    char digits[kCountDigits];
    size_t at = sizeof digits;
    digits[--at] = '\n';
    unsigned long value = gRequests;
    do {
        digits[--at] = static_cast<char>('0' + value % kDecimalBase);
        value /= kDecimalBase;
    } while (value != 0);
    (void)!pwrite(gCountFile, digits + at, sizeof digits - at, 0);
}

// Counts one request; true when it is to fail.
bool Refuse() {
    Settle();
    ++gRequests;
    if (gCountFile >= 0) WriteCount();
    if (gFailFrom != kNeverFails && gRequests >= gFailFrom) {
        errno = ENOMEM;
        return true;
    }
    return false;
}

}  // namespace

extern "C" {

void* malloc(size_t size) { return Refuse() ? nullptr : __libc_malloc(size); }

void* calloc(size_t count, size_t size) { return Refuse() ? nullptr : __libc_calloc(count, size); }

void* realloc(void* block, size_t size) { return Refuse() ? nullptr : __libc_realloc(block, size); }

void* memalign(size_t alignment, size_t size) { return Refuse() ? nullptr : __libc_memalign(alignment, size); }

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** block, size_t alignment, size_t size) {
    void* got = memalign(alignment, size);
    if (got == nullptr) return ENOMEM;
    *block = got;
    return 0;
}

}  // extern "C"
