#pragma once
// Something the main menu's commands can act on: the focused table for the
// edit commands, the active document window for its own commands. The menu
// asks the focused widget and its parents first, then the window controller.

#include <QString>
#include <string>

class KxCommandTarget {
public:
    virtual ~KxCommandTarget() = default;
    // Whether the command is this target's at all (enabled or not).
    virtual bool handlesAction(const std::string& action) const = 0;
    // Whether the command is enabled now; may set the title it shows.
    virtual bool validateMenuItem(const std::string& action, QString* title = nullptr) const = 0;
    virtual void performAction(const std::string& action) = 0;
    // The check mark of a command whose item has one (a mode it switches).
    virtual bool menuItemState(const std::string& /*action*/) const { return false; }

    // The edit commands: "cut:", "copy:", "paste:", "delete:", "selectAll:".
    static bool isEditAction(const std::string& action) {
        return action == "cut:" || action == "copy:" || action == "paste:" || action == "delete:" ||
               action == "selectAll:";
    }
};
