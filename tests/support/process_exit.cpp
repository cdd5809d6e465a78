// process_exit.cpp - the process end as an exception, of process_exit.h.
#include "tests/support/process_exit.h"

#include <gtest/gtest.h>

#include "platform/seam.h"

namespace platform::testsupport {

void ThrowOnExit() {
    seam::SetExitHook([](uint8_t code) { throw ProcessExit{code}; });
}

std::optional<int> ExitCodeIfEnded(const std::function<void()>& body) {
    try {
        // Only ProcessExit is caught below; another exception from `body` goes on to the caller.
        body();
    } catch (const ProcessExit& ended) {
        return ended.code;
    }
    return std::nullopt;
}

int ExitCodeOf(const std::function<void()>& body) {
    const std::optional<int> code = ExitCodeIfEnded(body);
    // ADD_FAILURE does not return, so the -1 below is reached; a real code, being a uint8_t, is 0
    // to 255.
    if (!code) ADD_FAILURE() << "the process did not end";
    return code.value_or(-1);
}

}  // namespace platform::testsupport
