#pragma once
// The player and its window as the document, the document window and the
// sentence table drive them. The MIDI engine implements it and start-up
// installs it; until then (a shell used on its own, as in its tests) nothing
// plays, no window shows and every call does nothing. Main thread only.

#include <memory>
#include <vector>

class KxPerformance;
class KxPlayerDocumentProtocol;
class KxPlayerEditorProtocol;

class KxTransport {
public:
    virtual ~KxTransport() = default;

    virtual bool isPlaying() const = 0;
    // Flips the state of the Start/Stop button; startStop then starts a run
    // when it is on and asks the running one to stop when it is off.
    virtual void changeStartStopState() = 0;
    virtual void startStop() = 0;
    // The start bar one bar back or forward (beeps while playing).
    virtual void moveLeft() = 0;
    virtual void moveRight() = 0;
    // Stops any run, then takes the document's performances and the editor
    // that follows the play position; rewind starts again from the first
    // performance's first bar.
    virtual void setPlayPerformances(std::shared_ptr<KxPlayerDocumentProtocol> document,
                                     const std::vector<std::shared_ptr<KxPerformance>>& performances,
                                     KxPlayerEditorProtocol* editor, bool rewind) = 0;
    // The document whose performances the player holds, or null.
    virtual KxPlayerDocumentProtocol* curDocument() const = 0;

    // The player's window. The user hiding it stops playback and keeps the
    // list for the space bar; closing it because the list's document changed
    // or goes also empties the list.
    virtual bool isWindowVisible() const = 0;
    virtual void showWindow() = 0;
    virtual void hideWindow() { closeWindow(); }
    virtual void closeWindow() = 0;

    // The installed transport (not owned; it must outlive every use); null
    // goes back to the silent one.
    static void install(KxTransport* transport);
    static KxTransport& shared();
};
