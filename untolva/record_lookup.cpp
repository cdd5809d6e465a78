// record_lookup.cpp - finds the crash record of a packed file or a source: the folders
// are read through the host's own calls, and each record is checked whole by the
// record's reader before what it names is trusted. A torn record belongs to nothing (its
// source was never touched); a folder or a record that cannot be read is said, since a
// record may lie there.
#include "untolva/record_lookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "untolva/process.h"

namespace untolva {

namespace {

// A record open for reading, and the host's error when a read of it failed (a record
// cut short is torn, not unreadable).
struct OpenRecord {
    int fd = -1;
    int error = 0;
};

// Memory that runs out while records are looked for ends the run as it does anywhere.
int Checked(int error) {
    if (error == ENOMEM) EndOutOfMemory();
    return error;
}

bool ReadRecordBytes(void* context, int64_t offset, uint8_t* buffer, size_t count) {
    OpenRecord& record = *static_cast<OpenRecord*>(context);
    size_t done = 0;
    while (done < count) {
        const ssize_t got =
            pread(record.fd, buffer + done, count - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) record.error = Checked(errno);
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

// The full host path of `path` with its links resolved; empty when it cannot be had.
std::string Resolved(const std::string& path) {
    if (path.empty()) return {};
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr) return resolved;
    Checked(errno);
    return {};
}

// The record names in `folder`, sorted; false with `error` set when it cannot be read.
bool RecordNames(const std::string& folder, std::vector<std::string>& names, int& error) {
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr) {
        error = Checked(errno);
        return false;
    }
    errno = 0;
    while (const dirent* entry = readdir(directory)) {
        if (platform::IsRecordName(entry->d_name)) names.emplace_back(entry->d_name);
    }
    error = Checked(errno);
    closedir(directory);
    std::sort(names.begin(), names.end());
    return error == 0;
}

enum class Read : uint8_t { Whole, Torn, Unreadable };

// What the record at `path` says, when it is whole.
Read ReadFacts(const std::string& path, platform::RecordFacts& facts, int& error) {
    OpenRecord record;
    record.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (record.fd < 0) {
        error = Checked(errno);
        return error == ENOENT ? Read::Torn : Read::Unreadable;  // gone meanwhile: dealt with
    }
    struct stat status {};
    platform::RecordLayout layout;
    Read read = Read::Torn;
    if (fstat(record.fd, &status) != 0) {
        record.error = Checked(errno);
    } else if (S_ISREG(status.st_mode) &&
               platform::ReadRecord(ReadRecordBytes, &record, static_cast<int64_t>(status.st_size), layout)) {
        facts = layout.facts;
        read = Read::Whole;
    }
    close(record.fd);
    error = record.error;
    return error != 0 ? Read::Unreadable : read;
}

// The folder part of `path` ("." for a bare name).
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::optional<FoundRecord> FindRecordOf(const std::string& sourcePath, const std::string& packedPath,
                                        std::string& unsearched) {
    unsearched.clear();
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
        std::vector<std::string> names;
        int error = 0;
        if (!RecordNames(folder, names, error) && unsearched.empty()) {
            unsearched = folder + ": " + std::strerror(error);
        }
        for (const std::string& name : names) {
            const std::string shown = folder == "." ? name : folder + (folder.back() == '/' ? "" : "/") + name;
            platform::RecordFacts facts;
            const Read read = ReadFacts(shown, facts, error);
            if (read == Read::Unreadable && unsearched.empty()) unsearched = shown + ": " + std::strerror(error);
            if (read != Read::Whole) continue;
            if ((!packed.empty() && facts.packedPath == packed) || (!source.empty() && facts.path == source)) {
                return FoundRecord{shown, facts.path};
            }
        }
    }
    return std::nullopt;
}

}  // namespace untolva
