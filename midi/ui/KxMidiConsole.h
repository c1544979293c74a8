#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/KxMidiConsoleDocument.h"
#include "platform/NotificationCenter.h"

class KxDocumentBase;
class KxMidiInfo;
class QAction;
class QButtonGroup;
class QComboBox;
class QLabel;
class QObject;
class QPushButton;
class QSize;
class QScrollArea;
class QSlider;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace vd {
class UndoManager;
}

// The window of the 32-part MIDI set-up. It edits a working copy of one
// document's set-up; every change of program, bank or controller is sent at
// once by the copy's setters, and Save hands the copy back to the document as
// one undoable step. It follows the main document window, except while the
// player holds a document, and reloads when the set-up, the player's
// document or the MIDI destinations change. One console for the whole run.
class KxMidiConsole : public KxMidiConsoleDocument::Console {
public:
    static constexpr int kPartCount = 32;
    static constexpr int kSliderMaximum = 127;

    // The player as far as the console needs it.
    struct PlayerHooks {
        std::function<KxMidiConsoleDocument*()> curDocument;  // null when it holds none
        std::function<void()> startStop;                      // flips Start/Stop and acts on it
        std::function<void()> moveLeft;                       // one bar back
        std::function<void()> moveRight;                      // one bar forward
    };
    // Whether a window is a document window (nullopt: any other window,
    // which never changes the console) and, if so, its document (null
    // when its controller has none).
    using DocumentForWindow = std::function<std::optional<KxMidiConsoleDocument*>(QWidget* window)>;
    // The console's view of a document of the document controller.
    using DocumentAdapter = std::function<KxMidiConsoleDocument*(KxDocumentBase* document)>;

    static KxMidiConsole& sharedInstance();
    // Closes and deletes the program's console and its window.
    static void endShared();
    // Plugs the console into the application delegate's hooks: made at
    // launch, its window toggled from the MIDI menu.
    static void installHooks();
    // The console forgets a document that closes (nothing when no console).
    static void documentDidClose(const KxMidiConsoleDocument* document);
    static void setPlayer(PlayerHooks player);
    // The default lookup asks the document controller for the window's
    // controller and passes its document through the adapter.
    static void setDocumentAdapter(DocumentAdapter adapter);
    static void setDocumentForWindow(DocumentForWindow lookup);

    KxMidiConsole(const KxMidiConsole&) = delete;
    KxMidiConsole& operator=(const KxMidiConsole&) = delete;

    // The window, loaded on the first call.
    QWidget* window();
    bool isWindowLoaded() const { return _window != nullptr; }
    void showWindow();

    KxMidiConsoleDocument* document() const { return _myDocument; }
    const KxMidiInfo* midiInfo() const { return _midiInfo.get(); }
    bool isSaveEnabled() const { return _saveEnabled; }
    // The controller kind the sliders show.
    int sliderKind() const;

    void setMainWindow(QWidget* window);
    void updateMidiInfo();
    void setUpView();
    void mainWindowChanged(QWidget* window);
    void playersDocChanged();
    void midiSetupChanged();
    void setupDestinationsPopup(std::int32_t destId, int part);
    void setupProgPopup(int prog, int part);
    void setUpSlider(int value, int part);

    // Actions; tag is the strip number 1 to 32.
    void choiceSlider(int kind);
    void selectdest(int tag);
    void selectChannel(int tag);
    void selectProg(int tag);
    void selectBank00(int tag);
    void selectBank32(int tag);
    void moveSlider(int tag);
    void save();
    void moveLeft();
    void moveRight();
    // Space starts or stops the player; answers whether the key was used.
    bool keyDown(int key);
    vd::UndoManager* windowWillReturnUndoManager() const;
    // Both strip panes scroll to their top.
    void windowDidResize();

    struct Strip {
        QComboBox* dst = nullptr;
        QComboBox* channel = nullptr;
        QComboBox* program = nullptr;
        QSlider* slider = nullptr;
        QLabel* text = nullptr;
        QSpinBox* bs00 = nullptr;
        QSpinBox* bs32 = nullptr;
    };
    // The controls of a part, for the tests (window loaded).
    const Strip& strip(int part) const { return _strips[std::size_t(part)]; }
    QButtonGroup* o_sliderChoice = nullptr;
    QTabWidget* o_tabs = nullptr;
    QScrollArea* o_consoleView = nullptr;
    QScrollArea* o_consoleView2 = nullptr;
    QPushButton* o_save = nullptr;

    // ---- KxMidiConsoleDocument::Console ----
    void consoleDocumentDidClose(const KxMidiConsoleDocument* document) override { documentDidClose(document); }
    void consoleDocumentMidiInfoDidChange(const KxMidiConsoleDocument* document) override;

private:
    KxMidiConsole();
    void windowDidLoad();
    QWidget* buildPane(int firstPart);
    void buildStrip(QWidget* pane, int part, int row);
    void setSaveEnabled(bool enabled);
    QSize defaultSize() const;
    void scrollToTop();
    KxMidiConsoleDocument* playerDocument() const;
    static bool isDrumPart(int part) { return part == 9 || part == 25; }
    static bool validTag(int tag) { return tag >= 1 && tag <= kPartCount; }

    KxMidiConsoleDocument* _myDocument = nullptr;
    std::shared_ptr<KxMidiInfo> _midiInfo;
    bool _saveEnabled = false;
    QWidget* _window = nullptr;
    QObject* _context = nullptr;  // ends the console's connections
    std::array<Strip, kPartCount> _strips{};
    vd::ObserverToken _midiObserver;
    vd::ObserverToken _playerObserver;
};
