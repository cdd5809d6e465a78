// channels.h - the file channels' private interface (private to runtime/).
//
// The start sequence installs the channels' critical-error handler on interrupt 24h and
// the end sequence closes every channel first. Inside the channels, the canonical name
// (channel_name.cpp) is a pure computation apart from its three DOS questions, so that
// its rules can be checked as a table; the handler (channel_critical.cpp) reaches the
// channel table (channel.cpp) only through the operation in progress.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace runtime {

// ============================================================================================
// Critical-error handler
// ============================================================================================

// The run-time services' handler on interrupt 24h. Inside a channel operation it never
// returns to the request that met the failure: it closes the handle of a file being
// opened or closed and raises the run-time error that the critical-error code gives.
// Elsewhere it answers "fail": console output, whose write failures are ignored, and the
// handle that the channels close quietly after a failure that is being reported already.
platform::CriticalAction ChannelCriticalErrorHandler(const platform::CriticalError& error);

}  // namespace runtime

namespace runtime::channels {

// ============================================================================================
// Error numbers that the channels raise
// ============================================================================================

inline constexpr int kNoError = 0;                    // the step succeeded
inline constexpr int kErrorDeviceTimeout = 24;        // critical error 2 on a character device
inline constexpr int kErrorDeviceFault = 25;          // critical error 10, write fault
inline constexpr int kErrorOutOfPaper = 27;           // critical error 9
inline constexpr int kErrorBadFileNameOrNumber = 52;  // channel number or not open, empty name
inline constexpr int kErrorFileNotFound = 53;         // the create answers "file not found"
inline constexpr int kErrorBadFileMode = 54;          // read from output, print to binary
inline constexpr int kErrorFileAlreadyOpen = 55;      // channel open, file open in another mode
inline constexpr int kErrorDeviceIoError = 57;        // character devices, other critical errors
inline constexpr int kErrorFileAlreadyExists = 58;    // OutputNew on a name that exists
inline constexpr int kErrorDiskFull = 61;             // a write that wrote fewer bytes
inline constexpr int kErrorBadFileName = 64;          // a name the canonical form refuses
inline constexpr int kErrorTooManyFiles = 67;         // no handle, no directory entry, output opens
inline constexpr int kErrorDeviceUnavailable = 68;    // invalid drive, no current directory
inline constexpr int kErrorPermissionDenied = 70;     // sharing or lock violation, write-protected
inline constexpr int kErrorDiskNotReady = 71;         // critical error 2 on a disk
inline constexpr int kErrorDiskMediaError = 72;       // critical error 7 on a disk
inline constexpr int kErrorPathFileAccess = 75;       // access denied, binary opens
inline constexpr int kErrorPathNotFound = 76;         // a directory of the path is missing

// ============================================================================================
// Canonical name
// ============================================================================================

// The longest canonical name: drive, ":", "\" and the path.
inline constexpr size_t kMaxCanonicalName = 129;

// The drive letter and the path of `name`: the letter before a ":" in second place,
// upper-cased, or 0 when the name leaves the drive to DOS. Gives kNoError, 52 for an empty
// name, or 68 for a drive character that is not a letter.
int SplitDrive(std::string_view name, char& letter, std::string_view& path);

// Whether `path` is relative, so that the drive's current directory goes in front of it.
bool IsRelativePath(std::string_view path);

// The canonical name of `path` on drive `letter`: the current directory (DOS names without
// the drive and the leading "\", "SRV\DIST") in front of a relative path, the components
// checked and formed one character at a time. Gives kNoError or 64.
int ComposeCanonicalName(char letter, std::string_view path, std::string_view currentDirectory,
                         std::string& canonical);

// The whole canonical name of `name`, with DOS's current drive (19h), the drive check
// (36h) and, for a relative path only, the drive's current directory (47h). Gives
// kNoError, 52, 64 or 68.
int CanonicalName(std::string_view name, std::string& canonical);

// Whether two canonical names name the same file. Blanks at the end of a component's
// name or extension part are insignificant to DOS, so "README  .   " is "README".
bool SameFile(std::string_view left, std::string_view right);

// ============================================================================================
// DOS's extended error
// ============================================================================================

// Whether the last failed request was a sharing or lock violation, by DOS's extended
// error (59h); DOS 2 keeps none and never reports one.
bool IsSharingViolation();

// ============================================================================================
// Operation in progress, for the critical-error handler
// ============================================================================================

// What the channel operation that is inside DOS is doing.
enum class Operation {
    None,     // no channel operation is inside DOS
    Opening,  // OpenChannel: a handle, once there is one, is closed with its channel
    Reading,  // ReadBlock, ChannelLength: the channel stays open
    Writing,  // a flush: the channel is closed and freed, its bytes cannot be written
    Closing,  // CloseChannel: the handle is closed and the channel freed
};

// The channel operation that is inside DOS now.
Operation CurrentOperation();

// Ends the operation in progress the way its kind says, before the handler raises.
void AbandonOperation();

// Whether the channels are closing a handle after a failure of their own.
bool CleaningUp();

}  // namespace runtime::channels
