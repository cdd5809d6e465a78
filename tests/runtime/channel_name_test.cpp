// channel_name_test.cpp - the canonical name of a file channel and the conflict check's
// notion of one file.
//
// The rules run as one table of (name, current directory, canonical name or error) on
// the pure part; the three DOS questions (current drive, drive check, current
// directory) are checked through OpenChannel in channel_open_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "runtime/channels.h"

namespace runtime::channels {
namespace {

constexpr char kCurrentDrive = 'C';

// The canonical name as OpenChannel forms it with C: current and `currentDirectory`.
ErrorNumber Canonical(std::string_view name, std::string_view currentDirectory, std::string& canonical) {
    char letter = 0;
    std::string_view path;
    if (const ErrorNumber error = SplitDrive(name, letter, path); error != ErrorNumber::kNone) {
        return error;
    }
    return ComposeCanonicalName(letter == 0 ? kCurrentDrive : letter, path, currentDirectory, canonical);
}

// A name, the current directory, and the canonical name or the error it gives.
struct NameCase {
    std::string_view name;
    std::string_view currentDirectory;
    std::string_view canonical;  // empty when `error` is given
    ErrorNumber error = ErrorNumber::kNone;
};

// Every rule of the canonical name, with the names a 12-character field gives.
const NameCase kNameCases[] = {
    // Drive and current directory.
    {"A.TXT", "", "C:\\A.TXT"},
    {"a.txt", "SRV\\DIST", "C:\\SRV\\DIST\\A.TXT"},
    {"\\a.txt", "SRV", "C:\\A.TXT"},
    {"/x/y.z", "SRV", "C:\\X\\Y.Z"},
    {"c:foo", "SRV", "C:\\SRV\\FOO"},
    {"d:\\foo", "SRV", "D:\\FOO"},
    {"C:", "SRV", "C:\\SRV\\"},
    {"C:\\", "SRV", "C:\\"},
    {"C:", "", "C:\\"},
    {"", "SRV", "", ErrorNumber::kBadFileNameOrNumber},
    {"1:FOO", "", "", ErrorNumber::kDeviceUnavailable},
    {"@:FOO", "", "", ErrorNumber::kDeviceUnavailable},
    // 12-character fields: blanks beyond the extension go, shorter ones pad it.
    {"1234.VRN    ", "SRV", "C:\\SRV\\1234.VRN"},
    {"A.TXT       ", "", "C:\\A.TXT"},
    {"A.B         ", "", "C:\\A.B  "},
    {"README      ", "", "C:\\README  .   "},
    {"ABCDEFGH.TXT", "", "C:\\ABCDEFGH.TXT"},
    // The 9th character of a name without "." starts its extension; the extension keeps 3.
    {"ABCDEFGHIJK", "", "C:\\ABCDEFGH.IJK"},
    {"ABCDEFGHIJKLMN", "", "C:\\ABCDEFGH.IJK"},
    {"ABCDEFGHI.TXT", "", "", ErrorNumber::kBadFileName},
    {"A.TXTX", "", "C:\\A.TXT"},
    {"LONGDIRECTORY\\A", "", "C:\\LONGDIRE.CTO\\A"},
    // Dots.
    {"A.B.C", "", "", ErrorNumber::kBadFileName},
    {"A.TXTX.", "", "", ErrorNumber::kBadFileName},
    {".\\A", "SRV", "C:\\SRV\\A"},
    {"..\\A", "SRV\\DIST", "C:\\SRV\\A"},
    {"SUB\\.\\..\\A", "SRV", "C:\\SRV\\A"},
    {"SUB\\..", "SRV", "C:\\SRV"},
    {"..\\..\\A", "SRV", "", ErrorNumber::kBadFileName},
    {"..", "", "", ErrorNumber::kBadFileName},
    {"\\..\\A", "SRV", "", ErrorNumber::kBadFileName},
    {".BASHRC", "", "", ErrorNumber::kBadFileName},
    {"...", "", "", ErrorNumber::kBadFileName},
    {"A\\.B", "", "", ErrorNumber::kBadFileName},
    {"..A", "", "", ErrorNumber::kBadFileName},
    // Characters: blanks and the other printable ones are ordinary, letters a to z only
    // change case.
    {"MY FILE.A B", "", "C:\\MY FILE.A B"},
    {"!#$%&'().-@^", "", "C:\\!#$%&'().-@^"},
    {"_`{}~\x7f\x80\xe4", "", "C:\\_`{}~\x7f\x80\xe4"},
    {"AB:C", "", "", ErrorNumber::kBadFileName},
    {"A*.TXT", "", "", ErrorNumber::kBadFileName},
    {"A?", "", "", ErrorNumber::kBadFileName},
    // Separators are kept as the name has them.
    {"A\\", "SRV", "C:\\SRV\\A\\"},
    // Characters of the part beyond the extension are still checked.
    {"ABC.TXT*", "", "", ErrorNumber::kBadFileName},
    {"ABC.TXT\x01", "", "", ErrorNumber::kBadFileName},
};

TEST(ChannelNameTest, FormsTheCanonicalNameOrRefusesIt) {
    for (const NameCase& entry : kNameCases) {
        SCOPED_TRACE(std::string(entry.name) + " in " + std::string(entry.currentDirectory));
        std::string canonical;
        const ErrorNumber error = Canonical(entry.name, entry.currentDirectory, canonical);
        EXPECT_EQ(error, entry.error);
        if (entry.error == ErrorNumber::kNone) {
            EXPECT_EQ(canonical, entry.canonical);
        }
    }
}

TEST(ChannelNameTest, RefusesEveryForbiddenCharacter) {
    std::string forbidden = "\"+,:;<=>[]|*?";
    for (int code = 0; code < 0x20; ++code) {
        forbidden.push_back(static_cast<char>(code));
    }
    for (const char ch : forbidden) {
        SCOPED_TRACE(static_cast<int>(ch));
        std::string canonical;
        const std::string name = std::string("AB") + ch + ".TXT";
        EXPECT_EQ(Canonical(name, "", canonical), ErrorNumber::kBadFileName);
        // In the current directory too, and as a separator's neighbour.
        EXPECT_EQ(Canonical("X\\" + std::string(1, ch), "", canonical), ErrorNumber::kBadFileName);
    }
}

TEST(ChannelNameTest, AllowsAtMost129Bytes) {
    std::string directory;  // 12 directories of 8 characters and their separators: 107 bytes
    for (int level = 0; level < 12; ++level) {
        directory += (level == 0 ? "" : "\\") + std::string("DIRECTRY");
    }
    // "C:\", 107 bytes, "\", 5 or 6 more, "\" and a 12-byte name: 129 or 130 bytes.
    std::string canonical;
    EXPECT_EQ(Canonical("ABCDEFGH.TXT", directory + "\\ABCDE", canonical), ErrorNumber::kNone);
    EXPECT_EQ(canonical.size(), kMaxCanonicalName);
    EXPECT_EQ(Canonical("ABCDEFGH.TXT", directory + "\\ABCDEF", canonical), ErrorNumber::kBadFileName);
    // Blanks dropped beyond the extension do not count.
    EXPECT_EQ(Canonical("ABCDEFGH.TXT    ", directory + "\\ABCDE", canonical), ErrorNumber::kNone);
    EXPECT_EQ(canonical.size(), kMaxCanonicalName);
}

// Two canonical names and whether they name one file.
struct SameFileCase {
    std::string_view left;
    std::string_view right;
    bool same;
};

TEST(ChannelNameTest, TrailingBlanksOfNameAndExtensionAreInsignificantToTheConflictCheck) {
    const SameFileCase cases[] = {
        {"C:\\X\\1234.VRN", "C:\\X\\1234.VRN", true},
        {"C:\\README  .   ", "C:\\README", true},
        {"C:\\A.B  ", "C:\\A.B", true},
        {"C:\\A  .B", "C:\\A.B", true},
        {"C:\\DIR  \\A", "C:\\DIR\\A", true},
        {"C:\\A.TXT", "C:\\B.TXT", false},
        {"C:\\A B", "C:\\AB", false},
        {"C:\\A.TXT", "D:\\A.TXT", false},
        {"C:\\A.TXT", "C:\\A.TX", false},
        {"C:\\SUB\\A", "C:\\SUBA", false},
    };
    for (const SameFileCase& entry : cases) {
        SCOPED_TRACE(std::string(entry.left) + " / " + std::string(entry.right));
        EXPECT_EQ(SameFile(entry.left, entry.right), entry.same);
        EXPECT_EQ(SameFile(entry.right, entry.left), entry.same);
    }
}

}  // namespace
}  // namespace runtime::channels
