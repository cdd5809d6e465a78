// internal.h - what the platform's units ask of each other (private to platform/).
//
// Each unit owns its state; the few things another unit needs of it are declared here,
// next to the reset that seam::Restart uses to bring it back to its start value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace platform::detail {

// ============================================================================================
// Constants shared by the units
// ============================================================================================

inline constexpr uint8_t kDriveC = 2;          // C: where 0 = A (0Eh, 19h, critical errors)
inline constexpr uint8_t kDriveCOneBased = 3;  // C: where 1 = A (36h, 47h, the DTA)
inline constexpr uint8_t kCarriageReturn = 13;

// ============================================================================================
// Process (dos_process.cpp)
// ============================================================================================

// True while a terminating signal waits to be taken (the waits of the console end on it).
bool TerminationPending();
// Waits until descriptor `fd` can be read (or written, `forWriting`) without blocking, or
// a terminating signal is recorded. False when one is: the caller gives up its request,
// so that the program comes to take the signal.
bool AwaitReady(int fd, bool forWriting);
// The handler in interrupt vector 24h now.
CriticalHandler CriticalVector();
// Vectors 23h and 24h back to the platform's own handlers.
void RestoreStartVectors();
// Break flag off, no pending termination signal.
void ResetProcessState();

// ============================================================================================
// Files, searches, names, paths
// ============================================================================================

void CloseAllFiles();                 // dos_files.cpp: every file handle closed, 0..2 open again
int HostDescriptor(uint16_t handle);  // dos_files.cpp: the host descriptor of an open handle, else -1
// dos_sharing.cpp: applies 3Dh's sharing mode `sharing` to the new descriptor `fd`,
// opened with `access`. A refusal is the outcome to answer; the caller closes `fd`.
struct Outcome;
Outcome ApplySharingMode(int fd, uint8_t access, uint8_t sharing);
// dos_leftovers.cpp: a sharing violation when the file at host path `path`, open on `fd`,
// is a crash record or is named by a whole one beside it or in the current folder.
Outcome CheckNotHeldByRecord(const std::string& path, int fd);
void ForgetSearches();       // dos_find.cpp: search slots emptied, the DTA back to its own record
void ForgetNames();          // dos_names.cpp: every DOS name given so far dropped
void MapWorkingDirectory();  // dos_paths.cpp: the host's working directory as C:'s current one

// ============================================================================================
// Console, BIOS, ports
// ============================================================================================

// Writes to standard output (or the seam's capture). Gives the bytes written, or -1 with
// errno set.
long WriteStandardOutput(const void* bytes, size_t count);
uint32_t ReadTickCount();  // bios.cpp: the BIOS tick count now
void ResetVideo();         // bios.cpp: cursor column 0
void ResetPorts();         // ports.cpp: timer and speaker as at start

}  // namespace platform::detail
