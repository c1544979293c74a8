/*
 * Walks the responder chain once per query; performing repeats that walk, so it acts on the
 * responders' present state.
 */
#include "platform/CommandRouter.h"

namespace vd {

CommandRouter::Validation CommandRouter::validate(const Command& command, const std::string& defaultTitle) const {
    for (CommandResponder* responder : _chain) {
        if (!responder) continue;
        // Starts afresh for each responder, so a title written before answering NotMine is lost.
        std::string title = defaultTitle;
        const CommandResponder::Answer answer = responder->validateCommand(command, &title);
        if (answer == CommandResponder::Answer::NotMine) continue;
        return {answer == CommandResponder::Answer::Enabled, std::move(title), responder};
    }
    // The null target is what handles() and perform() test.
    return {false, defaultTitle, nullptr};
}

bool CommandRouter::perform(const Command& command) const {
    const Validation v = validate(command);
    if (!v.target || !v.enabled) return false;
    v.target->performCommand(command);
    return true;
}

}  // namespace vd
