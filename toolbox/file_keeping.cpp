// file_keeping.cpp - routines that let the program leave files as it found them: the
// modification time of a file by handle (DOS 5700h/5701h, at the host's precision), the
// removal of a file by name (DOS 41h), whether two handles reach one file, and the holes
// of a sparse file.
//
// The packer rewrites each source in place twice and must hand it back with its old
// time; when a run fails it removes the packed file it had begun. Both are framed
// routines like the binary file routines: they set the error state and never end the
// program, so they can run on the way out of a failed run.
#include "toolbox/frame.h"
#include "toolbox/toolbox.h"

namespace toolbox {

// ============================================================================================
// Modification time
// ============================================================================================

int16_t DosGetFileTime(int16_t handle, int64_t& nanoseconds) {
    const Frame frame;
    const auto get = DosCall([=] { return platform::GetFileTime(static_cast<uint16_t>(handle)); });
    if (get.critical) return 0;
    if (get.answer.failed) {
        MapDosError(get.answer.error);
        return 0;
    }
    nanoseconds = get.answer.nanoseconds;
    return -1;
}

void DosSetFileTime(int16_t handle, int64_t nanoseconds) {
    const Frame frame;
    const auto set = DosCall([=] { return platform::SetFileTime(static_cast<uint16_t>(handle), nanoseconds); });
    if (set.critical) return;
    if (set.answer.failed) MapDosError(set.answer.value);
}

// ============================================================================================
// Removal
// ============================================================================================

void DosDelete(const std::string& name) {
    const Frame frame;
    if (!MakeAsciizName(name)) {
        MapDosError(kCodeBadName);
        return;
    }
    const auto remove = DosCall([] { return platform::DeleteFile(AsciizName()); });
    if (remove.critical) return;
    if (remove.answer.failed) MapDosError(remove.answer.value);
}

// ============================================================================================
// Identity and holes
// ============================================================================================

int16_t DosSameFile(int16_t first, int16_t second) {
    const Frame frame;
    const auto same = DosCall([=] {
        return platform::SameFile(static_cast<uint16_t>(first), static_cast<uint16_t>(second));
    });
    if (same.critical) return 0;
    if (same.answer.failed) {
        MapDosError(same.answer.value);
        return 0;
    }
    return same.answer.value == 1 ? -1 : 0;
}

int16_t DosFindHole(int16_t handle, int64_t from, int64_t& start, int64_t& length) {
    const Frame frame;
    const auto hole = DosCall([=] { return platform::FindHole(static_cast<uint16_t>(handle), from); });
    if (hole.critical) return 0;
    if (hole.answer.failed) {
        MapDosError(hole.answer.error);
        return 0;
    }
    if (hole.answer.length <= 0) return 0;
    start = hole.answer.start;
    length = hole.answer.length;
    return -1;
}

void DosPunchHole(int16_t handle, int64_t offset, int64_t length) {
    const Frame frame;
    const auto punch = DosCall([=] { return platform::PunchHole(static_cast<uint16_t>(handle), offset, length); });
    if (punch.critical) return;
    if (punch.answer.failed) MapDosError(punch.answer.value);
}

}  // namespace toolbox
