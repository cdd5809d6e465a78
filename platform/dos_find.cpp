// dos_find.cpp - directory searches (4Eh, 4Fh), the disk transfer area (1Ah, 2Fh), and the
// first free number of a folder's numbered names (F005h).
//
// Find-first brings the directory's names up to date (reading it only when it may have
// changed), takes the entries whose DOS names match the pattern and whose attributes the
// mask admits, sorted by DOS name (directory order), and keeps that list in a search slot. The DTA's reserved bytes
// hold what DOS keeps there: the drive, the 8 + 3 pattern and the mask, plus the index of the next entry and the slot
// with its stamp. So find-next goes on for as long as the record is intact and its slot has not been given to a newer
// search. Each entry is looked at again when it is reported: one that has gone since is passed over.
//
// A search that matches nothing answers as DOS 5 does: 18 (no more files) for a pattern
// with wildcards, 2 (file not found) for a plain name. A missing directory gives 3.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_names.h"
#include "platform/dos_paths.h"
#include "platform/dos_request.h"
#include "platform/host_times.h"
#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

namespace {

// ============================================================================================
// The DTA's reserved bytes
// ============================================================================================

constexpr size_t kRecordDrive = 0;    // drive number, 1 = A
constexpr size_t kRecordPattern = 1;  // 11 bytes: the pattern in 8 + 3 form
constexpr size_t kRecordMask = 12;    // the attribute mask
constexpr size_t kRecordNext = 13;    // 4 bytes: index of the next entry in the slot
constexpr size_t kRecordSlot = 17;    // 2 bytes: the search slot
constexpr size_t kRecordStamp = 19;   // 2 bytes: the slot's stamp when the search began
constexpr size_t kFindTimeOffset = 22;
constexpr size_t kFindDateOffset = 24;
constexpr size_t kFindNameLength = 13;  // 12 characters and the zero

// ============================================================================================
// Search slots
// ============================================================================================

struct SearchSlot {
    uint16_t stamp = 0;
    uint64_t lastUse = 0;
    std::string hostDirectory;
    char pattern[detail::kTemplateLength] = {};
    uint8_t mask = 0;
    bool readOnly = true;  // the reports tell the read-only attribute
    // The entries found, by their numbers in the directory's name table, which outlives
    // every search and keeps their names.
    const detail::NameTable* names = nullptr;
    std::vector<uint32_t> entries;
};

// Searches that may be in progress at once; the one used least recently gives way.
constexpr size_t kSearchSlots = 64;

std::array<SearchSlot, kSearchSlots> gSlots;
uint64_t gUses = 0;
FindRecord gOwnRecord;  // the DTA until the program sets one
FindRecord* gDta = &gOwnRecord;

SearchSlot& TakeSlot(uint16_t& number) {
    number = 0;
    for (uint16_t i = 1; i < kSearchSlots; ++i) {
        if (gSlots[i].lastUse < gSlots[number].lastUse) number = i;
    }
    SearchSlot& slot = gSlots[number];
    const uint16_t stamp = static_cast<uint16_t>(slot.stamp + 1);
    slot = SearchSlot{};
    slot.stamp = stamp;
    slot.lastUse = ++gUses;
    return slot;
}

void PutWord(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

uint16_t GetWord(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

void PutLong(uint8_t* at, uint32_t value) {
    PutWord(at, static_cast<uint16_t>(value));
    PutWord(at + 2, static_cast<uint16_t>(value >> 16));
}

uint32_t GetLong(const uint8_t* at) { return GetWord(at) | static_cast<uint32_t>(GetWord(at + 2)) << 16; }

// ============================================================================================
// Entries
// ============================================================================================

// Bits of an entry that the mask must name for the entry to be found.
constexpr uint8_t kAttributesAskedFor = kAttributeHidden | kAttributeSystem | kAttributeDirectory;

// DOS's packed time and date; the date counts years from 1980.
constexpr int kFirstDosYear = 1980;
constexpr int kLastDosYear = 2107;

struct EntryInfo {
    uint8_t attributes = 0;
    uint16_t time = 0;
    uint16_t date = 0;
    uint32_t size = 0;
};

// The entry as a search sees it, or false when a search does not show it (not a file or
// directory, gone, or not admitted by the mask).
bool Examine(const std::string& directory, std::string_view hostName, uint8_t mask, bool readOnly, EntryInfo& info) {
    const std::string path = detail::JoinHostPath(directory, std::string(hostName));
    struct stat status;
    if (stat(path.c_str(), &status) != 0) return false;
    info = EntryInfo{};
    if (S_ISREG(status.st_mode)) {
        info.attributes = kAttributeArchive;
        if (readOnly && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
            info.attributes |= kAttributeReadOnly;
        }
        info.size = static_cast<uint32_t>(status.st_size);
    } else if (S_ISDIR(status.st_mode)) {
        info.attributes = kAttributeDirectory;
    } else {
        return false;
    }
    if (hostName.front() == '.') info.attributes |= kAttributeHidden;
    if ((info.attributes & kAttributesAskedFor & ~mask) != 0) return false;

    tm local;
    const time_t modified = detail::ModificationTime(status).tv_sec;
    localtime_r(&modified, &local);
    int year = local.tm_year + 1900;
    if (year < kFirstDosYear) {
        local = tm{};
        local.tm_mday = 1;
        year = kFirstDosYear;
    } else if (year > kLastDosYear) {
        local = tm{};
        local.tm_mon = 11;
        local.tm_mday = 31;
        local.tm_hour = 23;
        local.tm_min = 59;
        local.tm_sec = 58;
        year = kLastDosYear;
    }
    info.time = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    info.date = static_cast<uint16_t>((year - kFirstDosYear) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    return true;
}

void Report(FindRecord& record, const char* dosName, const EntryInfo& info) {
    record.bytes[kFindAttributeOffset] = info.attributes;
    PutWord(&record.bytes[kFindTimeOffset], info.time);
    PutWord(&record.bytes[kFindDateOffset], info.date);
    PutLong(&record.bytes[kFindSizeOffset], info.size);
    std::memset(&record.bytes[kFindNameOffset], 0, kFindNameLength);
    std::memcpy(&record.bytes[kFindNameOffset], dosName, std::min(std::strlen(dosName), kFindNameLength - 1));
}

// Reports the first entry from index `next` on that the search still shows.
bool ReportNext(FindRecord& record, SearchSlot& slot, uint32_t next) {
    for (; next < slot.entries.size(); ++next) {
        EntryInfo info;
        const uint32_t entry = slot.entries[next];
        if (!Examine(slot.hostDirectory, slot.names->HostNameAt(entry), slot.mask, slot.readOnly, info)) continue;
        Report(record, slot.names->DosNameAt(entry).text, info);
        PutLong(&record.bytes[kRecordNext], next + 1);
        return true;
    }
    // The search is over: its list is not needed any more.
    slot.entries.clear();
    slot.entries.shrink_to_fit();
    PutLong(&record.bytes[kRecordNext], next);
    return false;
}

}  // namespace

// ============================================================================================
// The DTA
// ============================================================================================

void SetDta(FindRecord* record) {
    const detail::Request request{.function = DosFunction::kSetDta};
    detail::MakeRequest(request, [&](uint32_t) {
        gDta = record != nullptr ? record : &gOwnRecord;
        return detail::Outcome::Success(0);
    });
}

FindRecord* GetDta() {
    const detail::Request request{.function = DosFunction::kGetDta};
    detail::MakeRequest(request, [](uint32_t) { return detail::Outcome::Success(0); });
    return gDta;
}

// ============================================================================================
// 4Eh and 4Fh
// ============================================================================================

namespace {

// 4Eh on the host: a search of `spec` in a slot of its own, its first match in the DTA.
detail::Outcome FindFirstOnHost(const char* spec, uint8_t attributes, bool readOnly) {
    const detail::ResolvedName resolved = detail::ResolveName(spec);
    if (resolved.Failed()) return resolved.Failure();
    const bool wildcard = resolved.last.status == detail::DosComponent::Wildcard;
    const detail::Outcome nothing = detail::Outcome::Failure(wildcard ? kErrorNoMoreFiles : kErrorFileNotFound);
    // There are no volume labels, and "." or ".." are not entries here.
    if (resolved.namesDirectory || resolved.last.status == detail::DosComponent::Invalid ||
        attributes == kAttributeVolume) {
        return nothing;
    }
    const std::string directory = resolved.directory.HostPath();
    detail::NameTable& names = detail::NamesOf(directory);
    const int failure = names.Refresh(directory);
    if (failure != 0) return detail::FromHostError(failure, detail::HostOperation::Other);

    uint16_t number = 0;
    SearchSlot& slot = TakeSlot(number);
    slot.hostDirectory = directory;
    std::memcpy(slot.pattern, resolved.last.pattern, detail::kTemplateLength);
    slot.mask = attributes;
    slot.readOnly = readOnly;
    slot.names = &names;
    if (wildcard) {
        names.ForEachPresent([&slot, &names](uint32_t entry) {
            if (detail::MatchesPattern(slot.pattern, names.DosNameAt(entry).text)) slot.entries.push_back(entry);
        });
    } else if (const uint32_t entry = names.EntryNamed(resolved.last.name);
               entry != detail::NameTable::kNoEntry && names.IsPresentAt(entry)) {
        // A plain name matches its one entry, found without going through the others.
        slot.entries.push_back(entry);
    }
    names.SortByDosName(slot.entries);

    FindRecord& record = *gDta;
    record.bytes[kRecordDrive] = detail::kDriveCOneBased;
    std::memcpy(&record.bytes[kRecordPattern], slot.pattern, detail::kTemplateLength);
    record.bytes[kRecordMask] = attributes;
    PutWord(&record.bytes[kRecordSlot], number);
    PutWord(&record.bytes[kRecordStamp], slot.stamp);
    if (!ReportNext(record, slot, 0)) return nothing;
    return detail::Outcome::Success(0);
}

}  // namespace

DosAnswer FindFirst(const char* spec, uint8_t attributes, bool readOnly) {
    const detail::Request request{.function = DosFunction::kFindFirst, .count = attributes, .name = spec};
    return detail::MakeRequest(request, [&](uint32_t) { return FindFirstOnHost(spec, attributes, readOnly); }).answer;
}

DosAnswer FindNext() {
    const detail::Request request{.function = DosFunction::kFindNext};
    return detail::MakeRequest(
               request,
               [](uint32_t) {
                   FindRecord& record = *gDta;
                   const detail::Outcome nothing = detail::Outcome::Failure(kErrorNoMoreFiles);
                   const uint16_t number = GetWord(&record.bytes[kRecordSlot]);
                   if (number >= kSearchSlots) return nothing;
                   SearchSlot& slot = gSlots[number];
                   if (slot.stamp != GetWord(&record.bytes[kRecordStamp]) || slot.mask != record.bytes[kRecordMask] ||
                       std::memcmp(slot.pattern, &record.bytes[kRecordPattern], detail::kTemplateLength) != 0) {
                       return nothing;
                   }
                   slot.lastUse = ++gUses;
                   if (!ReportNext(record, slot, GetLong(&record.bytes[kRecordNext]))) return nothing;
                   return detail::Outcome::Success(0);
               })
        .answer;
}

// ============================================================================================
// F005h
// ============================================================================================

DosNumber FirstFreeNumber(const char* spec, uint32_t from) {
    const detail::Request request{.function = DosFunction::kFirstFreeNumber, .name = spec};
    uint32_t number = from;
    const detail::RequestResult result = detail::MakeRequest(request, [&](uint32_t) {
        const detail::ResolvedName resolved = detail::ResolveName(spec);
        if (resolved.Failed()) return resolved.Failure();
        // "*" and an extension without wildcards: "*.VRN", or "*" alone for bare numbers.
        const std::string& name = resolved.last.name;
        const bool allNames = resolved.last.status == detail::DosComponent::Wildcard && name.starts_with('*') &&
                              (name.size() == 1 || name[1] == '.') && name.find_first_of("*?", 1) == std::string::npos;
        if (resolved.namesDirectory || !allNames) return detail::Outcome::Failure(kErrorInvalidFunction);
        const std::string directory = resolved.directory.HostPath();
        detail::NameTable& names = detail::NamesOf(directory);
        if (const int failure = names.Refresh(directory); failure != 0) {
            return detail::FromHostError(failure, detail::HostOperation::Other);
        }
        number = names.FirstFreeNumber(from, name.size() > 2 ? std::string_view(name).substr(2) : std::string_view());
        return detail::Outcome::Success(0);
    });
    DosNumber answer;
    answer.failed = result.answer.failed;
    if (answer.failed) {
        answer.error = result.answer.value;
        answer.number = from;
    } else {
        answer.number = result.carried ? number : result.answer.value;
    }
    return answer;
}

namespace detail {

void ForgetSearches() {
    for (SearchSlot& slot : gSlots) {
        const uint16_t stamp = static_cast<uint16_t>(slot.stamp + 1);
        slot = SearchSlot{};
        slot.stamp = stamp;
    }
    gUses = 0;
    gDta = &gOwnRecord;
}

}  // namespace detail

}  // namespace platform
