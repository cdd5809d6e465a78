// seam_script.cpp - the scripted answers and the log reader of seam_script.h.
#include "tests/support/seam_script.h"

#include <memory>
#include <utility>

namespace platform::testsupport {

// ============================================================================================
// Scripts
// ============================================================================================

SeamScript::SeamScript(std::vector<Scripted> rules) {
    for (const Scripted& rule : rules) Add(rule);
}

void SeamScript::Add(const Scripted& rule) { rules_.push_back({rule, {}, false}); }

void SeamScript::AddInTurn(seam::DosFunction function, std::vector<seam::Answer> answers) {
    rules_.push_back({{function, seam::Answer::PassOn()}, std::move(answers), true});
}

void SeamScript::Clear() {
    rules_.clear();
    seen_.clear();
}

seam::Answer SeamScript::AnswerTo(const seam::Request& request) {
    const int occurrence = ++seen_[request.function];
    for (Rule& rule : rules_) {
        const Scripted& fit = rule.fit;
        if (fit.function != request.function) continue;
        if (fit.handle && *fit.handle != request.handle) continue;
        if (fit.occurrence != kEvery && fit.occurrence != occurrence) continue;
        if (!rule.takesTurns) return fit.answer;
        // A rule whose turns are used up no longer fits; the next one may.
        if (rule.turns.empty()) continue;
        const seam::Answer answer = rule.turns.front();
        rule.turns.erase(rule.turns.begin());
        return answer;
    }
    return seam::Answer::PassOn();
}

void ScriptAnswers(std::vector<Scripted> rules) {
    // Shared, so that the script keeps its counts whatever copies the seam makes of the hook.
    auto script = std::make_shared<SeamScript>(std::move(rules));
    seam::SetHook([script](const seam::Request& request) { return script->AnswerTo(request); });
    seam::ClearLog();
}

// ============================================================================================
// Request log
// ============================================================================================

std::vector<seam::Request> Requests(seam::DosFunction function, const std::vector<seam::Request>& log) {
    std::vector<seam::Request> found;
    for (const seam::Request& request : log) {
        if (request.function == function) found.push_back(request);
    }
    return found;
}

}  // namespace platform::testsupport
