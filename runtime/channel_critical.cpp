// channel_critical.cpp - the run-time services' critical-error handler (interrupt 24h).
//
// A critical error met inside a channel operation never goes back to that operation: the
// handler ends it (a file being opened or closed loses its handle, a channel whose
// buffer cannot be written is freed) and raises the run-time error that the code gives.
// The only answer it ever returns is "fail": for console output, whose write failures
// the program ignores (the failure report itself among them, which must not report
// again), and for the handle that the channels close quietly after a failure of their
// own, which is being reported already.
#include <cstdint>

#include "platform/platform.h"
#include "runtime/channels.h"
#include "runtime/runtime.h"

namespace runtime {

namespace {

// ============================================================================================
// Critical-error codes and their run-time errors
// ============================================================================================

constexpr uint8_t kWriteProtected = 0;

// Which devices a row of the table holds for.
enum class DeviceKind {
    Any,        // disks and character devices
    Disk,       // a disk only
    Character,  // a character device only
};

struct CriticalRow {
    uint8_t code;
    DeviceKind device;
    ErrorNumber error;
};

// The run-time error for a critical-error code, first matching row; a code without a row
// is 57. A sharing or lock violation is tested before the table.
constexpr CriticalRow kCriticalErrors[] = {
    {kWriteProtected, DeviceKind::Any, ErrorNumber::kPermissionDenied},
    {1, DeviceKind::Any, ErrorNumber::kDeviceUnavailable},    // unknown unit
    {9, DeviceKind::Any, ErrorNumber::kOutOfPaper},           // printer out of paper
    {10, DeviceKind::Any, ErrorNumber::kDeviceFault},         // write fault
    {2, DeviceKind::Disk, ErrorNumber::kDiskNotReady},        // not ready
    {7, DeviceKind::Disk, ErrorNumber::kDiskMediaError},      // unknown media
    {2, DeviceKind::Character, ErrorNumber::kDeviceTimeout},  // not ready
};

bool RowHolds(const CriticalRow& row, const platform::CriticalError& error) {
    if (row.code != error.code) {
        return false;
    }
    switch (row.device) {
        case DeviceKind::Any: return true;
        case DeviceKind::Disk: return error.isDisk;
        case DeviceKind::Character: return !error.isDisk;
    }
    return false;
}

ErrorNumber CriticalErrorNumber(const platform::CriticalError& error) {
    if (channels::IsSharingViolation()) {
        return ErrorNumber::kPermissionDenied;
    }
    if (error.code == kWriteProtected) {
        platform::ResetDisk();  // the buffers of the refused writes go
    }
    for (const CriticalRow& row : kCriticalErrors) {
        if (RowHolds(row, error)) {
            return row.error;
        }
    }
    return ErrorNumber::kDeviceIoError;
}

}  // namespace

// ============================================================================================
// Handler
// ============================================================================================

platform::CriticalAction ChannelCriticalErrorHandler(const platform::CriticalError& error) {
    if (channels::CurrentOperation() == channels::Operation::None || channels::CleaningUp()) {
        return platform::CriticalAction::Fail;
    }
    const ErrorNumber number = CriticalErrorNumber(error);
    channels::AbandonOperation();
    RaiseError(number);
}

}  // namespace runtime
