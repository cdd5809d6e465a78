// seam.cpp - the test seam: scripted answers, logs, tick source, output capture, exit hook.
//
// Only test programs call these functions, so only they link this file, and its static
// initialiser is what connects the platform to the seam's state (seam_link.h). In the
// shipped program the file is absent and the platform runs with no seam at all.
#include "platform/seam.h"

#include "platform/dos_request.h"
#include "platform/internal.h"
#include "platform/seam_link.h"

namespace platform::seam {

namespace {

detail::SeamState gState;

// Connects the platform to the seam before main runs.
struct Link {
    Link() { detail::gSeam = &gState; }
};
const Link gLink;

}  // namespace

namespace {

// The slot of a hook: null for an empty function.
template <typename Function>
std::shared_ptr<Function> Held(Function function) {
    return function ? std::make_shared<Function>(std::move(function)) : nullptr;
}

}  // namespace

void SetHook(Hook hook) { gState.hook = Held(std::move(hook)); }

const std::vector<Request>& Log() { return gState.log; }

void ClearLog() { gState.log.clear(); }

const std::vector<PortAccess>& PortLog() { return gState.portLog; }

void SetTickSource(std::function<uint32_t()> ticks) { gState.tickSource = Held(std::move(ticks)); }

void CaptureOutput(std::string* sink) { gState.outputSink = sink; }

void SetExitHook(std::function<void(uint8_t code)> onExit) { gState.exitHook = Held(std::move(onExit)); }

void SetBellHook(std::function<void()> ring) { gState.bellHook = Held(std::move(ring)); }

void SetHostHook(std::function<HostFault(const HostCall&)> hook) { gState.hostHook = Held(std::move(hook)); }

void Reset() {
    gState.hook = nullptr;
    gState.log.clear();
    gState.portLog.clear();
    gState.tickSource = nullptr;
    gState.outputSink = nullptr;
    gState.exitHook = nullptr;
    gState.bellHook = nullptr;
    gState.hostHook = nullptr;
    detail::RestoreStartVectors();
}

void Restart() {
    Reset();
    detail::CloseAllFiles();
    detail::ForgetSearches();
    detail::ForgetNames();
    detail::MapWorkingDirectory();
    detail::ResetProcessState();
    detail::SetExtendedError(0);
    detail::ResetPorts();
    detail::ResetVideo();
}

}  // namespace platform::seam
