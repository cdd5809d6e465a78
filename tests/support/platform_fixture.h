// platform_fixture.h - a test in its own fresh directory, with the platform started afresh.
//
// SetUp makes a new directory under /tmp, makes it the host's working directory (and so
// C:'s current directory) and restarts the platform through the seam; TearDown closes
// what the test left open, goes back to the directory the test started in and removes the
// new one, whatever permissions the test left on it. The directory's name is a valid DOS
// name and /tmp is C:\TMP, so its host path and the host path of a file in it are DOS
// paths as well. Tests of any area that touch files derive from it.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace platform::testsupport {

class TempDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The host path of the directory, and of `name` in it (a DOS path too).
    const std::string& Directory() const { return directory_; }
    std::string HostPath(const std::string& name) const;
    // The DOS path of `name` in the directory from the root of C:, in DOS's own form
    // ("C:\TMP\TV3KQ9ZA\" + name).
    std::string DosPath(const std::string& name) const;

    // Host-side helpers: they work on host names, never through the platform.
    void WriteHostFile(const std::string& name, const std::string& contents) const;
    std::string ReadHostFile(const std::string& name) const;
    bool HostFileExists(const std::string& name) const;
    void MakeHostDirectory(const std::string& name) const;
    void MakeHostFifo(const std::string& name) const;

private:
    std::string directory_;
    std::string dosDirectory_;
    std::string startDirectory_;
};

}  // namespace platform::testsupport
