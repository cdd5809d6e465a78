// service.h - what every public run-time service does on entry (private to runtime/).
//
// The failure report names the place in the program's code that called the service that
// failed. Each public service is therefore kept out of line and opens a ServiceScope
// first: the outermost scope records its own return address, so a service that calls
// another (PrintToChannel flushing its buffer) still reports the program's call.
#pragma once

namespace runtime::service {

// Return address of the outermost run-time service in progress, or nullptr.
const void* CallerLocation();

class ServiceScope {
public:
    explicit ServiceScope(const void* returnAddress);
    ~ServiceScope();
    ServiceScope(const ServiceScope&) = delete;
    ServiceScope& operator=(const ServiceScope&) = delete;
};

}  // namespace runtime::service

// The first statement of every public run-time service, which must be [[gnu::noinline]].
#define RUNTIME_SERVICE_ENTRY() ::runtime::service::ServiceScope runtime_service_scope_(__builtin_return_address(0))
