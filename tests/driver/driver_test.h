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
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/seam.h"
#include "runtime/runtime.h"
#include "tests/support/platform_fixture.h"
#include "toolbox/toolbox.h"

namespace driver::test {

namespace seam = platform::seam;
using platform::testsupport::ProcessExit;

// DOS functions that the tests script or look for in the request log.
enum Function : uint16_t {
    kOpen = 0x3D,
    kClose = 0x3E,
    kRead = 0x3F,
    kWrite = 0x40,
    kSeek = 0x42,
    kFindFirst = 0x4E,
    kFindNext = 0x4F,
};

// A scripted answer: the `occurrence`-th request (1 = the first; kEvery: all) of
// `function` gets `answer`. The first rule that fits wins; other requests pass on.
inline constexpr int kEvery = 0;
struct Scripted {
    uint16_t function;
    seam::Answer answer;
    int occurrence = kEvery;
};

class DriverTest : public platform::testsupport::TempDirectoryTest {
protected:
    void SetUp() override {
        TempDirectoryTest::SetUp();
        seam::CaptureOutput(&output_);
        platform::testsupport::ThrowOnExit();
        runtime::SetModule(runtime::kModuleTolva);
        toolbox::DosSetError(0);
    }

    void TearDown() override {
        runtime::SetModule(runtime::kModuleTolva);
        TempDirectoryTest::TearDown();
    }

    void MakeFile(const std::string& name, const std::string& bytes = {}) const {
        WriteHostFile(name, bytes);
    }
    std::string FileBytes(const std::string& name) const { return ReadHostFile(name); }

    // Installs the scripted answers, then clears the request log.
    static void Script(std::vector<Scripted> answers) {
        auto seen = std::make_shared<std::map<uint16_t, int>>();
        seam::SetHook([answers, seen](const seam::Request& request) {
            const int occurrence = ++(*seen)[request.function];
            for (const Scripted& scripted : answers) {
                const bool fits = scripted.occurrence == kEvery || scripted.occurrence == occurrence;
                if (scripted.function == request.function && fits) return scripted.answer;
            }
            return seam::Answer::PassOn();
        });
        seam::ClearLog();
    }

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

    // Requests of `function` in the log.
    static std::vector<seam::Request> Requests(uint16_t function) {
        std::vector<seam::Request> found;
        for (const seam::Request& request : seam::Log()) {
            if (request.function == function) found.push_back(request);
        }
        return found;
    }

    // Runs `body`, which must end the process; gives the exit code (-1 if it returned).
    static int ExitCodeOf(const std::function<void()>& body) {
        try {
            body();
        } catch (const ProcessExit& ended) {
            return ended.code;
        }
        ADD_FAILURE() << "the process did not end";
        return -1;
    }

    std::string output_;
};

}  // namespace driver::test
