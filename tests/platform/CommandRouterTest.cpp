/*
 * Checks how a command finds its responder along an ordered chain, and how the Caps Lock state is
 * chosen between a provider and a manual switch. The router test fills table-driven responders,
 * compares each validation result with an expected row, then performs commands and reads the
 * responders' logs to see who ran them. The Caps Lock test works on static state, so its steps
 * depend on their order.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "platform/CapsLock.h"
#include "platform/CommandRouter.h"

using vd::Command;
using vd::CommandResponder;
using vd::CommandRouter;

namespace {

// A responder driven by a table: action -> (answer, title it sets).
struct TableResponder : CommandResponder {
    std::map<std::string, std::pair<Answer, std::string>> table;
    std::vector<Command> performed;
    Answer validateCommand(const Command& c, std::string* title) const override {
        auto it = table.find(c.action);
        if (it == table.end()) return Answer::NotMine;
        // An empty string leaves the caller's title alone, which is how "slurNotes:" keeps the
        // default "Slur".
        if (!it->second.second.empty()) *title = it->second.second;
        return it->second.first;
    }
    void performCommand(const Command& c) override { performed.push_back(c); }
};

using A = CommandResponder::Answer;

}  // namespace

TEST(CommandRouter, FirstResponderThatKeepsTheCommandDecidesTitleAndTarget) {
    TableResponder row, editor, docWindow;
    // The row hands copy: on (nothing selected) but sets a title on the way.
    row.table["copy:"] = {A::NotMine, "Copy Notes"};
    row.table["slurNotes:"] = {A::Enabled, ""};
    editor.table["copy:"] = {A::Enabled, "Copy Staff"};
    editor.table["midiSetup:"] = {A::Disabled, ""};
    editor.table["showPlayer:"] = {A::NotMine, ""};
    docWindow.table["showPlayer:"] = {A::Enabled, "Hide Player"};
    docWindow.table["midiSetup:"] = {A::Enabled, ""};
    // The order is the priority: row is asked first, docWindow last. The null entry must be
    // skipped.
    CommandRouter router({&row, nullptr, &editor, &docWindow});

    struct Case {
        const char* action;
        bool enabled;
        const char* title;
        CommandResponder* target;
    } cases[] = {
        {"copy:", true, "Copy Staff", &editor},
        {"slurNotes:", true, "Slur", &row},
        {"midiSetup:", false, "Slur", &editor},  // a disabled answer is final
        {"showPlayer:", true, "Hide Player", &docWindow},
        {"unknown:", false, "Slur", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        const auto v = router.validate({c.action, 0}, "Slur");
        EXPECT_EQ(v.enabled, c.enabled);
        EXPECT_EQ(v.title, c.title);
        EXPECT_EQ(v.target, c.target);
    }

    EXPECT_TRUE(router.perform({"copy:", 0}));
    EXPECT_FALSE(router.perform({"midiSetup:", 0}));  // disabled: nobody runs it
    EXPECT_FALSE(router.perform({"unknown:", 0}));
    EXPECT_TRUE(router.perform({"slurNotes:", 2}));
    ASSERT_EQ(editor.performed.size(), 1u);
    EXPECT_EQ(editor.performed[0].action, "copy:");
    ASSERT_EQ(row.performed.size(), 1u);
    // The table looks only at the action, so the tag 2 shows that the whole command reaches its
    // target.
    EXPECT_EQ(row.performed[0].tag, 2);
    // docWindow would enable "midiSetup:", so its empty log shows that editor's disabled answer
    // ended the search.
    EXPECT_TRUE(docWindow.performed.empty());
    EXPECT_TRUE(router.handles({"showPlayer:", 0}));
    EXPECT_FALSE(CommandRouter({}).handles({"copy:", 0}));
}

TEST(CapsLock, SwitchStandsInWhereTheProviderCannotTell) {
    vd::CapsLock::setProvider(nullptr);
    vd::CapsLock::setSwitchState(false);
    EXPECT_TRUE(vd::CapsLock::usesSwitch());
    EXPECT_FALSE(vd::CapsLock::isOn());
    vd::CapsLock::setSwitchState(true);
    EXPECT_TRUE(vd::CapsLock::isOn());

    std::optional<bool> system = false;
    // Captured by reference, so later changes to system alter the provider's answer without
    // installing it again.
    vd::CapsLock::setProvider([&] { return system; });
    EXPECT_FALSE(vd::CapsLock::usesSwitch());
    EXPECT_FALSE(vd::CapsLock::isOn());  // the key, not the switch
    system = true;
    EXPECT_TRUE(vd::CapsLock::isOn());
    system.reset();  // the server went away: the switch decides again
    // The last key state was on, so reading off below shows that it is not remembered.
    vd::CapsLock::setSwitchState(false);
    EXPECT_TRUE(vd::CapsLock::usesSwitch());
    EXPECT_FALSE(vd::CapsLock::isOn());
    // The provider refers to the local system and must be removed before that goes out of scope.
    vd::CapsLock::setProvider(nullptr);
}
