// text_build.h - how the text operations meet a lack of memory (private to runtime/).
//
// A text operation that cannot get memory for its result raises error 14 "Out of string
// space" where the allocation fails, rather than the "Out of memory" of other allocations.
#pragma once

#include "runtime/memory.h"
#include "runtime/messages.h"
#include "runtime/runtime.h"

namespace runtime::text {

// The text that `build` makes, or the run-time error when memory runs out.
template <typename Build>
Text BuildText(Build build) {
    const memory::FailureNumberScope noStringSpace(ErrorNumber::kOutOfStringSpace);
    return build();
}

}  // namespace runtime::text
