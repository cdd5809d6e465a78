// process_exit.h - the end of the process, caught in-process by a test.
//
// The platform's ExitProcess ends the process; under ThrowOnExit it throws ProcessExit
// instead, so a test can run a refusal, a run-time error or the end sequence and look at
// the exit code and what was printed before it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace platform::testsupport {

// What ExitProcess throws under ThrowOnExit.
struct ProcessExit {
    uint8_t code;
};

// Makes ExitProcess (and a critical error's terminate answer) throw ProcessExit.
void ThrowOnExit();

// Runs `body`; gives the exit code when it ended the process, nothing when it came back.
std::optional<int> ExitCodeIfEnded(const std::function<void()>& body);

// Runs `body`, which must end the process, and gives the exit code; a body that comes back
// fails the test and gives -1.
int ExitCodeOf(const std::function<void()>& body);

}  // namespace platform::testsupport
