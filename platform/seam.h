// seam.h - the test seam of the platform: scripted answers and injected faults.
//
// A healthy host never shows critical errors, DOS 2 or DOS 1, sharing violations, a
// drive without a disk or a failed memory request. Tests reach those paths here: a hook
// sees every request before it is carried out and may answer it in DOS's place, fail
// it, shorten it, or raise a critical error through the program's interrupt 24h handler.
// The seam also logs requests and port accesses, stands in for the tick clock, the
// console and the keyboard, and catches the process end.
//
// Only tests include this header and only tests link its library, tolva_seam (a test
// checks that the shipped programs hold none of it). Nothing outside a test (no option,
// no environment variable, no file) can switch it on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/seam_link.h"

namespace platform::seam {

// The DOS functions, the request record, a hook's answer and the hook itself, as the
// platform's request gate reads them (platform/dos_request.h, platform/seam_link.h).
using DosFunction = platform::DosFunction;
using Request = detail::Request;
using Answer = detail::Answer;
using Hook = detail::Hook;

// Installs the hook (an empty function removes it). Requests 30h (version), 59h
// (extended error: Value gives the code), 4400h (device information), 4Ah (memory),
// 36h (free space), 0Ch (keyboard: Value gives the key) are all scriptable this way.
void SetHook(Hook hook);

// Every request made since the last ClearLog, in order.
const std::vector<Request>& Log();
void ClearLog();

// Port accesses, in order.
using PortAccess = detail::PortAccess;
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

// One host read or write under 3Fh, 40h or the console, and what the host hook makes of
// it (platform/seam_link.h).
using HostCall = detail::HostCall;
using HostFault = detail::HostFault;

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
