// file_list.cpp - TakeSpecification and ListFiles.
//
// The specification is built in the order in which its checks refuse it: the usage line
// before the drive check, the drive check before any directory search. Nothing here
// touches a file; the name list is built once and never re-read, so files that appear
// later (the run's own packed files among them) are not in it.
#include "driver/file_list.h"

#include <algorithm>

#include "driver/tokens.h"
#include "driver/tolva.h"
#include "toolbox/toolbox.h"

namespace driver {

namespace {

// ============================================================================================
// Constants
// ============================================================================================

constexpr int16_t kFirstPosition = 1;
constexpr char kSwitch = '/';
constexpr char kDriveColon = ':';
const runtime::Text kBackslash = "\\";
const runtime::Text kSlash = "/";

}  // namespace

// ============================================================================================
// The file specification
// ============================================================================================

Specification TakeSpecification(const runtime::Text& commandTail, const runtime::Text& delimiters) {
    Specification result;
    int16_t position = kFirstPosition;
    result.fileSpec = runtime::Upper(NextToken(position, commandTail, delimiters));
    runtime::Text& spec = result.fileSpec;

    if (spec.empty() || spec[0] == kSwitch) {
        result.argument = Argument::Usage;
        return result;
    }
    if (spec.size() >= 2 && spec[1] == kDriveColon) {
        if (toolbox::DosDriveValid(runtime::Mid(spec, 1, 1)) != toolbox::kTrue) {
            result.argument = Argument::InvalidDrive;
            return result;
        }
    } else {
        const runtime::Text drive(1, static_cast<char>(toolbox::DosGetDrive()));
        spec = runtime::Join(runtime::Join(drive, runtime::Text(1, kDriveColon)), spec);
    }

    const int16_t lastSeparator = std::max(FindLast(kNoLimit, spec, kBackslash), FindLast(kNoLimit, spec, kSlash));
    if (lastSeparator > 0) result.prefix = runtime::Mid(spec, 1, lastSeparator);
    spec = runtime::TrimRight(spec);
    result.argument = Argument::Accepted;
    return result;
}

// ============================================================================================
// The name list
// ============================================================================================

std::vector<runtime::Text> ListFiles(const runtime::Text& fileSpec) {
    const int32_t count = toolbox::DosCountFiles(fileSpec);
    std::vector<runtime::Text> names = runtime::MakeNameList(count);
    for (size_t i = 1; i <= static_cast<size_t>(std::max(count, 0)); ++i) names[i] = runtime::Blanks(kNameEntryLength);
    names[0] = fileSpec;
    if (count > 0) toolbox::DosReadNames(names);
    return names;
}

bool IsBlankEntry(const runtime::Text& entry) { return runtime::TrimRight(entry).empty(); }

}  // namespace driver
