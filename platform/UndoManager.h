#pragma once
#include <functional>
#include <string>
#include <vector>

namespace vd {

// Undo and redo for one document.
//
// A setter registers its inverse (a target and a closure) before it stores the
// new value. Everything registered during one user action forms one step: the
// step opens with the first registration and closes when the action ends
// (endUserAction, which the app calls after each event and tests call
// themselves), or before an undo or redo. The command names the step
// afterwards with setActionName. While undoing, registrations form the redo
// step; while redoing, they form the undo step. A registration outside undo or
// redo clears the redo stack. Steps run their actions in reverse order of
// registration.
//
// A selection is undoable too, but it is no change of the document: a step
// made only of selection registrations (registerSelectionUndo) is left out of
// the document counts, which the document's edited state follows.
class UndoManager {
public:
    using Action = std::function<void()>;
    using ChangeHandler = std::function<void()>;

    UndoManager();
    ~UndoManager();
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    // Ends the user action of every undo manager: the app calls it whenever
    // its event loop has finished handling what arrived.
    static void endUserActionOfAll();

    void registerUndo(const void* target, Action action);
    // An undo that only changes what is selected. While undoing or redoing,
    // the inverse it registers is a selection undo again.
    void registerSelectionUndo(const void* target, Action action);
    // Names the open step or, when none is open, the last step. While
    // undoing or redoing it does nothing: the step gathered keeps the name
    // of the step it inverts.
    void setActionName(const std::string& name);
    // Holds the open step across events (nesting counts); see above.
    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const { return _groupingLevel; }
    // Closes the open step (the end of one user action).
    void endUserAction();

    bool canUndo() const;
    bool canRedo() const;
    std::string undoActionName() const;
    std::string redoActionName() const;
    // Menu titles: "Undo" / "Undo <name>", "Redo" / "Redo <name>".
    std::string undoMenuItemTitle() const;
    std::string redoMenuItemTitle() const;

    void undo();
    void redo();
    bool isUndoing() const { return _state == State::Undoing; }
    bool isRedoing() const { return _state == State::Redoing; }

    void removeAllActions();
    // Drops every action of target from both stacks; steps left empty go too.
    void removeAllActionsWithTarget(const void* target);
    // The same in every undo manager: for an object shared by documents
    // (a pooled view) that is about to be reused or freed.
    static void removeAllActionsWithTargetEverywhere(const void* target);

    // Registration can be switched off (nesting counts).
    void disableUndoRegistration() { ++_disabled; }
    void enableUndoRegistration() { if (_disabled > 0) --_disabled; }
    bool isUndoRegistrationEnabled() const { return _disabled == 0; }

    std::size_t undoCount() const { return _undo.size() + (_open ? 1 : 0); }
    std::size_t redoCount() const { return _redo.size(); }
    // The same, counting only the steps that change the document.
    std::size_t documentUndoCount() const;
    std::size_t documentRedoCount() const;

    // Runs every undo and redo step inside a wrapper (the song runs them as
    // commands, under its model lock). The change handler is called after
    // the wrapper has returned.
    using StepRunner = std::function<void(const std::function<void()>& step)>;
    void setStepRunner(StepRunner runner) { _stepRunner = std::move(runner); }

    // Called after anything that changes what the Edit menu shows.
    void setChangeHandler(ChangeHandler handler) { _onChange = std::move(handler); }

private:
    struct Entry {
        const void* target;
        Action action;
        bool selectionOnly = false;
    };
    struct Step {
        std::string name;
        std::vector<Entry> entries;
        bool changesDocument = false;  // holds an entry that is not a selection's
    };
    enum class State { Normal, Undoing, Redoing };

    void add(Entry entry);
    static bool holdsDocumentChange(const std::vector<Entry>& entries);
    void runStep(Step step, State state);
    void run(Step step, State state);
    void changed() { if (_onChange) _onChange(); }

    std::vector<Step> _undo;
    std::vector<Step> _redo;
    Step _openStep;
    bool _open = false;
    Step _collecting;  // the inverse step gathered while undoing or redoing
    State _state = State::Normal;
    int _disabled = 0;
    int _groupingLevel = 0;
    ChangeHandler _onChange;
    StepRunner _stepRunner;
};

}  // namespace vd
