// dos_paths.h - DOS request names resolved to host paths (private to platform/).
//
// A request name ("C:\SRV\dist\readme.txt", "..\A.TXT", "*.*") is taken apart as MS-DOS 5
// takes it: an optional drive C:, components separated by "\" or "/", "." and ".." taken
// lexically, each component cut to 8.3 with trailing blanks of either part insignificant.
// The directories are found through the DOS names of their host entries, never by
// guessing a host name.
#pragma once

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_names.h"
#include "platform/dos_request.h"

namespace platform::detail {

// ============================================================================================
// One component
// ============================================================================================

inline constexpr size_t kTemplateLength = kNameLength + kExtensionLength;  // the blank-padded 8 + 3 form

// A name component in DOS form.
struct DosComponent {
    enum Status : uint8_t {
        Valid,     // a plain name
        Wildcard,  // holds "?" or "*" (a search pattern)
        Invalid,   // empty, a second ".", or a character that DOS names do not take
    };
    Status status = Invalid;
    std::string name;                    // "README.TXT", upper case, without blank padding
    char pattern[kTemplateLength] = {};  // blank-padded 8 + 3 form, "*" spread into "?"
};

DosComponent ParseComponent(std::string_view text);
// The blank-padded 8 + 3 form of a valid DOS name.
void TemplateOf(std::string_view dosName, char out[kTemplateLength]);
// Whether a DOS name matches a pattern: "?" matches any character or the blank padding.
bool MatchesPattern(const char pattern[kTemplateLength], std::string_view dosName);

// ============================================================================================
// Whole names
// ============================================================================================

// A directory as DOS names and the host names they stand for, from the root down.
struct DosDirectory {
    std::vector<std::string> dosNames;
    std::vector<std::string> hostNames;
    std::string HostPath() const;  // "/" for the root
    std::string DosPath() const;   // "SRV\DIST", empty for the root
};

// A request name taken apart down to its last component.
struct ResolvedName {
    uint16_t error = 0;            // DOS error code; 0 when resolved
    int hostError = 0;             // errno of a directory that could not be read; 0: none
    DosDirectory directory;        // the directory that holds the last component
    DosComponent last;             // the last component as DOS sees it
    bool namesDirectory = false;   // the name ended in "." or "..": it is a directory itself
    bool known = false;            // a host entry has the DOS name last.name (after a fresh read)
    std::string hostName;          // that entry's host name when known
    std::string HostPath() const;  // the host path of the named entry (known or not)

    bool Failed() const { return error != 0 || hostError != 0; }
    Outcome Failure() const;  // the answer to a name that failed to resolve
};

// Resolves `text`. Gives error 3 for an invalid drive and for a directory of the path that
// is missing, is no directory or has a wildcard or invalid character; the last component
// is looked up only when it is a valid plain name. `forRecord`: the name is resolved for a
// crash record's own needs, which do not count towards a folder's watch (NameTable::Refresh),
// like every lookup of a name of the record's kind.
ResolvedName ResolveName(const char* text, bool forRecord = false);

// A plain name of the current directory that its table already gives to a host entry.
struct KnownEntry {
    NameTable* table = nullptr;
    std::optional<std::string_view> hostName;  // stays where it is for as long as the table
    char path[PATH_MAX] = {};                  // the entry's host path
};

// Whether `text` is a DOS name as DOS itself writes it (upper case, no blanks, no drive,
// no folder) that the table of the current directory already gives to a host entry; then
// `entry` describes it. ResolveName finds the same entry; this needs no memory, so that a
// file the run has created can still be removed after memory has run out (the way out
// allocates nothing: runtime/memory.h). Anything else (another folder, a name not seen
// yet, a working directory that has moved) gives false.
bool FindKnownEntry(const char* text, KnownEntry& entry);

// The host path of `name` in host directory `directory`.
std::string JoinHostPath(const std::string& directory, const std::string& name);

// C:'s current directory: the host's working directory at start, as DOS names.
const DosDirectory& CurrentDirectory();
// Maps the host's working directory afresh if its path has changed (a folder above it
// renamed by another program).
void FollowWorkingDirectory();
// The host path of the working directory as it was last mapped (empty before that). The
// program never moves it; only tests, which link the seam, do.
const std::string& MappedWorkingDirectory();

}  // namespace platform::detail
