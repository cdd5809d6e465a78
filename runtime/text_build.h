// text_build.h - how the text operations meet a lack of memory (private to runtime/).
//
// A text operation that cannot get memory for its result raises error 14 "Out of string
// space"; this is the one place where an allocation failure becomes a run-time error.
#pragma once

#include <new>

#include "runtime/messages.h"
#include "runtime/runtime.h"

namespace runtime::text {

// The text that `build` makes, or the run-time error when memory runs out.
template <typename Build>
Text BuildText(Build build) {
    try {
        return build();
    } catch (const std::bad_alloc&) {
        RaiseError(messages::kErrorOutOfStringSpace);
    }
}

}  // namespace runtime::text
