// internal.h - what the platform's units ask of each other (private to platform/).
//
// Each unit owns its state; the few things another unit needs of it are declared here,
// next to the reset that seam::Restart uses to bring it back to its start value.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

void CloseAllFiles();  // dos_files.cpp: every file handle closed, 0..2 open again
// dos_files.cpp: when the host has no descriptor left for a request, gives back one that
// the process holds for its convenience only: the folder watches' (for good), or that of
// a handle whose file another handle has open too (the two then share one). False when
// there is none such.
bool GiveBackDescriptor();
// dos_names.cpp: ends every folder watch and allows no more, so that the tables follow
// their folders by their timestamps alone. False when there was none.
bool GiveBackWatches();
int HostDescriptor(uint16_t handle);  // dos_files.cpp: the host descriptor of an open handle, else -1
// dos_files.cpp: fstat of an open handle's file, taken afresh unless the request before
// this one took it on the same file handle. 0, or the errno of the failure (EBADF: no
// such handle).
int FileStatus(uint16_t handle, struct stat& status);
// dos_files.cpp: the device and inode of the file that `handle` has open, as its open
// found them (an open file keeps its identity); false for a standard stream or no handle.
bool FileIdentity(uint16_t handle, dev_t& device, ino_t& inode);
// dos_sharing.cpp: applies 3Dh's sharing mode `sharing` to the new descriptor `fd`,
// opened with `access` (`status`: what the host says of its file, when known). A refusal
// is the outcome to answer; the caller closes `fd`.
struct Outcome;
Outcome ApplySharingMode(int fd, uint8_t access, uint8_t sharing, const struct stat* status = nullptr);
// dos_sharing.cpp: the lock of the deny read/write mode taken off `fd`, for a handle that
// closes while another handle goes on with its descriptor.
void ReleaseSharingMode(int fd);
// dos_leftovers.cpp: a sharing violation when the file at host path `path`, open on `fd`
// with `status`, is a crash record or is named by a whole one beside it or in the current
// folder. `realPath` receives the file's full path, links resolved (empty when the host
// cannot tell).
Outcome CheckNotHeldByRecord(const std::string& path, int fd, const struct stat& status, std::string& realPath);
// dos_files.cpp: whether a handle of this process holds the lock of the deny read/write
// mode on the file at host path `path`, as the handle's open or create named it. Such a
// file is no leftover of a run that has died.
bool HeldLockedHere(std::string_view path);
// dos_files.cpp: the lock that F008h takes is on `handle`'s file now, whose full path,
// links resolved, is `resolvedPath` (empty when the host cannot tell), for HeldLockedHere.
void MarkLocked(uint16_t handle, std::string resolvedPath);
// dos_files.cpp: the full path, links resolved, that the check of `handle`'s open or its
// lock found; nullptr when none did.
const std::string* ResolvedPath(uint16_t handle);
void ForgetSearches();       // dos_find.cpp: search slots emptied, the DTA back to its own record
void ForgetNames();          // dos_names.cpp: every DOS name given so far dropped
void MapWorkingDirectory();  // dos_paths.cpp: the host's working directory as C:'s current one
// host_ahead.cpp: makes the new file at host path `path` by linking the file that work
// done ahead offered (OfferNewFile) under it: true, with `fd` a descriptor of its own and
// `length` its bytes; false with `taken` when an entry has the name (the offer stands);
// false without it when there is no offer or the host cannot link it, and the caller
// makes an empty file as always.
bool LinkOfferedFile(const std::string& path, int& fd, int64_t& length, bool& taken);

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
