#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/UndoManager.h"

class KxWindowController;

// What the document controller needs of a document: its data in and out by
// type name, its file, its name for titles, its edited state and its windows.
// The header stays free of Qt so that the song document can derive from it
// beside its model interfaces.
//
// The edited state follows the document's undo manager: a new undo step
// makes the document edited, undoing back to the saved state makes it clean
// again, and a saved state that can no longer be reached (an edit after
// undoing past it, or the stack cleared while edited) keeps it edited until
// the next save. Steps that only select (registerSelectionUndo) do not count:
// looking through a song never makes it edited. The base owns the undo manager's change handler; a subclass
// that wants to hear of changes overrides undoManagerDidChange().
class KxDocumentBase {
public:
    using Bytes = std::vector<std::uint8_t>;

    KxDocumentBase();
    virtual ~KxDocumentBase();
    KxDocumentBase(const KxDocumentBase&) = delete;
    KxDocumentBase& operator=(const KxDocumentBase&) = delete;

    // Loads the bytes of a file of the given type. On failure returns false
    // with a message for the user in error, and the document is exactly as it
    // was before the call.
    virtual bool readFromData(const Bytes& data, const std::string& typeName, std::string& error) = 0;
    // What reading mended in a damaged file, said for the user; empty when
    // nothing was. Taken once (and forgotten) by whoever shows the document.
    virtual std::string takeReadNotice() { return {}; }
    // The bytes to write for a type. On failure returns false with a message
    // for the user; nothing about the document changes either way (anything
    // that saving clears belongs in didWriteType).
    virtual bool dataOfType(const std::string& typeName, Bytes& data, std::string& error) = 0;
    // Called once the bytes of a type are safely on disk.
    virtual void didWriteType(const std::string& typeName) { (void)typeName; }
    // Creates the document's window controllers and adds them.
    virtual void makeWindowControllers() = 0;
    // Whether a command of the document may be chosen now, by its action
    // name ("saveDocumentTo:"); anything unknown is enabled.
    virtual bool validateAction(const std::string& action) const { (void)action; return true; }

    vd::UndoManager* undoManager() const { return &_undoManager; }

    // The file the document was read from or last saved to; empty while
    // untitled.
    const std::string& fileName() const { return _fileName; }
    void setFileName(const std::string& path);
    // The document type name the document is saved as.
    const std::string& fileType() const { return _fileType; }
    void setFileType(const std::string& typeName) { _fileType = typeName; }
    // The name shown in titles and questions: the file's name without its
    // extension, or "Untitled" followed by its number from the second on.
    std::string displayName() const;
    void setUntitledNumber(int number);
    int untitledNumber() const { return _untitledNumber; }

    bool isDocumentEdited() const;
    // The document as it is now is the saved state.
    void markSaved();
    // The document differs from its file though nothing was undoable (a
    // damaged file mended on reading): edited until the next save.
    void markEdited();
    // Called whenever isDocumentEdited() or the display name may have changed.
    void setEditedHandler(std::function<void()> handler) { _editedHandler = std::move(handler); }

    const std::vector<std::shared_ptr<KxWindowController>>& windowControllers() const { return _windowControllers; }
    // The window that the document's questions and messages belong to; the
    // first window controller's unless a subclass says otherwise.
    virtual KxWindowController* windowControllerForSheet() const;
    void addWindowController(std::shared_ptr<KxWindowController> controller);
    void removeWindowController(KxWindowController* controller);
    // The document was closed: its windows are gone, though it may live on
    // while something (the player) still holds it.
    virtual void documentDidClose() {}

protected:
    virtual void undoManagerDidChange() {}

private:
    void undoChanged();
    void notifyEdited();

    mutable vd::UndoManager _undoManager;
    std::string _fileName;
    std::string _fileType;
    int _untitledNumber = 1;
    std::vector<std::shared_ptr<KxWindowController>> _windowControllers;
    std::function<void()> _editedHandler;

    // The undo manager's stack sizes after its last change, and the number
    // of undo steps at the saved state, counting document changes only.
    std::size_t _undoCount = 0;
    std::size_t _redoCount = 0;
    std::size_t _savedUndoCount = 0;
    bool _savedStateLost = false;
};
