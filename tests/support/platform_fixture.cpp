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

void ThrowOnExit() {
    seam::SetExitHook([](uint8_t code) { throw ProcessExit{code}; });
}

void TempDirectoryTest::SetUp() {
    char start[PATH_MAX];
    ASSERT_NE(getcwd(start, sizeof start), nullptr);
    startDirectory_ = start;
    std::string pattern = (std::filesystem::temp_directory_path() / "tolva-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    // Open to every user, for tests that drop their privileges in a child process.
    ASSERT_EQ(chmod(directory_.c_str(), 0777), 0);
    ASSERT_EQ(chdir(directory_.c_str()), 0);
    seam::Restart();
}

void TempDirectoryTest::TearDown() {
    seam::Restart();
    EXPECT_EQ(chdir(startDirectory_.c_str()), 0);
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

std::string TempDirectoryTest::HostPath(const std::string& name) const { return directory_ + "/" + name; }

void TempDirectoryTest::WriteHostFile(const std::string& name, const std::string& contents) const {
    std::ofstream file(HostPath(name), std::ios::binary | std::ios::trunc);
    file << contents;
    if (!file) throw std::runtime_error("cannot write " + name);
}

std::string TempDirectoryTest::ReadHostFile(const std::string& name) const {
    std::ifstream file(HostPath(name), std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + name);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool TempDirectoryTest::HostFileExists(const std::string& name) const {
    struct stat status;
    return lstat(HostPath(name).c_str(), &status) == 0;
}

void TempDirectoryTest::MakeHostDirectory(const std::string& name) const {
    if (mkdir(HostPath(name).c_str(), 0777) != 0) throw std::runtime_error("cannot make " + name);
}

void TempDirectoryTest::MakeHostFifo(const std::string& name) const {
    if (mkfifo(HostPath(name).c_str(), 0666) != 0) throw std::runtime_error("cannot make " + name);
}

}  // namespace platform::testsupport
