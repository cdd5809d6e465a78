// safe_output_test.cpp - the temporary file and its publication: renamed into place only
// when asked, never over an existing file without leave, never over or through a link
// or a directory, and gone in every case that does not publish it.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/untolva/untolva_test_util.h"
#include "untolva/safe_output.h"

namespace untolva {
namespace {

using test::TempDirTest;
using Names = std::vector<std::string>;

class SafeOutputTest : public TempDirTest {
protected:
    void SetUp() override {
        // The base class goes first, as the directory opened below is the one it provides.
        TempDirTest::SetUp();
        std::string error;
        ASSERT_TRUE(directory_.Open(Directory(), error)) << error;
    }

    // Writes `bytes` to a new temporary file and publishes it as `name`.
    bool Publish(const std::string& name, bool replace, std::string& error) {
        // The temporary file lives only as long as this call. On each early return, and when
        // publishing is refused, its destructor removes what was created, so callers can expect no
        // leftover entry.
        TemporaryFile file(directory_);
        if (!file.Create(error)) return false;
        const std::string bytes = "new bytes";
        if (!file.Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), error)) return false;
        return file.Publish(name, replace, error);
    }

    OutputDirectory directory_;
};

TEST_F(SafeOutputTest, PublishesUnderTheName) {
    std::string error;
    ASSERT_TRUE(Publish("A.TXT", false, error)) << error;
    // Entries lists hidden names as well, so this also shows that the temporary name is gone.
    EXPECT_EQ(Entries(), Names{"A.TXT"});
    EXPECT_EQ(ReadHostFile("A.TXT"), "new bytes");
}

TEST_F(SafeOutputTest, KeepsAnExistingFileUnlessAskedToReplaceIt) {
    WriteHostFile("A.TXT", "old");
    std::string error;
    EXPECT_FALSE(Publish("A.TXT", false, error));
    EXPECT_EQ(error, "exists; -f replaces it");
    EXPECT_EQ(ReadHostFile("A.TXT"), "old");
    // The refused attempt must leave neither a changed file nor its own temporary one behind.
    EXPECT_EQ(Entries(), Names{"A.TXT"});
    ASSERT_TRUE(Publish("A.TXT", true, error)) << error;
    EXPECT_EQ(ReadHostFile("A.TXT"), "new bytes");
    EXPECT_EQ(Entries(), Names{"A.TXT"});
}

TEST_F(SafeOutputTest, NeverReplacesOrWritesThroughALinkOrADirectory) {
    WriteHostFile("TARGET", "target");
    ASSERT_EQ(symlink("TARGET", HostPath("LINK").c_str()), 0);
    // The target does not exist: writing through this link would create NOWHERE, which the list of
    // entries below would reveal.
    ASSERT_EQ(symlink("NOWHERE", HostPath("DANGLING").c_str()), 0);
    ASSERT_EQ(mkdir(HostPath("DIR").c_str(), 0755), 0);
    for (const char* name : {"LINK", "DANGLING", "DIR"}) {
        for (bool replace : {false, true}) {
            // A fresh string for each of the six attempts, so a message left from an earlier one
            // cannot satisfy the check that a reason was given.
            std::string error;
            EXPECT_FALSE(Publish(name, replace, error)) << name;
            EXPECT_NE(error, "") << name;
        }
    }
    EXPECT_EQ(ReadHostFile("TARGET"), "target");
    EXPECT_EQ(Entries(), (Names{"DANGLING", "DIR", "LINK", "TARGET"}));
    char link[16] = {};
    // readlink adds no terminating zero. The buffer starts zeroed and its last byte is held back,
    // so the text compared next is always terminated.
    ASSERT_GT(readlink(HostPath("DANGLING").c_str(), link, sizeof link - 1), 0);
    EXPECT_STREQ(link, "NOWHERE");
}

TEST_F(SafeOutputTest, AnUnpublishedFileIsRemoved) {
    {
        // The inner block ends the file's life without Publish or Discard, leaving the removal to
        // the destructor alone.
        TemporaryFile file(directory_);
        std::string error;
        ASSERT_TRUE(file.Create(error)) << error;
        ASSERT_EQ(Entries().size(), 1u);
        // Just the start of the temporary name is fixed here; the rest is left open.
        EXPECT_EQ(Entries().front().rfind(".untolva-", 0), 0u);
    }
    EXPECT_EQ(Entries(), Names{});
    TemporaryFile file(directory_);
    std::string error;
    ASSERT_TRUE(file.Create(error)) << error;
    // Discard has to remove the file at once: the object is still alive when the entries are
    // checked.
    file.Discard();
    EXPECT_EQ(Entries(), Names{});
}

TEST_F(SafeOutputTest, ShowsNamesUnderTheDirectory) {
    OutputDirectory here;
    std::string error;
    ASSERT_TRUE(here.Open(".", error));
    // A file in "." is shown by its bare name; for another directory the path and "/" come first.
    EXPECT_EQ(here.Shown("A.TXT"), "A.TXT");
    EXPECT_EQ(directory_.Shown("A.TXT"), Directory() + "/A.TXT");
    OutputDirectory missing;
    EXPECT_FALSE(missing.Open(HostPath("NONE"), error));
}

}  // namespace
}  // namespace untolva
