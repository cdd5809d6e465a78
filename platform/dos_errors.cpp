// dos_errors.cpp - host errors as DOS answers, the extended error, critical-error dispatch.
//
// The mapping is fixed by what DOS programs expect to see: 2, 3, 4, 5, 6 for the ordinary
// failures, a critical error for a write-protected disk and for I/O errors (the program's
// interrupt 24h handler decides what happens then), and 31 for everything a DOS disk could
// not produce. A host out of memory is the program's to meet, as a failed allocation is:
// its new handler is called first, and only if it returns is the answer DOS's 8. The
// extended error keeps the code of the last failure with DOS's class, action and locus.
#include <cerrno>
#include <new>

#include "platform/dos_request.h"
#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

namespace {

// ============================================================================================
// Extended error table
// ============================================================================================

// DOS's error classes, suggested actions and loci of 59h.
enum : uint8_t {
    kClassOutOfResource = 1,
    kClassAuthorization = 3,
    kClassApplication = 7,
    kClassNotFound = 8,
    kClassLocked = 10,
    kClassMedia = 11,
    kClassExists = 12,
    kClassUnknown = 13,
};
enum : uint8_t { kActionDelayRetry = 2, kActionUser = 3, kActionAbort = 4, kActionIntervene = 7 };
enum : uint8_t { kLocusUnknown = 1, kLocusBlock = 2, kLocusMemory = 5 };

struct ExtendedInfo {
    uint16_t first;  // codes first..last share the description
    uint16_t last;
    uint8_t errorClass;
    uint8_t action;
    uint8_t locus;
};

// Class, action and locus of each extended code that the platform leaves behind.
constexpr ExtendedInfo kExtendedInfo[] = {
    {2, 3, kClassNotFound, kActionUser, kLocusBlock},        {4, 4, kClassOutOfResource, kActionAbort, kLocusUnknown},
    {5, 5, kClassAuthorization, kActionUser, kLocusBlock},   {6, 6, kClassApplication, kActionAbort, kLocusUnknown},
    {7, 8, kClassOutOfResource, kActionAbort, kLocusMemory}, {12, 12, kClassApplication, kActionAbort, kLocusUnknown},
    {15, 15, kClassNotFound, kActionUser, kLocusBlock},      {18, 18, kClassNotFound, kActionUser, kLocusBlock},
    {19, 31, kClassMedia, kActionIntervene, kLocusBlock},    {32, 33, kClassLocked, kActionDelayRetry, kLocusBlock},
    {80, 80, kClassExists, kActionUser, kLocusBlock},        {82, 82, kClassOutOfResource, kActionAbort, kLocusBlock},
};

uint16_t gExtendedError = 0;

ExtendedError Describe(uint16_t code) {
    ExtendedError result;
    result.code = code;
    if (code == 0) return result;
    result.errorClass = kClassUnknown;
    result.action = kActionAbort;
    result.locus = kLocusUnknown;
    for (const ExtendedInfo& info : kExtendedInfo) {
        if (code >= info.first && code <= info.last) {
            result.errorClass = info.errorClass;
            result.action = info.action;
            result.locus = info.locus;
        }
    }
    return result;
}

// I/O errors: critical codes 11 read fault, 10 write fault, 12 general failure.
constexpr uint8_t kCriticalWriteProtected = 0;
constexpr uint8_t kCriticalWriteFault = 10;
constexpr uint8_t kCriticalReadFault = 11;
constexpr uint8_t kCriticalGeneralFailure = 12;

}  // namespace

// ============================================================================================
// Extended error (59h)
// ============================================================================================

ExtendedError GetExtendedError() {
    const detail::Request request{.function = DosFunction::kExtendedError};
    const detail::RequestResult result =
        detail::MakeRequest(request, [](uint32_t) { return detail::Outcome::Success(gExtendedError); });
    if (result.answer.failed) return Describe(gExtendedError);
    return Describe(result.answer.value);
}

namespace detail {

void SetExtendedError(uint16_t code) { gExtendedError = code; }

// ============================================================================================
// Host errors
// ============================================================================================

Outcome FromHostError(int error, HostOperation operation) {
    switch (error) {
        case ENOENT: return Outcome::Failure(kErrorFileNotFound);
        case ENOTDIR: return Outcome::Failure(kErrorPathNotFound);
        case EACCES:
        case EPERM:
        case EISDIR:
        case ETXTBSY: return Outcome::Failure(kErrorAccessDenied);
        case EMFILE:
        case ENFILE: return Outcome::Failure(kErrorTooManyOpenFiles);
        case EBADF: return Outcome::Failure(kErrorInvalidHandle);
        case ENOMEM:
            if (const std::new_handler handler = std::get_new_handler()) handler();
            return Outcome::Failure(kErrorInsufficientMemory);
        case EROFS: return Outcome::Device(kCriticalWriteProtected, true);
        case EIO:
            switch (operation) {
                case HostOperation::Read: return Outcome::Device(kCriticalReadFault, false);
                case HostOperation::Write: return Outcome::Device(kCriticalWriteFault, true);
                case HostOperation::Other: break;
            }
            return Outcome::Device(kCriticalGeneralFailure, false);
        default: return Outcome::Failure(kErrorGeneralFailure);
    }
}

// ============================================================================================
// Critical errors
// ============================================================================================

CriticalAction RaiseCriticalError(const CriticalError& error) {
    const CriticalHandler handler = CriticalVector();
    if (handler == nullptr) return CriticalAction::Fail;
    const CriticalAction action = handler(error);
    switch (action) {
        case CriticalAction::Ignore:
        case CriticalAction::Retry:
        case CriticalAction::Terminate:
        case CriticalAction::Fail: return action;
    }
    return CriticalAction::Fail;
}

}  // namespace detail

}  // namespace platform
