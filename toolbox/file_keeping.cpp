// file_keeping.cpp - routines that let the program leave files as it found them: the
// modification time of a file by handle (DOS 5700h/5701h, at the host's precision), and
// the removal of a file by name (DOS 41h).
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

}  // namespace toolbox
