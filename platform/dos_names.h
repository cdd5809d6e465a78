// dos_names.h - DOS 8.3 names of host directory entries (private to platform/).
//
// Every entry of a host directory gets exactly one DOS name, kept for the whole run: its
// host name in upper case when that is a valid 8.3 name not taken already, else a short
// alias (RELEAS~1.TEX). Names are given per directory, the first time the directory is
// read, and to entries that appear later when it is read again; a name once given stays.
//
// A table also keeps which entries are there now, so that a request reads the directory
// again only when it may have changed since (directory_watch.h): the run's own creates and
// removals are entered at once, another process's changes as soon as the directory's
// watch or its timestamps show them.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/directory_watch.h"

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
    NameTable() = default;
    NameTable(const NameTable&) = delete;
    NameTable& operator=(const NameTable&) = delete;
    ~NameTable();

    // Brings the table up to date with the directory, reading it again only when it may
    // have changed, and names the entries that have no name yet. Gives 0, or the errno of
    // the failed read.
    int Refresh(const std::string& hostDirectory);
    // The host names of the entries there at the last Refresh, with the run's own changes.
    const std::unordered_set<std::string>& Present() const { return present_; }
    bool IsPresent(const std::string& hostName) const { return present_.count(hostName) != 0; }
    // Names these host names (those without a name), as if they had just appeared.
    void NameEntries(std::vector<std::string> hostNames);
    // Records a name given to an entry (a file that DOS created gets its own).
    void Record(const std::string& hostName, const std::string& dosName);
    // The run's own changes to the directory: an entry it has just created, or removed.
    void Created(const std::string& hostName);
    void Removed(const std::string& hostName);

    const std::string* HostNameOf(const std::string& dosName) const;
    const std::string* DosNameOf(const std::string& hostName) const;

    // What the directory's watch reports (dos_names.cpp hands the events out).
    void Take(const WatchEvent& event);

private:
    int ReadAgain();
    void Changed(const std::string& hostName, bool there);
    void TakeOwnStamp();

    std::string directory_;                  // the host directory, once refreshed
    std::map<std::string, std::string> dosOfHost_;
    std::map<std::string, std::string> hostOfDos_;
    // The next alias number worth trying per alias form: every smaller one is taken, and
    // a name once given stays, so it stays taken.
    std::map<std::string, unsigned> nextAlias_;
    std::unordered_set<std::string> present_;
    std::vector<std::string> appeared_;      // entries that came since the last naming
    bool stale_ = true;                      // present_ must be read again
    DirectoryStamp stamp_;                   // the directory when present_ was read
    int watch_ = kNoWatch;
};

// The table of a host directory (an absolute host path, "/" for the root).
NameTable& NamesOf(const std::string& hostDirectory);

}  // namespace platform::detail
