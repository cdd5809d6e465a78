// failing_allocation.h - makes the next allocation of the test program fail.
//
// The test program's operator new (failing_allocation.cpp) throws std::bad_alloc once
// after FailNextAllocation, so that a service's lack of memory can be reached.
#pragma once

namespace runtime::testing {

void FailNextAllocation();

}  // namespace runtime::testing
