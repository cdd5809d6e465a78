// channel_harness.h - the fixture of the file-channel tests.
//
// Each test runs the start sequence, which puts the channels' critical-error handler on
// interrupt 24h, and gets a fresh host directory under /tmp whose DOS name it knows. A
// run-time error ends the process through the seam's exit hook, which throws; ExpectError
// checks the exit code and the one report line's message text, then starts a fresh run,
// because the end sequence has put the start vectors back.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>  // mkdtemp

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/seam.h"
#include "runtime/runtime.h"
#include "tests/runtime/runtime_fixture.h"

namespace runtime::testing {

// ============================================================================================
// Requests and answers
// ============================================================================================

inline constexpr uint16_t kCharacterDevice = 0x80;  // 4400h: a character device, not the console

// The texts of the error numbers that the channels raise.
inline const std::map<int, std::string> kErrorTexts = {
    {5, "Illegal function call"},   {7, "Out of memory"},
    {24, "Device timeout"},         {25, "Device fault"},
    {27, "Out of paper"},           {52, "Bad file name or number"},
    {53, "File not found"},         {54, "Bad file mode"},
    {55, "File already open"},      {57, "Device I/O error"},
    {58, "File already exists"},    {61, "Disk full"},
    {64, "Bad file name"},          {67, "Too many files"},
    {68, "Device unavailable"},     {70, "Permission denied"},
    {71, "Disk not ready"},         {72, "Disk-media error"},
    {75, "Path/File access error"}, {76, "Path not found"},
};

// ============================================================================================
// Fixture
// ============================================================================================

class ChannelTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        platform::seam::SetHook([this](const platform::seam::Request& request) {
            return Dispatch(request);
        });
        Start();
        char pattern[] = "/tmp/chXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        hostDirectory_ = pattern;
        dosDirectory_ = "C:\\TMP\\" + UpperCase(hostDirectory_.filename().string());
        platform::seam::ClearLog();
    }

    void TearDown() override {
        platform::seam::SetHook({});
        try {
            CloseAllChannels();
        } catch (const ProcessEnded&) {
        }
        RuntimeTest::TearDown();
        std::error_code ignored;
        std::filesystem::permissions(hostDirectory_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(hostDirectory_, ignored);
    }

    static std::string UpperCase(std::string text) {
        for (char& ch : text) {
            if (ch >= 'a' && ch <= 'z') {
                ch = static_cast<char>(ch - 'a' + 'A');
            }
        }
        return text;
    }

    // The DOS name and the host path of `name` in the test directory.
    std::string DosName(const std::string& name) const { return dosDirectory_ + "\\" + name; }
    std::filesystem::path HostPath(const std::string& name) const { return hostDirectory_ / name; }

    void WriteHostFile(const std::string& name, const std::string& bytes) const {
        std::ofstream file(HostPath(name), std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string ReadHostFile(const std::string& name) const {
        std::ifstream file(HostPath(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    bool HostFileExists(const std::string& name) const {
        return std::filesystem::exists(HostPath(name));
    }

    // Runs `body`, which must raise run-time error `number`: exit code 255 and one report
    // line with that error's text. A fresh run follows, with DOS's own answers.
    void ExpectError(int number, const std::function<void()>& body) {
        SCOPED_TRACE("error " + std::to_string(number));
        output_.clear();
        EXPECT_EQ(ExitCodeOf(body), 255);
        const std::string report =
            "\r\n" + kErrorTexts.at(number) + " in module TOLVA    at address ";
        EXPECT_EQ(output_.find(report), 0u) << output_;
        EXPECT_EQ(output_.find(" in module ", report.size()), std::string::npos) << output_;
        ForgetAnswers();
        Restart();
    }

    // Runs `body`, which must raise `number`, and gives the requests it made up to the end
    // of the process, the end sequence's included.
    std::vector<platform::seam::Request> LogOfError(int number, const std::function<void()>& body) {
        platform::seam::ClearLog();
        std::vector<platform::seam::Request> log;
        ExpectError(number, [&] {
            try {
                body();
            } catch (const ProcessEnded&) {
                log = platform::seam::Log();
                throw;
            }
        });
        return log;
    }

    // The requests of `function` in `log`.
    static std::vector<platform::seam::Request> Only(const std::vector<platform::seam::Request>& log,
                                                     platform::seam::DosFunction function) {
        return Requests(function, log);
    }

    // A fresh run after a run-time error: the handler back on interrupt 24h.
    void Restart() {
        Start();
        platform::seam::ClearLog();
    }

    // The byte counts (CX) of the `function` requests in the log, in order.
    static std::vector<uint16_t> Counts(platform::seam::DosFunction function) {
        std::vector<uint16_t> counts;
        for (const platform::seam::Request& request : Requests(function)) {
            counts.push_back(request.count);
        }
        return counts;
    }
    // The access codes that the opens (3Dh) in the log asked for, in order.
    static std::vector<uint8_t> Accesses() {
        std::vector<uint8_t> accesses;
        for (const platform::seam::Request& request : Requests(kOpen)) {
            accesses.push_back(request.al);
        }
        return accesses;
    }

    // The rule list of RuntimeTest under the names of these tests.
    void Respond(platform::seam::DosFunction function, platform::seam::Answer answer,
                 std::optional<uint16_t> handle = std::nullopt) {
        Script(function, answer, handle);
    }
    void RespondInTurn(platform::seam::DosFunction function, std::vector<platform::seam::Answer> answers) {
        ScriptInTurn(function, std::move(answers));
    }
    void RespondVersion(uint8_t major, uint8_t minor) { ScriptVersion(major, minor); }
    // Back to DOS's own answers.
    void ForgetAnswers() { ForgetScript(); }

    std::filesystem::path hostDirectory_;
    std::string dosDirectory_;

private:
    // Standard input and output are never the console here, so no run waits for a key.
    platform::seam::Answer Dispatch(const platform::seam::Request& request) {
        if (request.function == kDeviceInformation && request.handle <= 1) {
            return platform::seam::Answer::WithValue(kDiskFile);
        }
        return ScriptedAnswer(request);
    }
};

}  // namespace runtime::testing
