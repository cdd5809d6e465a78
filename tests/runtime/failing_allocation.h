// failing_allocation.h - makes allocations of the test program fail.
//
// The test program's operator new (failing_allocation.cpp) fails once after
// FailNextAllocation, and every time while FailAllocations(true) holds, so that a lack of
// memory can be reached. A failure calls the new handler, as the library's operator new
// does when the host has no memory.
#pragma once

namespace runtime::testing {

void FailNextAllocation();
void FailAllocations(bool every);

}  // namespace runtime::testing
