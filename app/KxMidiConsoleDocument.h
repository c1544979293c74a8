#pragma once
#include <memory>

class KxMidiInfo;

namespace vd {
class UndoManager;
}

// What the MIDI console asks of a document: its set-up, the undoable way to
// hand an edited set-up back, and its undo manager.
//
// The console never keeps a closed document: a document tells it with
// midiConsoleDocumentDidClose() when it closes (it may live on, held by the
// player), and going away tells it as well.
class KxMidiConsoleDocument {
public:
    // The console as a document tells it (the MIDI engine's console
    // registers itself when it is made).
    class Console {
    public:
        virtual ~Console() = default;
        // Forget the document: it closed or goes away.
        virtual void consoleDocumentDidClose(const KxMidiConsoleDocument* document) = 0;
        // The document's set-up changed: reload it if it is the one shown.
        virtual void consoleDocumentMidiInfoDidChange(const KxMidiConsoleDocument* document) = 0;
    };
    // Not owned; null when there is no console.
    static void setConsole(Console* console);

    virtual ~KxMidiConsoleDocument();

    // The document's set-up (the console edits a copy).
    virtual std::shared_ptr<const KxMidiInfo> midiInfo() const = 0;
    // Stores the set-up as one undoable change (the console names the step
    // "Change MidiInfo"): registers the inverse (the old set-up) first, stores
    // it, then lets the console reload (KxMidiConsole::updateMidiInfo() and
    // setUpView()). Undo goes through this again.
    virtual void setMidiInfo(std::shared_ptr<KxMidiInfo> midiInfo) = 0;
    // The undo manager that Undo and Redo in the console act on.
    virtual vd::UndoManager* documentUndoManager() const = 0;

    bool isClosedForMidiConsole() const { return _closed; }

protected:
    KxMidiConsoleDocument() = default;
    void midiConsoleDocumentDidClose();
    // A console showing this document reloads its set-up.
    void midiInfoDidChangeForConsole();

private:
    bool _closed = false;
};
