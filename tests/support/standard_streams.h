// standard_streams.h - standard input and output as disk files, whatever the tests run on.
//
// A failure report waits for a key when standard input and output are the console; under
// this hook the device information of handles 0 and 1 says "a disk file", so that no run of
// a test waits for one and every run prints the same bytes, in a terminal or not.
#pragma once

#include <cstdint>

#include "platform/seam.h"

namespace platform::testsupport {

inline constexpr uint16_t kDiskFile = 0x02;  // device information (4400h) of a file on C:

// A hook that answers the device information of standard input and output with kDiskFile
// and hands every other request to `then` (none: DOS's own answer).
seam::Hook StandardStreamsAsFiles(seam::Hook then = {});

}  // namespace platform::testsupport
