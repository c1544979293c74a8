#pragma once
#include <string>
#include <vector>

namespace vd {

// A menu command as the menus and keys send it: its action name
// ("copy:", "noteAccentChange:") and the sending item's tag.
struct Command {
    std::string action;
    int tag = 0;
};

// Something that may answer a command: a focused row, the window's
// controller, the document window. Qt-free, so that the answering logic is
// tested without a display.
class CommandResponder {
public:
    enum class Answer {
        NotMine,   // ask the next responder (the row hands the command on)
        Disabled,  // mine, and not possible now: the item is greyed out
        Enabled,   // mine, and possible now
    };

    virtual ~CommandResponder() = default;
    // May set *title when the item is to show another text; leaves it alone
    // otherwise.
    virtual Answer validateCommand(const Command& command, std::string* title) const = 0;
    virtual void performCommand(const Command& command) = 0;
};

// How a command fares along a chain of responders asked in order (the
// focused row first, then the editor, then the document window). The first
// responder that does not hand the command on decides it: its answer
// enables or greys the item and sets its title, and only it performs the
// command. Null entries in the chain are skipped.
class CommandRouter {
public:
    struct Validation {
        bool enabled = false;
        std::string title;            // the title to show
        CommandResponder* target = nullptr;  // the responder that decided
    };

    explicit CommandRouter(std::vector<CommandResponder*> chain) : _chain(std::move(chain)) {}

    // defaultTitle is what the item shows when nobody sets a title; a title
    // set by a responder that hands the command on is not kept.
    Validation validate(const Command& command, const std::string& defaultTitle = {}) const;
    // Runs the command on the deciding responder when it is enabled; false
    // when nobody took it or it is disabled (nothing ran).
    bool perform(const Command& command) const;
    // Whether some responder in the chain answers the command at all.
    bool handles(const Command& command) const { return validate(command).target != nullptr; }

private:
    std::vector<CommandResponder*> _chain;
};

}  // namespace vd
