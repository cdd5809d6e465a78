// find_test.cpp - find-first and find-next: DOS wildcards over DOS names, attribute masks,
// directory order, the record layout, and the search state kept in the record.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/directory_watch.h"
#include "tests/platform/platform_test.h"

namespace platform::testsupport {
namespace {

using Names = std::vector<std::string>;

// Bits 08h and 10h are left out, so a search with this mask brings in hidden entries but no
// directories: SUBDIR fails under it and PROFIL~1 is found.
constexpr uint8_t kFilesMask = 0x27;  // read-only, hidden, system, archive: what the toolbox asks

// Each test starts from the same directory, which holds one entry for every naming and filtering
// case. The expected lists below spell out its whole contents, so an entry added here has to be
// added to every list whose pattern and mask admit it.
class DosFind : public TempDirectoryTest {
protected:
    void SetUp() override {
        TempDirectoryTest::SetUp();
        // README.TXT and readme.txt must exist side by side, which takes a case-sensitive host
        // file system. The exact name keeps README.TXT and the other becomes README~1.TXT. Each
        // file contains its own name.
        for (const char* name : {"README.TXT", "readme.txt", "A", "AB", "AB.C", "ABC.DEF", "longname.text", "x.txt",
                                 "1234", "1234.VRN", ".profile"}) {
            WriteHostFile(name, name);
        }
        MakeHostDirectory("SUBDIR");
        MakeHostDirectory(".cache");
        MakeHostFifo("PIPE");
        // Links count as what they point to: LINK.TXT is listed as a file, DIRLINK only when
        // directories are asked for, and DANGLING has no target to report.
        ASSERT_EQ(symlink("README.TXT", HostPath("LINK.TXT").c_str()), 0);
        ASSERT_EQ(symlink("nowhere", HostPath("DANGLING").c_str()), 0);
        ASSERT_EQ(symlink("SUBDIR", HostPath("DIRLINK").c_str()), 0);
    }
};

TEST_F(DosFind, WildcardsMatchDosNamesInDirectoryOrder) {
    const struct {
        const char* spec;
        uint8_t mask;
        Names names;
    } cases[] = {
        {"*.*",
         0,
         {"1234", "1234.VRN", "A", "AB", "AB.C", "ABC.DEF", "LINK.TXT", "LONGNA~1.TEX", "README.TXT", "README~1.TXT",
          "X.TXT"}},
        {"*", 0, {"1234", "A", "AB"}},
        {"*.", 0, {"1234", "A", "AB"}},
        {"?", 0, {"A"}},
        {"??", 0, {"A", "AB"}},
        {"A*", 0, {"A", "AB"}},
        {"A*.*", 0, {"A", "AB", "AB.C", "ABC.DEF"}},
        {"A?.?", 0, {"A", "AB", "AB.C"}},
        {"*.TXT", 0, {"LINK.TXT", "README.TXT", "README~1.TXT", "X.TXT"}},
        {"*.T*", 0, {"LINK.TXT", "LONGNA~1.TEX", "README.TXT", "README~1.TXT", "X.TXT"}},
        {"readme*.txt", 0, {"README.TXT", "README~1.TXT"}},
        {"README.TXT", 0, {"README.TXT"}},
        {"readme.txt", 0, {"README.TXT"}},
        {"1234", 0, {"1234"}},
        {"README~1.TXT", 0, {"README~1.TXT"}},
        {"SUBDIR\\..\\*.VRN", 0, {"1234.VRN"}},
        // Hidden entries and directories only when asked for; FIFOs and dangling links never.
        {"*.*",
         kFilesMask,
         {"1234", "1234.VRN", "A", "AB", "AB.C", "ABC.DEF", "LINK.TXT", "LONGNA~1.TEX", "PROFIL~1", "README.TXT",
          "README~1.TXT", "X.TXT"}},
        {"*", kAttributeDirectory, {"1234", "A", "AB", "DIRLINK", "SUBDIR"}},
        {"*", kAttributeDirectory | kAttributeHidden, {"1234", "A", "AB", "CACHE~1", "DIRLINK", "PROFIL~1", "SUBDIR"}},
        {"SUBDIR", kAttributeDirectory, {"SUBDIR"}},
        {"P*", 0xFF & ~kAttributeVolume, {"PROFIL~1"}},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(FoundNames(test.spec, test.mask), test.names) << test.spec << " mask " << int(test.mask);
    }
}

TEST_F(DosFind, NothingFoundGivesDos5Codes) {
    // The code depends on where the search fails: a wildcard without a match gives no more files,
    // a plain name without one gives file not found, and a directory part that cannot be entered
    // gives path not found. Wildcards in the directory part are not expanded, so "S*\*.*" does not
    // reach SUBDIR.
    const struct {
        const char* spec;
        uint8_t mask;
        uint16_t error;
    } cases[] = {
        {"*.XYZ", 0, kErrorNoMoreFiles},  // a pattern that matches nothing
        {"Q*", kFilesMask, kErrorNoMoreFiles},
        {"NOFILE.TXT", 0, kErrorFileNotFound},       // a plain name that is not there
        {"SUBDIR", kFilesMask, kErrorFileNotFound},  // a directory without 10h in the mask
        {"PIPE", 0xFF, kErrorFileNotFound},
        {"DANGLING", 0xFF, kErrorFileNotFound},
        {"*.*", kAttributeVolume, kErrorNoMoreFiles},  // there are no volume labels
        {"NODIR\\*.*", 0, kErrorPathNotFound},
        {"README.TXT\\*.*", 0, kErrorPathNotFound},
        {"S*\\*.*", 0, kErrorPathNotFound},
        {"D:*.*", 0, kErrorPathNotFound},
        {"SUBDIR\\*.*", kFilesMask, kErrorNoMoreFiles},
    };
    for (const auto& test : cases) {
        uint16_t error = 0;
        EXPECT_EQ(FoundNames(test.spec, test.mask, &error), Names{}) << test.spec;
        EXPECT_EQ(error, test.error) << test.spec;
    }
}

TEST_F(DosFind, RecordHoldsAttributeTimeSizeAndName) {
    WriteHostFile("DATED.BIN", std::string(1234, 'x'));
    tm local{};
    local.tm_year = 2021 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 4;
    local.tm_hour = 5;
    local.tm_min = 6;
    local.tm_sec = 9;
    // A negative value lets mktime work out whether daylight saving applies, so the local hour
    // stays 5 in any time zone.
    local.tm_isdst = -1;
    const timespec times[2] = {{0, UTIME_OMIT}, {mktime(&local), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, HostPath("DATED.BIN").c_str(), times, 0), 0);

    FindRecord record;
    // The filler makes leftovers visible: the zero check after the name passes only if the search
    // itself cleared those bytes.
    std::memset(record.bytes, 0xEE, sizeof record.bytes);
    SetDta(&record);
    EXPECT_EQ(GetDta(), &record);
    ASSERT_FALSE(FindFirst("dated.bin", 0).failed);
    EXPECT_EQ(record.bytes[kFindAttributeOffset], kAttributeArchive);
    // The time is a little-endian word of hours, minutes and two-second units: 05:06:09 gives
    // 10240 + 192 + 4 = 28C4h, so the odd second is lost.
    EXPECT_EQ(record.bytes[22] | record.bytes[23] << 8, 5 << 11 | 6 << 5 | 9 / 2);
    // The year counts from 1980 and the month from 1, while tm_mon counts from 0: 4 March 2021
    // gives 41 << 9 | 3 << 5 | 4 = 5264h.
    EXPECT_EQ(record.bytes[24] | record.bytes[25] << 8, (2021 - 1980) << 9 | 3 << 5 | 4);
    uint32_t size = 0;
    std::memcpy(&size, &record.bytes[kFindSizeOffset], 4);
    EXPECT_EQ(size, 1234u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&record.bytes[kFindNameOffset]), "DATED.BIN");
    // DATED.BIN has nine characters, so the loop starts at the terminator and runs to the end of
    // the record.
    for (size_t i = kFindNameOffset + 9; i < sizeof record.bytes; ++i) EXPECT_EQ(record.bytes[i], 0) << i;

    // Directories and hidden entries carry their bits.
    ASSERT_FALSE(FindFirst("subdir", kAttributeDirectory).failed);
    EXPECT_EQ(record.bytes[kFindAttributeOffset], kAttributeDirectory);
    ASSERT_FALSE(FindFirst("profil~1", kAttributeHidden).failed);
    EXPECT_EQ(record.bytes[kFindAttributeOffset], kAttributeArchive | kAttributeHidden);
}

TEST_F(DosFind, SizeIsTheLow32BitsOfLargeFiles) {
    WriteHostFile("BIG.DAT", "");
    // truncate extends the file without writing 4 GB of data. The shift needs the 64-bit operand,
    // since 1 << 32 does not fit an int.
    ASSERT_EQ(truncate(HostPath("BIG.DAT").c_str(), (int64_t{1} << 32) + 5), 0);
    FindRecord record;
    SetDta(&record);
    ASSERT_FALSE(FindFirst("BIG.DAT", 0).failed);
    uint32_t size = 0;
    std::memcpy(&size, &record.bytes[kFindSizeOffset], 4);
    EXPECT_EQ(size, 5u);
}

TEST_F(DosFind, ASearchGoesOnWhileItsRecordIsIntact) {
    FindRecord first;
    SetDta(&first);
    ASSERT_FALSE(FindFirst("A*.*", 0).failed);
    ASSERT_FALSE(FindNext().failed);  // AB
    // A copy of the record goes on from the same point, and so does the original.
    FindRecord copy = first;
    FindRecord other;
    SetDta(&other);
    ASSERT_FALSE(FindFirst("*.TXT", 0).failed);
    SetDta(&copy);
    ASSERT_FALSE(FindNext().failed);
    EXPECT_STREQ(reinterpret_cast<const char*>(&copy.bytes[kFindNameOffset]), "AB.C");
    SetDta(&first);
    ASSERT_FALSE(FindNext().failed);
    EXPECT_STREQ(reinterpret_cast<const char*>(&first.bytes[kFindNameOffset]), "AB.C");
    SetDta(&other);
    ASSERT_FALSE(FindNext().failed);
    EXPECT_STREQ(reinterpret_cast<const char*>(&other.bytes[kFindNameOffset]), "README.TXT");

    // A record whose search state is damaged finds nothing more.
    for (size_t i = 0; i < kFindAttributeOffset; ++i) {
        // Every pass starts a new search, so exactly one byte is wrong at a time. XOR with a
        // nonzero value changes the byte whatever it held.
        FindRecord damaged;
        SetDta(&damaged);
        ASSERT_FALSE(FindFirst("*.*", 0).failed);
        damaged.bytes[i] ^= 0x5A;
        const DosAnswer answer = FindNext();
        if (i == 0 || (i >= 13 && i <= 16)) continue;  // the drive and the index are not checked
        EXPECT_TRUE(answer.failed) << i;
        EXPECT_EQ(answer.value, kErrorNoMoreFiles) << i;
    }
}

TEST_F(DosFind, EntriesThatGoAwayAreNotReported) {
    FindRecord record;
    SetDta(&record);
    ASSERT_FALSE(FindFirst("A*.*", 0).failed);
    // The entry goes after the search has returned A but before its turn comes, so FindNext has to
    // step over AB to AB.C.
    ASSERT_EQ(unlink(HostPath("AB").c_str()), 0);
    ASSERT_FALSE(FindNext().failed);
    EXPECT_STREQ(reinterpret_cast<const char*>(&record.bytes[kFindNameOffset]), "AB.C");
}

TEST_F(DosFind, FindNextWithoutASearchFindsNothing) {
    FindRecord fresh;
    SetDta(&fresh);
    const DosAnswer answer = FindNext();
    EXPECT_TRUE(answer.failed);
    EXPECT_EQ(answer.value, kErrorNoMoreFiles);
}

TEST_F(DosFind, ReadOnlyMeansTheProcessMayNotWrite) {
    if (!CanRunUnprivileged()) GTEST_SKIP() << "no unprivileged user to run as";
    WriteHostFile("LOCKED.TXT", "locked");
    WriteHostFile("OPEN.TXT", "open");
    ASSERT_EQ(chmod(HostPath("LOCKED.TXT").c_str(), 0444), 0);
    ASSERT_EQ(chmod(HostPath("OPEN.TXT").c_str(), 0666), 0);
    const int status = StatusOfChild([] {
        if (!DropPrivileges()) return false;
        FindRecord record;
        SetDta(&record);
        if (FindFirst("LOCKED.TXT", 0).failed) return false;
        const bool locked = record.bytes[kFindAttributeOffset] == (kAttributeArchive | kAttributeReadOnly);
        if (FindFirst("OPEN.TXT", 0).failed) return false;
        const bool open = record.bytes[kFindAttributeOffset] == kAttributeArchive;
        // A search whose caller reads only names and counts is not told it, and finds the same.
        if (FindFirst("LOCKED.TXT", 0, false).failed) return false;
        const bool untold = record.bytes[kFindAttributeOffset] == kAttributeArchive;
        return locked && open && untold;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// ============================================================================================
// The first free number of a folder's numbered names
// ============================================================================================

using DosFreeNumber = TempDirectoryTest;

// A number is taken by a file whose DOS name is the number, bare or with the extension of
// the request, as a search for each of the two names would find; directories, links that
// lead nowhere or to a folder, other extensions and other spellings of the number take
// nothing.
TEST_F(DosFreeNumber, IsTheFirstNumberNeitherOfWhoseNamesAFileHas) {
    MakeHostDirectory("D");
    for (const char* file : {"100", "101.VRN", "102.vrn", "103.TXT", "0104", "104.VRN.OLD", "105", "105.VRN", "106.VRN",
                             "107", "128.VRN", "9", "99999999", "D/130", "D/131.VRN"}) {
        WriteHostFile(file, file);
    }
    MakeHostDirectory("103");
    MakeHostDirectory("103.VRN");
    ASSERT_EQ(symlink("107", HostPath("108.VRN").c_str()), 0);  // a link to a file is a file
    ASSERT_EQ(symlink("nowhere", HostPath("109").c_str()), 0);
    ASSERT_EQ(symlink("D", HostPath("110.VRN").c_str()), 0);
    for (int number = 111; number < 128; ++number) WriteHostFile(std::to_string(number) + ".VRN", "x");
    const struct {
        const char* spec;
        uint32_t from;
        uint32_t number;
    } cases[] = {
        {"*.VRN", 100, 103},    {"*.VRN", 103, 103},   {"*.VRN", 104, 104},
        {"*.VRN", 105, 109},    {"*.VRN", 110, 110},   {"*.VRN", 111, 129},
        {"*.VRN", 0, 0},        {"*.VRN", 9, 10},      {"*.vrn", 100, 103},
        {"*", 100, 101},        {"*.TXT", 103, 104},   {"*.", 105, 106},
        {"D\\*.VRN", 130, 132}, {"C:*.VRN", 111, 129}, {"*.VRN", 99999999, 100000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.spec) + " from " + std::to_string(c.from));
        const DosNumber answer = FirstFreeNumber(c.spec, c.from);
        ASSERT_FALSE(answer.failed) << answer.error;
        EXPECT_EQ(answer.number, c.number);
    }
    const struct {
        const char* spec;
        uint16_t error;
    } failures[] = {{"NONE\\*.VRN", kErrorPathNotFound},
                    {"*.V?N", kErrorInvalidFunction},
                    {"1*.VRN", kErrorInvalidFunction},
                    {"100.VRN", kErrorInvalidFunction}};
    for (const auto& c : failures) {
        SCOPED_TRACE(c.spec);
        const DosNumber answer = FirstFreeNumber(c.spec, 100);
        EXPECT_TRUE(answer.failed);
        EXPECT_EQ(answer.error, c.error);
        EXPECT_EQ(answer.number, 100u);
    }
}

// What the folder holds now decides, whoever changed it: numbers freed or taken by
// another program and by the run's own creates and removals, with a watch and with the
// timestamps alone.
TEST_F(DosFreeNumber, FollowsTheFolderAsItChanges) {
    for (const bool watched : {true, false}) {
        SCOPED_TRACE(watched ? "watched" : "timestamps only");
        seam::Restart();
        detail::AllowWatches(watched);
        // Past the timestamps' granule: a change of another program shows in them.
        const auto touched = [&] {
            if (watched) return;
            const timespec later[2] = {{0, UTIME_OMIT}, {time(nullptr) + 100, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, HostPath(".").c_str(), later, 0), 0);
        };
        for (int number = 500; number < 700; ++number) WriteHostFile(std::to_string(number) + ".VRN", "x");
        EXPECT_EQ(FirstFreeNumber("*.VRN", 500).number, 700u);
        ASSERT_EQ(unlink(HostPath("600.VRN").c_str()), 0);
        touched();
        EXPECT_EQ(FirstFreeNumber("*.VRN", 500).number, 600u);
        WriteHostFile("600", "bare");
        touched();
        EXPECT_EQ(FirstFreeNumber("*.VRN", 500).number, 700u);
        const DosAnswer created = CreateNewFile("700.VRN", 0);
        ASSERT_FALSE(created.failed);
        CloseFile(created.value);
        EXPECT_EQ(FirstFreeNumber("*.VRN", 500).number, 701u);
        EXPECT_FALSE(DeleteFile("555.VRN").failed);
        EXPECT_EQ(FirstFreeNumber("*.VRN", 500).number, 555u);
        ASSERT_EQ(std::rename(HostPath("556.VRN").c_str(), HostPath("D556").c_str()), 0);
        MakeHostDirectory("555.VRN");
        touched();
        EXPECT_EQ(FirstFreeNumber("*.VRN", 550).number, 555u);
        EXPECT_EQ(FirstFreeNumber("*.VRN", 556).number, 556u);
        for (const auto& entry : std::filesystem::directory_iterator(HostPath("."))) {
            std::filesystem::remove_all(entry.path());
        }
    }
}

}  // namespace
}  // namespace platform::testsupport
