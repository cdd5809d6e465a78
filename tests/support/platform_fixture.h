// platform_fixture.h - a test in its own fresh directory, with the platform started afresh.
//
// SetUp makes a new temporary directory, makes it the host's working directory (and so
// C:'s current directory) and restarts the platform through the seam; TearDown closes
// what the test left open, goes back to the directory the test started in and removes the
// temporary one. Tests of any area that touch files may derive from it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace platform::testsupport {

// What ThrowOnExit makes ExitProcess throw.
struct ProcessExit {
    uint8_t code;
};

// Makes ExitProcess (and a critical error's terminate answer) throw ProcessExit.
void ThrowOnExit();

class TempDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The host path of the temporary directory, and of `name` in it.
    const std::string& Directory() const { return directory_; }
    std::string HostPath(const std::string& name) const;

    // Host-side helpers: they work on host names, never through the platform.
    void WriteHostFile(const std::string& name, const std::string& contents) const;
    std::string ReadHostFile(const std::string& name) const;
    bool HostFileExists(const std::string& name) const;
    void MakeHostDirectory(const std::string& name) const;
    void MakeHostFifo(const std::string& name) const;

private:
    std::string directory_;
    std::string startDirectory_;
};

}  // namespace platform::testsupport
