// host_entries_test.cpp - the host side of DOS names (F004h): the full DOS name, the host
// path an alias stands for, a file's whole size, and the failures a name resolves to.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/platform/platform_test.h"

namespace platform::testsupport {
namespace {

// Resolves names against a small temporary tree, comparing the DOS path, host path and size of
// each result, or its error code. The folder "Sub Dir" and the file "release notes.text" are not
// valid DOS names, so requests must reach them through the aliases SUBDIR~1 and RELEAS~1.TEX. The
// lengths of the texts written here, 11, 5 and 3 bytes, are the sizes the first test expects.
class HostEntries : public TempDirectoryTest {
protected:
    void SetUp() override {
        TempDirectoryTest::SetUp();
        MakeHostDirectory("data");
        MakeHostDirectory("Sub Dir");
        WriteHostFile("data/readme.txt", "data readme");
        WriteHostFile("Sub Dir/release notes.text", "notes");
        WriteHostFile("top.txt", "top");
    }
};

TEST_F(HostEntries, NamesGiveBothSides) {
    const std::string here = DosPath("");  // "C:\TMP\TV3KQ9ZA\"
    // Drops the trailing backslash, since a folder is reported without one; only the root keeps
    // it, as "C:\".
    const std::string folder = here.substr(0, here.size() - 1);
    const struct {
        std::string name;
        std::string dosPath;
        std::string hostPath;
        // Bytes for a file, 0 for a folder.
        int64_t size;
    } cases[] = {
        {"data\\readme.txt", here + "DATA\\README.TXT", HostPath("data/readme.txt"), 11},
        {"SUBDIR~1/RELEAS~1.TEX", here + "SUBDIR~1\\RELEAS~1.TEX", HostPath("Sub Dir/release notes.text"), 5},
        {"c:top.txt", here + "TOP.TXT", HostPath("top.txt"), 3},
        {"SUBDIR~1", here + "SUBDIR~1", HostPath("Sub Dir"), 0},
        {".", folder, Directory(), 0},
        {"subdir~1\\.", here + "SUBDIR~1", HostPath("Sub Dir"), 0},
        {"data\\..", folder, Directory(), 0},
        {"\\.", "C:\\", "/", 0},
    };
    for (const auto& c : cases) {
        const DosHostEntry entry = HostEntryOf(c.name.c_str());
        // Ends the whole test at the first name that fails, so later cases do not run.
        ASSERT_FALSE(entry.failed) << c.name << ": " << entry.error;
        EXPECT_EQ(entry.dosPath, c.dosPath) << c.name;
        EXPECT_EQ(entry.hostPath, c.hostPath) << c.name;
        EXPECT_EQ(entry.size, c.size) << c.name;
    }
}

TEST_F(HostEntries, NamesThatReachNothingFailAsAnOpenDoes) {
    const struct {
        std::string name;
        // A missing last component or a wildcard gives file not found; a bad folder before it,
        // even a file followed by "\.", or drive D: gives path not found.
        uint16_t error;
    } cases[] = {
        {"data\\nothere.txt", kErrorFileNotFound}, {"*.*", kErrorFileNotFound},
        {"Sub Dir\\.", kErrorPathNotFound},  // host names are not DOS names
        {"nodir\\readme.txt", kErrorPathNotFound}, {"top.txt\\.", kErrorPathNotFound},
        {"D:top.txt", kErrorPathNotFound},
    };
    for (const auto& c : cases) {
        const DosHostEntry entry = HostEntryOf(c.name.c_str());
        EXPECT_TRUE(entry.failed) << c.name;
        EXPECT_EQ(entry.error, c.error) << c.name;
        // A failed lookup must leave no partial DOS path behind.
        EXPECT_EQ(entry.dosPath, "") << c.name;
    }
}

}  // namespace
}  // namespace platform::testsupport
