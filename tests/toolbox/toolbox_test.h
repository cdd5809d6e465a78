// toolbox_test.h - the fixture of the toolbox tests: a platform as at start for every
// test (no open files, no hook), a fresh directory of its own, and scripted DOS answers.
//
// The directory's host path is also a DOS path ("/" separates like "\"), so tests hand
// the routines the host path of a file as it stands.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/seam.h"
#include "tests/support/platform_fixture.h"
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

class ToolboxTest : public platform::testsupport::TempDirectoryTest {
protected:
    void SetUp() override {
        TempDirectoryTest::SetUp();
        DosSetError(ErrorNumber::kNone);
    }

    // The test's directory followed by "/" and `name`, as a DOS path.
    std::string Path(const std::string& name) const { return HostPath(name); }

    void MakeFile(const std::string& name, const std::string& bytes) const { WriteHostFile(name, bytes); }
    std::string FileBytes(const std::string& name) const { return ReadHostFile(name); }

    // Installs the scripted answers (and the version, when not 0); then clears the log.
    static void Script(std::vector<Scripted> answers, uint16_t version = 0) {
        if (version != 0) answers.push_back({kVersion, seam::Answer::WithValue(version)});
        platform::testsupport::ScriptAnswers(std::move(answers));
    }

    // Whether the log holds a request of `function`.
    static bool Asked(platform::seam::DosFunction function) { return !Requests(function).empty(); }
};

}  // namespace toolbox::test
