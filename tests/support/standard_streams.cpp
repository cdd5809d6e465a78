// standard_streams.cpp - the hook of standard_streams.h.
#include "tests/support/standard_streams.h"

#include <utility>

#include "tests/support/seam_script.h"

namespace platform::testsupport {

seam::Hook StandardStreamsAsFiles(seam::Hook then) {
    // The returned hook owns `then`, so it stays valid after this call ends.
    return [then = std::move(then)](const seam::Request& request) {
        if (request.function == dos_functions::kDeviceInformation && request.handle <= 1) {
            return seam::Answer::WithValue(kDiskFile);
        }
        // An empty hook must not be called, hence the test; handle 2 comes here too.
        return then ? then(request) : seam::Answer::PassOn();
    };
}

}  // namespace platform::testsupport
