// service.cpp - the entry scope of the public run-time services.
//
// Only the outermost service in progress matters to the failure report: it is the one
// the program's own code called. Services that call other services (a print that
// flushes, a report raised by a channel operation) nest inside it and leave the recorded
// location alone. The scope is a plain counter and one address; nothing here can fail.
#include "runtime/service.h"

namespace runtime::service {

// ============================================================================================
// State of the services in progress
// ============================================================================================

namespace {
int gDepth = 0;                          // run-time services in progress, nested
const void* gOutermostCaller = nullptr;  // return address of the outermost one
}  // namespace

// ============================================================================================
// Scope
// ============================================================================================

ServiceScope::ServiceScope(const void* returnAddress) {
    if (gDepth == 0) {
        gOutermostCaller = returnAddress;
    }
    ++gDepth;
}

ServiceScope::~ServiceScope() {
    --gDepth;
    if (gDepth == 0) {
        gOutermostCaller = nullptr;
    }
}

const void* CallerLocation() { return gOutermostCaller; }

}  // namespace runtime::service
