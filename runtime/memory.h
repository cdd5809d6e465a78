// memory.h - what running out of memory becomes, and why the way out needs none
// (private to runtime/).
//
// Every allocation of the program goes through operator new, and operator new calls the
// new handler when the host has no memory left. The handler here ends the file-channel
// operation in progress and raises a run-time error at the point of failure, so an
// allocation failure ends the run like any other failure of a run-time service: the
// report, the failure cleanup, exit code 255. Nothing is thrown (no std::bad_alloc
// reaches the program's code, so none is caught) and nothing unwinds.
//
// The way out allocates nothing: the failure report, the end sequence and the program's
// failure cleanup must work once memory is gone, and after a run-time error raised from
// inside an allocation. Everything they need is there before the run can fail:
//   - the report's texts are constants of the message table, and its code location is
//     formatted in place (report.cpp);
//   - a console line is put together in a static buffer that holds the longest text
//     (console.cpp);
//   - a channel's record and its buffer are made before its file is opened, so closing
//     the channels writes out what they hold without memory (channel.cpp);
//   - a DOS request copies nothing: the platform's request gate calls the caller's host
//     work by reference (platform/dos_request.h);
//   - the scramble pass's buffer is reserved before the first pass, and the working key
//     of a pass lives on the stack (driver/scramble.cpp), so the source is restored
//     through the handle held since the first pass;
//   - the packed file's name is kept before the file exists, and the current directory's
//     name table makes room for it before it is created, so the incomplete packed file
//     is removed by a name the table knows (driver/pack_file.cpp, platform/dos_names.h).
// Code on that way points here rather than stating the rule again.
#pragma once

#include "platform/error_number.h"

namespace runtime::memory {

// ============================================================================================
// The handler
// ============================================================================================

// Makes an allocation failure the run-time error "Out of memory" (7) from here on. The
// handler is also in place before the program's own static data is built; the start
// sequence calls this again, and it forgets any scope left by an earlier run.
void TakeAllocationFailures();

// ============================================================================================
// The error of the operation in progress
// ============================================================================================

// While it lives, an allocation failure is run-time error `number` instead: the text
// operations give 14 "Out of string space" for a text without memory. Scopes nest.
class FailureNumberScope {
public:
    explicit FailureNumberScope(ErrorNumber number);
    ~FailureNumberScope();
    FailureNumberScope(const FailureNumberScope&) = delete;
    FailureNumberScope& operator=(const FailureNumberScope&) = delete;

private:
    ErrorNumber previous_;
};

}  // namespace runtime::memory
