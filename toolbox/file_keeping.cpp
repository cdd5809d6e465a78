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
    if (Failed(get)) return kFalse;
    nanoseconds = get.answer.nanoseconds;
    return kTrue;
}

void DosSetFileTime(int16_t handle, int64_t nanoseconds) {
    const Frame frame;
    Failed(DosCall([=] { return platform::SetFileTime(static_cast<uint16_t>(handle), nanoseconds); }));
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
    Failed(DosCall([] { return platform::DeleteFile(AsciizName()); }));
}

// ============================================================================================
// Identity and holes
// ============================================================================================

int16_t DosSameFile(int16_t first, int16_t second) {
    const Frame frame;
    const auto same =
        DosCall([=] { return platform::SameFile(static_cast<uint16_t>(first), static_cast<uint16_t>(second)); });
    if (Failed(same)) return kFalse;
    return same.answer.value == 1 ? kTrue : kFalse;
}

int16_t DosFindHole(int16_t handle, int64_t from, int64_t& start, int64_t& length) {
    const Frame frame;
    const auto hole = DosCall([=] { return platform::FindHole(static_cast<uint16_t>(handle), from); });
    if (Failed(hole) || hole.answer.length <= 0) return kFalse;
    start = hole.answer.start;
    length = hole.answer.length;
    return kTrue;
}

void DosPunchHole(int16_t handle, int64_t offset, int64_t length) {
    const Frame frame;
    Failed(DosCall([=] { return platform::PunchHole(static_cast<uint16_t>(handle), offset, length); }));
}

}  // namespace toolbox
