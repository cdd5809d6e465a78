// seam.h - the test seam of the platform: scripted answers and injected faults.
//
// A healthy host never shows critical errors, DOS 2 or DOS 1, sharing violations, a
// drive without a disk or a failed memory request. Tests reach those paths here: a hook
// sees every request before it is carried out and may answer it in DOS's place, fail
// it, shorten it, or raise a critical error through the program's interrupt 24h handler.
// The seam also logs requests and port accesses, stands in for the tick clock, the
// console and the keyboard, and catches the process end.
//
// Only tests include this header. The program as shipped never calls it, and nothing
// outside a test (no option, no environment variable, no file) can switch it on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::seam {

// One request as the hook and the log see it.
struct Request {
    uint16_t function = 0;   // AH; AX for the 44xxh and 57xxh subfunctions (0x4400, 0x5701)
    uint8_t al = 0;          // AL: access code (3Dh), method (42h), function (0Ch), flag (33h)
    uint16_t handle = 0;     // BX where the request takes a handle
    uint16_t count = 0;      // CX: bytes asked for (3Fh, 40h), attributes (3Ch, 4Eh)
    uint8_t drive = 0;       // DL: drive number (0Eh, 36h, 47h)
    std::string name;        // the zero-terminated name of 3Ch, 3Dh, 41h, 4Eh, 5Bh, without the zero
};

// What the hook makes of a request.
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
    static Answer WithValue(uint16_t v) { Answer a; a.kind = Value; a.value = v; return a; }
    static Answer Failure(uint16_t c, uint16_t extended = 0) {
        Answer a; a.kind = Fail; a.code = c; a.extendedError = extended; return a;
    }
    static Answer ShortTransfer(uint16_t bytes) { Answer a; a.kind = Short; a.value = bytes; return a; }
    static Answer CriticalError(uint8_t c, bool disk = true, uint16_t extended = 0) {
        Answer a; a.kind = Critical; a.code = c; a.isDisk = disk; a.extendedError = extended; return a;
    }
};

using Hook = std::function<Answer(const Request&)>;

// Installs the hook (an empty function removes it). Requests 30h (version), 59h
// (extended error: Value gives the code), 4400h (device information), 4Ah (memory),
// 36h (free space), 0Ch (keyboard: Value gives the key) are all scriptable this way.
void SetHook(Hook hook);

// Every request made since the last ClearLog, in order.
const std::vector<Request>& Log();
void ClearLog();

// Port accesses, in order.
struct PortAccess {
    bool out = false;   // PortOut; false for PortIn
    uint16_t port = 0;
    uint8_t value = 0;  // the value written, or the value read
};
const std::vector<PortAccess>& PortLog();

// Replaces the host clock as the source of the BIOS tick count (ticks since midnight).
// The function is asked afresh at every read. An empty function restores the clock.
void SetTickSource(std::function<uint32_t()> ticks);

// Everything that would reach standard output (handle 1, 06h, BIOS video) is appended to
// `sink` instead; nullptr restores the real standard output.
void CaptureOutput(std::string* sink);

// ExitProcess calls `onExit` instead of ending the process. The function must not return
// (a test throws from it).
void SetExitHook(std::function<void(uint8_t code)> onExit);

// ============================================================================================
// Host calls under the file requests
// ============================================================================================

// One host read or write that 3Fh, 40h or the console makes; a request may make several
// (a file is read to the count, a write goes on until every byte is out).
struct HostCall {
    bool write = false;
    uint16_t handle = 0;   // the DOS handle of the request (1 for the console)
    size_t count = 0;      // bytes the call is about to ask for
};

// What the host hook makes of such a call: `error` other than 0 fails it with that errno
// without making it; otherwise it is made, moving at most `most` bytes.
struct HostFault {
    size_t most = SIZE_MAX;
    int error = 0;
};

// Installs the host hook (an empty function removes it). Reset removes it.
void SetHostHook(std::function<HostFault(const HostCall&)> hook);

// Back to the healthy host: no hooks, empty logs, host clock, real output, real exit,
// vectors 23h and 24h back to their start values.
void Reset();

// ============================================================================================
// Additions for tests that start afresh
// ============================================================================================

// `ring` is called instead of ringing the terminal's bell when the speaker sounds (bits 0
// and 1 of port 61h both become set); an empty function restores the terminal's bell.
// Reset removes it.
void SetBellHook(std::function<void()> ring);

// Everything Reset does, and besides the state that PlatformStart leaves (the command
// tail and the signal dispositions aside): every file handle closed (0, 1 and 2 open
// again), the DOS names given so far forgotten, the host's working directory mapped
// afresh as C:'s current directory, search slots emptied and the DTA back to the
// platform's own record, break flag off, extended error 0, ports and cursor column as at
// start, no pending termination signal. For a test fixture's SetUp, after it has moved
// into its own directory.
//
// (C:'s current directory follows the host's working directory anyway: a name resolved
// after a chdir maps the new working directory. The platform itself never changes it.)
void Restart();

// Where the requests keep their arguments, besides the fields named above: `drive` (DL)
// holds the character of 06h and the flag of 33h AL=1; `count` holds the paragraphs of
// 4Ah; `al` holds the interrupt number of 25h and 35h and the exit code of 4Ch; 59h has
// `handle` 0. What a Value answer gives: 30h the version (AL major, AH minor), 0Eh the
// number of drives, 19h the current drive, 33h the flag, 36h the sectors per cluster,
// 42h the new position, 5700h the time, 3Fh and 40h the byte count, 3Ch, 3Dh and 5Bh the
// handle. A Value answer leaves every other output (the DTA, a buffer, a path) untouched.
// Fail of 36h gives the invalid-drive answer FFFFh; Fail of 4Ah puts the answer's `value`
// into `largest`. The hook sees 4Ch but cannot keep the process alive. A Retry answer of
// the interrupt 24h handler asks the hook again; the log holds the request once.

}  // namespace platform::seam
