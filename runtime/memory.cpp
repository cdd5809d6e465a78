// memory.cpp - the new handler that turns an allocation failure into a run-time error.
//
// The handler raises the error of the operation in progress, which is "Out of memory"
// unless a scope says otherwise, and never returns, so operator new never throws
// std::bad_alloc in this program. A file channel being opened is ended first, as every
// error raised inside a channel operation ends it. The handler is installed by a
// constructor of the earliest priority as well as by the start sequence: the static
// texts of the program are built before main, and a failure there must end the same way.
#include "runtime/memory.h"

#include <new>

#include "runtime/channels.h"
#include "runtime/messages.h"
#include "runtime/runtime.h"

namespace runtime::memory {

namespace {

constexpr int kEarliestConstructor = 101;  // lower priorities belong to the C++ run time

ErrorNumber gFailureNumber = ErrorNumber::kOutOfMemory;

[[noreturn]] void RaiseForAllocation() {
    channels::AbandonOperation();
    RaiseError(gFailureNumber);
}

[[gnu::constructor(kEarliestConstructor)]] void TakeAllocationFailuresEarly() {
    std::set_new_handler(RaiseForAllocation);
}

}  // namespace

// ============================================================================================
// The handler
// ============================================================================================

void TakeAllocationFailures() {
    gFailureNumber = ErrorNumber::kOutOfMemory;
    std::set_new_handler(RaiseForAllocation);
}

// ============================================================================================
// Scopes
// ============================================================================================

FailureNumberScope::FailureNumberScope(ErrorNumber number) : previous_(gFailureNumber) { gFailureNumber = number; }

FailureNumberScope::~FailureNumberScope() { gFailureNumber = previous_; }

}  // namespace runtime::memory
