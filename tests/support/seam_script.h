// seam_script.h - DOS's answers scripted per request through the platform's seam, and the
// request log read by function, for the fixtures of every area.
//
// A script is a list of rules. The first rule that fits a request answers it; a request
// that no rule fits is carried out as usual. A rule fits by function, by handle when it
// names one, and by occurrence: the n-th request of its function since the script began,
// counted whether a rule answered it or not. A rule gives the same answer every time, or
// takes its answers in turn, one for each request it answers, and then fits no more.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <vector>

#include "platform/seam.h"

namespace platform {

// A DOS function in a test's message: its number in hexadecimal, as DOS's tables give it.
inline std::ostream& operator<<(std::ostream& out, DosFunction function) {
    const std::ios_base::fmtflags flags = out.flags();
    out << std::hex << std::uppercase << static_cast<unsigned>(function) << 'h';
    out.flags(flags);
    return out;
}

}  // namespace platform

namespace platform::testsupport {

// ============================================================================================
// DOS functions
// ============================================================================================

// The functions that tests script or look for in the request log, by the names the
// platform gives them. They stand in a namespace of their own so that a fixture takes
// them in with a using-directive, under which a name of the tests' own still wins.
namespace dos_functions {

using enum DosFunction;

}  // namespace dos_functions

// ============================================================================================
// Scripts
// ============================================================================================

inline constexpr int kEvery = 0;  // the occurrence of a rule that fits every request of its function

// A rule: the `occurrence`-th request (1 = the first; kEvery: all) of `function`, on
// `handle` when one is named, gets `answer`.
struct Scripted {
    seam::DosFunction function;
    seam::Answer answer;
    int occurrence = kEvery;
    std::optional<uint16_t> handle = std::nullopt;
};

class SeamScript {
public:
    SeamScript() = default;
    explicit SeamScript(std::vector<Scripted> rules);

    // Adds a rule after those already there.
    void Add(const Scripted& rule);
    // Adds a rule that answers the requests of `function` with `answers` in turn, then
    // fits no more.
    void AddInTurn(seam::DosFunction function, std::vector<seam::Answer> answers);
    // Back to DOS's own answers, with the occurrences counted afresh.
    void Clear();

    // Counts `request` and gives the answer of the first rule that fits it; PassOn when
    // none does.
    seam::Answer AnswerTo(const seam::Request& request);

private:
    struct Rule {
        Scripted fit;                     // what the rule fits; its answer unless it takes turns
        std::vector<seam::Answer> turns;  // the answers still to give, when it takes turns
        bool takesTurns = false;
    };

    std::vector<Rule> rules_;
    std::map<seam::DosFunction, int> seen_;  // requests so far, by function
};

// Makes a fresh script of `rules` the seam's hook, then clears the request log.
void ScriptAnswers(std::vector<Scripted> rules);

// ============================================================================================
// Request log
// ============================================================================================

// The requests of `function` in `log`, in order; by default the seam's log since its last
// ClearLog.
std::vector<seam::Request> Requests(seam::DosFunction function, const std::vector<seam::Request>& log = seam::Log());

}  // namespace platform::testsupport
