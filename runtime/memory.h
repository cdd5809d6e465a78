// memory.h - what running out of memory becomes (private to runtime/).
//
// Every allocation of the program goes through operator new, and operator new calls the
// new handler when the host has no memory left. The handler here raises a run-time error
// at the point of failure, so an allocation failure ends the run like any other failure
// of a run-time service: the report, the failure cleanup, exit code 255. Nothing is
// thrown and nothing unwinds. The failure report and the end sequence allocate nothing,
// so they still work when the handler has been called.
#pragma once

#include "platform/error_number.h"

namespace runtime::memory {

// ============================================================================================
// The handler
// ============================================================================================

// Makes an allocation failure the run-time error "Out of memory" (7) from here on. The
// handler is also in place before the program's own static data is built; the start
// sequence calls this again, and it forgets any scope left by an earlier run.
void TakeAllocationFailures();

// ============================================================================================
// The error of the operation in progress
// ============================================================================================

// While it lives, an allocation failure is run-time error `number` instead: the text
// operations give 14 "Out of string space" for a text without memory. Scopes nest.
class FailureNumberScope {
public:
    explicit FailureNumberScope(ErrorNumber number);
    ~FailureNumberScope();
    FailureNumberScope(const FailureNumberScope&) = delete;
    FailureNumberScope& operator=(const FailureNumberScope&) = delete;

private:
    ErrorNumber previous_;
};

}  // namespace runtime::memory
