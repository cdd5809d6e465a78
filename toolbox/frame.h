// frame.h - the call frame of the toolbox's directory and file routines (private to
// toolbox/ and its tests).
//
// A framed routine opens a Frame, makes every DOS request through DosCall and tests the
// answer's `critical` member right after each request: when it is set, a critical error
// struck that request and the routine returns its recovery result at once, making no
// further DOS request. The Frame's destructor puts interrupt 24h back on every way out,
// so the recovery path needs no non-local exit.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace toolbox {

// ============================================================================================
// Toolbox codes
// ============================================================================================

// Codes that the routines hand to MapDosError for conditions of their own: the codes of
// platform's ToolboxCondition, whose rows give both the error state's number and what a
// file channel raises for the same condition.
enum ToolboxCode : uint16_t {
    kCodeNoError = static_cast<uint16_t>(platform::ToolboxCondition::kNoError),
    kCodeBadHandle = static_cast<uint16_t>(platform::ToolboxCondition::kBadHandle),
    kCodeBadName = static_cast<uint16_t>(platform::ToolboxCondition::kBadName),
    kCodeShortWrite = static_cast<uint16_t>(platform::ToolboxCondition::kShortWrite),
    kCodeShortRead = static_cast<uint16_t>(platform::ToolboxCondition::kShortRead),
    kCodeBadBuffer = static_cast<uint16_t>(platform::ToolboxCondition::kBadBuffer),
    kCodeLockViolation = static_cast<uint16_t>(platform::ToolboxCondition::kLockViolation),
    kCodeSharingViolation = static_cast<uint16_t>(platform::ToolboxCondition::kSharingViolation),
};

// ============================================================================================
// Error state
// ============================================================================================

// Each sets the error state, and what a channel would raise for the same failure, from the
// row of platform's table of DOS answers, and MapDosError hands the code back unchanged.
// A critical-error code (13 and above share the last row):
void MapCriticalError(uint8_t code);
// A DOS error code (33 and above share the last row):
uint16_t MapDosError(uint16_t code);
// A condition of the toolbox's own, which the table reads apart from DOS's code of the
// same number:
uint16_t MapDosError(ToolboxCode code);

// ============================================================================================
// Frame
// ============================================================================================

// Saves interrupt 24h, installs CriticalErrorHandler, asks DOS for its version, sets the
// error state to 0 and clears the critical-error flag. The three requests go to DOS
// directly, not through DosCall. Faithful: nothing carries over from one entry to the
// next; the vector is saved and the version asked every time.
void ToolboxEnter();
// Puts the saved interrupt 24h vector back.
void ToolboxLeave();

// The frame of one framed routine: ToolboxEnter on construction, ToolboxLeave on every
// way out.
class Frame {
public:
    Frame() { ToolboxEnter(); }
    ~Frame() { ToolboxLeave(); }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
};

// The major version that DOS reported at the last frame entry.
uint8_t DosMajorVersion();

// Installed on interrupt 24h for the length of a frame: records the error number of the
// critical error, sets the critical-error flag and answers Ignore. Faithful: it never
// retries and asks nobody.
platform::CriticalAction CriticalErrorHandler(const platform::CriticalError& error);

// Gives whether the critical-error flag is set and clears it.
bool TakeCriticalErrorFlag();

// DOS's answer to one request of a framed routine, and whether a critical error struck
// it. When `critical` is set the answer is meaningless: DOS was told to ignore the error.
template <typename Answer>
struct FramedAnswer {
    Answer answer;
    bool critical;
};

// Makes one DOS request (a callable that returns DOS's answer) and reports whether the
// critical-error handler ran during it.
template <typename Request>
auto DosCall(Request request) -> FramedAnswer<decltype(request())> {
    auto answer = request();
    return {answer, TakeCriticalErrorFlag()};
}

// DOS's error code in a failed answer: AX in a plain answer, `error` in the wider ones.
inline uint16_t ErrorCodeOf(const platform::DosAnswer& answer) { return answer.value; }
template <typename WideAnswer>
uint16_t ErrorCodeOf(const WideAnswer& answer) {
    return answer.error;
}

// Whether a request of a framed routine failed: a critical error struck it (the handler
// has set the error state), or DOS refused it, and then its code goes to MapDosError.
// Either way the routine gives its failure result next.
template <typename Answer>
bool Failed(const FramedAnswer<Answer>& call) {
    if (call.critical) return true;
    if (!call.answer.failed) return false;
    MapDosError(ErrorCodeOf(call.answer));
    return true;
}

// ============================================================================================
// Extended error and names
// ============================================================================================

// The extended error of the last failure, read through DOS function 59h.
struct ExtendedErrorAnswer {
    uint16_t code;   // toolbox code 31 or 30 for a sharing or lock violation, else DOS's code
    bool violation;  // true for a sharing or lock violation
};
ExtendedErrorAnswer ExtendedErrorCode();

// Under DOS 3 and later, turns an access-denied code (5) that is really a sharing or lock
// violation into toolbox code 31 or 30; every other code passes unchanged.
uint16_t RefineAccessDenied(uint16_t code);

inline constexpr size_t kMaxNameLength = 64;  // bytes of a file name that DOS is handed

// Copies the name into the name buffer with a terminating zero. False, and the buffer
// untouched, for an empty name or one longer than 64 bytes (the caller maps kCodeBadName).
// Faithful: no other check, no trimming of blanks, no change of case.
bool MakeAsciizName(const std::string& name);
// The name buffer as DOS is handed it.
const char* AsciizName();

}  // namespace toolbox
