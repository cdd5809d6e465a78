// failing_allocation.cpp - the test program's operator new, which can fail on demand.
//
// Kept in a file of its own so that the replacement operators are never inlined into the
// tests' code. Until FailNextAllocation is called it is a plain malloc and free. A
// failure does what the library's operator new does when the host has no memory: it
// calls the new handler that is installed, and throws std::bad_alloc only when there is
// none. FailAllocations(true) refuses every request until FailAllocations(false), as a
// host whose memory is gone.
#include "tests/runtime/failing_allocation.h"

#include <cstdlib>
#include <new>

namespace {
bool gFailNextAllocation = false;
bool gFailEveryAllocation = false;
}  // namespace

namespace runtime::testing {

void FailNextAllocation() { gFailNextAllocation = true; }

void FailAllocations(bool every) { gFailEveryAllocation = every; }

}  // namespace runtime::testing

void* operator new(std::size_t size) {
    for (;;) {
        const bool refused = gFailNextAllocation || gFailEveryAllocation;
        gFailNextAllocation = false;
        if (!refused) {
            if (void* block = std::malloc(size == 0 ? 1 : size)) {
                return block;
            }
        }
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        handler();
    }
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
