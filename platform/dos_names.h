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

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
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
    // Whether the entry is there, as of the last Refresh and the run's own changes since.
    bool IsPresent(const std::string& hostName) const;
    // Calls visit(dosName, hostName) for every entry there that has a DOS name; the
    // names stay where they are for as long as the table.
    template <typename Visit>
    void ForEachPresent(const Visit& visit) const {
        for (const Entry& entry : entries_) {
            if (entry.present && !entry.dos.empty()) visit(entry.dos.text, entry.host);
        }
    }
    // Names these host names (those without a name), as if they had just appeared.
    void NameEntries(std::vector<std::string> hostNames);
    // Records a name given to an entry (a file that DOS created gets its own).
    void Record(const std::string& hostName, const std::string& dosName);
    // Makes room for an entry that is about to be created and named, so that recording
    // it once it exists (Record, Created) needs no memory: a file that is there must
    // not be left unrecorded for want of it.
    void Prepare(const std::string& hostName);
    // The run's own changes to the directory: an entry it has just created, or removed.
    void Created(const std::string& hostName);
    void Removed(const std::string& hostName);

    // The names of an entry, or nullptr; they stay where they are for as long as the
    // table. A DOS name is zero-terminated.
    const std::string* HostNameOf(std::string_view dosName) const;
    const char* DosNameOf(std::string_view hostName) const;

    // What the directory's watch reports (dos_names.cpp hands the events out).
    void Take(const WatchEvent& event);

private:
    // A DOS name held in place, zero-terminated; empty while the entry has none.
    struct DosField {
        char text[kNameLength + 1 + kExtensionLength + 1] = {};
        bool empty() const { return text[0] == '\0'; }
        void Set(std::string_view name);
    };
    // Every entry ever seen in the directory, named or not, there now or not.
    struct Entry {
        std::string host;
        DosField dos;
        bool present = false;
    };
    using KeyOf = std::string_view (*)(const Entry&);
    static std::string_view HostKey(const Entry& entry) { return entry.host; }
    static std::string_view DosKey(const Entry& entry) { return entry.dos.text; }
    // Entries found by one of their names: open addressing over entry numbers, which
    // costs a few bytes an entry where a node-based map costs a node and a copy of the key.
    class Index {
    public:
        static constexpr uint32_t kNone = UINT32_MAX;
        uint32_t Find(const std::deque<Entry>& entries, KeyOf key, std::string_view name) const;
        void Insert(const std::deque<Entry>& entries, KeyOf key, uint32_t entry);
        // Grows now if one more entry would make it grow.
        void Reserve(const std::deque<Entry>& entries, KeyOf key);

    private:
        std::vector<uint32_t> slots_;   // entry number + 1; 0 is free
        size_t used_ = 0;
    };

    uint32_t NumberOf(std::string_view hostName) const;     // Index::kNone: not seen yet
    uint32_t EntryOf(const std::string& hostName);          // made when it is not seen yet
    void NameNumbered(std::vector<uint32_t> numbers);
    void Give(uint32_t number, std::string_view dosName);
    int ReadAgain();
    void Changed(const std::string& hostName, bool there);
    void TakeOwnStamp();

    std::string directory_;                  // the host directory, once refreshed
    std::deque<Entry> entries_;
    Index byHost_;
    Index byDos_;
    // The next alias number worth trying per alias form: every smaller one is taken, and
    // a name once given stays, so it stays taken.
    std::map<std::string, unsigned> nextAlias_;
    std::vector<uint32_t> appeared_;         // entries that came since the last naming
    bool stale_ = true;                      // the entries' presence must be read again
    DirectoryStamp stamp_;                   // the directory when it was read
    int watch_ = kNoWatch;
};

// The table of a host directory (an absolute host path, "/" for the root).
NameTable& NamesOf(const std::string& hostDirectory);
// The table of a host directory if it has one already; needs no memory.
NameTable* ExistingNamesOf(const std::string& hostDirectory);

}  // namespace platform::detail
