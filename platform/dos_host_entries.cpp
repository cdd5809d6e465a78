// dos_host_entries.cpp - the host side of a DOS name (F004h): the full DOS name that a
// user types to reach an entry, the host path it stands for and a file's whole size.
//
// A reader that shows the DOS view to the user needs both sides of each name; it gets them
// from the same resolution that every request uses, so what it shows is what a request
// reaches, aliases included.
#include <sys/stat.h>

#include <cerrno>

#include "platform/dos_paths.h"
#include "platform/dos_request.h"
#include "platform/platform.h"

namespace platform {

DosHostEntry HostEntryOf(const char* name) {
    const detail::Request request{.function = DosFunction::kHostEntry, .name = name};
    DosHostEntry entry;
    const detail::RequestResult result = detail::MakeRequest(request, [&](uint32_t) {
        const detail::ResolvedName resolved = detail::ResolveName(name);
        if (resolved.Failed()) return resolved.Failure();
        if (!resolved.namesDirectory && !resolved.known) return detail::Outcome::Failure(kErrorFileNotFound);
        const std::string folder = resolved.directory.DosPath();
        entry.dosPath = "C:\\" + folder;
        if (!resolved.namesDirectory) entry.dosPath += (folder.empty() ? "" : "\\") + resolved.last.name;
        entry.hostPath = resolved.HostPath();
        struct stat status;
        if (stat(entry.hostPath.c_str(), &status) != 0) {
            return errno == ENOENT ? detail::Outcome::Failure(kErrorFileNotFound)
                                   : detail::FromHostError(errno, detail::HostOperation::Other);
        }
        entry.size = S_ISREG(status.st_mode) ? static_cast<int64_t>(status.st_size) : 0;
        return detail::Outcome::Success(0);
    });
    entry.failed = result.answer.failed;
    if (entry.failed) {
        entry.error = result.answer.value;
        entry.dosPath.clear();
        entry.hostPath.clear();
        entry.size = 0;
    }
    return entry;
}

}  // namespace platform
