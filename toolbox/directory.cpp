// directory.cpp - the directory searches: DosExists, DosCountFiles and DosReadNames, and
// DosFirstFreeNumber, which asks the question of a run of DosExists calls at once.
//
// All three are framed routines over DOS find-first and find-next with the toolbox's own
// find record as the disk transfer area. They differ only in what a search that finds
// nothing means: a plain "no" for DosExists and DosCountFiles, a failure for
// DosReadNames, whose caller has already counted the names it expects.
#include <optional>
#include <string>

#include "toolbox/frame.h"
#include "toolbox/toolbox.h"

namespace toolbox {

namespace {

// ============================================================================================
// Find record and search constants
// ============================================================================================

// The disk transfer area of every search; it stays the DTA after a routine returns.
platform::FindRecord gFindRecord;

// Read-only, hidden, system and archive: DOS then reports files, never directories or
// volume labels.
constexpr uint8_t kSearchAttributes = platform::kAttributeReadOnly | platform::kAttributeHidden |
                                      platform::kAttributeSystem | platform::kAttributeArchive;
static_assert(kSearchAttributes == 0x27);

constexpr size_t kNameFieldLength = 12;  // bytes of a name element that receive a name
constexpr char kBlank = ' ';
static_assert(platform::kFindNameOffset + kNameFieldLength < sizeof(platform::FindRecord));

// 1Ah through DosCall, like every other request of a framed routine.
platform::DosAnswer UseFindRecord() {
    platform::SetDta(&gFindRecord);
    return {};
}

// Every routine here reads only the names that a search finds, and how many: the
// read-only attribute, a host call for each entry, is not asked for.
platform::DosAnswer FindFirstMatch() { return platform::FindFirst(AsciizName(), kSearchAttributes, false); }

// The opening requests of every search, inside the caller's frame: the find record as the
// DTA, `spec` as the name (one refused maps kCodeBadName), then find-first. Gives
// find-first's answer, or nothing when the routine is to return at once: a critical error
// struck one of the requests, or the name was refused.
std::optional<platform::DosAnswer> StartSearch(const std::string& spec) {
    if (DosCall(UseFindRecord).critical) return std::nullopt;
    if (!MakeAsciizName(spec)) {
        MapDosError(kCodeBadName);
        return std::nullopt;
    }
    const auto first = DosCall(FindFirstMatch);
    if (first.critical) return std::nullopt;
    return first.answer;
}

// Writes the found name into the first 12 bytes of `element`: the name's bytes up to its
// terminating zero (at most 12), then blanks.
void CopyFoundName(std::string& element) {
    const uint8_t* found = gFindRecord.bytes + platform::kFindNameOffset;
    bool ended = false;
    for (size_t i = 0; i < kNameFieldLength; ++i) {
        ended = ended || found[i] == 0;
        element[i] = ended ? kBlank : static_cast<char>(found[i]);
    }
}

}  // namespace

// ============================================================================================
// Directory routines
// ============================================================================================

int16_t DosExists(const std::string& spec) {
    const Frame frame;
    // The recovery result and the answer to a refused name are both 0.
    const auto first = StartSearch(spec);
    if (!first) return kFalse;
    if (!first->failed) return kTrue;
    // "File not found" is the plain answer no; every other code, "no more files"
    // included, is a failure of the search.
    if (first->value != platform::kErrorFileNotFound) MapDosError(first->value);
    return kFalse;
}

int32_t DosCountFiles(const std::string& spec) {
    const Frame frame;
    constexpr int32_t kRecovery = 0;
    // The recovery result and the answer to a refused name are both 0.
    const auto first = StartSearch(spec);
    if (!first) return kRecovery;
    if (first->failed) {
        const uint16_t code = first->value;
        if (code != platform::kErrorFileNotFound && code != platform::kErrorNoMoreFiles) MapDosError(code);
        return 0;
    }
    int32_t count = 1;
    for (;;) {
        // Whatever ends the search, it is its normal end: it is not mapped.
        const auto next = DosCall(platform::FindNext);
        if (next.critical) return kRecovery;
        if (next.answer.failed) return count;
        ++count;
    }
}

int32_t DosFirstFreeNumber(const std::string& spec, int32_t from) {
    const Frame frame;
    if (from < 0) from = 0;
    if (!MakeAsciizName(spec)) {
        MapDosError(kCodeBadName);
        return from;
    }
    const auto free = DosCall([=] { return platform::FirstFreeNumber(AsciizName(), static_cast<uint32_t>(from)); });
    if (Failed(free)) return from;
    return static_cast<int32_t>(free.answer.number);
}

// Stopping at the array's last element sets no error: the caller sized the array, so the
// bound is its own, like the end of the search, which is not an error either.
void DosReadNames(std::vector<std::string>& names) {
    const Frame frame;
    // An empty array has no specification, and is refused like an empty one.
    const auto first = StartSearch(names.empty() ? std::string() : names[0]);
    if (!first) return;
    if (first->failed) {
        MapDosError(first->value);
        return;
    }
    for (size_t element = 1; element < names.size(); ++element) {
        if (names[element].size() < kNameFieldLength) {
            MapDosError(kCodeBadBuffer);
            return;
        }
        CopyFoundName(names[element]);
        const auto next = DosCall(platform::FindNext);
        if (next.critical) return;
        if (next.answer.failed) return;
    }
}

}  // namespace toolbox
