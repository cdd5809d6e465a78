// names.cpp - -n: the DOS view of a folder, as tolva sees it. tolva takes DOS names only,
// and a host name that is not a DOS 8.3 name has an alias (RELEAS~1.TEX) that nothing
// else shows; this mode shows the folder's DOS path and, for each entry that a
// specification matches, its DOS name beside its host name.
//
// The names come from the same directory search that tolva makes and the host side from
// the same resolution that its requests go through, so every alias shown is the one that
// tolva gives, in tolva's directory order. Folders are shown as well (tolva packs files
// only), since a path is typed through their DOS names.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "untolva/modes.h"

namespace untolva {

namespace {

// What tolva's directory search admits (read-only, hidden, system, archive), and folders.
constexpr uint8_t kFilesAndFolders = platform::kAttributeReadOnly | platform::kAttributeHidden |
                                     platform::kAttributeSystem | platform::kAttributeArchive |
                                     platform::kAttributeDirectory;

struct Row {
    std::string dosName;
    bool folder = false;
    bool readOnly = false;
    int64_t size = 0;
    std::string hostName;
};

// The letters a to z made upper case, as tolva takes its specification.
std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// The part of the specification up to its last separator (or its drive): where the DOS
// names it matches live, relative to it.
std::string PrefixOf(const std::string& spec) {
    const size_t separator = spec.find_last_of("\\/");
    if (separator != std::string::npos) return spec.substr(0, separator + 1);
    return spec.size() >= 2 && spec[1] == ':' ? spec.substr(0, 2) : "";
}

// A host name as one line can show it: bytes that would move the cursor or end the line
// are shown as "?", as ls shows them on a terminal.
std::string Printable(std::string name) {
    for (char& c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    return name;
}

std::string Padded(const std::string& text, size_t width) {
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

}  // namespace

void ShowNames(Context& context) {
    Report& report = context.report;
    const std::string given = context.options.files.empty() ? "*.*" : context.options.files.front();
    const std::string spec = Upper(given);
    const std::string prefix = PrefixOf(spec);

    const platform::DosHostEntry folder = platform::HostEntryOf((prefix + ".").c_str());
    const bool hasDrive = spec.size() >= 2 && spec[1] == ':';
    if (folder.failed && hasDrive && platform::HostEntryOf((spec.substr(0, 2) + ".").c_str()).failed) {
        report.Fault(given, "invalid drive specified");
        return;
    }
    if (folder.failed) {
        // Most often a host name typed where its folder has an alias: say where to look.
        const std::string parent = PrefixOf(given.substr(0, given.find_last_of("\\/")));
        report.Fault(given,
                     "no such folder: folders go by their DOS names, which untolva -n '" + parent + "*.*' shows");
        return;
    }

    std::vector<Row> rows;
    platform::FindRecord record;
    platform::FindRecord* const previous = platform::GetDta();
    platform::SetDta(&record);
    for (platform::DosAnswer found = platform::FindFirst(spec.c_str(), kFilesAndFolders); !found.failed;
         found = platform::FindNext()) {
        Row row;
        row.dosName = reinterpret_cast<const char*>(record.bytes + platform::kFindNameOffset);
        const uint8_t attributes = record.bytes[platform::kFindAttributeOffset];
        row.folder = (attributes & platform::kAttributeDirectory) != 0;
        row.readOnly = (attributes & platform::kAttributeReadOnly) != 0;
        const platform::DosHostEntry entry = platform::HostEntryOf((prefix + row.dosName).c_str());
        if (entry.failed) continue;  // gone since the search found it
        row.size = entry.size;
        row.hostName = Printable(entry.hostPath.substr(entry.hostPath.find_last_of('/') + 1));
        rows.push_back(std::move(row));
    }
    platform::SetDta(previous);

    report.Data(folder.dosPath.back() == '\\' ? folder.dosPath : folder.dosPath + "\\");
    if (rows.empty()) {
        report.Fault(given, "nothing matches");
        return;
    }
    size_t sizeWidth = 1;
    for (const Row& row : rows) sizeWidth = std::max(sizeWidth, std::to_string(row.size).size());
    for (const Row& row : rows) {
        const std::string size = row.folder ? "-" : std::to_string(row.size);
        const std::string access = row.folder ? "-" : row.readOnly ? "read-only" : "writable";
        report.Data(Padded(row.dosName, explode::kNameFieldLength) + "  " + Padded(row.folder ? "folder" : "file", 6) +
                    "  " + std::string(sizeWidth - size.size(), ' ') + size + "  " + Padded(access, 9) + "  " +
                    row.hostName);
    }
}

}  // namespace untolva
