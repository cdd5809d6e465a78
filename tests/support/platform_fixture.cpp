// platform_fixture.cpp - the temporary-directory fixture of platform_fixture.h.
#include "tests/support/platform_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/seam.h"

namespace platform::testsupport {

namespace {

constexpr char kParent[] = "/tmp/";
constexpr char kDosParent[] = "C:\\TMP\\";
// Two letters and the six that mkdtemp picks (letters and digits): a DOS name of 8.
constexpr char kNamePattern[] = "TVXXXXXX";

std::string UpperCase(std::string text) {
    for (char& c : text) {
        // Only ASCII a to z change, whatever the locale; digits pass through as they are.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

}  // namespace

void TempDirectoryTest::SetUp() {
    char start[PATH_MAX];
    ASSERT_NE(getcwd(start, sizeof start), nullptr);
    startDirectory_ = start;
    // mkdtemp overwrites the six X's in place, so the pattern must be a writable string; after the
    // call it holds the real path.
    std::string pattern = std::string(kParent) + kNamePattern;
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    // sizeof kParent counts the closing null, so the 1 taken off leaves 5, the length of "/tmp/":
    // "/tmp/TVab12Cd" becomes "C:\TMP\TVAB12CD".
    dosDirectory_ = kDosParent + UpperCase(directory_.substr(sizeof kParent - 1));
    // Open to every user, for tests that drop their privileges in a child process.
    ASSERT_EQ(chmod(directory_.c_str(), 0777), 0);
    ASSERT_EQ(chdir(directory_.c_str()), 0);
    seam::Restart();
}

void TempDirectoryTest::TearDown() {
    seam::Restart();
    // EXPECT, not ASSERT, so that the removal below still runs when this fails.
    EXPECT_EQ(chdir(startDirectory_.c_str()), 0);
    std::error_code ignored;
    // Without the owner's write and search bits the entries could not be deleted; add keeps the
    // other bits. Errors go to `ignored`, so cleanup neither throws nor fails the test.
    std::filesystem::permissions(directory_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(directory_, ignored);
}

std::string TempDirectoryTest::HostPath(const std::string& name) const { return directory_ + "/" + name; }

std::string TempDirectoryTest::DosPath(const std::string& name) const { return dosDirectory_ + "\\" + name; }

void TempDirectoryTest::WriteHostFile(const std::string& name, const std::string& contents) const {
    std::ofstream file(HostPath(name), std::ios::binary | std::ios::trunc);
    file << contents;
    // A file that did not open leaves the stream failed and the insertion does nothing, so one
    // check covers both.
    if (!file) throw std::runtime_error("cannot write " + name);
}

std::string TempDirectoryTest::ReadHostFile(const std::string& name) const {
    std::ifstream file(HostPath(name), std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + name);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool TempDirectoryTest::HostFileExists(const std::string& name) const {
    struct stat status;
    // lstat does not follow symbolic links: a link whose target is gone still counts as existing,
    // and so does a directory.
    return lstat(HostPath(name).c_str(), &status) == 0;
}

void TempDirectoryTest::MakeHostDirectory(const std::string& name) const {
    // A name that already exists is a failure too, and the umask can narrow the mode.
    if (mkdir(HostPath(name).c_str(), 0777) != 0) throw std::runtime_error("cannot make " + name);
}

void TempDirectoryTest::MakeHostFifo(const std::string& name) const {
    if (mkfifo(HostPath(name).c_str(), 0666) != 0) throw std::runtime_error("cannot make " + name);
}

}  // namespace platform::testsupport
