// failing_allocation.cpp - the test program's operator new, which can fail once on demand.
//
// Kept in a file of its own so that the replacement operators are never inlined into the
// tests' code. Until FailNextAllocation is called it is a plain malloc and free.
#include "tests/runtime/failing_allocation.h"

#include <cstdlib>
#include <new>

namespace {
bool gFailNextAllocation = false;
}  // namespace

namespace runtime::testing {

void FailNextAllocation() { gFailNextAllocation = true; }

}  // namespace runtime::testing

void* operator new(std::size_t size) {
    if (gFailNextAllocation) {
        gFailNextAllocation = false;
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
