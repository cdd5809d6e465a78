// names_test.cpp - DOS names and aliases of host entries, their stability, and the
// component rules of request names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/inotify.h>
#endif

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/directory_watch.h"
#include "platform/dos_names.h"
#include "platform/dos_paths.h"
#include "tests/platform/platform_test.h"
#include "tests/support/replaced/counted_allocation.h"

namespace platform::testsupport {
namespace {

using detail::NameTable;

// ============================================================================================
// Naming a directory
// ============================================================================================

struct NamingCase {
    std::vector<std::string> hostNames;
    std::vector<std::string> dosNames;  // in the order of hostNames
};

// Host entries of one directory and the DOS names they get.
const NamingCase kNamingCases[] = {
    {{"release notes.text"}, {"RELEAS~1.TEX"}},
    {{".bashrc"}, {"BASHRC~1"}},
    {{"README.TXT", "readme.txt"}, {"README.TXT", "README~1.TXT"}},
    {{"readme.txt", "Readme.txt", "README.TXT"}, {"README~2.TXT", "README~1.TXT", "README.TXT"}},
    {{"readme.txt"}, {"README.TXT"}},
    {{"noext", "NOEXT"}, {"NOEXT~1", "NOEXT"}},
    {{"a+b.txt"}, {"AB~1.TXT"}},
    {{"a b"}, {"AB~1"}},
    {{"file.html"}, {"FILE~1.HTM"}},
    {{"archive.tar.gz"}, {"ARCHIV~1.GZ"}},
    {{"longfilename"}, {"LONGFI~1"}},
    {{"x.y.z"}, {"XY~1.Z"}},
    {{"foo."}, {"FOO~1"}},
    {{"..."}, {"~1"}},
    {{".txt"}, {"TXT~1"}},
    {{"\xC3\xA9t\xC3\xA9.txt"}, {"T~1.TXT"}},
    {{"!#$%&'()-@^_`{}~"}, {"!#$%&'~1"}},
    {{"12345678.123"}, {"12345678.123"}},
    {{"123456789"}, {"123456~1"}},
    // A plain name that looks like an alias keeps it; the alias moves on.
    {{"release notes.text", "releas~1.tex"}, {"RELEAS~2.TEX", "RELEAS~1.TEX"}},
};

TEST(DosNames, EveryEntryGetsItsNameOrAnAlias) {
    for (const NamingCase& test : kNamingCases) {
        NameTable table;
        table.NameEntries(test.hostNames);
        for (size_t i = 0; i < test.hostNames.size(); ++i) {
            const detail::DosName name = table.DosNameOf(test.hostNames[i]);
            ASSERT_FALSE(name.empty()) << test.hostNames[i];
            EXPECT_STREQ(name.text, test.dosNames[i].c_str()) << test.hostNames[i];
            ASSERT_TRUE(table.HostNameOf(test.dosNames[i]).has_value()) << test.dosNames[i];
            EXPECT_EQ(*table.HostNameOf(test.dosNames[i]), test.hostNames[i]);
        }
    }
}

TEST(DosNames, AliasNumbersGrowIntoTheBase) {
    std::vector<std::string> hostNames;
    for (int i = 1; i <= 12; ++i) hostNames.push_back("collision number " + std::to_string(i) + ".data");
    NameTable table;
    table.NameEntries(hostNames);
    // Bytewise order: "...1.data", "...10.data", "...11.data", "...12.data", "...2.data", ...
    EXPECT_STREQ(table.DosNameOf("collision number 1.data").text, "COLLIS~1.DAT");
    EXPECT_STREQ(table.DosNameOf("collision number 10.data").text, "COLLIS~2.DAT");
    EXPECT_STREQ(table.DosNameOf("collision number 6.data").text, "COLLIS~9.DAT");
    EXPECT_STREQ(table.DosNameOf("collision number 7.data").text, "COLLI~10.DAT");
    EXPECT_STREQ(table.DosNameOf("collision number 9.data").text, "COLLI~12.DAT");
    EXPECT_EQ(detail::MakeAlias("collision", 123456), "C~123456");
    EXPECT_EQ(detail::MakeAlias("collision", 1234567), "~1234567");
}

// Aliases given in later reads go on from the numbers given before, past plain names
// that look like aliases, and each alias form counts on its own.
TEST(DosNames, AliasNumbersOfLaterReadsGoOnPastEveryNameGiven) {
    NameTable table;
    const std::vector<std::vector<std::string>> reads = {
        {"long name a.text", "long name b.text"},
        {"longna~3.tex", "other name.text"},
        {"long name c.text", "long name.doc", "long name d.text"},
    };
    for (const auto& read : reads) table.NameEntries(read);
    const struct {
        const char* host;
        const char* dos;
    } expected[] = {
        {"long name a.text", "LONGNA~1.TEX"}, {"long name b.text", "LONGNA~2.TEX"},
        {"longna~3.tex", "LONGNA~3.TEX"},     {"other name.text", "OTHERN~1.TEX"},
        {"long name c.text", "LONGNA~4.TEX"}, {"long name d.text", "LONGNA~5.TEX"},
        {"long name.doc", "LONGNA~1.DOC"},
    };
    for (const auto& e : expected) {
        EXPECT_STREQ(table.DosNameOf(e.host).text, e.dos) << e.host;
    }
}

// A folder of many thousand entries: host names spread over many blocks (one of them
// longer than a block), indexes grown many times, one alias form shared by thousands of
// entries and thousands of forms of an entry or two each. Every entry keeps its name,
// is found by both of its names, and a host name stays where it was given out.
TEST(DosNames, AFolderOfManyEntriesKeepsEveryNameAndItsPlace) {
    struct Named {
        std::string host;
        std::string dos;
    };
    std::vector<Named> expected;
    char text[64];
    for (int i = 0; i < 3000; ++i) {
        std::snprintf(text, sizeof text, "F%05d.TXT", i);
        expected.push_back({text, text});
        std::snprintf(text, sizeof text, "g%05d.txt", i);
        expected.push_back({text, detail::UpperCase(text)});
        // Sorted by host name, so numbered in this order; the number grows into the base.
        std::snprintf(text, sizeof text, "entry of a long folder %04d.text", i);
        const std::string suffix = "~" + std::to_string(i + 1);
        expected.push_back({text, std::string("ENTRYO").substr(0, 8 - suffix.size()) + suffix + ".TEX"});
    }
    for (int i = 0; i < 2000; ++i) {
        std::snprintf(text, sizeof text, "%06d spread.data", i);
        expected.push_back({text, std::string(text, 6) + "~1.DAT"});
        std::snprintf(text, sizeof text, "%06d spread.datum", i);
        expected.push_back({text, std::string(text, 6) + "~2.DAT"});
    }
    expected.push_back({std::string(20000, 'x') + ".long", "XXXXXX~1.LON"});

    NameTable table;
    table.NameEntries({"FIRST.TXT"});
    const std::string_view first = *table.HostNameOf("FIRST.TXT");
    // Given in two reads, the second one in reverse order: the names do not depend on it.
    const size_t half = expected.size() / 2;
    std::vector<std::string> read;
    for (size_t i = 0; i < half; ++i) read.push_back(expected[i].host);
    table.NameEntries(read);
    read.clear();
    for (size_t i = expected.size(); i-- > half;) read.push_back(expected[i].host);
    table.NameEntries(read);
    for (const Named& e : expected) {
        const std::string shown = e.host.substr(0, 40);
        EXPECT_STREQ(table.DosNameOf(e.host).text, e.dos.c_str()) << shown;
        const std::optional<std::string_view> host = table.HostNameOf(e.dos);
        ASSERT_TRUE(host.has_value()) << e.dos;
        EXPECT_EQ(*host, e.host) << e.dos;
    }
    EXPECT_EQ(table.HostNameOf("FIRST.TXT")->data(), first.data());
    EXPECT_EQ(first, "FIRST.TXT");
}

TEST(DosNames, ValidNames) {
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"A", true},     {"ABCDEFGH", true},      {"ABCDEFGH.IJK", true}, {"A.B", true},  {"1234.VRN", true},
        {"~1", true},    {"ABCDEFGHI", false},    {"A.BCDE", false},      {"A.", false},  {".A", false},
        {"", false},     {"A.B.C", false},        {"a.txt", false},       {"A B", false}, {"A+B", false},
        {"A[1]", false}, {"\xC3\xA9.TXT", false}, {"A;1", false},
    };
    for (const auto& test : cases) EXPECT_EQ(detail::IsValidDosName(test.name), test.valid) << test.name;
}

// ============================================================================================
// Names in real directories
// ============================================================================================

using DosNamesOnDisk = TempDirectoryTest;

TEST_F(DosNamesOnDisk, NamesAreKeptWhenEntriesAppearLater) {
    WriteHostFile("readme.txt", "lower");
    EXPECT_EQ(FoundNames("*.*", 0), (std::vector<std::string>{"README.TXT"}));
    // README.TXT sorts before readme.txt, but the name is given already.
    WriteHostFile("README.TXT", "upper");
    EXPECT_EQ(FoundNames("*.*", 0), (std::vector<std::string>{"README.TXT", "README~1.TXT"}));
    const uint16_t handle = OpenOrFail("readme.txt");
    char bytes[5] = {};
    EXPECT_EQ(ReadFile(handle, bytes, 5).value, 5);
    EXPECT_EQ(std::string(bytes, 5), "lower");
    CloseFile(handle);
}

TEST_F(DosNamesOnDisk, AFreshStartNamesInSortedOrder) {
    WriteHostFile("readme.txt", "lower");
    WriteHostFile("README.TXT", "upper");
    EXPECT_EQ(FoundNames("*.*", 0), (std::vector<std::string>{"README.TXT", "README~1.TXT"}));
    const uint16_t handle = OpenOrFail("README~1.TXT");
    char bytes[5] = {};
    ReadFile(handle, bytes, 5);
    EXPECT_EQ(std::string(bytes, 5), "lower");
    CloseFile(handle);
}

TEST_F(DosNamesOnDisk, NamesAreResolvedCaseInsensitivelyAndNeverGuessed) {
    WriteHostFile("Mixed.Txt", "m");
    WriteHostFile("a b.txt", "ab");
    for (const char* name : {"MIXED.TXT", "mixed.txt", "mIxEd.TxT"}) {
        const DosAnswer answer = OpenFile(name, kAccessRead);
        EXPECT_FALSE(answer.failed) << name;
        CloseFile(answer.value);
    }
    // The host name with its blank is no DOS name; only the alias is.
    EXPECT_EQ(OpenFile("a b.txt", kAccessRead).value, kErrorFileNotFound);
    const DosAnswer alias = OpenFile("ab~1.txt", kAccessRead);
    EXPECT_FALSE(alias.failed);
    CloseFile(alias.value);
}

TEST_F(DosNamesOnDisk, CreatedFilesGetTheirDosNameAsHostName) {
    const DosAnswer created = CreateFile("new1234.vrn", 0);
    ASSERT_FALSE(created.failed);
    CloseFile(created.value);
    EXPECT_TRUE(HostFileExists("NEW1234.VRN"));
    EXPECT_FALSE(HostFileExists("new1234.vrn"));
    EXPECT_EQ(FoundNames("*.*", 0), (std::vector<std::string>{"NEW1234.VRN"}));
}

// A file that DOS creates is recorded without memory once its entry is prepared, however
// full the table's blocks and indexes happen to be: a file that is there must never be
// left out for want of memory. The entries here fill several blocks and grow the indexes
// many times.
TEST_F(DosNamesOnDisk, APreparedEntryIsRecordedWithoutMemory) {
    NameTable table;
    ASSERT_EQ(table.Refresh(Directory()), 0);
    for (int i = 0; i < 3000; ++i) {
        const std::string name = std::to_string(i) + ".VRN";
        table.Prepare(name);
        CountAllocations(true);
        table.Record(name, name);
        table.Created(name);
        CountAllocations(false);
        ASSERT_EQ(AllocationsCounted(), 0) << name;
        ASSERT_STREQ(table.DosNameOf(name).text, name.c_str());
        ASSERT_TRUE(table.IsPresent(name)) << name;
    }
}

// ============================================================================================
// Changes behind the run's back
// ============================================================================================

// Another process changes a folder between two requests. The names are kept between
// requests, and the second request must see the change all the same: through the folder's
// watch, and on a host without watches through its timestamps (moved here past any
// timestamp granule, which is all such a host can go by).
TEST_F(DosNamesOnDisk, AFolderChangedBehindTheRunsBackIsSeenByTheNextRequest) {
    using Names = std::vector<std::string>;
    const auto rename = [this](const char* from, const char* to) {
        ASSERT_EQ(std::rename(HostPath(from).c_str(), HostPath(to).c_str()), 0);
    };
    const struct {
        const char* what;
        std::function<void()> change;  // on host names, in folder D
        Names before;                  // D\*.* before the change
        Names after;
        const char* probe;  // a plain name searched for after the change
        bool probeFound;
    } cases[] = {
        {"a file appears",
         [&] { WriteHostFile("D/NEW.TXT", "n"); },
         {"KEEP.TXT", "OLD.TXT"},
         {"KEEP.TXT", "NEW.TXT", "OLD.TXT"},
         "D\\NEW.TXT",
         true},
        {"a long name appears",
         [&] { WriteHostFile("D/a long name.text", "l"); },
         {"KEEP.TXT", "OLD.TXT"},
         {"ALONGN~1.TEX", "KEEP.TXT", "OLD.TXT"},
         "D\\ALONGN~1.TEX",
         true},
        {"a file goes",
         [&] { ASSERT_EQ(unlink(HostPath("D/OLD.TXT").c_str()), 0); },
         {"KEEP.TXT", "OLD.TXT"},
         {"KEEP.TXT"},
         "D\\OLD.TXT",
         false},
        {"a file is renamed",
         [&] { rename("D/OLD.TXT", "D/RENAMED.TXT"); },
         {"KEEP.TXT", "OLD.TXT"},
         {"KEEP.TXT", "RENAMED.TXT"},
         "D\\RENAMED.TXT",
         true},
        {"a file is moved away",
         [&] { rename("D/OLD.TXT", "AWAY.TXT"); },
         {"KEEP.TXT", "OLD.TXT"},
         {"KEEP.TXT"},
         "D\\OLD.TXT",
         false},
        {"the folder is replaced",
         [&] {
             rename("D", "D.OLD");
             MakeHostDirectory("D");
             WriteHostFile("D/OTHER.TXT", "o");
         },
         {"KEEP.TXT", "OLD.TXT"},
         {"OTHER.TXT"},
         "D\\KEEP.TXT",
         false},
    };
    for (const bool watched : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (watched ? ", watched" : ", timestamps only"));
            seam::Restart();
            detail::AllowWatches(watched);
            MakeHostDirectory("D");
            WriteHostFile("D/KEEP.TXT", "k");
            WriteHostFile("D/OLD.TXT", "o");
            EXPECT_EQ(FoundNames("D\\*.*", 0), c.before);
            EXPECT_EQ(FoundNames(c.probe, 0).size(), c.probeFound ? 0u : 1u);  // not there yet, or there still
            c.change();
            if (!watched) {
                const timespec later[2] = {{0, UTIME_OMIT}, {time(nullptr) + 100, 0}};
                ASSERT_EQ(utimensat(AT_FDCWD, HostPath("D").c_str(), later, 0), 0);
            }
            EXPECT_EQ(FoundNames("D\\*.*", 0), c.after);
            EXPECT_EQ(FoundNames(c.probe, 0).size(), c.probeFound ? 1u : 0u);
            std::filesystem::remove_all(HostPath("D"));
            std::filesystem::remove_all(HostPath("D.OLD"));
            std::filesystem::remove(HostPath("AWAY.TXT"));
        }
    }
}

// Whether the host can watch a folder at all (a kernel without inotify, or out of watches).
bool HostGivesWatches() {
#if defined(__linux__)
    const int probe = inotify_init1(IN_CLOEXEC);
    if (probe < 0) return false;
    close(probe);
    return true;
#else
    return false;
#endif
}

// A watch costs the process at its end: a folder gets one only once it has served a few
// requests, so that a short run never pays for it, and a long one has it soon.
TEST_F(DosNamesOnDisk, AFolderIsWatchedOnceItHasServedAFewRequests) {
    if (!HostGivesWatches()) GTEST_SKIP() << "this host gives no watches";
    seam::Restart();  // the program's own choice of when to watch
    WriteHostFile("KEEP.TXT", "k");
    for (int request = 1; request < 4; ++request) {
        EXPECT_EQ(FoundNames("*.*", 0), (std::vector<std::string>{"KEEP.TXT"}));
    }
    EXPECT_FALSE(detail::WatchesOpen());
    for (unsigned request = 0; request < detail::WatchAfterRequests(); ++request) FoundNames("*.*", 0);
    EXPECT_TRUE(detail::WatchesOpen());
    // Watched from then on: what another program does shows at the next request.
    WriteHostFile("NEW.TXT", "n");
    EXPECT_EQ(FoundNames("*.*", 0), (std::vector<std::string>{"KEEP.TXT", "NEW.TXT"}));
}

// A crash record's own lookups, and those of names of the record's kind, do not count
// towards the watch: a run over one file makes a few of them in its folder, and the watch
// would cost it more than it saves. What they find is as fresh as any other lookup's.
TEST_F(DosNamesOnDisk, ACrashRecordsOwnLookupsDoNotEarnAWatch) {
    if (!HostGivesWatches()) GTEST_SKIP() << "this host gives no watches";
    seam::Restart();  // the program's own choice of when to watch
    WriteHostFile("KEEP.TXT", "k");
    const std::string folder = std::filesystem::current_path().string();
    std::string path;
    for (unsigned request = 0; request < 2 * detail::WatchAfterRequests(); ++request) {
        EXPECT_EQ(detail::NamesOf(folder).Refresh(folder, false), 0);
        EXPECT_FALSE(HostPathOf("1234.VRN", path).failed);
        EXPECT_EQ(OpenFile("TOLVA001.TCR", kAccessRead).value, kErrorFileNotFound);
    }
    EXPECT_FALSE(detail::WatchesOpen());
    WriteHostFile("TOLVA001.TCR", "r");
    const DosAnswer record = OpenFile("TOLVA001.TCR", kAccessRead);
    ASSERT_FALSE(record.failed);
    EXPECT_FALSE(CloseFile(record.value).failed);
    for (unsigned request = 0; request < detail::WatchAfterRequests(); ++request) FoundNames("*.*", 0);
    EXPECT_TRUE(detail::WatchesOpen());
}

// The run's own creates and removals are seen by the very next request, whatever the
// folder's timestamps show.
TEST_F(DosNamesOnDisk, TheRunsOwnChangesAreSeenByTheNextRequest) {
    for (const bool watched : {true, false}) {
        SCOPED_TRACE(watched ? "watched" : "timestamps only");
        seam::Restart();
        detail::AllowWatches(watched);
        WriteHostFile("KEEP.TXT", "k");
        EXPECT_EQ(FoundNames("*.*", 0), (std::vector<std::string>{"KEEP.TXT"}));
        EXPECT_EQ(FoundNames("1234.VRN", 0).size(), 0u);
        const DosAnswer created = CreateNewFile("1234.VRN", 0);
        ASSERT_FALSE(created.failed);
        CloseFile(created.value);
        EXPECT_EQ(FoundNames("1234.VRN", 0), (std::vector<std::string>{"1234.VRN"}));
        EXPECT_EQ(CreateNewFile("1234.vrn", 0).value, kErrorFileExists);
        EXPECT_FALSE(DeleteFile("1234.VRN").failed);
        EXPECT_EQ(FoundNames("1234.VRN", 0).size(), 0u);
        EXPECT_EQ(FoundNames("*.*", 0), (std::vector<std::string>{"KEEP.TXT"}));
    }
}

// ============================================================================================
// Components of request names
// ============================================================================================

TEST(DosComponents, AreCutTo83WithoutTrailingBlanks) {
    const struct {
        const char* text;
        detail::DosComponent::Status status;
        const char* name;
        const char* pattern;
    } cases[] = {
        {"readme.txt", detail::DosComponent::Valid, "README.TXT", "README  TXT"},
        {"1234.VRN    ", detail::DosComponent::Valid, "1234.VRN", "1234    VRN"},
        {"A.TXT       ", detail::DosComponent::Valid, "A.TXT", "A       TXT"},
        {"README      ", detail::DosComponent::Valid, "README", "README     "},
        {"README  .TXT", detail::DosComponent::Valid, "README.TXT", "README  TXT"},
        {"longfilename.text", detail::DosComponent::Valid, "LONGFILE.TEX", "LONGFILETEX"},
        {"A.", detail::DosComponent::Valid, "A", "A          "},
        {"*.*", detail::DosComponent::Wildcard, "*.*", "???????????"},
        {"*", detail::DosComponent::Wildcard, "*", "????????   "},
        {"A*B.T*", detail::DosComponent::Wildcard, "A*B.T*", "A???????T??"},
        {"?.?", detail::DosComponent::Wildcard, "?.?", "?       ?  "},
        {"", detail::DosComponent::Invalid, "", ""},
        {".TXT", detail::DosComponent::Invalid, "", ""},
        {"A.B.C", detail::DosComponent::Invalid, "", ""},
        {"A B.TXT", detail::DosComponent::Invalid, "", ""},
        {"A+B", detail::DosComponent::Invalid, "", ""},
        {"A:B", detail::DosComponent::Invalid, "", ""},
        {" A", detail::DosComponent::Invalid, "", ""},
    };
    for (const auto& test : cases) {
        const detail::DosComponent component = detail::ParseComponent(test.text);
        EXPECT_EQ(component.status, test.status) << '"' << test.text << '"';
        if (test.status == detail::DosComponent::Invalid) continue;
        EXPECT_EQ(component.name, test.name) << test.text;
        EXPECT_EQ(std::string(component.pattern, detail::kTemplateLength), test.pattern) << test.text;
    }
}

}  // namespace
}  // namespace platform::testsupport
