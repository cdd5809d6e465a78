// channel.cpp - the channel table and the file-channel services of runtime.h.
//
// A channel is a record on the heap behind its number, with one buffer of 32 KiB that
// stands between the program's small requests and DOS. Binary channels read ahead: a
// block that the buffer does not hold fills it with one DOS read at the channel's
// position, and blocks are handed out from it, with zeros past the end of the file;
// a character device, which gives only what it has, is read directly one block a
// request. Output channels gather bytes in the buffer and write it with one DOS write
// when it is full, at ChannelLength and at closing. An output channel opened on an
// existing file cuts it at its first write, so the file never keeps bytes of an earlier
// one. Every failure raises its run-time error; a channel whose buffer cannot be written
// is closed and freed first, so that the end sequence does not meet the same failure
// again. The operation in progress is kept for the critical-error handler, which ends it
// the same way before it raises.
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/platform.h"
#include "runtime/channels.h"
#include "runtime/messages.h"
#include "runtime/runtime.h"
#include "runtime/service.h"

namespace runtime {

using namespace channels;

namespace {

// ============================================================================================
// Limits and DOS values
// ============================================================================================

constexpr int kFirstChannel = 1;
constexpr int kLastChannel = 255;
constexpr int kLargestRead = 0xFFFF;  // CX of one DOS read
constexpr uint16_t kNormalAttributes = 0;
constexpr uint16_t kDeviceIsCharacter = 0x80;     // 4400h bit 7
constexpr uint16_t kDeviceRawMode = 0x20;         // 4401h bit 5
constexpr uint16_t kDeviceSettableBits = 0x00FF;  // 4401h wants DH = 0
constexpr uint8_t kFirstDosWithExtendedError = 3;
constexpr uint16_t kExtendedNoDirectoryEntry = 82;
constexpr std::string_view kLineEnd = "\r\n";

// ============================================================================================
// Channel table
// ============================================================================================

struct Channel {
    bool output = false;    // sequential output; otherwise binary
    bool isDevice = false;  // a character device (4400h bit 7), not a disk file
    uint16_t handle = 0;
    int64_t position = 0;            // binary: the file offset of the next byte handed out
    bool inStep = false;             // binary: DOS stands at `position` plus the bytes held
    bool truncationPending = false;  // output: the first flush cuts the file first
    uint16_t fill = 0;               // bytes in `buffer`: to be written, or read ahead
    uint16_t taken = 0;              // binary: bytes of `buffer` handed out already
    size_t nameLength = 0;
    char name[kMaxCanonicalName] = {};
    uint8_t buffer[kChannelBufferSize];  // filled before it is read
};

std::unique_ptr<Channel> gChannels[kLastChannel + 1];  // index 0 unused

bool IsChannelNumber(int channel) { return channel >= kFirstChannel && channel <= kLastChannel; }

std::string_view NameOf(const Channel& record) { return {record.name, record.nameLength}; }

// The open channel `channel`, or error 52.
Channel& OpenedChannel(int channel) {
    if (!IsChannelNumber(channel) || gChannels[channel] == nullptr) {
        RaiseError(ErrorNumber::kBadFileNameOrNumber);
    }
    return *gChannels[channel];
}

// ============================================================================================
// Operation in progress
// ============================================================================================

constexpr int kNoChannel = 0;

struct OperationState {
    Operation kind = Operation::None;
    int channel = kNoChannel;  // the channel that ends with the operation, if any
    bool hasHandle = false;
    uint16_t handle = 0;
};

OperationState gOperation;
bool gCleaningUp = false;

// Marks a channel operation for the length of a scope; nested operations (a flush inside
// ChannelLength) put the outer one back.
class OperationScope {
public:
    explicit OperationScope(Operation kind) : saved_(gOperation) {
        gOperation = OperationState{kind, kNoChannel, false, 0};
    }
    OperationScope(Operation kind, int channel, uint16_t handle) : saved_(gOperation) {
        gOperation = OperationState{kind, channel, true, handle};
    }
    ~OperationScope() { gOperation = saved_; }
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;

    void SetHandle(uint16_t handle) {
        gOperation.hasHandle = true;
        gOperation.handle = handle;
    }
    void ClearHandle() { gOperation.hasHandle = false; }
    // The channel that the operation has recorded and ends with it.
    void SetChannel(int channel) { gOperation.channel = channel; }

private:
    OperationState saved_;
};

// Closes a handle after a failure; its own answer, critical errors included, is not
// looked at.
void CloseQuietly(uint16_t handle) {
    const bool saved = gCleaningUp;
    gCleaningUp = true;
    (void)platform::CloseFile(handle);
    gCleaningUp = saved;
}

// Frees the operation's channel, if it is recorded, and closes the operation's handle.
void DiscardOperation() {
    const OperationState operation = gOperation;
    gOperation = OperationState{};
    if (IsChannelNumber(operation.channel) && gChannels[operation.channel] != nullptr) {
        gChannels[operation.channel].reset();
    }
    if (operation.hasHandle) {
        CloseQuietly(operation.handle);
    }
}

// Ends the operation in progress, then raises `error`. Every error raised inside an
// operation goes this way.
[[noreturn]] void AbandonAndRaise(ErrorNumber error) {
    AbandonOperation();
    RaiseError(error);
}

// ============================================================================================
// Mapping DOS answers to error numbers
// ============================================================================================

bool HasExtendedError() { return platform::GetVersion().major >= kFirstDosWithExtendedError; }

// What DOS's answers mean to a channel is read from platform's table of DOS answers,
// which the toolbox reads too; what stays here is which request asks which row.

// A failed read, write, move or close, whatever DOS's code, unless it was a violation.
ErrorNumber TransferError(bool isDevice) {
    const platform::AnswerMeaning* violation = ReportedViolation();
    const platform::AnswerMeaning& meaning = violation != nullptr ? *violation : platform::TransferRefusalMeaning();
    return isDevice ? meaning.device : meaning.channel;
}

// An open refused with `code`. An output channel knows no number of its own for an
// answer besides path not found, no handle left and access denied: every other is 67.
ErrorNumber OpenRefusedError(uint16_t code, bool output) {
    const bool named = code == platform::kErrorPathNotFound || code == platform::kErrorTooManyOpenFiles;
    if (output && !named) {
        return ErrorNumber::kTooManyFiles;
    }
    return platform::RefusalMeaning(code).channel;
}

// An open denied access: a violation, by the extended error, or a plain denial.
ErrorNumber OpenDeniedError() {
    const platform::AnswerMeaning* violation = ReportedViolation();
    return (violation != nullptr ? *violation : platform::RefusalMeaning(platform::kErrorAccessDenied)).channel;
}

// A create denied access: a full directory is 67, DOS 2 knowing no other cause.
ErrorNumber CreateDeniedError() {
    if (!HasExtendedError()) {
        return ErrorNumber::kTooManyFiles;
    }
    return platform::GetExtendedError().code == kExtendedNoDirectoryEntry ? ErrorNumber::kTooManyFiles
                                                                          : ErrorNumber::kPathFileAccessError;
}

// ============================================================================================
// Opening on DOS
// ============================================================================================

// Creates the missing file empty and closes it again, or raises.
void CreateEmpty(const std::string& name, bool output, OperationScope& scope) {
    const platform::DosAnswer created = platform::CreateFile(name.c_str(), kNormalAttributes);
    if (created.failed) {
        switch (created.value) {
            case platform::kErrorAccessDenied: AbandonAndRaise(CreateDeniedError());
            case platform::kErrorFileNotFound: AbandonAndRaise(platform::RefusalMeaning(created.value).channel);
            default: AbandonAndRaise(output ? ErrorNumber::kTooManyFiles : ErrorNumber::kPathFileAccessError);
        }
    }
    scope.SetHandle(created.value);
    (void)platform::CloseFile(created.value);
    scope.ClearHandle();
}

// Opens the existing file for a binary or output channel, creating it when it is missing.
uint16_t OpenOnDos(const std::string& name, bool output, OperationScope& scope) {
    uint8_t access = output ? platform::kAccessWrite : platform::kAccessReadWrite;
    bool created = false;
    for (;;) {
        const platform::DosAnswer opened = platform::OpenFile(name.c_str(), access);
        if (!opened.failed) {
            return opened.value;
        }
        switch (opened.value) {
            case platform::kErrorFileNotFound:  // Faithful: a binary channel creates it
                if (created) {
                    AbandonAndRaise(platform::RefusalMeaning(opened.value).channel);  // gone again since its create
                }
                CreateEmpty(name, output, scope);
                created = true;
                break;
            case platform::kErrorAccessDenied:
                if (!output && access != platform::kAccessRead) {
                    // Faithful: a binary channel settles for less: write only, then read only.
                    access = access == platform::kAccessReadWrite ? platform::kAccessWrite : platform::kAccessRead;
                    break;
                }
                AbandonAndRaise(OpenDeniedError());
            default: AbandonAndRaise(OpenRefusedError(opened.value, output));
        }
    }
}

// Creates a file that must not exist yet, for an OutputNew channel. A name that is taken
// raises 58, or gives nothing when the caller takes that as an answer.
std::optional<uint16_t> CreateNewOnDos(const std::string& name, bool takenIsAnswer) {
    const platform::DosAnswer created = platform::CreateNewFile(name.c_str(), kNormalAttributes);
    if (!created.failed) {
        return created.value;
    }
    switch (created.value) {
        case platform::kErrorFileExists:
            if (takenIsAnswer) {
                return std::nullopt;
            }
            AbandonAndRaise(ErrorNumber::kFileAlreadyExists);
        case platform::kErrorPathNotFound:
        case platform::kErrorFileNotFound: AbandonAndRaise(platform::RefusalMeaning(created.value).channel);
        case platform::kErrorAccessDenied: AbandonAndRaise(CreateDeniedError());
        default: AbandonAndRaise(ErrorNumber::kTooManyFiles);
    }
}

// Whether the file is open on another channel in a mode that excludes this open: output
// excludes every other channel, binary only an output one.
bool Conflicts(std::string_view name, bool output) {
    for (int channel = kFirstChannel; channel <= kLastChannel; ++channel) {
        const Channel* other = gChannels[channel].get();
        if (other != nullptr && (output || other->output) && SameFile(NameOf(*other), name)) {
            return true;
        }
    }
    return false;
}

// ============================================================================================
// Output buffer
// ============================================================================================

// Writes out the buffer, cutting the file first when that is pending.
void Flush(int channel, Channel& record) {
    OperationScope scope(Operation::Writing, channel, record.handle);
    if (record.truncationPending) {
        record.truncationPending = false;
        const platform::DosAnswer cut = platform::WriteFile(record.handle, record.buffer, 0);
        if (cut.failed) {
            AbandonAndRaise(TransferError(record.isDevice));
        }
    }
    if (record.fill == 0) {
        return;
    }
    const uint16_t count = record.fill;
    const platform::DosAnswer written = platform::WriteFile(record.handle, record.buffer, count);
    if (written.failed) {
        AbandonAndRaise(TransferError(record.isDevice));
    }
    record.fill = 0;
    if (written.value < count) {
        const platform::AnswerMeaning& full = platform::ConditionMeaning(platform::ToolboxCondition::kShortWrite);
        AbandonAndRaise(record.isDevice ? full.device : full.channel);
    }
}

// Appends `bytes`; a full buffer is written out only when another byte comes.
void Append(int channel, Channel& record, std::string_view bytes) {
    while (!bytes.empty()) {
        if (record.fill == kChannelBufferSize) {
            Flush(channel, record);
        }
        const size_t room = kChannelBufferSize - record.fill;
        const size_t part = bytes.size() < room ? bytes.size() : room;
        std::memcpy(record.buffer + record.fill, bytes.data(), part);
        record.fill = static_cast<uint16_t>(record.fill + part);
        bytes.remove_prefix(part);
    }
}

// Moves the DOS position, or raises as a failed transfer.
int64_t MoveOrRaise(const Channel& record, int64_t offset, uint8_t method) {
    const platform::DosPosition moved = platform::MoveFilePointer(record.handle, offset, method);
    if (moved.failed) {
        AbandonAndRaise(TransferError(record.isDevice));
    }
    return moved.position;
}

// ============================================================================================
// Read-ahead buffer
// ============================================================================================

// Hands out up to `count` bytes that the buffer holds, from the channel's position on.
uint16_t TakeReadAhead(Channel& record, uint8_t* into, uint16_t count) {
    const auto held = static_cast<uint16_t>(record.fill - record.taken);
    const uint16_t part = count < held ? count : held;
    if (part == 0) {
        return 0;
    }
    std::memcpy(into, record.buffer + record.taken, part);
    record.taken = static_cast<uint16_t>(record.taken + part);
    record.position += part;
    return part;
}

// One DOS read of `count` bytes at the channel's position into `into`, once the buffer
// has handed out all it held; gives the bytes read, fewer at the end of the file.
uint16_t ReadAtPosition(Channel& record, uint8_t* into, uint16_t count) {
    record.fill = 0;
    record.taken = 0;
    if (!record.inStep) {
        (void)MoveOrRaise(record, record.position, platform::kSeekFromStart);
    }
    record.inStep = false;  // until the read has said where DOS stands
    const platform::DosAnswer read = platform::ReadFile(record.handle, into, count);
    if (read.failed) {
        AbandonAndRaise(TransferError(record.isDevice));
    }
    record.inStep = true;
    return read.value < count ? read.value : count;
}

}  // namespace

// ============================================================================================
// DOS's extended error and the operation in progress, for the critical-error handler
// ============================================================================================

namespace channels {

const platform::AnswerMeaning* ReportedViolation() {
    if (!HasExtendedError()) {
        return nullptr;
    }
    const uint16_t code = platform::GetExtendedError().code;
    if (!platform::IsViolation(code)) {
        return nullptr;
    }
    return &platform::ConditionMeaning(platform::ViolationCondition(code));
}

void AbandonOperation() {
    switch (gOperation.kind) {
        case Operation::None:
        case Operation::Reading: break;
        case Operation::Opening:
        case Operation::Writing:
        case Operation::Closing: DiscardOperation(); break;
    }
    gOperation = OperationState{};  // the report and the end sequence are no channel operation
}

Operation CurrentOperation() { return gOperation.kind; }

bool CleaningUp() { return gCleaningUp; }

}  // namespace channels

// ============================================================================================
// OpenChannel
// ============================================================================================

namespace {

// OpenChannel, and OpenNewChannel when `created` is given: a name that is taken then
// gives false, and `created` is set as soon as the new file exists.
bool Open(const Text& name, int channel, ChannelMode mode, bool* created) {
    PollTermination();
    if (!IsChannelNumber(channel)) {
        RaiseError(ErrorNumber::kBadFileNameOrNumber);
    }
    OperationScope scope(Operation::Opening);
    std::string canonical;
    if (const ErrorNumber error = CanonicalName(name, canonical); error != ErrorNumber::kNone) {
        AbandonAndRaise(error);
    }
    const bool output = mode != ChannelMode::Binary;
    if (gChannels[channel] != nullptr || Conflicts(canonical, output)) {
        AbandonAndRaise(ErrorNumber::kFileAlreadyOpen);
    }

    // The record is made before the file is opened: once a new file exists, running out
    // of memory would leave it there without a channel that knows it. Its buffer is left
    // as it comes; no memory for it is "Out of memory" (runtime/memory.h).
    std::unique_ptr<Channel> fresh = std::make_unique_for_overwrite<Channel>();

    uint16_t handle = 0;
    if (mode == ChannelMode::OutputNew) {
        const std::optional<uint16_t> made = CreateNewOnDos(canonical, created != nullptr);
        if (!made) {
            return false;
        }
        handle = *made;
        if (created != nullptr) {
            *created = true;
        }
    } else {
        handle = OpenOnDos(canonical, output, scope);
    }
    scope.SetHandle(handle);

    Channel* record = fresh.get();
    record->output = output;
    record->handle = handle;
    record->nameLength = canonical.size();
    std::memcpy(record->name, canonical.data(), canonical.size());
    gChannels[channel] = std::move(fresh);
    scope.SetChannel(channel);

    const platform::DosAnswer information = platform::GetDeviceInformation(handle);
    if (!information.failed && (information.value & kDeviceIsCharacter) != 0) {
        record->isDevice = true;
        const auto raw = static_cast<uint16_t>((information.value & kDeviceSettableBits) | kDeviceRawMode);
        (void)platform::SetDeviceInformation(handle, raw);
    } else if (mode == ChannelMode::Output) {
        record->truncationPending = true;  // a file created new has nothing to cut
    }
    return true;
}

}  // namespace

[[gnu::noinline]] void OpenChannel(const Text& name, int channel, ChannelMode mode) {
    RUNTIME_SERVICE_ENTRY();
    Open(name, channel, mode, nullptr);
}

[[gnu::noinline]] bool OpenNewChannel(const Text& name, int channel, bool& created) {
    RUNTIME_SERVICE_ENTRY();
    return Open(name, channel, ChannelMode::OutputNew, &created);
}

// ============================================================================================
// ReadBlock
// ============================================================================================

[[gnu::noinline]] void ReadBlock(int channel, uint8_t* buffer, int count) {
    RUNTIME_SERVICE_ENTRY();
    PollTermination();
    Channel& record = OpenedChannel(channel);
    if (record.output) {
        RaiseError(ErrorNumber::kBadFileMode);
    }
    if (count < 0 || count > kLargestRead) {
        RaiseError(ErrorNumber::kIllegalFunctionCall);
    }
    OperationScope scope(Operation::Reading, channel, record.handle);
    const auto asked = static_cast<uint16_t>(count);
    uint16_t done = TakeReadAhead(record, buffer, asked);
    const auto rest = static_cast<uint16_t>(asked - done);
    if (rest > 0) {
        if (record.isDevice || rest >= kChannelBufferSize) {
            // Straight into the caller's buffer: a device must not be read ahead of what
            // is asked, and a buffer-sized read gains nothing from the copy.
            const uint16_t got = ReadAtPosition(record, buffer + done, rest);
            record.position += got;
            done = static_cast<uint16_t>(done + got);
        } else {
            record.fill = ReadAtPosition(record, record.buffer, kChannelBufferSize);
            done = static_cast<uint16_t>(done + TakeReadAhead(record, buffer + done, rest));
        }
    }
    if (done < asked) {
        std::memset(buffer + done, 0, asked - done);  // the end of the file is no error
    }
}

// ============================================================================================
// PrintToChannel
// ============================================================================================

[[gnu::noinline]] void PrintToChannel(int channel, std::string_view text, bool endLine) {
    RUNTIME_SERVICE_ENTRY();
    PollTermination();
    Channel& record = OpenedChannel(channel);
    if (!record.output) {
        RaiseError(ErrorNumber::kBadFileMode);
    }
    Append(channel, record, text);
    if (endLine) {
        Append(channel, record, kLineEnd);
    }
}

// ============================================================================================
// ChannelLength
// ============================================================================================

[[gnu::noinline]] int64_t ChannelLength(int channel) {
    RUNTIME_SERVICE_ENTRY();
    PollTermination();
    Channel& record = OpenedChannel(channel);
    if (record.output) {
        Flush(channel, record);
    }
    OperationScope scope(Operation::Reading, channel, record.handle);
    const int64_t noted = MoveOrRaise(record, 0, platform::kSeekFromCurrent);
    const int64_t size = MoveOrRaise(record, 0, platform::kSeekFromEnd);
    (void)MoveOrRaise(record, noted, platform::kSeekFromStart);
    return size;
}

// ============================================================================================
// CloseChannel and CloseAllChannels
// ============================================================================================

[[gnu::noinline]] void CloseChannel(int channel) {
    RUNTIME_SERVICE_ENTRY();
    PollTermination();
    if (!IsChannelNumber(channel)) {
        RaiseError(ErrorNumber::kBadFileNameOrNumber);
    }
    Channel* record = gChannels[channel].get();
    if (record == nullptr) {
        return;
    }
    OperationScope scope(Operation::Closing, channel, record->handle);
    if (record->output) {
        Flush(channel, *record);  // a pending truncation included: no byte, empty file
        (void)MoveOrRaise(*record, 0, platform::kSeekFromEnd);
    }
    // The channel is free whatever the close answers.
    const uint16_t handle = record->handle;
    const bool isDevice = record->isDevice;
    gChannels[channel].reset();
    const platform::DosAnswer closed = platform::CloseFile(handle);
    if (closed.failed) {
        scope.ClearHandle();  // DOS has let go of it either way
        AbandonAndRaise(TransferError(isDevice));
    }
}

int ChannelHandle(int channel) {
    if (!IsChannelNumber(channel) || gChannels[channel] == nullptr) return -1;
    return gChannels[channel]->handle;
}

[[gnu::noinline]] void CloseAllChannels() {
    RUNTIME_SERVICE_ENTRY();
    for (int channel = kFirstChannel; channel <= kLastChannel; ++channel) {
        if (gChannels[channel] != nullptr) {
            CloseChannel(channel);
        }
    }
}

}  // namespace runtime
