// driver_test.h - the fixture of the driver's unit tests.
//
// Every test runs in a fresh temporary directory that is C:'s current directory (the
// platform's TempDirectoryTest), so names and specifications are handed over as a user
// types them. Standard output is captured and the process end throws ProcessExit, so
// that refusals and run-time errors can be run in-process. DOS's answers are scripted
// per request through a list of rules.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "driver/pack_file.h"
#include "driver/unique.h"
#include "platform/platform.h"
#include "platform/seam.h"
#include "runtime/runtime.h"
#include "tests/support/command_line.h"
#include "tests/support/implode_inputs.h"
#include "tests/support/platform_fixture.h"
#include "tests/support/process_exit.h"
#include "tests/support/seam_script.h"
#include "tests/support/standard_streams.h"
#include "toolbox/toolbox.h"

namespace driver::test {

namespace seam = platform::seam;
using platform::testsupport::ExitCodeIfEnded;
using platform::testsupport::ExitCodeOf;
using platform::testsupport::kDiskFile;
using platform::testsupport::ProcessExit;
using platform::testsupport::StandardStreamsAsFiles;

// The DOS functions by name, the scripted answers and the request log of the seam.
using namespace platform::testsupport::dos_functions;
using platform::testsupport::kEvery;
using platform::testsupport::Requests;
using platform::testsupport::Scripted;

// `size` pseudo-random bytes, the same for the same `seed`, as the text of a file.
inline std::string RandomBytes(size_t size, uint64_t seed) {
    const implode_test::Bytes bytes = implode_test::RandomBytes(size, seed);
    return std::string(bytes.begin(), bytes.end());
}

class DriverTest : public platform::testsupport::TempDirectoryTest {
protected:
    void SetUp() override {
        TempDirectoryTest::SetUp();
        seam::CaptureOutput(&output_);
        platform::testsupport::ThrowOnExit();
        BeginFreshRun();
        EndPacking();  // a crash record an earlier test's run kept is not this run's
        runtime::SetModule(runtime::kModuleTolva);
        toolbox::DosSetError(ErrorNumber::kNone);
    }

    // Every test is a run of its own: a failure reported by an earlier one would make the
    // runtime take this test's errors as coming during that run's end. Standard input and
    // output are files, so that no report waits for a key.
    static void BeginFreshRun() {
        seam::SetHook(StandardStreamsAsFiles());
        platform::testsupport::CommandLine line({"tolva"});
        runtime::StartProgram(line.Count(), line.Words());
        seam::SetHook({});
        seam::ClearLog();
    }

    void TearDown() override {
        runtime::SetModule(runtime::kModuleTolva);
        TempDirectoryTest::TearDown();
    }

    void MakeFile(const std::string& name, const std::string& bytes = {}) const { WriteHostFile(name, bytes); }
    std::string FileBytes(const std::string& name) const { return ReadHostFile(name); }

    // Installs the scripted answers, then clears the request log.
    static void Script(std::vector<Scripted> answers) { platform::testsupport::ScriptAnswers(std::move(answers)); }

    // Every directory search finds `matches` entries without reaching the disk.
    static void ScriptMatches(int32_t matches) { seam::SetHook(MatchingHook(matches)); }

    static seam::Hook MatchingHook(int32_t matches) {
        auto found = std::make_shared<int32_t>(0);
        return [matches, found](const seam::Request& request) {
            if (request.function == kFindFirst) {
                *found = 1;
                return seam::Answer::WithValue(0);
            }
            if (request.function == kFindNext) {
                return ++*found <= matches ? seam::Answer::WithValue(0) : seam::Answer::Failure(18);
            }
            return seam::Answer::PassOn();
        };
    }

    std::string output_;
};

}  // namespace driver::test
