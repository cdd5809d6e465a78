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
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/directory_watch.h"

namespace platform::detail {

inline constexpr size_t kNameLength = 8;       // characters of a DOS name before the point
inline constexpr size_t kExtensionLength = 3;  // characters after it

// ============================================================================================
// Name rules
// ============================================================================================

// A letter, a digit or one of ! # $ % & ' ( ) - @ ^ _ ` { } ~ (upper-case letters only).
bool IsDosNameCharacter(char c);
// Letters a to z made upper case; every other byte unchanged.
std::string UpperCase(std::string_view text);
// 1 to 8 name characters, optionally "." and 1 to 3 more.
bool IsValidDosName(std::string_view name);
// A DOS name held in place, zero-terminated; empty when there is none.
struct DosName {
    char text[kNameLength + 1 + kExtensionLength + 1] = {};
    bool empty() const { return text[0] == '\0'; }
};
// The alias of `hostName` with number `number` ("release notes.text", 1: RELEAS~1.TEX).
DosName AliasOf(std::string_view hostName, unsigned number);
std::string MakeAlias(std::string_view hostName, unsigned number);

// ============================================================================================
// Names of one host directory
// ============================================================================================

class NameTable {
public:
    static constexpr uint32_t kNoEntry = UINT32_MAX;

    NameTable() = default;
    NameTable(const NameTable&) = delete;
    NameTable& operator=(const NameTable&) = delete;
    ~NameTable();

    // Brings the table up to date with the directory, reading it again only when it may
    // have changed, and names the entries that have no name yet. Gives 0, or the errno of
    // the failed read. A refresh for a crash record's own needs (`counted` false) does not
    // count towards the folder's watch: a run over one file makes a few of them, and the
    // watch would cost it more than it saves.
    int Refresh(const std::string& hostDirectory, bool counted = true);
    // Whether the entry is there, as of the last Refresh and the run's own changes since.
    bool IsPresent(std::string_view hostName) const;
    // Whether the entry was a directory (not a link to one) when the directory was last
    // read: a path through it needs no look of its own.
    bool IsKnownDirectory(std::string_view hostName) const;
    // Calls visit(entry) with the number of every entry there that has a DOS name
    // (DosNameAt and HostNameAt give its names).
    template <typename Visit>
    void ForEachPresent(const Visit& visit) const {
        for (uint32_t number = 0; number < entries_.size(); ++number) {
            const Entry& entry = entries_[number];
            if (entry.present && entry.naming != kUnnamed) visit(number);
        }
    }
    // Calls visit(hostName) for every entry there whose host name is of the crash
    // record's kind (platform.h, IsRecordName): a few entries, found without a walk over
    // the whole folder.
    template <typename Visit>
    void ForEachRecordPresent(const Visit& visit) const {
        for (const uint32_t number : recordKind_) {
            if (entries_[number].present != 0) visit(HostNameAt(number));
        }
    }
    // Names these host names (those without a name), as if they had just appeared.
    void NameEntries(std::vector<std::string> hostNames);
    // Records the name of an entry that DOS created: its host name is its DOS name
    // (`dosName`, upper case), unless another entry has that name already.
    void Record(std::string_view hostName, std::string_view dosName);
    // Makes room for an entry that is about to be created and named, so that recording
    // it once it exists (Record, Created) needs no memory: a file that is there must
    // not be left unrecorded for want of it.
    void Prepare(std::string_view hostName);
    // The run's own changes to the directory: an entry it has just created, or removed.
    void Created(std::string_view hostName);
    void Removed(std::string_view hostName);

    // The host name of the entry that has DOS name `dosName`, or none; it stays where it
    // is for as long as the table. Needs no memory.
    std::optional<std::string_view> HostNameOf(std::string_view dosName) const;
    // The DOS name of an entry; empty when it has none, or there is no such entry.
    DosName DosNameOf(std::string_view hostName) const;
    // The entry that has DOS name `dosName`, or kNoEntry; and the names and presence of
    // an entry by its number, which stays the same for as long as the table.
    uint32_t EntryNamed(std::string_view dosName) const;
    std::string_view HostNameAt(uint32_t entry) const;
    DosName DosNameAt(uint32_t entry) const;
    bool IsPresentAt(uint32_t entry) const { return entries_[entry].present != 0; }
    // Puts these entries in bytewise order of their DOS names (directory order).
    void SortByDosName(std::vector<uint32_t>& entries) const;

    // What the directory's watch reports (dos_names.cpp hands the events out).
    void Take(const WatchEvent& event);

    // The first number from `from` on that no file there has as its DOS name, bare or
    // followed by "." and `extension` (empty: bare only), as of the last Refresh. Found
    // from a bitmap of the numbers taken, kept for one extension at a time and brought up
    // to date as entries come and go, so that a folder full of numbered files is not
    // stepped through a number at a time. Numbers beyond 8 digits are always free.
    uint32_t FirstFreeNumber(uint32_t from, std::string_view extension);

private:
    // How an entry is named. A DOS name is not kept: it follows from the host name and,
    // for an alias, its number, so that an entry of a folder of many thousand takes 8
    // bytes besides its host name.
    enum Naming : uint8_t {
        kUnnamed,    // not yet
        kUpperCase,  // its host name in upper case
        kAlias,      // the alias of its host name with its number
    };
    // The entries' host names, one after another in blocks that never move, each with
    // its length in a byte before it and a zero after it.
    class Texts {
    public:
        // Where the copy of `text` is.
        uint32_t Add(std::string_view text);
        std::string_view At(uint32_t at) const;

    private:
        static constexpr uint32_t kBlockShift = 14;
        static constexpr size_t kLongText = 255;  // a length byte of a longer text, which is measured
        static constexpr uint32_t kBlockSize = uint32_t{1} << kBlockShift;
        std::vector<std::unique_ptr<char[]>> blocks_;
        std::vector<char*> bases_;  // per block number; a longer text spans several
        uint32_t end_ = 0;          // where the next text goes
        uint32_t room_ = 0;         // bytes free from there to the end of the last block
    };
    // What kind of entry it is, as far as the directory's read or the run's own create
    // told; an entry that a watch reported, or a link, is looked at when it matters.
    enum Kind : uint8_t {
        kUnknownKind,
        kFileKind,       // a regular file
        kDirectoryKind,  // a directory
        kOtherKind,      // anything else
    };
    // Every entry ever seen in the directory, named or not, there now or not.
    struct Entry {
        uint32_t host = 0;        // in texts_
        uint32_t alias : 24 = 0;  // the alias number, for kAlias
        uint32_t naming : 2 = kUnnamed;
        uint32_t present : 1 = 0;
        uint32_t kind : 2 = kUnknownKind;
    };
    // The numbers that files of the directory take (FirstFreeNumber): a bit per number,
    // 64 numbers a word, only the words that hold a taken number kept.
    struct Numbers {
        bool built = false;
        std::string extension;
        std::unordered_map<uint32_t, uint64_t> words;
        std::vector<uint32_t> changed;  // numbers whose names came or went since
    };
    // An index's key of an entry, in `room` when it has to be made.
    using KeyOf = std::string_view (NameTable::*)(uint32_t entry, DosName& room) const;
    std::string_view HostKeyAt(uint32_t entry, DosName& room) const;
    std::string_view DosKeyAt(uint32_t entry, DosName& room) const;
    // Entries found by one of their names: open addressing over entry numbers, which
    // costs a few bytes an entry where a node-based map costs a node and a copy of the key.
    class Index {
    public:
        uint32_t Find(const NameTable& table, KeyOf key, std::string_view name) const;
        void Insert(const NameTable& table, KeyOf key, uint32_t entry);
        // Grows now if one more entry would make it grow.
        void Reserve(const NameTable& table, KeyOf key);

    private:
        std::vector<uint32_t> slots_;  // entry number + 1; 0 is free
        size_t used_ = 0;
    };
    // The next alias number worth trying per alias form (the alias with number 1): every
    // smaller one is taken, and a name once given stays, so it stays taken. Open
    // addressing over forms held in place, since a folder may have one form a file.
    class AliasForms {
    public:
        // The form's next number, 1 for a form not seen yet; it stays where it is until
        // the next call.
        uint32_t& NextOf(const DosName& form);

    private:
        struct Form {
            DosName form;       // padded with zeros
            uint32_t next = 0;  // 0: a free slot
        };
        std::vector<Form> slots_;
        size_t used_ = 0;
    };

    uint32_t NumberOf(std::string_view hostName) const;  // kNoEntry: not seen yet
    uint32_t EntryOf(std::string_view hostName);         // made when it is not seen yet
    void NameNumbered(std::vector<uint32_t> numbers);
    void Give(uint32_t number, Naming naming, uint32_t alias);
    int ReadAgain();
    void Changed(std::string_view hostName, bool there);
    void TakeOwnStamp();
    void StartWatching();
    bool IsFileAt(uint32_t entry);
    bool IsFileNamed(std::string_view dosName);
    void NumberChanged(uint32_t entry);
    void BuildNumbers(std::string_view extension);
    void SetNumber(uint32_t number, bool taken);

    std::string directory_;  // the host directory, once refreshed
    Texts texts_;
    std::deque<Entry> entries_;
    std::vector<uint32_t> recordKind_;  // the entries whose host name is of the crash record's kind
    Index byHost_;
    Index byDos_;
    AliasForms nextAlias_;
    std::vector<uint32_t> appeared_;  // entries that came since the last naming
    bool stale_ = true;               // the entries' presence must be read again
    DirectoryStamp stamp_;            // the directory when it was read
    int watch_ = kNoWatch;
    bool watchSeesAll_ = false;  // the watch alone tells every change (WatchSeesEveryChange)
    unsigned requests_ = 0;      // refreshes so far, until the folder is worth a watch
    Numbers numbers_;
};

// The table of a host directory (an absolute host path, "/" for the root).
NameTable& NamesOf(const std::string& hostDirectory);
// The table of a host directory if it has one already; needs no memory.
NameTable* ExistingNamesOf(const std::string& hostDirectory);

}  // namespace platform::detail
