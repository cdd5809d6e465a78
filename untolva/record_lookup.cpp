// record_lookup.cpp - finds the crash record of a packed file or a source: the folders
// are read through the host's own calls, and each record is checked whole by the
// record's reader before what it names is trusted.
#include "untolva/record_lookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/platform.h"

namespace untolva {

namespace {

// Reads `count` bytes at `offset` of the record open on the descriptor `context` points to.
bool ReadRecordBytes(void* context, int64_t offset, uint8_t* buffer, size_t count) {
    const int fd = *static_cast<const int*>(context);
    size_t done = 0;
    while (done < count) {
        const ssize_t got =
            pread(fd, buffer + done, count - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

// The full host path of `path` with its links resolved; empty when it cannot be had.
std::string Resolved(const std::string& path) {
    if (path.empty()) return {};
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

// The record names in `folder`, sorted.
std::vector<std::string> RecordNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr) return names;
    while (const dirent* entry = readdir(directory)) {
        if (platform::IsRecordName(entry->d_name)) names.emplace_back(entry->d_name);
    }
    closedir(directory);
    std::sort(names.begin(), names.end());
    return names;
}

// What the whole record at `path` says; false for a torn one or one that cannot be read.
bool ReadFacts(const std::string& path, platform::RecordFacts& facts) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat status {};
    platform::RecordLayout layout;
    const bool whole = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                       platform::ReadRecord(ReadRecordBytes, &fd, static_cast<int64_t>(status.st_size), layout);
    close(fd);
    if (whole) facts = layout.facts;
    return whole;
}

// The folder part of `path` ("." for a bare name).
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::optional<FoundRecord> FindRecordOf(const std::string& sourcePath, const std::string& packedPath) {
    const std::string source = Resolved(sourcePath);
    const std::string packed = Resolved(packedPath);
    if (source.empty() && packed.empty()) return std::nullopt;
    std::vector<std::string> folders;
    if (!source.empty()) folders.push_back(FolderOf(sourcePath));
    if (!packed.empty()) folders.push_back(FolderOf(packedPath));
    folders.push_back(".");
    std::vector<std::string> seen;
    for (const std::string& folder : folders) {
        const std::string resolved = Resolved(folder);
        if (resolved.empty() || std::find(seen.begin(), seen.end(), resolved) != seen.end()) continue;
        seen.push_back(resolved);
        for (const std::string& name : RecordNames(folder)) {
            const std::string shown = folder == "." ? name : folder + (folder.back() == '/' ? "" : "/") + name;
            platform::RecordFacts facts;
            if (!ReadFacts(shown, facts)) continue;
            if ((!packed.empty() && facts.packedPath == packed) || (!source.empty() && facts.path == source)) {
                return FoundRecord{shown, facts.path};
            }
        }
    }
    return std::nullopt;
}

}  // namespace untolva
