// toolbox_test.h - the fixture of the toolbox tests: a platform as at start for every
// test (no open files, no hook), a scratch directory with an 8.3 name under /tmp, and scripted DOS answers.
//
// The scratch directory's name is a valid DOS name, so its host path is also a DOS path
// ("/" separates like "\") and tests can hand it to the routines as it stands.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/seam.h"
#include "tests/support/seam_script.h"
#include "toolbox/frame.h"
#include "toolbox/toolbox.h"

namespace toolbox::test {

namespace seam = platform::seam;

// The DOS functions by name, the scripted answers and the request log of the seam.
using namespace platform::testsupport::dos_functions;
using platform::testsupport::kEvery;
using platform::testsupport::Requests;
using platform::testsupport::Scripted;

// Version answers (AL major, AH minor) that the hook gives for 30h.
inline constexpr uint16_t kDos210 = 0x0A02;
inline constexpr uint16_t kDos330 = 0x1E03;

inline constexpr uint8_t kDriveNotReady = 2;  // critical-error code; the toolbox maps it to 71
inline constexpr int16_t kErrorDiskNotReady = 71;

class ToolboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        seam::Restart();
        char pattern[] = "/tmp/TBXXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        scratch_ = made;
        DosSetError(0);
    }

    void TearDown() override {
        seam::Restart();
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
    }

    // The scratch directory followed by "/" and `name`, as a DOS path.
    std::string Path(const std::string& name) const { return scratch_ + "/" + name; }

    void MakeFile(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }

    std::string FileBytes(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Installs the scripted answers (and the version, when not 0); then clears the log.
    static void Script(std::vector<Scripted> answers, uint16_t version = 0) {
        if (version != 0) answers.push_back({kVersion, seam::Answer::WithValue(version)});
        platform::testsupport::ScriptAnswers(std::move(answers));
    }

    // Whether the log holds a request of `function`.
    static bool Asked(uint16_t function) { return !Requests(function).empty(); }

    std::string scratch_;
};

}  // namespace toolbox::test
