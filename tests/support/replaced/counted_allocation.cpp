// counted_allocation.cpp - a test program's operator new, which counts the allocations
// made while counting is on.
//
// Kept in a file of its own so that the replacement operators are never inlined into the
// tests' code, and out of the test-support library, so that only the test programs that
// count allocations replace operator new. With counting off it is a plain malloc and free.
#include "tests/support/replaced/counted_allocation.h"

#include <cstdlib>
#include <new>

namespace {
bool gCounting = false;
long gCount = 0;
}  // namespace

namespace platform::testsupport {

void CountAllocations(bool on) {
    gCounting = on;
    if (on) gCount = 0;
}

long AllocationsCounted() { return gCount; }

}  // namespace platform::testsupport

void* operator new(std::size_t size) {
    if (gCounting) ++gCount;
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
