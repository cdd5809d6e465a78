// counted_allocation.h - counts the allocations of a test program that links counted_allocation.cpp.
//
// The test program's operator new (counted_allocation.cpp) counts every allocation made
// between CountAllocations(true) and CountAllocations(false).
#pragma once

namespace platform::testsupport {

void CountAllocations(bool on);  // on: the count starts again at 0
long AllocationsCounted();

}  // namespace platform::testsupport
