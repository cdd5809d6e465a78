// dos_request.cpp - the request gate, through which every int 21h request of the platform
// goes.
//
// The order is DOS's: the request is made (a test's hook may answer it first), a device
// failure calls the interrupt 24h handler with the extended error already set (handlers
// read it through 59h), and the handler's answer decides: ignore completes the request
// with nothing transferred, retry makes it again, fail gives error 83, terminate ends the
// process with 255. The extended error keeps the code of the device failure after a fail
// answer, so that a caller can still tell a sharing violation from a full disk.
#include "platform/dos_request.h"

#include "platform/internal.h"
#include "platform/seam_link.h"

namespace platform::detail {

SeamState* gSeam = nullptr;

namespace {

// Faithful: DOS's extended error for critical error n is 19 + n (19 write-protected ... 31
// general failure), so critical error 13 reads as a sharing violation.
constexpr uint16_t kFirstCriticalExtendedError = 19;
constexpr uint8_t kTerminateExitCode = 255;

Answer AskHook(const Request& request) {
    if (gSeam == nullptr || !gSeam->hook) return Answer::PassOn();
    return CallHook(gSeam->hook, request);
}

uint64_t gRequests = 0;  // requests made so far

// The run of requests that only ask about one open file: seeks, its time, its holes, its
// device information, its facts for a crash record. Any other request ends it.
constexpr uint16_t kNoStreak = UINT16_MAX;
uint16_t gStreakHandle = kNoStreak;
uint64_t gStreakStart = 0;

bool OnlyAsks(const Request& request) {
    switch (request.function) {
        case DosFunction::kSeek:
        case DosFunction::kGetFileTime:
        case DosFunction::kFindHole:
        case DosFunction::kDescribeFile:
        case DosFunction::kDeviceInformation: return true;
        default: return false;
    }
}

// Requests that touch no file at all leave such a run as it is: the toolbox's frame
// around each routine makes them, and the crash record's questions of names and
// identities.
bool TouchesNoFile(const Request& request) {
    switch (request.function) {
        case DosFunction::kVersion:
        case DosFunction::kGetVector:
        case DosFunction::kSetVector:
        case DosFunction::kExtendedError:
        case DosFunction::kBreakFlag:
        case DosFunction::kSameFile:               // compares two open files' identities, and changes nothing
        case DosFunction::kHostPath: return true;  // a name's host path: its folders are read, no file
        default: return false;
    }
}

}  // namespace

uint64_t QuietSince(uint16_t handle) { return handle == gStreakHandle ? gStreakStart : gRequests; }

uint64_t AskingFromOpen(uint16_t handle) {
    gStreakHandle = handle;
    gStreakStart = gRequests;
    return gRequests;
}

RequestResult MakeRequest(const Request& request, const HostWork& work) {
    ++gRequests;
    if (!TouchesNoFile(request) && (!OnlyAsks(request) || request.handle != gStreakHandle)) {
        gStreakHandle = OnlyAsks(request) ? request.handle : kNoStreak;
        gStreakStart = gRequests;
    }
    if (gSeam != nullptr) gSeam->log.push_back(request);
    for (;;) {
        const Answer answer = AskHook(request);
        RequestResult result;
        result.hookValue = answer.value;
        Outcome outcome;
        switch (answer.kind) {
            case Answer::Value: outcome = Outcome::Success(answer.value); break;
            case Answer::Fail: outcome = Outcome::Failure(answer.code); break;
            case Answer::Critical:
                outcome = Outcome::Device(static_cast<uint8_t>(answer.code), request.isWrite);
                outcome.isDisk = answer.isDisk;
                break;
            case Answer::Short:
                outcome = work(answer.value);
                result.carried = true;
                break;
            case Answer::Pass:
            default:
                outcome = work(kNoLimit);
                result.carried = true;
                break;
        }

        if (outcome.kind == Outcome::Critical) {
            result.carried = false;
            const uint16_t extended = answer.extendedError != 0 ? answer.extendedError
                                      : outcome.extended != 0   ? outcome.extended
                                                                : kFirstCriticalExtendedError + outcome.code;
            SetExtendedError(extended);
            CriticalError error;
            error.code = static_cast<uint8_t>(outcome.code);
            error.isDisk = outcome.isDisk;
            error.isWrite = outcome.isWrite;
            error.drive = kDriveC;
            switch (RaiseCriticalError(error)) {
                case CriticalAction::Ignore: result.answer = {false, 0}; return result;
                case CriticalAction::Retry: continue;
                case CriticalAction::Terminate: ExitProcess(kTerminateExitCode);
                case CriticalAction::Fail:
                default: result.answer = {true, kErrorFailOnInt24}; return result;
            }
        }
        if (outcome.kind == Outcome::Error) {
            SetExtendedError(answer.extendedError != 0 ? answer.extendedError
                             : outcome.extended != 0   ? outcome.extended
                                                       : outcome.code);
            result.answer = {true, outcome.code};
            return result;
        }
        if (answer.extendedError != 0) SetExtendedError(answer.extendedError);
        result.answer = {false, outcome.value};
        return result;
    }
}

}  // namespace platform::detail
