// seam_link.h - the link between the platform and its test seam (private to platform/).
//
// The state of the test seam lives in seam.cpp, which is a library of its own that only
// test programs link (a test checks that the shipped programs hold none of it): its static
// initialiser points gSeam at that state. In the shipped programs gSeam stays null, and no
// request is logged, hooked or redirected. There is nothing to switch: the seam is either
// linked in or absent. The types here are what the platform hands a hook and logs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_request.h"

namespace platform::detail {

// ============================================================================================
// What the hooks see
// ============================================================================================

// Answers a request in DOS's place.
using Hook = std::function<Answer(const Request&)>;

// One port access.
struct PortAccess {
    bool out = false;  // PortOut; false for PortIn
    uint16_t port = 0;
    uint8_t value = 0;  // the value written, or the value read
};

// One host read or write that 3Fh, 40h or the console makes; a request may make several
// (a file is read to the count, a write goes on until every byte is out).
struct HostCall {
    bool write = false;
    uint16_t handle = 0;  // the DOS handle of the request (1 for the console)
    size_t count = 0;     // bytes the call is about to ask for
};

// What the host hook makes of such a call: `error` other than 0 fails it with that errno
// without making it; otherwise it is made, moving at most `most` bytes.
struct HostFault {
    size_t most = SIZE_MAX;
    int error = 0;
};

// ============================================================================================
// Seam state
// ============================================================================================

// The hooks are held through shared pointers: a call keeps its hook alive even when the
// hook installs another one meanwhile, and a hook's own state (a mutable lambda) is the
// one that lives on, not a copy's.
struct SeamState {
    std::shared_ptr<Hook> hook;                              // answers requests in DOS's place; null: none
    std::vector<Request> log;                                // every int 21h request since ClearLog
    std::vector<PortAccess> portLog;                         // every port access since Reset
    std::shared_ptr<std::function<uint32_t()>> tickSource;   // stands in for the host clock; null: clock
    std::string* outputSink = nullptr;                       // receives standard output; null: fd 1
    std::shared_ptr<std::function<void(uint8_t)>> exitHook;  // called by ExitProcess; null: _exit
    std::shared_ptr<std::function<void()>> bellHook;         // called instead of ringing the terminal
    // Sees every host read and write of the file requests; null: none.
    std::shared_ptr<std::function<HostFault(const HostCall&)>> hostHook;
};

// Null unless seam.cpp is linked in.
extern SeamState* gSeam;

// Calls the hook in `slot` (a null slot is no hook) and gives its result.
template <typename Function, typename... Arguments>
auto CallHook(const std::shared_ptr<Function>& slot, Arguments&&... arguments) {
    const std::shared_ptr<Function> held = slot;
    return (*held)(std::forward<Arguments>(arguments)...);
}

}  // namespace platform::detail
