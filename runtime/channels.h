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

#include "platform/error_number.h"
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
// Canonical name
// ============================================================================================

// The longest canonical name: drive, ":", "\" and the path.
inline constexpr size_t kMaxCanonicalName = 129;

// The drive letter and the path of `name`: the letter before a ":" in second place,
// upper-cased, or 0 when the name leaves the drive to DOS. Gives kNone, kBadFileNameOrNumber
// for an empty name, or kDeviceUnavailable for a drive character that is not a letter.
ErrorNumber SplitDrive(std::string_view name, char& letter, std::string_view& path);

// Whether `path` is relative, so that the drive's current directory goes in front of it.
bool IsRelativePath(std::string_view path);

// The canonical name of `path` on drive `letter`: the current directory (DOS names without
// the drive and the leading "\", "SRV\DIST") in front of a relative path, the components
// checked and formed one character at a time. Gives kNone or kBadFileName.
ErrorNumber ComposeCanonicalName(char letter, std::string_view path, std::string_view currentDirectory,
                                 std::string& canonical);

// The whole canonical name of `name`, with DOS's current drive (19h), the drive check
// (36h) and, for a relative path only, the drive's current directory (47h). Gives
// kNone, kBadFileNameOrNumber, kBadFileName or kDeviceUnavailable.
ErrorNumber CanonicalName(std::string_view name, std::string& canonical);

// Whether two canonical names name the same file. Blanks at the end of a component's
// name or extension part are insignificant to DOS, so "README  .   " is "README".
bool SameFile(std::string_view left, std::string_view right);

// ============================================================================================
// DOS's extended error
// ============================================================================================

// The meaning of the sharing or lock violation that DOS's extended error (59h) reports
// for the last failed request, or nullptr when it reports none; DOS 2 keeps none.
const platform::AnswerMeaning* ReportedViolation();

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
