// seam_link.h - the link between the platform and its test seam (private to platform/).
//
// The state of the test seam lives in seam.cpp, which only test programs link: its static
// initialiser points gSeam at that state. The shipped program references nothing in
// seam.cpp, so the linker leaves the file out of it, gSeam stays null, and no request is
// logged, hooked or redirected. There is nothing to switch: the seam is either linked in
// or absent.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "platform/seam.h"

namespace platform::detail {

// ============================================================================================
// Seam state
// ============================================================================================

// The hooks are held through shared pointers: a call keeps its hook alive even when the
// hook installs another one meanwhile, and a hook's own state (a mutable lambda) is the
// one that lives on, not a copy's.
struct SeamState {
    std::shared_ptr<seam::Hook> hook;         // answers requests in DOS's place; null: none
    std::vector<seam::Request> log;           // every int 21h request since ClearLog
    std::vector<seam::PortAccess> portLog;    // every port access since Reset
    std::shared_ptr<std::function<uint32_t()>> tickSource;  // stands in for the host clock; null: clock
    std::string* outputSink = nullptr;        // receives standard output; null: fd 1
    std::shared_ptr<std::function<void(uint8_t)>> exitHook;  // called by ExitProcess; null: _exit
    std::shared_ptr<std::function<void()>> bellHook;  // called instead of ringing the terminal
    // Sees every host read and write of the file requests; null: none.
    std::shared_ptr<std::function<seam::HostFault(const seam::HostCall&)>> hostHook;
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
