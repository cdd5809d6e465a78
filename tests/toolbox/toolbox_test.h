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
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/seam.h"
#include "toolbox/frame.h"
#include "toolbox/toolbox.h"

namespace toolbox::test {

namespace seam = platform::seam;

// DOS functions that the tests script or look for in the request log.
enum Function : uint16_t {
    kSelectDrive = 0x0E,
    kGetDrive = 0x19,
    kSetDta = 0x1A,
    kSetVector = 0x25,
    kVersion = 0x30,
    kGetVector = 0x35,
    kClose = 0x3E,
    kOpen = 0x3D,
    kRead = 0x3F,
    kWrite = 0x40,
    kSeek = 0x42,
    kFindFirst = 0x4E,
    kFindNext = 0x4F,
    kExtendedError = 0x59,
};

// Version answers (AL major, AH minor) that the hook gives for 30h.
inline constexpr uint16_t kDos210 = 0x0A02;
inline constexpr uint16_t kDos330 = 0x1E03;

inline constexpr uint8_t kDriveNotReady = 2;  // critical-error code; error 71 by the table
inline constexpr int16_t kErrorDiskNotReady = 71;

// Scripted answers: the `occurrence`-th request (1 = first; kEvery: all) of `function`
// gets `answer`; the first entry that fits wins, and every other request passes on.
inline constexpr int kEvery = 0;
struct Scripted {
    uint16_t function;
    seam::Answer answer;
    int occurrence = kEvery;
};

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
        auto seen = std::make_shared<std::map<uint16_t, int>>();
        seam::SetHook([answers, seen](const seam::Request& request) {
            const int occurrence = ++(*seen)[request.function];
            for (const Scripted& scripted : answers) {
                const bool every = scripted.occurrence == kEvery;
                if (scripted.function == request.function && (every || scripted.occurrence == occurrence)) {
                    return scripted.answer;
                }
            }
            return seam::Answer::PassOn();
        });
        seam::ClearLog();
    }

    // Requests of `function` in the log.
    static std::vector<seam::Request> Requests(uint16_t function) {
        std::vector<seam::Request> found;
        for (const seam::Request& request : seam::Log()) {
            if (request.function == function) found.push_back(request);
        }
        return found;
    }

    static bool Asked(uint16_t function) { return !Requests(function).empty(); }

    std::string scratch_;
};

}  // namespace toolbox::test
