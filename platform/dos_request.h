// dos_request.h - the request gate, through which every int 21h request goes (private to
// platform/).
//
// Each DOS function of the platform describes its request as a Request and hands the
// request gate the host work that carries it out. The gate logs the request, lets a test's
// hook answer it in DOS's place, raises critical errors through interrupt 24h and acts on
// the handler's answer as DOS does, and leaves the extended error (59h) behind. With this
// in one place every function fails, retries and reports the same way.
//
// The request record and the hook's answer are the program's own types: the gate reads
// them in every run. Only the state that logs requests and calls a hook belongs to tests.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <type_traits>

#include "platform/platform.h"

namespace platform {

// ============================================================================================
// DOS functions
// ============================================================================================

// The DOS functions the platform provides: AH, or AX for the 44xxh and 57xxh subfunctions.
// Host services without a DOS function of their own are numbered from F000h.
enum class DosFunction : uint16_t {
    kNone = 0,
    kDirectConsole = 0x06,
    kFlushKeyboard = 0x0C,
    kResetDisk = 0x0D,
    kSelectDrive = 0x0E,
    kGetDrive = 0x19,
    kSetDta = 0x1A,
    kSetVector = 0x25,
    kGetDta = 0x2F,
    kVersion = 0x30,
    kBreakFlag = 0x33,
    kGetVector = 0x35,
    kFreeSpace = 0x36,
    kCreate = 0x3C,
    kOpen = 0x3D,
    kClose = 0x3E,
    kRead = 0x3F,
    kWrite = 0x40,
    kDelete = 0x41,
    kSeek = 0x42,
    kDeviceInformation = 0x4400,
    kSetDeviceInformation = 0x4401,
    kCurrentDirectory = 0x47,
    kResizeMemory = 0x4A,
    kExit = 0x4C,
    kFindFirst = 0x4E,
    kFindNext = 0x4F,
    kExtendedError = 0x59,
    kGetFileTime = 0x5700,
    kSetFileTime = 0x5701,
    kCreateNew = 0x5B,
    kCommitFile = 0x68,
    kSameFile = 0xF001,
    kFindHole = 0xF002,
    kPunchHole = 0xF003,
    kHostEntry = 0xF004,
    kFirstFreeNumber = 0xF005,
    kCommitFolder = 0xF006,
    kDescribeFile = 0xF007,
    kLockFile = 0xF008,
    kHostPath = 0xF009,
};

}  // namespace platform

namespace platform::detail {

// ============================================================================================
// Requests and the answers a hook gives
// ============================================================================================

// One request as the hook and the log see it.
struct Request {
    DosFunction function = DosFunction::kNone;
    uint8_t al = 0;        // AL: access code (3Dh), method (42h), function (0Ch), flag (33h)
    uint16_t handle = 0;   // BX where the request takes a handle
    uint16_t count = 0;    // CX: bytes asked for (3Fh, 40h), attributes (3Ch, 4Eh)
    uint8_t drive = 0;     // DL: drive number (0Eh, 36h, 47h)
    std::string name{};    // the zero-terminated name of 3Ch, 3Dh, 41h, 4Eh, 5Bh, without the zero
    bool isWrite = false;  // the request changes the disk: a critical error a hook scripts is a write fault
};

// What a hook makes of a request.
struct Answer {
    enum Kind {
        Pass,      // carry the request out as usual
        Value,     // do not carry it out; succeed with AX = value
        Fail,      // do not carry it out; fail with DOS error code `code`
        Short,     // carry it out with at most `value` bytes transferred (3Fh, 40h)
        Critical,  // raise critical error `code` (isDisk) through interrupt 24h, then act
                   // on the handler's answer as DOS does
    };
    Kind kind = Pass;
    uint16_t value = 0;
    uint16_t code = 0;
    bool isDisk = true;
    // The extended error (59h) that the request leaves behind; 0: derived from `code`.
    uint16_t extendedError = 0;

    static Answer PassOn() { return {}; }
    static Answer WithValue(uint16_t v) { return {.kind = Value, .value = v}; }
    static Answer Failure(uint16_t c, uint16_t extended = 0) {
        return {.kind = Fail, .code = c, .extendedError = extended};
    }
    static Answer ShortTransfer(uint16_t bytes) { return {.kind = Short, .value = bytes}; }
    static Answer CriticalError(uint8_t c, bool disk = true, uint16_t extended = 0) {
        return {.kind = Critical, .code = c, .isDisk = disk, .extendedError = extended};
    }
};

// ============================================================================================
// Outcomes of host work
// ============================================================================================

// What carrying out a request on the host came to.
struct Outcome {
    enum Kind : uint8_t {
        Done,      // success; value is AX
        Error,     // failure with DOS error code `code`
        Critical,  // a device failure: critical error `code` goes to interrupt 24h
    };
    Kind kind = Done;
    uint16_t value = 0;
    uint16_t code = 0;
    uint16_t extended = 0;  // extended error left behind; 0: the code itself (19 + code when critical)
    bool isDisk = true;     // Critical: the device is a disk
    bool isWrite = false;   // Critical: the failed operation was a write

    static Outcome Success(uint16_t value) { return {.value = value}; }
    static Outcome Failure(uint16_t code, uint16_t extended = 0) {
        return {.kind = Error, .code = code, .extended = extended};
    }
    static Outcome Device(uint8_t code, bool isWrite) { return {.kind = Critical, .code = code, .isWrite = isWrite}; }
};

// The kind of host operation that failed; it picks the critical code of an I/O error.
enum class HostOperation : uint8_t {
    Read,   // I/O error: critical error 11, read fault
    Write,  // I/O error: critical error 10, write fault
    Other,  // I/O error: critical error 12, general failure
};

// The DOS answer to a failed host call (errno `error`). A full disk is not an error of
// its own here: the write paths turn it into a short write before they get this far.
Outcome FromHostError(int error, HostOperation operation);

// ============================================================================================
// The request gate
// ============================================================================================

inline constexpr uint32_t kNoLimit = UINT32_MAX;  // no scripted cap on the bytes transferred

struct RequestResult {
    DosAnswer answer;
    bool carried = false;    // the host work ran and gave this answer (outputs are filled in)
    uint16_t hookValue = 0;  // `value` of the hook's answer (BX of a failed 4Ah)
};

// The host work of a request, given the most bytes it may transfer: a reference to the
// caller's function object, which outlives the request. Nothing is copied, so no request
// needs memory, and the program's way out after running out of it can still use files.
class HostWork {
public:
    // clang-format off
    template <typename Work>
        requires(!std::same_as<std::remove_cvref_t<Work>, HostWork>)
    HostWork(const Work& work)  // implicit, so that a request takes its lambda as it stands
        : object_(&work), call_([](const void* object, uint32_t limit) {
              return (*static_cast<const Work*>(object))(limit);
          }) {}
    // clang-format on

    Outcome operator()(uint32_t limit) const { return call_(object_, limit); }

private:
    const void* object_;
    Outcome (*call_)(const void* object, uint32_t limit);
};

// Makes one request.
RequestResult MakeRequest(const Request& request, const HostWork& work);
// The number of the first request of the run of requests, up to the one being made, that
// only asked about the file of `handle` (seeks, its time, its holes, its device): what
// the host said of the file since then still holds, as if another program's change came
// a moment later. The number of the request being made when it is no such request.
uint64_t QuietSince(uint16_t handle);
// The request being made, which has just opened `handle`, begins such a run for it: what
// the open found of the file holds for the requests that only ask about it next. Gives
// the request's number.
uint64_t AskingFromOpen(uint16_t handle);

// ============================================================================================
// Extended error and critical errors (dos_errors.cpp)
// ============================================================================================

void SetExtendedError(uint16_t code);

// Calls the handler that interrupt 24h holds now and gives its answer (Fail for an answer
// outside DOS's four).
CriticalAction RaiseCriticalError(const CriticalError& error);

}  // namespace platform::detail
