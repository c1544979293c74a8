#pragma once
#include <functional>
#include <memory>

#include "midi/KxPlayerWindowProtocol.h"
#include "platform/NotificationCenter.h"

class KxDocumentBase;
class KxMidiConsoleDocument;
class KxPlayer;
class KxPlayerDocumentProtocol;
class KxPlayerEditorProtocol;
class QCheckBox;
class QLabel;
class QObject;
class QPushButton;
class QTableWidget;
class QWidget;

namespace vd {
class UndoManager;
}

// Posted by the track views and the chord strip when the user clicks or moves
// the play position; the bar (from 1, an int) is under kPlayBarKey.
inline constexpr const char* kPlayBarDidChangeNotification = "playBarDidChange";
inline constexpr const char* kPlayBarKey = "bar";

// The player's window: the transport buttons, Rec, Loop, the send-clock
// switch, the bar field, the document's name, the clock-follow label and the
// table of the performances to play. The user picks the start performance in
// the table and the start bar with the arrow keys, the Rewind buttons, a click
// in the sentence editor or an incoming song position; each move is shown in
// the editor through the player's "NeedsScroll" and "beatChange". While the
// player plays the start position cannot move: moves beep and change nothing.
//
// The window follows the active document window to know the document (its
// undo manager) and takes that document's editor from the editor session for
// the player to serve. Main thread only.
class KxPlayerWindow : public KxPlayerWindowProtocol {
public:
    static constexpr const char* kFrameName = "player";
    static constexpr const char* kSyncStateText = "Sync MIDI Clock";

    // The console's view of the player's document.
    using ConsoleDocumentAdapter = std::function<KxMidiConsoleDocument*(KxPlayerDocumentProtocol* document)>;

    // The window of KxPlayer::sharedInstance(), made on first use.
    static KxPlayerWindow& sharedInstance();
    static bool exists();
    // Deletes the shared window controller and its window; the player
    // itself ends with the MIDI engine.
    static void endShared();
    // Fills the application delegate's player hooks and gives the MIDI
    // console its player.
    static void installHooks(ConsoleDocumentAdapter adapter);

    explicit KxPlayerWindow(KxPlayer& player);
    ~KxPlayerWindow() override;
    KxPlayerWindow(const KxPlayerWindow&) = delete;
    KxPlayerWindow& operator=(const KxPlayerWindow&) = delete;

    KxPlayer& player() const { return _player; }

    // The window, loaded on the first call.
    QWidget* window();
    bool isWindowLoaded() const { return _window != nullptr; }
    bool isWindowVisible() const;
    void showWindow();
    // The user closes the window (its close button, Hide Player): playback
    // stops, and the list, its start and its editor stay, so that the space
    // bar plays them again with the window closed.
    void hideWindow();
    // The list's document changed or goes: the window closes, playback stops
    // and the list empties.
    void closeWindow();

    // The document and editor of a window that has a window controller;
    // any other window leaves both as they are, null forgets both.
    void setMainWindow(QWidget* window);
    // The main window's document while it is open, else null.
    KxDocumentBase* myDocument() const;
    // The clock-follow label: "Sync MIDI Clock" or nothing.
    void syncState(bool following);
    bool syncStateShown() const { return _syncFollowing; }

    // ---- The start position (nothing moves while playing) ----
    // The table's selection became row (-1: none).
    void tableViewSelectionDidChange(int row);
    // Space flips Start/Stop and acts; the arrows move. Answers whether used.
    bool keyDown(int key);
    void moveLeft();
    void moveRight();
    void moveUp();
    void moveDown();
    void rewind();
    void rewindTop();
    void changeStartBar(int bar);
    // Ticks from the start of the list (a MIDI song position times 240).
    void moveAtSongPosition(long long ticks);

    // ---- The transport buttons, as clicked ----
    void startStop();
    void recOnOff(bool on);
    void setLoop(bool on);

    void windowWillClose();
    // Gives the playback thread at most about a second to end.
    void waitForStop();
    vd::UndoManager* windowWillReturnUndoManager() const;

    // ---- KxPlayerWindowProtocol ----
    void controlsDidChange() override;
    void performancesDidChange() override;
    void senteceChanged(int row) override;

    // The controls, for the tests (window loaded).
    QPushButton* o_startStop = nullptr;
    QPushButton* o_rewind = nullptr;
    QPushButton* o_rewindTop = nullptr;
    QPushButton* o_rec = nullptr;
    QPushButton* o_loop = nullptr;
    QCheckBox* o_sync = nullptr;
    QLabel* o_startBar = nullptr;
    QLabel* o_docName = nullptr;
    QLabel* o_syncState = nullptr;
    QLabel* o_message = nullptr;  // what the player has to say about a run, hidden when nothing
    QTableWidget* o_playPerformances = nullptr;  // a KxPlayPerformanceView

private:
    void windowDidLoad();
    // Makes a row the start performance as a selection in the table would.
    void selectPerformance(int row);
    void selectRow(int row);
    int rowCount() const;

    KxPlayer& _player;
    std::weak_ptr<KxDocumentBase> _myDocument;
    bool _syncFollowing = false;
    QWidget* _window = nullptr;
    QObject* _context = nullptr;  // ends the window's connections
    vd::ObserverToken _playBarObserver;
    vd::ObserverToken _editorOpenObserver;
};
