// channel_name.cpp - the canonical name under which a file channel opens its file.
//
// The name handed to OpenChannel becomes drive, ":", "\" and a path of checked 8.3
// components: the current directory goes in front of a relative path, "." and ".." are
// resolved, an over-long name part gets its "." and an over-long extension loses its
// tail. Trailing blanks of a 12-character name field thereby fall beyond the extension
// or only fill the 8.3 padding, which DOS ignores; SameFile ignores them in the same way
// for the conflict check, without allocating. Apart from its three DOS questions this is
// pure computation.
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "runtime/channels.h"

namespace runtime::channels {

namespace {

// ============================================================================================
// Characters and limits
// ============================================================================================

constexpr char kDriveSeparator = ':';
constexpr char kBackslash = '\\';
constexpr char kSlash = '/';
constexpr char kDot = '.';
constexpr char kBlank = ' ';
constexpr unsigned char kFirstPrintable = 0x20;
constexpr size_t kNameLength = 8;           // characters before the "." of an 8.3 name
constexpr size_t kExtensionLength = 3;      // characters after it
constexpr uint16_t kInvalidDrive = 0xFFFF;  // 36h's answer for a drive DOS does not accept

// Characters that no component may hold besides those below 20h.
constexpr std::string_view kForbidden = "\"+,:;<=>[]|*?";

bool IsSeparator(char ch) { return ch == kBackslash || ch == kSlash; }

char UpperCase(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

bool IsForbidden(char ch) {
    return static_cast<unsigned char>(ch) < kFirstPrintable || kForbidden.find(ch) != kForbidden.npos;
}

// ============================================================================================
// One component, built one character at a time
// ============================================================================================

struct Component {
    std::string text;
    bool hasDot = false;    // a "." has been taken (or inserted)
    size_t nameLength = 0;  // characters before the "."
    size_t extensionLength = 0;
};

bool IsLeadingDot(const Component& part) { return !part.text.empty() && part.text.front() == kDot; }

// Takes one upper-cased character that is not a separator. Gives kNone or kBadFileName.
ErrorNumber TakeCharacter(Component& part, char ch) {
    if (IsForbidden(ch)) {
        return ErrorNumber::kBadFileName;
    }
    if (ch == kDot) {
        if (part.text == ".") {
            part.text = "..";
            return ErrorNumber::kNone;
        }
        if (IsLeadingDot(part) || part.hasDot) {
            return ErrorNumber::kBadFileName;  // "...", or a second "." in one component
        }
        part.hasDot = true;
        part.text.push_back(kDot);
        return ErrorNumber::kNone;
    }
    if (IsLeadingDot(part)) {
        return ErrorNumber::kBadFileName;  // ".X" is neither "." nor ".."
    }
    if (part.hasDot) {
        if (part.extensionLength < kExtensionLength) {
            part.text.push_back(ch);
            ++part.extensionLength;
        }
        return ErrorNumber::kNone;  // Faithful: beyond the third character of the extension: dropped
    }
    if (part.nameLength == kNameLength) {
        part.hasDot = true;  // Faithful: the 9th character starts the extension
        part.text.push_back(kDot);
        part.text.push_back(ch);
        part.extensionLength = 1;
        return ErrorNumber::kNone;
    }
    part.text.push_back(ch);
    ++part.nameLength;
    return ErrorNumber::kNone;
}

// Puts a finished component on the path: "." is dropped, ".." removes the one before it.
// Gives kNone, or kBadFileName for a ".." at the root.
ErrorNumber EndComponent(std::vector<std::string>& path, Component& part) {
    if (part.text == ".") {
        // dropped
    } else if (part.text == "..") {
        if (path.empty()) {
            return ErrorNumber::kBadFileName;
        }
        path.pop_back();
    } else {
        path.push_back(std::move(part.text));
    }
    part = Component{};
    return ErrorNumber::kNone;
}

// Cuts the first component off `path`, up to a "\" or the end; `more` tells whether a
// "\" followed it.
std::string_view TakeComponent(std::string_view& path, bool& more) {
    const size_t end = path.find(kBackslash);
    const std::string_view component = path.substr(0, end);
    more = end != path.npos;
    path = more ? path.substr(end + 1) : std::string_view();
    return component;
}

std::string_view WithoutTrailingBlanks(std::string_view part) {
    while (!part.empty() && part.back() == kBlank) {
        part.remove_suffix(1);
    }
    return part;
}

// A component's name and extension parts without the blanks that end them, which are
// 8.3 padding.
struct ComponentParts {
    std::string_view name;
    std::string_view extension;
};

ComponentParts SignificantParts(std::string_view component) {
    const size_t dot = component.find(kDot);
    const std::string_view extension = dot == component.npos ? std::string_view() : component.substr(dot + 1);
    return {WithoutTrailingBlanks(component.substr(0, dot)), WithoutTrailingBlanks(extension)};
}

// Whether two components name one entry; a "." without an extension is padding too.
bool SameComponent(std::string_view left, std::string_view right) {
    const ComponentParts leftParts = SignificantParts(left);
    const ComponentParts rightParts = SignificantParts(right);
    return leftParts.name == rightParts.name && leftParts.extension == rightParts.extension;
}

}  // namespace

// ============================================================================================
// Drive and path
// ============================================================================================

ErrorNumber SplitDrive(std::string_view name, char& letter, std::string_view& path) {
    if (name.empty()) {
        return ErrorNumber::kBadFileNameOrNumber;
    }
    letter = 0;
    path = name;
    if (name.size() >= 2 && name[1] == kDriveSeparator) {
        letter = UpperCase(name[0]);
        if (letter < 'A' || letter > 'Z') {
            return ErrorNumber::kDeviceUnavailable;
        }
        path = name.substr(2);
    }
    return ErrorNumber::kNone;
}

bool IsRelativePath(std::string_view path) { return path.empty() || !IsSeparator(path.front()); }

// ============================================================================================
// Canonical name
// ============================================================================================

ErrorNumber ComposeCanonicalName(char letter, std::string_view path, std::string_view currentDirectory,
                                 std::string& canonical) {
    std::string full;
    if (IsRelativePath(path)) {
        full.push_back(kBackslash);
        full.append(currentDirectory);
        if (!currentDirectory.empty()) {
            full.push_back(kBackslash);
        }
        full.append(path);
    } else {
        full.assign(path);
    }

    // The root's separator opens the path; every later one ends a component, so that
    // the separators DOS sees are the ones the name holds.
    std::vector<std::string> components;
    Component part;
    for (size_t at = 1; at < full.size(); ++at) {
        const char ch = UpperCase(full[at]);
        const ErrorNumber error = IsSeparator(ch) ? EndComponent(components, part) : TakeCharacter(part, ch);
        if (error != ErrorNumber::kNone) {
            return error;
        }
    }
    if (const ErrorNumber error = EndComponent(components, part); error != ErrorNumber::kNone) {
        return error;
    }

    canonical.assign({letter, kDriveSeparator, kBackslash});
    for (size_t index = 0; index < components.size(); ++index) {
        if (index > 0) {
            canonical.push_back(kBackslash);
        }
        canonical.append(components[index]);
    }
    return canonical.size() > kMaxCanonicalName ? ErrorNumber::kBadFileName : ErrorNumber::kNone;
}

ErrorNumber CanonicalName(std::string_view name, std::string& canonical) {
    char letter = 0;
    std::string_view path;
    if (const ErrorNumber error = SplitDrive(name, letter, path); error != ErrorNumber::kNone) {
        return error;
    }
    if (letter == 0) {
        letter = static_cast<char>('A' + platform::GetCurrentDrive());
    }
    const auto drive = static_cast<uint8_t>(letter - 'A' + 1);  // 36h and 47h count A as 1
    const platform::DosAnswer space = platform::GetFreeSpace(drive);
    if (space.failed || space.value == kInvalidDrive) {
        return ErrorNumber::kDeviceUnavailable;
    }
    std::string currentDirectory;
    if (IsRelativePath(path) && platform::GetCurrentDirectory(drive, currentDirectory).failed) {
        return ErrorNumber::kDeviceUnavailable;
    }
    return ComposeCanonicalName(letter, path, currentDirectory, canonical);
}

bool SameFile(std::string_view left, std::string_view right) {
    for (;;) {
        bool leftGoesOn = false;
        bool rightGoesOn = false;
        if (!SameComponent(TakeComponent(left, leftGoesOn), TakeComponent(right, rightGoesOn)) ||
            leftGoesOn != rightGoesOn) {
            return false;
        }
        if (!leftGoesOn) {
            return true;
        }
    }
}

}  // namespace runtime::channels
