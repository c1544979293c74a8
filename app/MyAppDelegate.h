#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QWidget;

// The application delegate: builds the main menu that every window shows,
// creates the application-wide controllers once launching has finished,
// shows the help pages in the program's help window, serves the MIDI console
// toggle and the four MIDI switches with their menu validation, and loads
// the plug-ins.
//
// The controllers of later subsystems reach the delegate through Hooks: each
// fills its own entries when it exists, and an empty entry means the
// controller is not there.
class MyAppDelegate {
public:
    // The system plug-in folder of the program.
    static constexpr const char* LIBRARY_PATH = "/usr/lib/verdanto/plugins";
    // Entries whose names begin with it are not loaded.
    static constexpr const char* HIDE_PREFIX = ".";

    struct Hooks {
        // Launch, in this order, after the preferences and the shared MIDI
        // manager: each creates its controller through its singleton.
        std::function<void()> createChordPalette;  // KxChordPalette::sharedChordPalette()
        std::function<void()> createPlayer;        // KxPlayer::sharedInstance()
        std::function<void()> createMidiConsole;   // KxMidiConsole::sharedInstance()
        std::function<void()> createMidiInput;     // KxMIDIInput::sharedInstance()
        std::function<void()> createPhraseImages;  // KxPhrase::createPhraseImage()
        std::function<void()> createLeadSheet;     // KxLeadSheet::sharedInstance()

        // The phrase palette's window (Song > Phrase Palette).
        std::function<void()> showPhrasePalette;

        // The MIDI console's window (null while it has none) and its show.
        std::function<QWidget*()> midiConsoleWindow;
        std::function<void(QAction*)> showMidiConsoleWindow;

        // The player (KxPlayer).
        std::function<bool()> isPlaying;
        std::function<bool()> isRecordingReady;

        // The MIDI input (KxMIDIInput). Each switch is given the state the
        // menu item shows and answers the switch's new state.
        std::function<bool()> isStepEnabled;
        std::function<bool(bool)> setSyncEnabled;
        std::function<bool(bool)> setStepEnabled;
        std::function<bool(bool)> setOverdubbing;

        // Quit, once every document has closed: ends the program's windows,
        // then its event loop. Empty: the event loop ends at once.
        std::function<void()> terminate;
    };
    static Hooks& hooks();

    // Builds the main menu; one delegate per run.
    MyAppDelegate();
    ~MyAppDelegate();
    MyAppDelegate(const MyAppDelegate&) = delete;
    MyAppDelegate& operator=(const MyAppDelegate&) = delete;

    static MyAppDelegate* sharedDelegate();

    void applicationDidFinishLaunching();
    void applicationWillTerminate() {}

    void showMidiConsole(QAction* sender);
    void showHelp();
    void showKeyHelp();
    void showLilyHelp();
    void setSyncEnabled(QAction* sender);
    void setStepEnabled(QAction* sender);
    void setOverdubbing(QAction* sender);
    void setMetronomeOnOff(QAction* sender);
    bool validateMenuItem(QAction* item);

    // Loads the plug-ins of LIBRARY_PATH (run once after launching).
    void loadPlugin();
    // The plug-ins of a folder; answers how many were loaded.
    int loadPluginsFromFolder(const QString& folder);
    // The menu item handed to every plug-in; plug-ins add to its menu.
    QAction* pluginMenu() const;

    // Gives a window the main menu.
    void installMainMenu(QMainWindow* window);
    // Gives a window without the menu (the palettes, the notes inspector, the
    // player, the console, help) the keys of the program's commands, which
    // then act on the document it serves. The edit commands stay with what
    // the window holds, and so does a key the window takes for itself
    // (its Undo and Redo); Close closes the window.
    void addWindowCommands(QWidget* window);
    // A menu command by its action name ("saveDocument:", "showHelp:", ...).
    QAction* action(const std::string& name) const;
    // A menu by key: "file", "recent", "edit", "song", "midi", "reset",
    // "plugins", "help".
    QMenu* menu(const std::string& key) const;
    // Brings every command's enabled state, check mark and title up to date.
    void validateMenus();

    // What a command's item is to show now: whether it may be chosen, and
    // the title and check mark when these follow the state. Changes nothing.
    struct ItemState {
        bool enabled = true;
        std::optional<QString> title;
        std::optional<bool> checked;
    };
    ItemState itemState(const QAction* item) const;

private:
    QAction* addCommand(QMenu* menu, const std::string& name, const QString& title, std::function<void(QAction*)> run,
                        bool checkable = false);
    // A menu of the menu bar, or a submenu of parent.
    QMenu* makeMenu(const std::string& key, const QString& title, QMenu* parent = nullptr);
    // The menus, one builder each, in the menu bar's order.
    void buildMenus();
    void buildFileMenu();
    void buildEditMenu();
    void buildSongMenu();
    void buildSentenceEditorMenu(QMenu* song);
    void buildEditorNotesMenu(QMenu* editor);
    void buildMidiMenu();
    void buildPluginsMenu();
    void buildHelpMenu();
    void rebuildRecentMenu();
    void validateMenu(QMenu* menu);
    void validateItem(QAction* item);
    ItemState ownItemState(const std::string& name, const QAction* item) const;
    // Closes the active window when it is a tool window; false otherwise.
    bool closeToolWindow();
    void flipSwitch(QAction* item, const std::function<bool(bool)>& toggle);
    static void openHelpFile(const QString& path);

    std::map<std::string, QMenu*> _menus;
    std::vector<QMenu*> _menuBarOrder;
    std::map<std::string, QAction*> _actions;
    std::vector<QAction*> _keyed;       // the commands that have a key
    std::vector<QPointer<QWidget>> _toolWindows;  // given the keys by addWindowCommands
    std::vector<QMenu*> _openMenus;     // shown now, innermost last
    std::unique_ptr<QObject> _keyWatch;  // validates the keyed commands as a key is pressed
    QObject _context;  // ends the delegate's connections with it
};
