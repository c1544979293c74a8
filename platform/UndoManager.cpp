/*
 * Gathers inverse closures into steps and replays them. Outside undo and redo a registration goes
 * to the open step, which endUserAction moves to the undo stack; undo and redo pop a step, run it
 * through the step runner if there is one, and push what was registered meanwhile onto the
 * opposite stack. The state therefore decides where a registration lands. Live managers enter
 * themselves in a process-wide set that the static calls walk; the mutex guards that set, not the
 * stacks of a manager.
 */
#include "platform/UndoManager.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace vd {

namespace {
std::mutex gInstancesMutex;
// Never destroyed: an undo manager ending after the static destructors ran
// still takes itself out.
std::set<UndoManager*>& instances() {
    static auto* all = new std::set<UndoManager*>;
    return *all;
}
}  // namespace

UndoManager::UndoManager() {
    std::lock_guard lock(gInstancesMutex);
    instances().insert(this);
}

UndoManager::~UndoManager() {
    std::lock_guard lock(gInstancesMutex);
    instances().erase(this);
}

void UndoManager::endUserActionOfAll() {
    std::vector<UndoManager*> all;
    {
        // The set is copied and the lock released before the calls, because endUserAction runs the
        // change handler, and a handler that creates a manager would lock the same mutex again.
        std::lock_guard lock(gInstancesMutex);
        all.assign(instances().begin(), instances().end());
    }
    for (auto* um : all) um->endUserAction();
}

void UndoManager::registerUndo(const void* target, Action action) { add({target, std::move(action), false}); }

void UndoManager::registerSelectionUndo(const void* target, Action action) {
    add({target, std::move(action), true});
}

void UndoManager::add(Entry entry) {
    // An empty action is refused here because runStep calls each action unchecked, and an empty
    // std::function throws.
    if (_disabled > 0 || !entry.action) return;
    // An inverse registered by a running step neither opens a step nor clears the redo stack; it
    // waits in _collecting until runStep files it.
    if (_state != State::Normal) {
        _collecting.changesDocument |= !entry.selectionOnly;
        _collecting.entries.push_back(std::move(entry));
        return;
    }
    // A selection registration opens a step and clears the redo stack just as a document change
    // does.
    if (!_open) {
        _open = true;
        _openStep = Step{};
        _redo.clear();
    }
    _openStep.changesDocument |= !entry.selectionOnly;
    _openStep.entries.push_back(std::move(entry));
    changed();
}

void UndoManager::removeAllActionsWithTargetEverywhere(const void* target) {
    std::vector<UndoManager*> all;
    {
        std::lock_guard lock(gInstancesMutex);
        all.assign(instances().begin(), instances().end());
    }
    for (auto* um : all) um->removeAllActionsWithTarget(target);
}

bool UndoManager::holdsDocumentChange(const std::vector<Entry>& entries) {
    return std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return !e.selectionOnly; });
}

std::size_t UndoManager::documentUndoCount() const {
    const auto n = std::count_if(_undo.begin(), _undo.end(), [](const Step& s) { return s.changesDocument; });
    // The open step counts before it is closed. With two closed steps, one of them selection only,
    // and an open step that changes the document, the result is 1 + 1 = 2.
    return std::size_t(n) + (_open && _openStep.changesDocument ? 1 : 0);
}

std::size_t UndoManager::documentRedoCount() const {
    return std::size_t(std::count_if(_redo.begin(), _redo.end(), [](const Step& s) { return s.changesDocument; }));
}

void UndoManager::setActionName(const std::string& name) {
    // While undoing or redoing, a command that names its step names the
    // step being gathered, which keeps the name of the step it inverts;
    // the step below it on the stack is not renamed.
    if (_state != State::Normal) return;
    if (_open)
        _openStep.name = name;
    else if (!_undo.empty())
        _undo.back().name = name;
    else
        return;
    changed();
}

void UndoManager::beginUndoGrouping() { ++_groupingLevel; }

// Lowering the level to zero does not close the step; the next endUserAction does.
void UndoManager::endUndoGrouping() {
    if (_groupingLevel > 0) --_groupingLevel;
}

void UndoManager::endUserAction() {
    if (!_open || _groupingLevel > 0) return;
    _open = false;
    // Pruning by target can empty the open step; it is then dropped, so the stack gets no step
    // that does nothing.
    if (!_openStep.entries.empty()) _undo.push_back(std::move(_openStep));
    _openStep = Step{};
    changed();
}

bool UndoManager::canUndo() const { return _open ? !_openStep.entries.empty() : !_undo.empty(); }
bool UndoManager::canRedo() const { return !_open && !_redo.empty(); }

std::string UndoManager::undoActionName() const {
    if (_open) return _openStep.name;
    return _undo.empty() ? std::string() : _undo.back().name;
}

std::string UndoManager::redoActionName() const { return _redo.empty() ? std::string() : _redo.back().name; }

std::string UndoManager::undoMenuItemTitle() const {
    auto n = canUndo() ? undoActionName() : std::string();
    return n.empty() ? "Undo" : "Undo " + n;
}

std::string UndoManager::redoMenuItemTitle() const {
    auto n = canRedo() ? redoActionName() : std::string();
    return n.empty() ? "Redo" : "Redo " + n;
}

void UndoManager::runStep(Step step, State state) {
    _state = state;
    // The inverse takes over the name, so the same title shows under Redo and Undo. Its document
    // flag starts false and is set by add.
    _collecting = Step{step.name, {}};
    // Undo runs the actions of a step backwards: the last change is undone first.
    for (auto it = step.entries.rbegin(); it != step.entries.rend(); ++it) it->action();
    _state = State::Normal;
    Step inverse = std::move(_collecting);
    _collecting = Step{};
    // A step whose actions register nothing leaves no inverse and cannot be brought back.
    if (inverse.entries.empty()) return;
    if (state == State::Undoing)
        _redo.push_back(std::move(inverse));
    else
        _undo.push_back(std::move(inverse));
}

void UndoManager::run(Step step, State state) {
    if (!_stepRunner) return runStep(std::move(step), state);
    // The closure holds the step by reference and moves from it, so the runner must call it before
    // returning, and once only.
    _stepRunner([this, &step, state] { runStep(std::move(step), state); });
}

void UndoManager::undo() {
    // Undo ends whatever group a gesture left open: its step is complete.
    _groupingLevel = 0;
    endUserAction();
    // An undo called from inside a running action finds the state not Normal and leaves the stack
    // alone.
    if (_undo.empty() || _state != State::Normal) return;
    Step step = std::move(_undo.back());
    _undo.pop_back();
    run(std::move(step), State::Undoing);
    changed();
}

void UndoManager::redo() {
    _groupingLevel = 0;
    endUserAction();
    if (_redo.empty() || _state != State::Normal) return;
    Step step = std::move(_redo.back());
    _redo.pop_back();
    run(std::move(step), State::Redoing);
    changed();
}

void UndoManager::removeAllActions() {
    _undo.clear();
    _redo.clear();
    _open = false;
    _openStep = Step{};
    _groupingLevel = 0;
    changed();
}

void UndoManager::removeAllActionsWithTarget(const void* target) {
    auto prune = [target](std::vector<Step>& steps) {
        for (auto& s : steps) {
            std::erase_if(s.entries, [target](const Entry& e) { return e.target == target; });
            // Removing entries can turn a document step into a selection step: if only a selection
            // of another target remains, the step stays undoable but leaves the document counts.
            s.changesDocument = holdsDocumentChange(s.entries);
        }
        std::erase_if(steps, [](const Step& s) { return s.entries.empty(); });
    };
    prune(_undo);
    prune(_redo);
    // The open step stays open even when emptied; endUserAction discards it later.
    std::erase_if(_openStep.entries, [target](const Entry& e) { return e.target == target; });
    _openStep.changesDocument = holdsDocumentChange(_openStep.entries);
    changed();
}

}  // namespace vd
