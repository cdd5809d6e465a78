// channel_harness.h - the fixture of the file-channel tests.
//
// Each test runs the start sequence, which puts the channels' critical-error handler on
// interrupt 24h, in the fresh directory of RuntimeTest, whose DOS name it knows. A
// run-time error ends the process through the seam's exit hook, which throws; ExpectError
// checks the exit code and the one report line with the message table's text of the error,
// then starts a fresh run, because the end sequence has put the start vectors back.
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
#include "runtime/messages.h"
#include "runtime/runtime.h"
#include "tests/runtime/runtime_fixture.h"

namespace runtime::testing {

// ============================================================================================
// Requests and answers
// ============================================================================================

inline constexpr uint16_t kCharacterDevice = 0x80;  // 4400h: a character device, not the console

// ============================================================================================
// Fixture
// ============================================================================================

class ChannelTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        platform::seam::SetHook(platform::testsupport::StandardStreamsAsFiles(
            [this](const platform::seam::Request& request) { return ScriptedAnswer(request); }));
        Start();
        platform::seam::ClearLog();
    }

    void TearDown() override {
        platform::seam::SetHook({});
        try {
            CloseAllChannels();
        } catch (const ProcessExit&) {}
        RuntimeTest::TearDown();
    }

    // Runs `body`, which must raise run-time error `number`: exit code 255 and one report
    // line with that error's text. A fresh run follows, with DOS's own answers.
    void ExpectError(ErrorNumber number, const std::function<void()>& body) {
        SCOPED_TRACE("error " + std::to_string(NumberOf(number)));
        output_.clear();
        EXPECT_EQ(ExitCodeOf(body), 255);
        const std::string report = "\r\n" +
                                   std::string(messages::MessageText(static_cast<uint16_t>(NumberOf(number)))) +
                                   " in module TOLVA    at address ";
        EXPECT_EQ(output_.find(report), 0u) << output_;
        EXPECT_EQ(output_.find(" in module ", report.size()), std::string::npos) << output_;
        ForgetAnswers();
        Restart();
    }

    // Runs `body`, which must raise `number`, and gives the requests it made up to the end
    // of the process, the end sequence's included.
    std::vector<platform::seam::Request> LogOfError(ErrorNumber number, const std::function<void()>& body) {
        platform::seam::ClearLog();
        std::vector<platform::seam::Request> log;
        ExpectError(number, [&] {
            try {
                body();
            } catch (const ProcessExit&) {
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
};

}  // namespace runtime::testing
