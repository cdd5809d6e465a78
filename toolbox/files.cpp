// files.cpp - the binary file routines: DosOpen, DosClose, DosRead, DosWrite, DosSeek and
// DosFileSize.
//
// Byte-exact access to an existing file by DOS handle, for the in-place scrambler. Each
// is a framed routine; the toolbox keeps no table of handles, so apart from the few
// handles refused here, whatever DOS says of a handle comes back as a DOS code. A failure
// never closes the file: the caller closes it.
#include <limits>

#include "toolbox/frame.h"
#include "toolbox/toolbox.h"

namespace toolbox {

namespace {

// ============================================================================================
// Handles and transfer limits
// ============================================================================================

constexpr int16_t kNoHandle = -1;
// Faithful: DosClose refuses the five standard handles, DosSeek only standard input.
constexpr uint16_t kLastStandardHandle = 4;  // 0..4: input, output, error, auxiliary, printer
constexpr int16_t kStandardInput = 0;
constexpr int64_t kNoSize = -1;

// One DOS request moves at most this many bytes (CX). A longer buffer is refused like an
// empty one: its length would reach DOS cut, and a count cut to 0 would make a write cut
// the file short instead of writing.
constexpr size_t kMaxTransfer = std::numeric_limits<uint16_t>::max();

bool TransferableLength(size_t length) { return length != 0 && length <= kMaxTransfer; }

}  // namespace

// ============================================================================================
// Open and close
// ============================================================================================

namespace {

// DosOpen and DosOpenExclusive: access read and write, with the sharing mode `sharing`.
int16_t OpenWithSharing(const std::string& name, int16_t& handle, uint8_t sharing) {
    const Frame frame;
    if (!MakeAsciizName(name)) {
        MapDosError(kCodeBadName);
        return handle = kNoHandle;
    }
    const uint8_t mode = static_cast<uint8_t>(platform::kAccessReadWrite | sharing);
    const auto open = DosCall([=] { return platform::OpenFile(AsciizName(), mode); });
    if (open.critical) return handle = kNoHandle;
    if (open.answer.failed) {
        // The one request whose code is refined first: a denial may be a sharing or lock
        // violation, which is the toolbox's own condition rather than DOS's code 31 or 30.
        const uint16_t code = open.answer.value;
        const uint16_t refined = RefineAccessDenied(code);
        if (refined != code) {
            MapDosError(static_cast<ToolboxCode>(refined));
        } else {
            MapDosError(code);
        }
        return handle = kNoHandle;
    }
    return handle = static_cast<int16_t>(open.answer.value);
}

}  // namespace

int16_t DosOpen(const std::string& name, int16_t& handle) {
    return OpenWithSharing(name, handle, platform::kShareCompatibility);
}

int16_t DosOpenExclusive(const std::string& name, int16_t& handle) {
    return OpenWithSharing(name, handle, platform::kShareDenyReadWrite);
}

void DosClose(int16_t handle) {
    const Frame frame;
    const uint16_t dosHandle = static_cast<uint16_t>(handle);
    if (dosHandle <= kLastStandardHandle) {
        MapDosError(kCodeBadHandle);
        return;
    }
    Failed(DosCall([=] { return platform::CloseFile(dosHandle); }));
}

// ============================================================================================
// Read and write
// ============================================================================================

void DosRead(int16_t handle, std::string& buffer) {
    const Frame frame;
    if (!TransferableLength(buffer.size())) {
        MapDosError(kCodeBadBuffer);
        return;
    }
    const uint16_t count = static_cast<uint16_t>(buffer.size());
    const auto read = DosCall([&] { return platform::ReadFile(static_cast<uint16_t>(handle), buffer.data(), count); });
    if (Failed(read)) return;
    if (read.answer.value < count) MapDosError(kCodeShortRead);
}

void DosWrite(int16_t handle, const std::string& buffer) {
    const Frame frame;
    if (!TransferableLength(buffer.size())) {
        MapDosError(kCodeBadBuffer);
        return;
    }
    const uint16_t count = static_cast<uint16_t>(buffer.size());
    const auto write =
        DosCall([&] { return platform::WriteFile(static_cast<uint16_t>(handle), buffer.data(), count); });
    if (Failed(write)) return;
    if (write.answer.value < count) MapDosError(kCodeShortWrite);
}

// ============================================================================================
// Position and size
// ============================================================================================

void DosSeek(int16_t handle, int64_t position) {
    const Frame frame;
    // Faithful: only standard input is refused; handles 1 to 4 are positioned like any other.
    if (handle == kStandardInput) {
        MapDosError(kCodeBadHandle);
        return;
    }
    Failed(DosCall(
        [=] { return platform::MoveFilePointer(static_cast<uint16_t>(handle), position, platform::kSeekFromStart); }));
}

// The position is asked, the end sought, and the position put back; the recovery result
// after a critical error and the result of a failure are both kNoSize.
int64_t DosFileSize(int16_t handle) {
    const Frame frame;
    const uint16_t dosHandle = static_cast<uint16_t>(handle);
    const auto here = DosCall([=] { return platform::MoveFilePointer(dosHandle, 0, platform::kSeekFromCurrent); });
    if (Failed(here)) return kNoSize;
    const auto end = DosCall([=] { return platform::MoveFilePointer(dosHandle, 0, platform::kSeekFromEnd); });
    if (Failed(end)) return kNoSize;
    const int64_t back = here.answer.position;
    if (Failed(DosCall([=] { return platform::MoveFilePointer(dosHandle, back, platform::kSeekFromStart); }))) {
        return kNoSize;
    }
    return end.answer.position;
}

}  // namespace toolbox
