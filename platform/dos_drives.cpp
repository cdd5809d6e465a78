// dos_drives.cpp - the one drive C: and its current directory (0Dh, 0Eh, 19h, 36h, 47h).
//
// C: is the only drive and always the current one. Selecting another letter leaves C:
// current, as DOS does for a drive it does not have; the free-space query and the current
// directory answer "invalid drive" for every letter but C:.
#include "platform/dos_paths.h"
#include "platform/dos_request.h"
#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

namespace {

constexpr uint8_t kDefaultDrive = 0;  // 0 = the default drive in 36h and 47h
constexpr uint8_t kDriveCount = 3;    // A:, B: and C:, as 0Eh reports them
constexpr uint16_t kSectorsPerCluster = 8;
constexpr uint16_t kInvalidDriveAnswer = 0xFFFF;

bool IsDriveC(uint8_t oneBasedDrive) {
    return oneBasedDrive == kDefaultDrive || oneBasedDrive == detail::kDriveCOneBased;
}

}  // namespace

void ResetDisk() {
    const detail::Request request{.function = DosFunction::kResetDisk};
    // Every write has reached the host already: there are no buffers to flush.
    detail::MakeRequest(request, [](uint32_t) { return detail::Outcome::Success(0); });
}

uint8_t SelectDrive(uint8_t drive) {
    const detail::Request request{.function = DosFunction::kSelectDrive, .drive = drive};
    const detail::RequestResult result =
        detail::MakeRequest(request, [](uint32_t) { return detail::Outcome::Success(kDriveCount); });
    return static_cast<uint8_t>(result.answer.value);
}

uint8_t GetCurrentDrive() {
    const detail::Request request{.function = DosFunction::kGetDrive};
    const detail::RequestResult result =
        detail::MakeRequest(request, [](uint32_t) { return detail::Outcome::Success(detail::kDriveC); });
    return static_cast<uint8_t>(result.answer.value);
}

DosAnswer GetFreeSpace(uint8_t drive) {
    const detail::Request request{.function = DosFunction::kFreeSpace, .drive = drive};
    const detail::RequestResult result = detail::MakeRequest(request, [&](uint32_t) {
        return IsDriveC(drive) ? detail::Outcome::Success(kSectorsPerCluster)
                               : detail::Outcome::Failure(kErrorInvalidDrive);
    });
    // DOS marks an invalid drive by AX = FFFFh; the carry is set as well, so that either
    // test finds it.
    if (result.answer.failed) return {true, kInvalidDriveAnswer};
    return result.answer;
}

DosAnswer GetCurrentDirectory(uint8_t drive, std::string& path) {
    const detail::Request request{.function = DosFunction::kCurrentDirectory, .drive = drive};
    const detail::RequestResult result = detail::MakeRequest(request, [&](uint32_t) {
        if (!IsDriveC(drive)) return detail::Outcome::Failure(kErrorInvalidDrive);
        path = detail::CurrentDirectory().DosPath();
        return detail::Outcome::Success(0);
    });
    return result.answer;
}

}  // namespace platform
