// dos_paths.cpp - drive C: over the host's "/" and DOS request names resolved to host paths.
//
// Names are parsed per component the way MS-DOS 5 parses them: the name part is cut to 8
// characters and the extension to 3, trailing blanks of each are insignificant, so that
// "1234.VRN    " and "README  .TXT" name 1234.VRN and README.TXT. Every directory on the
// way is found through the DOS names of its parent's entries.
//
// The current directory of C: is the host's working directory. The platform never changes
// it, so in the program it stays the one of the start; tests move the host's working
// directory, and a name resolved after such a move maps the new one.
#include "platform/dos_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_names.h"
#include "platform/dos_request.h"
#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/seam_link.h"

namespace platform::detail {

namespace {

// ============================================================================================
// Current directory
// ============================================================================================

struct WorkingDirectory {
    std::string hostPath;  // what getcwd gave when it was mapped
    DosDirectory dos;
    std::string tablePath;  // dos.HostPath(): the key of its name table
};

WorkingDirectory& Working() {
    static WorkingDirectory working;
    return working;
}

// The host's working directory, or an empty string when the host cannot tell it.
std::string HostWorkingDirectory() {
    std::string buffer(256, '\0');
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.c_str();
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
}

// The DOS name of host entry `hostName` in `directory`, naming it if need be.
std::string DosNameOfEntry(const std::string& directory, const std::string& hostName) {
    NameTable& table = NamesOf(directory);
    if (table.DosNameOf(hostName).empty()) table.Refresh(directory);
    // A directory that cannot be read still names the entry the path goes through.
    if (table.DosNameOf(hostName).empty()) table.NameEntries({hostName});
    return table.DosNameOf(hostName).text;
}

DosDirectory MapHostPath(const std::string& hostPath) {
    DosDirectory result;
    size_t start = 0;
    while (start < hostPath.size()) {
        size_t end = hostPath.find('/', start);
        if (end == std::string::npos) end = hostPath.size();
        if (end > start) {
            const std::string host = hostPath.substr(start, end - start);
            const std::string parent = result.HostPath();
            result.dosNames.push_back(DosNameOfEntry(parent, host));
            result.hostNames.push_back(host);
        }
        start = end + 1;
    }
    return result;
}

// ============================================================================================
// Components
// ============================================================================================

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string_view WithoutTrailingBlanks(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Fills `out` (width characters) from a name part, "*" filling the rest with "?".
void FillPattern(std::string_view part, char* out, size_t width) {
    size_t i = 0;
    for (; i < part.size() && i < width; ++i) {
        if (part[i] == '*') break;
        out[i] = part[i];
    }
    const char fill = i < part.size() && part[i] == '*' ? '?' : ' ';
    for (; i < width; ++i) out[i] = fill;
}

// Looks `dosName` up in `directory`, reading the directory when the name is not known.
// Gives 0 and the host name, or the errno of a failed read (ENOENT when nothing has it).
int LookUp(const std::string& directory, const std::string& dosName, std::string& hostName, bool forRecord) {
    NameTable& table = NamesOf(directory);
    if (!table.HostNameOf(dosName)) {
        const int failure = table.Refresh(directory, !forRecord && !IsRecordName(dosName));
        if (failure != 0) return failure;
    }
    const std::optional<std::string_view> host = table.HostNameOf(dosName);
    if (!host) return ENOENT;
    hostName = *host;
    return 0;
}

}  // namespace

// ============================================================================================
// One component
// ============================================================================================

DosComponent ParseComponent(std::string_view text) {
    DosComponent result;
    const size_t point = text.find('.');
    std::string_view base = text.substr(0, point);
    std::string_view extension = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (extension.find('.') != std::string_view::npos) return result;
    // Characters beyond the 8th of the name and the 3rd of the extension are dropped.
    base = WithoutTrailingBlanks(base.substr(0, kNameLength));
    extension = WithoutTrailingBlanks(extension.substr(0, kExtensionLength));
    if (base.empty()) return result;

    const std::string upperBase = UpperCase(base);
    const std::string upperExtension = UpperCase(extension);
    bool wildcard = false;
    for (char c : upperBase + upperExtension) {
        if (c == '?' || c == '*') {
            wildcard = true;
        } else if (!IsDosNameCharacter(c)) {
            return result;
        }
    }
    result.status = wildcard ? DosComponent::Wildcard : DosComponent::Valid;
    result.name = upperExtension.empty() ? upperBase : upperBase + "." + upperExtension;
    FillPattern(upperBase, result.pattern, kNameLength);
    FillPattern(upperExtension, result.pattern + kNameLength, kExtensionLength);
    return result;
}

void TemplateOf(std::string_view dosName, char out[kTemplateLength]) {
    const size_t point = dosName.find('.');
    const std::string_view base = dosName.substr(0, point);
    const std::string_view extension = point == std::string_view::npos ? std::string_view() : dosName.substr(point + 1);
    FillPattern(base, out, kNameLength);
    FillPattern(extension, out + kNameLength, kExtensionLength);
}

bool MatchesPattern(const char pattern[kTemplateLength], std::string_view dosName) {
    char name[kTemplateLength];
    TemplateOf(dosName, name);
    for (size_t i = 0; i < kTemplateLength; ++i) {
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    }
    return true;
}

// ============================================================================================
// Whole names
// ============================================================================================

std::string DosDirectory::HostPath() const {
    std::string path;
    for (const std::string& name : hostNames) path += "/" + name;
    return path.empty() ? "/" : path;
}

std::string DosDirectory::DosPath() const {
    std::string path;
    for (const std::string& name : dosNames) {
        if (!path.empty()) path += '\\';
        path += name;
    }
    return path;
}

std::string JoinHostPath(const std::string& directory, const std::string& name) {
    return directory == "/" ? "/" + name : directory + "/" + name;
}

std::string ResolvedName::HostPath() const {
    if (namesDirectory) return directory.HostPath();
    return JoinHostPath(directory.HostPath(), known ? hostName : last.name);
}

Outcome ResolvedName::Failure() const {
    return error != 0 ? Outcome::Failure(error) : FromHostError(hostError, HostOperation::Other);
}

ResolvedName ResolveName(const char* text, bool forRecord) {
    ResolvedName result;
    std::string_view rest = text;
    if (rest.size() >= 2 && rest[1] == ':') {
        if (UpperCase(rest.substr(0, 1)) != "C") {
            result.error = kErrorPathNotFound;  // a drive that DOS does not have
            return result;
        }
        rest.remove_prefix(2);
    }
    if (!rest.empty() && IsSeparator(rest.front())) {
        rest.remove_prefix(1);
    } else {
        result.directory = CurrentDirectory();
    }

    // Every component but the last is a directory to go into.
    for (;;) {
        size_t end = 0;
        while (end < rest.size() && !IsSeparator(rest[end])) ++end;
        const std::string_view component = rest.substr(0, end);
        const bool isLast = end == rest.size();
        if (component == "." || component == "..") {
            if (component == "..") {
                if (result.directory.dosNames.empty()) {
                    result.error = kErrorPathNotFound;  // above the root
                    return result;
                }
                result.directory.dosNames.pop_back();
                result.directory.hostNames.pop_back();
            }
            if (isLast) {
                result.namesDirectory = true;
                return result;
            }
            rest.remove_prefix(end + 1);
            continue;
        }
        if (isLast) {
            result.last = ParseComponent(component);
            break;
        }
        const DosComponent directory = ParseComponent(component);
        if (directory.status != DosComponent::Valid) {
            result.error = kErrorPathNotFound;
            return result;
        }
        const std::string parent = result.directory.HostPath();
        std::string host;
        struct stat status;
        const int failure = LookUp(parent, directory.name, host, forRecord);
        // An entry that the folder's read showed as a directory is taken as one; should it
        // be one no more, the request's own host call finds that ("not a directory").
        const auto notDirectory = [&] {
            if (NamesOf(parent).IsKnownDirectory(host)) return false;
            return stat(JoinHostPath(parent, host).c_str(), &status) != 0 || !S_ISDIR(status.st_mode);
        };
        if (failure == ENOENT || (failure == 0 && notDirectory())) {
            result.error = kErrorPathNotFound;
            return result;
        }
        if (failure != 0) {
            result.hostError = failure;
            return result;
        }
        result.directory.dosNames.push_back(directory.name);
        result.directory.hostNames.push_back(host);
        rest.remove_prefix(end + 1);
    }

    if (result.last.status == DosComponent::Valid) {
        const int failure = LookUp(result.directory.HostPath(), result.last.name, result.hostName, forRecord);
        if (failure == 0) {
            result.known = true;
        } else if (failure != ENOENT) {
            result.hostError = failure;
        }
    }
    return result;
}

// ============================================================================================
// Current directory
// ============================================================================================

void MapWorkingDirectory() {
    WorkingDirectory& working = Working();
    const std::string host = HostWorkingDirectory();
    // A working directory that the host cannot name any more keeps its last mapping.
    if (host.empty() || host.front() != '/') return;
    working.hostPath = host;
    working.dos = MapHostPath(host);
    working.tablePath = working.dos.HostPath();
}

// The program never moves its working directory, so it is asked of the host only where
// it can have moved: in tests (they link the seam), which move it between cases, and
// before a removal, which must reach the file even after another program has renamed a
// folder above it (FollowWorkingDirectory).
const DosDirectory& CurrentDirectory() {
    const WorkingDirectory& working = Working();
    if (working.hostPath.empty() || (gSeam != nullptr && HostWorkingDirectory() != working.hostPath)) {
        MapWorkingDirectory();
    }
    return working.dos;
}

const std::string& MappedWorkingDirectory() { return Working().hostPath; }

void FollowWorkingDirectory() {
    if (HostWorkingDirectory() != Working().hostPath) MapWorkingDirectory();
}

bool FindKnownEntry(const char* text, KnownEntry& entry) {
    const std::string_view name = text;
    if (!IsValidDosName(name)) return false;  // upper case only, and no drive or separator
    // The working directory as it was mapped, checked without building a text.
    const WorkingDirectory& working = Working();
    char host[PATH_MAX];
    if (working.hostPath.empty() || getcwd(host, sizeof host) == nullptr || working.hostPath != host) return false;
    entry.table = ExistingNamesOf(working.tablePath);
    if (entry.table == nullptr) return false;
    entry.hostName = entry.table->HostNameOf(name);
    if (!entry.hostName) return false;
    const std::string_view directory = working.tablePath == "/" ? std::string_view() : working.tablePath;
    const size_t length = directory.size() + 1 + entry.hostName->size();
    if (length >= sizeof entry.path) return false;
    std::memcpy(entry.path, directory.data(), directory.size());
    entry.path[directory.size()] = '/';
    std::memcpy(entry.path + directory.size() + 1, entry.hostName->data(), entry.hostName->size());
    entry.path[length] = '\0';
    return true;
}

}  // namespace platform::detail
