// paths_test.cpp - request names resolved to host files: separators, drive, ".", "..",
// trailing blanks, the 8.3 cut, invalid names, and C:'s current directory (47h).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/platform/platform_test.h"

namespace platform::testsupport {
namespace {

// Opens files under many spellings of DOS names and checks which host file, or which DOS error,
// they lead to. SetUp lays out a small tree in the temporary directory, which is the current
// directory at the start: a plain directory, one whose host name holds a blank and so is reached
// by an alias, and a file at the top. Relative names follow the process's current directory, so a
// chdir within a test changes what its later names mean.
class DosPaths : public TempDirectoryTest {
protected:
    void SetUp() override {
        TempDirectoryTest::SetUp();
        MakeHostDirectory("data");
        MakeHostDirectory("Sub Dir");
        WriteHostFile("data/readme.txt", "data readme");
        WriteHostFile("Sub Dir/inner.txt", "inner");
        WriteHostFile("top.txt", "top");
    }

    // The DOS path of the test directory, from the root: "C:\TMP\TV3KQ9ZA".
    std::string DosDirectory() {
        std::string path;
        // The answer comes without the drive and the leading backslash, so both are put in front
        // below. Drive 0 means the current drive.
        EXPECT_FALSE(GetCurrentDirectory(0, path).failed);
        return "C:\\" + path;
    }
};

TEST_F(DosPaths, NamesReachTheirFiles) {
    const std::string absolute = DosDirectory() + "\\DATA\\README.TXT";
    const std::string names[] = {
        "data\\readme.txt",
        "DATA/README.TXT",
        "c:data\\readme.txt",
        "C:DATA/readme.TXT",
        absolute,
        "data\\..\\data\\readme.txt",
        ".\\data\\.\\readme.txt",
        "data\\readme.txt   ",
        "data\\readme  .txt",
        "data\\readme.txtXYZ",  // the extension is cut to 3
        "data\\readme.txt  XY",
        "DATA.\\README.TXT",
        "SUBDIR~1\\..\\data/readme.txt",
    };
    for (const std::string& name : names) {
        const DosAnswer answer = OpenFile(name.c_str(), kAccessRead);
        // A failed answer holds an error code in place of a handle, so the test stops before
        // reading or closing with it.
        ASSERT_FALSE(answer.failed) << name << ": " << answer.value;
        char bytes[16] = {};
        EXPECT_EQ(ReadFile(answer.value, bytes, sizeof bytes).value, 11) << name;
        EXPECT_EQ(std::string(bytes), "data readme") << name;
        CloseFile(answer.value);
    }
}

TEST_F(DosPaths, BadNamesFailAsDosDoes) {
    // The place of the fault decides the code: da*a as a directory gives path not found, read*.txt
    // as the last component gives file not found. A name that ends at an existing directory is
    // refused with access denied, but after a trailing backslash the last component is empty and
    // the code is file not found.
    const struct {
        std::string name;
        uint16_t error;
    } cases[] = {
        {"data\\nothere.txt", kErrorFileNotFound},
        {"nodir\\readme.txt", kErrorPathNotFound},
        {"top.txt\\readme.txt", kErrorPathNotFound},  // a file is no directory
        {"da*a\\readme.txt", kErrorPathNotFound},
        {"da+a\\readme.txt", kErrorPathNotFound},
        {"data\\\\readme.txt", kErrorPathNotFound},  // an empty component
        {"data\\read*.txt", kErrorFileNotFound},
        {"data\\re?dme.txt", kErrorFileNotFound},
        {"data\\a+b.txt", kErrorFileNotFound},
        {"data\\a.b.c", kErrorFileNotFound},
        {"data\\", kErrorFileNotFound},
        {"Sub Dir\\inner.txt", kErrorPathNotFound},  // host names are not DOS names
        {"D:top.txt", kErrorPathNotFound},
        {"a:\\top.txt", kErrorPathNotFound},
        {"1:top.txt", kErrorPathNotFound},
        {"C:\\..\\top.txt", kErrorPathNotFound},  // above the root
        {"data", kErrorAccessDenied},             // a directory is not a file
        {".", kErrorAccessDenied},
        {"data\\..", kErrorAccessDenied},
    };
    for (const auto& test : cases) {
        const DosAnswer answer = OpenFile(test.name.c_str(), kAccessRead);
        EXPECT_TRUE(answer.failed) << test.name;
        EXPECT_EQ(answer.value, test.error) << test.name;
        EXPECT_EQ(GetExtendedError().code, test.error) << test.name;
    }
}

TEST_F(DosPaths, AliasedDirectoriesAreEntered) {
    const DosAnswer answer = OpenFile("subdir~1\\INNER.TXT", kAccessRead);
    ASSERT_FALSE(answer.failed);
    CloseFile(answer.value);
    // "/" and "\" both start at the root.
    const std::string slashed = "/" + DosDirectory().substr(3) + "/SUBDIR~1/INNER.TXT";
    // DosDirectory's own backslashes stay in the name, so it mixes both separators, as in
    // /TMP\TV3KQ9ZA/SUBDIR~1/INNER.TXT.
    const DosAnswer fromRoot = OpenFile(slashed.c_str(), kAccessRead);
    EXPECT_FALSE(fromRoot.failed) << slashed;
    CloseFile(fromRoot.value);
}

TEST_F(DosPaths, CurrentDirectoryIsGivenInDosNames) {
    MakeHostDirectory("Sub Dir/Deeper level");
    ASSERT_EQ(chdir(HostPath("Sub Dir/Deeper level").c_str()), 0);
    std::string path;
    EXPECT_FALSE(GetCurrentDirectory(0, path).failed);
    const std::string tail = "\\SUBDIR~1\\DEEPER~1";
    // The sizes are unsigned: with a path shorter than the tail, the subtraction below would wrap
    // around.
    ASSERT_GE(path.size(), tail.size());
    EXPECT_EQ(path.substr(path.size() - tail.size()), tail) << path;
    std::string sameForC;
    // Drives count from 1 here, so 3 is C:, the same drive that 0 stands for.
    EXPECT_FALSE(GetCurrentDirectory(3, sameForC).failed);
    EXPECT_EQ(sameForC, path);
    // Relative names now start there.
    WriteHostFile("Sub Dir/Deeper level/here.txt", "here");
    const DosAnswer answer = OpenFile("..\\inner.txt", kAccessRead);
    EXPECT_FALSE(answer.failed);
    CloseFile(answer.value);
    EXPECT_FALSE(OpenFile("here.txt", kAccessRead).failed);
}

TEST_F(DosPaths, TheRootIsAnEmptyPath) {
    ASSERT_EQ(chdir("/"), 0);
    // A text put in beforehand shows that the call really writes the empty path.
    std::string path = "unchanged";
    EXPECT_FALSE(GetCurrentDirectory(0, path).failed);
    EXPECT_EQ(path, "");
}

TEST_F(DosPaths, OtherDrivesHaveNoCurrentDirectory) {
    // These are A:, B:, D: and Z:; 0 and 3 are left out because both mean C:.
    for (uint8_t drive : std::initializer_list<uint8_t>{1, 2, 4, 26}) {
        std::string path = "unchanged";
        const DosAnswer answer = GetCurrentDirectory(drive, path);
        EXPECT_TRUE(answer.failed);
        EXPECT_EQ(answer.value, kErrorInvalidDrive);
        EXPECT_EQ(path, "unchanged");
    }
}

}  // namespace
}  // namespace platform::testsupport
