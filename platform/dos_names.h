// dos_names.h - DOS 8.3 names of host directory entries (private to platform/).
//
// Every entry of a host directory gets exactly one DOS name, kept for the whole run: its
// host name in upper case when that is a valid 8.3 name not taken already, else a short
// alias (RELEAS~1.TEX). Names are given per directory, the first time the directory is
// read, and to entries that appear later when it is read again; a name once given stays.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform::detail {

inline constexpr size_t kNameLength = 8;        // characters of a DOS name before the point
inline constexpr size_t kExtensionLength = 3;   // characters after it

// ============================================================================================
// Name rules
// ============================================================================================

// A letter, a digit or one of ! # $ % & ' ( ) - @ ^ _ ` { } ~ (upper-case letters only).
bool IsDosNameCharacter(char c);
// Letters a to z made upper case; every other byte unchanged.
std::string UpperCase(std::string_view text);
// 1 to 8 name characters, optionally "." and 1 to 3 more.
bool IsValidDosName(std::string_view name);
// The alias of `hostName` with number `number` ("release notes.text", 1: RELEAS~1.TEX).
std::string MakeAlias(std::string_view hostName, unsigned number);

// ============================================================================================
// Names of one host directory
// ============================================================================================

class NameTable {
public:
    // Reads the directory and names the entries that have no name yet. Gives 0, or the
    // errno of the failed read. `present`, when given, receives the host names of all
    // entries there now.
    int Refresh(const std::string& hostDirectory, std::vector<std::string>* present = nullptr);
    // Names these host names (those without a name), as if they had just appeared.
    void NameEntries(std::vector<std::string> hostNames);
    // Records a file that DOS created under its own name.
    void Record(const std::string& hostName, const std::string& dosName);

    const std::string* HostNameOf(const std::string& dosName) const;
    const std::string* DosNameOf(const std::string& hostName) const;

private:
    std::map<std::string, std::string> dosOfHost_;
    std::map<std::string, std::string> hostOfDos_;
};

// The table of a host directory (an absolute host path, "/" for the root).
NameTable& NamesOf(const std::string& hostDirectory);

}  // namespace platform::detail
