// runtime_fixture.h - the fixture of the start, end, console and report tests.
//
// The run-time services end the process; here the seam's exit hook throws ProcessEnded
// instead, so a test runs the start sequence, a failure report or the end sequence
// in-process and looks at the exit code, the captured standard output and the request
// log. DOS's answers are scripted per request through a small rule list.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/seam.h"
#include "runtime/runtime.h"

namespace runtime::testing {

// What the exit hook throws: the process ended with `code`.
struct ProcessEnded {
    uint8_t code;
};

// Device information (4400h) of a terminal on standard input and output, and of a file.
inline constexpr uint16_t kConsoleInput = 0x81;
inline constexpr uint16_t kConsoleOutput = 0x82;
inline constexpr uint16_t kDiskFile = 0x02;

inline constexpr uint16_t kFunctionVersion = 0x30;
inline constexpr uint16_t kFunctionBreakFlag = 0x33;
inline constexpr uint16_t kFunctionWrite = 0x40;
inline constexpr uint16_t kFunctionDeviceInformation = 0x4400;
inline constexpr uint16_t kFunctionResizeMemory = 0x4A;
inline constexpr uint16_t kFunctionKeyboard = 0x0C;

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::seam::Restart();
        platform::seam::CaptureOutput(&output_);
        platform::seam::SetExitHook([](uint8_t code) { throw ProcessEnded{code}; });
        platform::seam::SetHook([this](const platform::seam::Request& request) {
            return Dispatch(request);
        });
    }
    void TearDown() override { platform::seam::Reset(); }

    // Answers every request of `function` (on `handle`, when given) with `answer`.
    void Script(uint16_t function, platform::seam::Answer answer,
                std::optional<uint16_t> handle = std::nullopt) {
        rules_.push_back({function, handle, {answer}, true});
    }
    // Answers the next requests of `function` with `answers` in turn, then passes them on.
    void ScriptInTurn(uint16_t function, std::vector<platform::seam::Answer> answers) {
        rules_.push_back({function, std::nullopt, std::move(answers), false});
    }
    void ScriptVersion(uint8_t major, uint8_t minor) {
        Script(kFunctionVersion,
               platform::seam::Answer::WithValue(static_cast<uint16_t>(minor << 8 | major)));
    }
    void ScriptConsole(bool input, bool output) {
        Script(kFunctionDeviceInformation,
               platform::seam::Answer::WithValue(input ? kConsoleInput : kDiskFile), 0);
        Script(kFunctionDeviceInformation,
               platform::seam::Answer::WithValue(output ? kConsoleOutput : kDiskFile), 1);
    }

    // Runs `body`, which must end the process; gives the exit code.
    static int ExitCodeOf(const std::function<void()>& body) {
        try {
            body();
        } catch (const ProcessEnded& ended) {
            return ended.code;
        }
        ADD_FAILURE() << "the process did not end";
        return -1;
    }

    // The start sequence with the command line `arguments` after the program's name.
    static void Start(std::vector<std::string> arguments = {}) {
        std::vector<std::string> words = {"tolva"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        StartProgram(static_cast<int>(words.size()), argv.data());
    }

    // The requests of `function` in the log since the last ClearLog.
    static std::vector<platform::seam::Request> Requests(uint16_t function) {
        std::vector<platform::seam::Request> found;
        for (const platform::seam::Request& request : platform::seam::Log()) {
            if (request.function == function) {
                found.push_back(request);
            }
        }
        return found;
    }

    std::string output_;

private:
    struct Rule {
        uint16_t function;
        std::optional<uint16_t> handle;
        std::vector<platform::seam::Answer> answers;
        bool always;
    };

    platform::seam::Answer Dispatch(const platform::seam::Request& request) {
        for (Rule& rule : rules_) {
            if (rule.function != request.function || rule.answers.empty()) {
                continue;
            }
            if (rule.handle && *rule.handle != request.handle) {
                continue;
            }
            platform::seam::Answer answer = rule.answers.front();
            if (!rule.always) {
                rule.answers.erase(rule.answers.begin());
            }
            return answer;
        }
        return platform::seam::Answer::PassOn();
    }

    std::vector<Rule> rules_;
};

}  // namespace runtime::testing
