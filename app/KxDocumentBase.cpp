#include "app/KxDocumentBase.h"

#include <algorithm>

#include "app/KxWindowController.h"

KxDocumentBase::KxDocumentBase() {
    _undoManager.setChangeHandler([this] { undoChanged(); });
}

KxDocumentBase::~KxDocumentBase() { _undoManager.setChangeHandler(nullptr); }

void KxDocumentBase::setFileName(const std::string& path) {
    _fileName = path;
    notifyEdited();
}

std::string KxDocumentBase::displayName() const {
    if (_fileName.empty())
        return _untitledNumber <= 1 ? std::string("Untitled") : "Untitled " + std::to_string(_untitledNumber);
    auto slash = _fileName.find_last_of('/');
    std::string name = slash == std::string::npos ? _fileName : _fileName.substr(slash + 1);
    auto dot = name.find_last_of('.');
    // A name that is all extension (".vrdn") keeps it, so that it never shows empty.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

void KxDocumentBase::setUntitledNumber(int number) {
    _untitledNumber = number;
    notifyEdited();
}

bool KxDocumentBase::isDocumentEdited() const { return _savedStateLost || _undoCount != _savedUndoCount; }

void KxDocumentBase::markSaved() {
    _undoCount = _undoManager.documentUndoCount();
    _redoCount = _undoManager.documentRedoCount();
    _savedUndoCount = _undoCount;
    _savedStateLost = false;
    notifyEdited();
}

void KxDocumentBase::markEdited() {
    _savedStateLost = true;
    notifyEdited();
}

KxWindowController* KxDocumentBase::windowControllerForSheet() const {
    return _windowControllers.empty() ? nullptr : _windowControllers.front().get();
}

void KxDocumentBase::addWindowController(std::shared_ptr<KxWindowController> controller) {
    if (!controller) return;
    controller->setDocument(this);
    _windowControllers.push_back(std::move(controller));
}

void KxDocumentBase::removeWindowController(KxWindowController* controller) {
    auto it = std::find_if(_windowControllers.begin(), _windowControllers.end(),
                           [controller](const auto& c) { return c.get() == controller; });
    if (it == _windowControllers.end()) return;
    auto keep = *it;  // the caller may still be running inside it
    _windowControllers.erase(it);
    keep->setDocument(nullptr);
}

// The undo manager reports only that something changed, so the kind of change
// is read from how the two stack sizes moved. Only steps that change the
// document are counted: selecting, and undoing or redoing a selection, moves
// nothing.
void KxDocumentBase::undoChanged() {
    const std::size_t u = _undoManager.documentUndoCount();
    const std::size_t r = _undoManager.documentRedoCount();
    const std::size_t pu = _undoCount;
    const std::size_t pr = _redoCount;
    if (u == pu && r == pr) {
        // a step named or closed
    } else if (u + 1 == pu && r == pr + 1) {
        // undo
    } else if (u == pu + 1 && r + 1 == pr &&
               (r > 0 || !_undoManager.undoActionName().empty())) {
        // Redo. A redo of the last redo step looks like a new step, except
        // that a new step has no name yet when it opens, while the redone
        // step keeps its name.
    } else if ((u == pu + 1 || u == pu) && r == 0) {
        // A new step (a selection's too), which drops the redo stack. The
        // saved state is lost when it lay among the dropped steps. (An unnamed
        // redone step lands here too; counting it as a loss only keeps the
        // document edited.)
        if (_savedUndoCount > pu) _savedStateLost = true;
    } else if (u == 0 && r == 0) {
        // Cleared: the document stays as clean or as edited as it was.
        if (isDocumentEdited()) _savedStateLost = true;
        _savedUndoCount = 0;
    } else {
        // Steps dropped some other way (by target, or an undo that left no
        // redo step): where the saved state lies is no longer known.
        _savedStateLost = true;
    }
    _undoCount = u;
    _redoCount = r;
    undoManagerDidChange();
    notifyEdited();
}

void KxDocumentBase::notifyEdited() {
    if (_editedHandler) _editedHandler();
}
