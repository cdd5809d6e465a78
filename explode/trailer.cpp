// trailer.cpp - the trailer line of a packed file: OUTPUTFILENAME, the run's directory
// prefix, the source's DOS name padded to 12 bytes, CR LF, and nothing after it.
//
// The checks go from the outside in (the mark, the one line end, the field lengths, then
// the prefix and the name), so a damaged trailer is named by the first thing that a reader
// would trip on, with the offset of the byte where it shows.
#include <algorithm>
#include <cstring>

#include "explode/explode.h"

namespace explode {

namespace {

constexpr size_t kBaseLength = 8;
constexpr size_t kExtensionLength = 3;
constexpr char kBlank = ' ';

bool IsDosNameCharacter(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != '\0';
}

bool IsDosNamePart(std::string_view part, size_t longest) {
    return !part.empty() && part.size() <= longest && std::all_of(part.begin(), part.end(), IsDosNameCharacter);
}

// Where the prefix first breaks its form (a drive letter, a colon, text, a separator at
// the end; upper case; no control bytes), or npos when it holds it.
size_t PrefixFault(std::string_view prefix) {
    if (prefix.empty()) return std::string_view::npos;
    if (prefix[0] < 'A' || prefix[0] > 'Z') return 0;
    if (prefix.size() < 2 || prefix[1] != ':') return 1;
    for (size_t i = 2; i < prefix.size(); ++i) {
        const auto c = static_cast<unsigned char>(prefix[i]);
        if (c < 0x20 || c == 0x7F || (c >= 'a' && c <= 'z')) return i;
    }
    const char last = prefix.back();
    if (prefix.size() < 3 || (last != '\\' && last != '/')) return prefix.size() - 1;
    return std::string_view::npos;
}

Trailer Fault(TrailerFault fault, size_t offset) {
    Trailer trailer;
    trailer.fault = fault;
    trailer.faultOffset = offset;
    return trailer;
}

}  // namespace

bool IsDosName(std::string_view name) {
    const size_t point = name.find('.');
    if (point == std::string_view::npos) return IsDosNamePart(name, kBaseLength);
    return IsDosNamePart(name.substr(0, point), kBaseLength) && IsDosNamePart(name.substr(point + 1), kExtensionLength);
}

Trailer ParseTrailer(std::span<const uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.empty()) return Fault(TrailerFault::Missing, 0);
    const size_t marked = std::min(text.size(), kTrailerMark.size());
    const auto differs = std::mismatch(kTrailerMark.begin(), kTrailerMark.begin() + marked, text.begin());
    if (differs.first != kTrailerMark.begin() + marked) {
        return Fault(TrailerFault::NoMark, static_cast<size_t>(differs.second - text.begin()));
    }

    // The line end, no farther than the longest trailer allows.
    const size_t lineEnd = text.substr(0, kLongestTrailer).find(kLineEnd, kTrailerMark.size());
    if (lineEnd == std::string_view::npos) {
        if (text.size() > kLongestTrailer) return Fault(TrailerFault::TooLong, kLongestTrailer);
        return Fault(TrailerFault::NoLineEnd, text.size());
    }
    const size_t after = lineEnd + kLineEnd.size();
    if (after != text.size()) return Fault(TrailerFault::NotLastLine, after);
    const size_t fields = lineEnd - kTrailerMark.size();
    if (fields < kNameFieldLength) return Fault(TrailerFault::TooShort, lineEnd);
    const size_t prefixLength = fields - kNameFieldLength;  // at most kLongestPrefix here

    const std::string_view prefix = text.substr(kTrailerMark.size(), prefixLength);
    const size_t prefixFault = PrefixFault(prefix);
    if (prefixFault != std::string_view::npos) {
        return Fault(TrailerFault::BadPrefix, kTrailerMark.size() + prefixFault);
    }

    // The name, then blanks only to the end of its field.
    const size_t nameAt = kTrailerMark.size() + prefixLength;
    const std::string_view field = text.substr(nameAt, kNameFieldLength);
    const std::string_view name = field.substr(0, std::min(field.find(kBlank), field.size()));
    if (!IsDosName(name)) return Fault(TrailerFault::BadName, nameAt);
    const size_t stray = field.find_first_not_of(kBlank, name.size());
    if (stray != std::string_view::npos) return Fault(TrailerFault::BadName, nameAt + stray);

    Trailer trailer;
    trailer.fault = TrailerFault::None;
    trailer.prefix = std::string(prefix);
    trailer.name = std::string(name);
    return trailer;
}

const char* DescribeTrailerFault(TrailerFault fault) {
    switch (fault) {
        case TrailerFault::None: return "OK";
        case TrailerFault::Missing: return "no trailer after the stream";
        case TrailerFault::NoMark: return "trailer does not begin with OUTPUTFILENAME";
        case TrailerFault::NoLineEnd: return "trailer has no line end";
        case TrailerFault::NotLastLine: return "data after the trailer line";
        case TrailerFault::TooShort: return "trailer too short for a name";
        case TrailerFault::TooLong: return "trailer line too long";
        case TrailerFault::BadPrefix: return "bad directory prefix in the trailer";
        case TrailerFault::BadName: return "bad file name in the trailer";
        case TrailerFault::ReadFailed: return "read error";
    }
    return "unknown trailer fault";
}

}  // namespace explode
