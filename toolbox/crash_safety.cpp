// crash_safety.cpp - the routines a run needs to keep a crash record: a file created new,
// a file and a folder committed to the disk, a file locked, and the host's facts of a
// file and of a name.
//
// They are framed routines like the binary file routines: they set the error state and
// never end the program, so the driver can use them on the way out of a failed run.
#include "toolbox/frame.h"
#include "toolbox/toolbox.h"

namespace toolbox {

namespace {

constexpr int16_t kNoHandle = -1;
constexpr uint16_t kNoDirectoryEntry = 82;  // extended error: no room for a new entry

}  // namespace

int16_t DosCreateNew(const std::string& name, int16_t& handle) {
    const Frame frame;
    if (!MakeAsciizName(name)) {
        MapDosError(kCodeBadName);
        return handle = kNoHandle;
    }
    const auto create = DosCall([] { return platform::CreateNewFile(AsciizName(), 0); });
    if (create.critical) return handle = kNoHandle;
    if (create.answer.failed) {
        const uint16_t code = create.answer.value;
        if (code == platform::kErrorFileExists) {
            DosSetError(ErrorNumber::kFileAlreadyExists);
        } else if (code == platform::kErrorAccessDenied && platform::GetExtendedError().code == kNoDirectoryEntry) {
            DosSetError(ErrorNumber::kTooManyFiles);
        } else {
            MapDosError(RefineAccessDenied(code));
        }
        return handle = kNoHandle;
    }
    return handle = static_cast<int16_t>(create.answer.value);
}

void DosCommit(int16_t handle) {
    const Frame frame;
    Failed(DosCall([=] { return platform::CommitFile(static_cast<uint16_t>(handle)); }));
}

void DosCommitFolder(const std::string& name) {
    const Frame frame;
    if (!MakeAsciizName(name)) {
        MapDosError(kCodeBadName);
        return;
    }
    Failed(DosCall([] { return platform::CommitFolder(AsciizName()); }));
}

int16_t DosLock(int16_t handle) {
    const Frame frame;
    const auto lock = DosCall([=] { return platform::LockFile(static_cast<uint16_t>(handle)); });
    if (lock.critical) return kFalse;
    if (lock.answer.failed) {
        MapDosError(RefineAccessDenied(lock.answer.value));
        return kFalse;
    }
    return kTrue;
}

int16_t DosDescribe(int16_t handle, HostFileFacts& facts) {
    const Frame frame;
    return Failed(DosCall([&] { return platform::DescribeFile(static_cast<uint16_t>(handle), facts); })) ? kFalse
                                                                                                         : kTrue;
}

int16_t DosHostPath(const std::string& name, std::string& path) {
    const Frame frame;
    if (!MakeAsciizName(name)) {
        MapDosError(kCodeBadName);
        return kFalse;
    }
    return Failed(DosCall([&] { return platform::HostPathOf(AsciizName(), path); })) ? kFalse : kTrue;
}

}  // namespace toolbox
