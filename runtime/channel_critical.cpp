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

// The run-time error for a critical error: a sharing or lock violation that the extended
// error reports first, on any device; else the row of the code in platform's table of DOS
// answers, as a disk or a character device reads it.
ErrorNumber CriticalErrorNumber(const platform::CriticalError& error) {
    if (const platform::AnswerMeaning* violation = channels::ReportedViolation(); violation != nullptr) {
        return violation->channel;
    }
    if (error.code == kWriteProtected) {
        platform::ResetDisk();  // the buffers of the refused writes go
    }
    const platform::AnswerMeaning& meaning = platform::CriticalMeaning(error.code);
    return error.isDisk ? meaning.channel : meaning.device;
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
