/*
 * Drives the undo manager with a small model value whose setter registers its own inverse.
 * Registrations gather in an open step until endUserAction closes it, and undo runs the step's
 * actions backwards while their own registrations form the redo step. Static calls act on all
 * living managers, as the end of an event does. Further tests cover grouping, naming, removal by
 * target and selection steps, which can be undone but do not count as document changes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/UndoManager.h"

using vd::UndoManager;

namespace {

// A model value whose setter registers its inverse the way model setters do.
struct Value {
    UndoManager* um;
    int v = 0;
    // Registers the way back before changing the value: going from 1 to 3 records set(1). When
    // undo runs that action, set is entered again and records set(3), which is how redo comes
    // about. The action holds the address of this object, so it must not move or die while steps
    // refer to it.
    void set(int n) {
        int old = v;
        um->registerUndo(this, [this, old] { set(old); });
        v = n;
    }
};

}  // namespace

TEST(UndoManager, OneUserActionIsOneStepAndUndoesBackwards) {
    UndoManager um;
    Value a{&um}, b{&um};
    a.set(1);
    b.set(2);
    a.set(3);
    um.setActionName("Edit");
    um.endUserAction();
    EXPECT_EQ(um.undoCount(), 1u);
    EXPECT_EQ(um.undoMenuItemTitle(), "Undo Edit");
    // The step holds a to 0, b to 0 and a to 1, in order of registration. Run backwards, a goes 3,
    // 1, 0; run forwards it would end at 1.
    um.undo();
    EXPECT_EQ(a.v, 0);
    EXPECT_EQ(b.v, 0);
    EXPECT_TRUE(um.canRedo());
    EXPECT_EQ(um.redoMenuItemTitle(), "Redo Edit");
    um.redo();
    EXPECT_EQ(a.v, 3);
    EXPECT_EQ(b.v, 2);
    EXPECT_EQ(um.undoActionName(), "Edit");
    um.undo();
    um.undo();  // nothing left: no effect
    EXPECT_EQ(a.v, 0);
}

TEST(UndoManager, NamingAfterTheActionAndNewActionsClearRedo) {
    UndoManager um;
    Value a{&um};
    a.set(1);
    um.endUserAction();
    um.setActionName("Late name");  // names the last step when none is open
    EXPECT_EQ(um.undoActionName(), "Late name");
    a.set(2);
    um.setActionName("Second");
    um.endUserAction();
    um.undo();
    EXPECT_TRUE(um.canRedo());
    a.set(5);  // a fresh edit drops what could be redone
    um.endUserAction();
    EXPECT_FALSE(um.canRedo());
    // The undone step has left the undo side, so what remains is the first step and the one for 5.
    EXPECT_EQ(um.undoCount(), 2u);
    um.undo();
    EXPECT_EQ(a.v, 1);
}

TEST(UndoManager, UndoClosesAnOpenStepFirst) {
    UndoManager um;
    Value a{&um};
    a.set(1);
    um.endUserAction();
    a.set(2);  // still open
    um.undo();
    EXPECT_EQ(a.v, 1);
    um.undo();
    EXPECT_EQ(a.v, 0);
}

TEST(UndoManager, RemoveAllActionsWithTargetLeavesOthers) {
    UndoManager um;
    Value a{&um}, b{&um};
    a.set(1);
    um.endUserAction();
    b.set(1);
    a.set(2);
    um.endUserAction();
    // The second step mixes both targets and loses only a's action, so undoing it resets b and
    // leaves a at 2.
    um.removeAllActionsWithTarget(&a);
    EXPECT_EQ(um.undoCount(), 1u);  // the step with only a's action is gone
    um.undo();
    EXPECT_EQ(b.v, 0);
    EXPECT_EQ(a.v, 2);
    EXPECT_FALSE(um.canUndo());
    um.removeAllActions();
    EXPECT_FALSE(um.canRedo());
}

TEST(UndoManager, DisabledRegistrationRecordsNothing) {
    UndoManager um;
    Value a{&um};
    um.disableUndoRegistration();
    a.set(4);
    um.enableUndoRegistration();
    // The value did change to 4, but the step is empty, and closing an empty step adds nothing to
    // undo.
    um.endUserAction();
    EXPECT_FALSE(um.canUndo());
    EXPECT_EQ(um.undoMenuItemTitle(), "Undo");
}

TEST(UndoManager, ChangeHandlerFollowsTheMenu) {
    UndoManager um;
    int changes = 0;
    um.setChangeHandler([&] { ++changes; });
    Value a{&um};
    a.set(1);
    um.endUserAction();
    um.undo();
    // A lower bound only, as the exact number of reports for each action is left open.
    EXPECT_GE(changes, 3);
}

TEST(UndoManager, EndUserActionOfAllClosesEveryOpenStep) {
    UndoManager one, two;
    Value a{&one}, b{&two};
    a.set(1);
    b.set(1);
    UndoManager::endUserActionOfAll();
    a.set(2);
    one.endUserAction();
    // The first manager gained a second step after the common close; the other still has its one.
    EXPECT_EQ(one.undoCount(), 2u);
    EXPECT_EQ(two.undoCount(), 1u);
}

TEST(UndoManager, GroupSpansEventsAndTakesTheNameGivenAtItsEnd) {
    UndoManager um;
    Value a{&um};
    // While a group is open, the end of an event does not close the step. The three edits, the
    // nested group included, thus become one step, and a single undo takes the value from 3 back
    // to 0.
    um.beginUndoGrouping();  // mouse press
    a.set(1);
    UndoManager::endUserActionOfAll();  // end of the press event: still open
    um.beginUndoGrouping();             // nested (a sheet inside the gesture)
    a.set(2);
    um.endUndoGrouping();
    UndoManager::endUserActionOfAll();
    a.set(3);  // mouse release
    um.endUndoGrouping();
    um.setActionName("Move Note");  // named after the group ended, same event
    UndoManager::endUserActionOfAll();
    EXPECT_EQ(um.undoCount(), 1u);
    EXPECT_EQ(um.undoMenuItemTitle(), "Undo Move Note");
    um.undo();
    EXPECT_EQ(a.v, 0);
    EXPECT_EQ(um.redoMenuItemTitle(), "Redo Move Note");
    // An unbalanced end does not go below zero, and undo closes a dangling group.
    um.endUndoGrouping();
    EXPECT_EQ(um.groupingLevel(), 0);
    um.redo();
    um.beginUndoGrouping();
    a.set(9);
    // The redo brought the value to 3 and the open group then set 9. Undo closes the group, takes
    // back only the 9 and resets the level to 0.
    um.undo();
    EXPECT_EQ(um.groupingLevel(), 0);
    EXPECT_EQ(a.v, 3);
}

TEST(UndoManager, NameGivenWhileUndoingRenamesNoOlderStep) {
    UndoManager um;
    Value a{&um};
    a.set(1);
    um.setActionName("First");
    um.endUserAction();
    a.set(2);
    um.setActionName("Second");
    um.endUserAction();
    // An undo that renames what it gathers must not rename the older step.
    UndoManager* m = &um;
    int hook = 0;
    // The action runs during undo, when naming applies to the redo step being gathered. That step
    // stays empty and is dropped with its name, so "Second" keeps its own.
    m->registerUndo(&hook, [m] { m->setActionName("Renamed"); });
    um.endUserAction();
    um.undo();
    EXPECT_EQ(um.undoActionName(), "Second");
    EXPECT_EQ(um.redoActionName(), "");  // the hook registered nothing to redo
}

TEST(UndoManager, TargetRemovedFromEveryManager) {
    UndoManager one, two;
    int pooledRow = 0;
    Value a{&one}, b{&two};
    // In the first manager the row shares its step with a, so the step survives the removal. In
    // the second it has one step alone, which disappears, and one shared with b, which stays.
    one.registerUndo(&pooledRow, [] {});
    a.set(1);
    two.registerUndo(&pooledRow, [] {});
    UndoManager::endUserActionOfAll();
    b.set(1);
    two.registerUndo(&pooledRow, [] {});
    UndoManager::endUserActionOfAll();
    UndoManager::removeAllActionsWithTargetEverywhere(&pooledRow);
    EXPECT_EQ(one.undoCount(), 1u);
    EXPECT_EQ(two.undoCount(), 1u);  // the step with only the row's action is gone
    one.undo();
    two.undo();
    EXPECT_EQ(a.v, 0);
    EXPECT_EQ(b.v, 0);
}

TEST(UndoManager, SelectionStepsAreUndoableButChangeNoDocument) {
    UndoManager um;
    Value a{&um};
    int selected = 0;
    // A std::function lets the lambda call itself by name. Undoing runs select again, which
    // registers the opposite selection for redo and names that step, so the name must not land on
    // "Edit". The old row is captured by value, since the variable changes right afterwards.
    std::function<void(int)> select = [&](int row) {
        const int old = selected;
        um.registerSelectionUndo(&selected, [&, old] { select(old); });
        um.setActionName("Select");
        selected = row;
    };
    a.set(1);
    um.setActionName("Edit");
    um.endUserAction();
    select(2);
    EXPECT_EQ(um.documentUndoCount(), 1u) << "an open selection step is no document change";
    um.endUserAction();
    EXPECT_EQ(um.undoCount(), 2u);
    EXPECT_EQ(um.documentUndoCount(), 1u);

    um.undo();
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(um.redoMenuItemTitle(), "Redo Select");
    EXPECT_EQ(um.undoMenuItemTitle(), "Undo Edit") << "undoing a selection renames no other step";
    EXPECT_EQ(um.documentRedoCount(), 0u) << "the redone selection stays a selection";
    um.redo();
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(um.documentUndoCount(), 1u);

    // A step that selects and edits changes the document.
    select(3);
    a.set(4);
    um.endUserAction();
    // The edit and the mixed step count, the pure selection between them does not: 2 of 3 steps.
    EXPECT_EQ(um.documentUndoCount(), 2u);
    um.removeAllActionsWithTarget(&a);
    EXPECT_EQ(um.documentUndoCount(), 0u) << "what is left of the steps only selects";
    EXPECT_EQ(um.undoCount(), 2u);
}

TEST(UndoManager, TheStepRunnerWrapsUndoAndRedoAndTheMenuChangesAfterIt) {
    UndoManager um;
    Value a{&um};
    std::vector<std::string> order;
    // The runner receives the step as a function and has to call it, or nothing would be undone.
    // The menu handler fires only after the runner has returned, so it sees the finished state.
    um.setStepRunner([&](const std::function<void()>& step) {
        order.push_back("enter");
        step();
        order.push_back("leave");
    });
    um.setChangeHandler([&] { order.push_back("menu"); });
    a.set(1);
    um.endUserAction();
    // Drops the "menu" entries logged by the edit itself, leaving only what undo adds.
    order.clear();
    um.undo();
    EXPECT_EQ(a.v, 0);
    EXPECT_EQ(order, (std::vector<std::string>{"enter", "leave", "menu"}));
    order.clear();
    um.redo();
    EXPECT_EQ(a.v, 1);
    EXPECT_EQ(order, (std::vector<std::string>{"enter", "leave", "menu"}));
}
