// runtime_fixture.h - the fixture of the start, end, console, report and channel tests.
//
// The run-time services end the process; here the process end throws ProcessExit instead,
// so a test runs the start sequence, a failure report or the end sequence in-process and
// looks at the exit code, the captured standard output and the request log. DOS's answers
// are scripted per request through a small rule list. Each test runs in a fresh directory
// of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/seam.h"
#include "runtime/runtime.h"
#include "tests/support/command_line.h"
#include "tests/support/platform_fixture.h"
#include "tests/support/process_exit.h"
#include "tests/support/seam_script.h"
#include "tests/support/standard_streams.h"

namespace runtime::testing {

using platform::testsupport::ExitCodeIfEnded;
using platform::testsupport::ExitCodeOf;
using platform::testsupport::kDiskFile;
using platform::testsupport::ProcessExit;

// Device information (4400h) of a terminal on standard input and output.
inline constexpr uint16_t kConsoleInput = 0x81;
inline constexpr uint16_t kConsoleOutput = 0x82;

// The DOS functions, the scripted answers and the request log of the seam.
using namespace platform::testsupport::dos_functions;
using platform::testsupport::Requests;

class RuntimeTest : public platform::testsupport::TempDirectoryTest {
protected:
    void SetUp() override {
        TempDirectoryTest::SetUp();
        platform::seam::CaptureOutput(&output_);
        platform::testsupport::ThrowOnExit();
        platform::seam::SetHook([this](const platform::seam::Request& request) { return ScriptedAnswer(request); });
    }
    void TearDown() override {
        platform::seam::Reset();
        TempDirectoryTest::TearDown();
    }

    // Answers every request of `function` (on `handle`, when given) with `answer`.
    void Script(platform::seam::DosFunction function, platform::seam::Answer answer,
                std::optional<uint16_t> handle = std::nullopt) {
        script_.Add({function, answer, platform::testsupport::kEvery, handle});
    }
    // Answers the next requests of `function` with `answers` in turn, then passes them on.
    void ScriptInTurn(platform::seam::DosFunction function, std::vector<platform::seam::Answer> answers) {
        script_.AddInTurn(function, std::move(answers));
    }
    void ScriptVersion(uint8_t major, uint8_t minor) {
        Script(kVersion, platform::seam::Answer::WithValue(static_cast<uint16_t>(minor << 8 | major)));
    }
    void ScriptConsole(bool input, bool output) {
        Script(kDeviceInformation, platform::seam::Answer::WithValue(input ? kConsoleInput : kDiskFile), 0);
        Script(kDeviceInformation, platform::seam::Answer::WithValue(output ? kConsoleOutput : kDiskFile), 1);
    }

    // The start sequence with the command line `arguments` after the program's name.
    static void Start(const std::vector<std::string>& arguments = {}) {
        platform::testsupport::CommandLine line("tolva", arguments);
        StartProgram(line.Count(), line.Words());
    }

    std::string output_;

    // The answer of the scripted rules to `request`: DOS's own when none fits.
    platform::seam::Answer ScriptedAnswer(const platform::seam::Request& request) { return script_.AnswerTo(request); }
    // Back to DOS's own answers.
    void ForgetScript() { script_.Clear(); }

private:
    platform::testsupport::SeamScript script_;
};

}  // namespace runtime::testing
