/*
 * Builds the application's menus once, shares them among the windows and keeps each command's
 * state in step with what it would act on. An item carries its command name as data: itemState
 * looks the name up to validate it, and a trigger runs the stored function, which for a routed
 * command searches for a target from the focus outwards. Validation runs as a menu opens, on each
 * event loop pass while it stays open, and on key presses. Other parts of the program are reached
 * through the functions in hooks(), which may be unset.
 */
#include "app/MyAppDelegate.h"

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

#include <algorithm>

#include "app/KxCommandTarget.h"
#include "app/KxDocumentBase.h"
#include "app/KxDocumentController.h"
#include "app/KxHelpWindow.h"
#include "app/KxMidiServices.h"
#include "app/KxPluginLoader.h"
#include "app/KxResources.h"
#include "app/KxWindowController.h"
#include "app/KxWindowSupport.h"
#include "app/KxPreferencesPanel.h"
#include "app/MyPreferences.h"
#include "platform/qt/CommandFocus.h"

namespace {

// Set by the constructor and cleared by the destructor of the same object, so it is null before
// and after the delegate's life. Not an owner.
MyAppDelegate* gDelegate = nullptr;

QString tr(const char* text) { return QCoreApplication::translate("MyAppDelegate", text); }

KxDocumentController& documents() { return KxDocumentController::sharedDocumentController(); }

// Commands the document controller validates.
bool isDocumentCommand(const std::string& name) {
    // The names are compared whole, with their colon. itemState asks this first, so a name listed
    // here is validated by the document controller and does not reach the search for a command
    // target.
    static const char* names[] = {"newDocument:",    "openDocument:",   "performClose:",         "saveDocument:",
                                  "saveDocumentAs:", "saveDocumentTo:", "revertDocumentToSaved:", "clearRecentDocuments:"};
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

// Commands served by the focused table or the active document window.
bool isRoutedCommand(const std::string& name) {
    // Names are compared whole here and in the next list, including a number after the colon:
    // "allStuffMute:0" matches and "allStuffMute:2" does not. Commands with a wider range of
    // arguments are matched by their prefix further down.
    static const char* names[] = {"cut:",         "copy:",           "paste:",          "delete:",
                                  "selectAll:",   "showSentenceEditorAction:", "showPlayer:",
                                  "performancPlay:", "newSentence:", "generateSentence:", "allNoteOff:",
                                  "exportLily:"};
    for (const char* n : names)
        if (name == n) return true;
    // ---- The sentence editor's commands ----
    static const char* editorNames[] = {"chordDivide:",     "chordJoin:",        "swapChord:",
                                        "allStuffMute:0",   "allStuffMute:1",    "noteAccentChange:0",
                                        "noteAccentChange:1", "noteAccentChange:2", "slurNotes:",
                                        "tieNotes:",        "tripretNotes:",     "swingNotes:",
                                        "changeRest:",      "changePart:",       "reverseStroke:",
                                        "showChordPalette:", "showEditorPalette:",
                                        "sentencePlay:",
                                        // the setting sheets and the voicing sheet
                                        "sentenceSetting:", "instrumentSetting:", "newInstrument:",
                                        "orderInstrument:", "addBars:", "delBars:", "changeProg:",
                                        "changeTempo:", "voicingNotes:", "recordNotes:", "modeChange:"};
    for (const char* n : editorNames)
        if (name == n) return true;
    // A velocity coefficient or a pitch-bend curve after the colon.
    if (name.rfind("changeVelocityMenu:", 0) == 0 || name.rfind("changePitchBendTypeMenu:", 0) == 0) return true;
    // ---- Phrase saving and capturing ----
    if (name.rfind("registPhrase:", 0) == 0 || name == "capturePhrase:") return true;
    // The reset type after the colon is left for the target to read, so "setGMsystem:3" is routed
    // like "setGMsystem:0".
    return name.rfind("setGMsystem:", 0) == 0;
}

// Runs a validation as a key press reaches the application, before the
// shortcut map looks for a command of that key. The override event travels
// up from the focus widget to its window; the commands are validated once
// on its way.
class KeyWatch final : public QObject {
public:
    explicit KeyWatch(std::function<void()> validate) : _validate(std::move(validate)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride) {
            // Any other event marks the end of a key's way up the widgets, so the next override
            // event validates again. While one override event passes from widget to parent, the
            // flag stays set and the parents cost nothing.
            _validated = false;
        } else if (!_validated) {
            _validate();
            _validated = true;  // after: the validation sends events of its own
        }
        // The watch never consumes an event; the shortcut map still gets the key, now with its
        // commands up to date.
        return false;
    }

private:
    std::function<void()> _validate;
    bool _validated = false;
};

// A text field being edited keeps the edit commands for its own text.
struct LineEditTarget final : KxCommandTarget {
    // Borrowed from the focus and set again by commandTarget before it returns this object. The
    // target must not be kept beyond the command at hand, since the field may be gone by then.
    QLineEdit* field = nullptr;
    bool handlesAction(const std::string& action) const override { return isEditAction(action); }
    bool validateMenuItem(const std::string& action, QString*) const override {
        const bool selected = field->hasSelectedText();
        // Copy and cut need the normal echo mode, so that the text of a password field does not
        // reach the clipboard. Delete puts nothing there and therefore does not ask for it.
        if (action == "copy:") return selected && field->echoMode() == QLineEdit::Normal;
        if (action == "cut:") return selected && !field->isReadOnly() && field->echoMode() == QLineEdit::Normal;
        if (action == "delete:") return selected && !field->isReadOnly();
        if (action == "paste:") return !field->isReadOnly();
        // What is left, such as "selectAll:", needs only some text to act on.
        return !field->text().isEmpty();
    }
    void performAction(const std::string& action) override {
        if (action == "cut:") field->cut();
        else if (action == "copy:") field->copy();
        else if (action == "paste:") field->paste();
        else if (action == "delete:") field->del();
        else if (action == "selectAll:") field->selectAll();
    }
};

// The target of a routed command: the focused widget or one of its
// parents, then the active window's controller, then a window of the
// current document (when a panel such as the player is in front).
KxCommandTarget* commandTarget(const std::string& name) {
    // Static because its address is returned. One object serves each line edit in turn, which
    // works because only one widget has the focus at a time.
    static LineEditTarget lineEdit;
    QWidget* focus = vd::commandFocusWidget();
    if (auto* field = qobject_cast<QLineEdit*>(focus)) {
        lineEdit.field = field;
        // Only the edit commands stop at the field. With the cursor in a line edit, "cut:" is
        // answered here, while "newSentence:" goes on to the field's parents and then to the
        // windows.
        if (lineEdit.handlesAction(name)) return &lineEdit;
    }
    // The nearest widget that handles the action wins, so a table is asked before the window that
    // holds it. A target that does not handle the name is passed over and does not end the search.
    for (QWidget* w = focus; w; w = w->parentWidget())
        if (auto* target = dynamic_cast<KxCommandTarget*>(w); target && target->handlesAction(name)) return target;
    auto& dc = documents();
    // With a panel in front there may be no controller for the active window; dynamic_cast turns
    // that null into a null target and the search goes on.
    if (auto* target = dynamic_cast<KxCommandTarget*>(dc.windowControllerForWindow(QApplication::activeWindow()));
        target && target->handlesAction(name))
        return target;
    KxDocumentBase* doc = dc.currentDocument();
    if (!doc) return nullptr;
    for (const auto& controller : doc->windowControllers())
        if (auto* target = dynamic_cast<KxCommandTarget*>(controller.get()); target && target->handlesAction(name))
            return target;
    // The document itself comes last, after its windows, so a window that handles the same command
    // takes precedence.
    if (auto* target = dynamic_cast<KxCommandTarget*>(doc); target && target->handlesAction(name)) return target;
    return nullptr;
}

// A name being typed into a table goes in before a command changes the
// tables under it (their reload would close the field and lose it).
void commitOpenEditor() {
    QWidget* focus = vd::commandFocusWidget();
    if (!focus) return;
    // The walk starts at the parent because the focused widget is the editor inside the view. If
    // the view itself has the focus, no field is being typed into and nothing needs to be
    // committed, unless that view lies inside another one.
    for (QWidget* w = focus->parentWidget(); w; w = w->parentWidget())
        if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            // Taking the focus from the editor makes the item delegate commit its text and close
            // it, as pressing Tab would. The innermost view is the one that owns the editor, so
            // the walk ends here.
            view->setFocus();
            return;
        }
}

void performRouted(const std::string& name) {
    // Validated again at the moment of running, because the focus or the selection may have
    // changed since the item was last brought up to date. Without a target, or with one that
    // refuses, the command does nothing.
    if (KxCommandTarget* target = commandTarget(name); target && target->validateMenuItem(name))
        target->performAction(name);
}

// What a routed command's item runs.
std::function<void(QAction*)> routed(std::string name) {
    // The function keeps its own copy of the name, so callers may pass a temporary string. The
    // action it is given is not used; the name alone decides what runs.
    return [name = std::move(name)](QAction*) { performRouted(name); };
}

}  // namespace

MyAppDelegate::Hooks& MyAppDelegate::hooks() {
    // Made on the first call and independent of any delegate, so the functions can be filled in
    // before one is constructed. Code that uses a hook tests it first, since each may be empty.
    static Hooks h;
    return h;
}

MyAppDelegate* MyAppDelegate::sharedDelegate() { return gDelegate; }

MyAppDelegate::MyAppDelegate() {
    gDelegate = this;
    // The menus have to exist before the installer is registered: a window made after that takes
    // what _menuBarOrder holds at the time, and would get an empty menu bar otherwise.
    buildMenus();
    KxWindowController::setMenuInstaller([this](QMainWindow* window) { installMainMenu(window); });
    // A command's item is brought up to date when someone can see or use it,
    // not on every pass of the event loop (moving the mouse alone would
    // validate every item many times a second): a menu as it opens, and
    // again on each pass while it stays open, so that it follows a player
    // that stops under it; the commands with keys as a key is pressed, before
    // the shortcut map looks for an enabled command to run.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &_context, [this] {
            // The loop runs over a copy, because a validation that closes or opens a menu changes
            // _openMenus through the handlers set in makeMenu and would invalidate the iteration.
            for (QMenu* m : std::vector(_openMenus)) validateMenu(m);
        });
    _keyWatch = std::make_unique<KeyWatch>([this] {
        // _keyed is read when a key arrives, not when the watch is made. Commands without a key
        // are left out, as they can only be reached through a menu, which validates them as it
        // opens.
        for (QAction* a : _keyed) validateItem(a);
    });
    // The filter sits on the application object, so it sees the events of each widget in the main
    // thread, including those of tool windows that have no menu bar.
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(_keyWatch.get());
}

MyAppDelegate::~MyAppDelegate() {
    // The watch goes first: its function uses the actions in _keyed, which are deleted with their
    // menus below. Deleting the filter also removes it from the application. The installer is then
    // cleared because it captured this object, and a window made later would call into it.
    _keyWatch.reset();
    KxWindowController::setMenuInstaller(nullptr);
    // Top-level menus have no parent and belong to the delegate. Submenus are children of the menu
    // above them and are deleted with it, so they must not be deleted here as well.
    for (QMenu* m : _menuBarOrder) delete m;
    if (gDelegate == this) gDelegate = nullptr;
}

QAction* MyAppDelegate::addCommand(QMenu* menu, const std::string& name, const QString& title,
                                   std::function<void(QAction*)> run, bool checkable) {
    auto* action = menu->addAction(title);
    // Validation finds the command again through this name; an item without it is left alone by
    // validateItem. The default title below is kept because a target may put another text on the
    // item, and itemState needs the way back.
    action->setData(QString::fromStdString(name));
    action->setProperty("defaultTitle", title);
    action->setCheckable(checkable);
    QObject::connect(action, &QAction::triggered, action, [this, action, name, run = std::move(run)] {
        // Save, close and the other commands take a name being typed into a
        // table as it stands; the edit commands and Undo act on the field.
        if (!KxCommandTarget::isEditAction(name) && name != "undo:" && name != "redo:") commitOpenEditor();
        // The action is passed on so that a command such as a switch can set its own mark. The
        // open editor has been committed by now, so the command sees the name as typed.
        run(action);
    });
    _actions[name] = action;
    return action;
}

QMenu* MyAppDelegate::makeMenu(const std::string& key, const QString& title, QMenu* parent) {
    auto* m = new QMenu(title);
    _menus[key] = m;
    if (parent) {
        // setParent without flags would turn the menu into a plain child widget drawn inside its
        // parent. Handing over its present flags keeps it a popup window while the parent takes
        // ownership.
        m->setParent(parent, m->windowFlags());
        parent->addMenu(m);
    } else {
        _menuBarOrder.push_back(m);
    }
    // Validation comes before the menu is listed as open, so it shows correct items from the
    // start; the passes of the event loop keep it so until aboutToHide takes it off the list.
    QObject::connect(m, &QMenu::aboutToShow, m, [this, m] {
        validateMenu(m);
        _openMenus.push_back(m);
    });
    QObject::connect(m, &QMenu::aboutToHide, m, [this, m] { std::erase(_openMenus, m); });
    return m;
}

void MyAppDelegate::buildMenus() {
    buildFileMenu();
    buildEditMenu();
    buildSongMenu();
    buildMidiMenu();
    buildPluginsMenu();
    buildHelpMenu();
    // Collected after the last menu is built and not updated later, so a key must be set while the
    // menus are being built to be validated on key presses. The recent menu deletes and remakes
    // its items, but these have no keys, so no pointer in _keyed is left dangling by it.
    for (const auto& [name, a] : _actions)
        if (!a->shortcuts().isEmpty()) _keyed.push_back(a);
}

// The same keys on every desktop, as the help pages list them.
void MyAppDelegate::buildFileMenu() {
    QMenu* file = makeMenu("file", tr("&File"));
    addCommand(file, "newDocument:", tr("&New"), [](QAction*) { documents().newDocument(); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    addCommand(file, "openDocument:", tr("&Open…"), [](QAction*) { documents().openDocument(); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    QMenu* recent = makeMenu("recent", tr("Open &Recent"), file);
    // Connected after makeMenu's own handler, and Qt calls handlers in the order of connection:
    // the old items are validated first and then replaced. rebuildRecentMenu therefore has to set
    // the state of its new items itself.
    QObject::connect(recent, &QMenu::aboutToShow, recent, [this] { rebuildRecentMenu(); });
    rebuildRecentMenu();
    file->addSeparator();
    addCommand(file, "performClose:", tr("&Close"), [this](QAction*) {
        // From a tool window, its key closes that window, not the song.
        if (closeToolWindow()) return;
        auto& dc = documents();
        KxWindowController* wc = dc.windowControllerForWindow(QApplication::activeWindow());
        // If the active window has no controller, for instance a panel in front of the song, the
        // command goes to the window that the current document names for its sheets. With no
        // document either, nothing happens.
        if (!wc)
            if (KxDocumentBase* doc = dc.currentDocument()) wc = doc->windowControllerForSheet();
        if (wc) wc->performClose();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    addCommand(file, "saveDocument:", tr("&Save"), [](QAction*) { documents().saveDocument(documents().currentDocument()); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    addCommand(file, "saveDocumentAs:", tr("Save &As…"),
               [](QAction*) { documents().saveDocumentAs(documents().currentDocument()); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    addCommand(file, "saveDocumentTo:", tr("Save &To…"),
               [](QAction*) { documents().saveDocumentTo(documents().currentDocument()); });
    addCommand(file, "revertDocumentToSaved:", tr("Re&vert to Saved"),
               [](QAction*) { documents().revertDocumentToSaved(documents().currentDocument()); });
    // Printing: the sentence editor prints the sentence it shows.
    file->addSeparator();
    // ---- Page setup of the document's print settings, from its editor ----
    addCommand(file, "pageLayout:", tr("Page Set&up…"), [](QAction*) { performRouted("pageLayout:"); });
    // ---- end ----
    addCommand(file, "sentencePrint:", tr("&Print…"), [](QAction*) { performRouted("sentencePrint:"); })
        ->setShortcut(QKeySequence::Print);
    file->addSeparator();
    addCommand(file, "terminate:", tr("&Quit"), [this](QAction*) {
        // The order matters: a document that refuses to close stops the quit before anything is
        // shut down. Only then does the delegate wind up, and the event loop is ended last, by the
        // hook if one is set.
        if (!documents().closeAllDocuments()) return;
        applicationWillTerminate();
        if (hooks().terminate) hooks().terminate();
        else QCoreApplication::quit();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void MyAppDelegate::buildEditMenu() {
    QMenu* edit = makeMenu("edit", tr("&Edit"));
    addCommand(edit, "undo:", tr("Undo"), [](QAction*) {
        // Works on the current document's undo manager whatever has the focus. Nothing is checked
        // here except the document; itemState has disabled the item when there is nothing to undo,
        // and the key watch refreshes that before the key takes effect.
        if (KxDocumentBase* doc = documents().currentDocument()) doc->undoManager()->undo();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    addCommand(edit, "redo:", tr("Redo"), [](QAction*) {
        if (KxDocumentBase* doc = documents().currentDocument()) doc->undoManager()->redo();
    })->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    edit->addSeparator();
    addCommand(edit, "cut:", tr("Cu&t"), routed("cut:"))->setShortcut(QKeySequence::Cut);
    addCommand(edit, "copy:", tr("&Copy"), routed("copy:"))->setShortcut(QKeySequence::Copy);
    addCommand(edit, "paste:", tr("&Paste"), routed("paste:"))->setShortcut(QKeySequence::Paste);
    addCommand(edit, "delete:", tr("&Delete"), routed("delete:"))->setShortcut(QKeySequence::Delete);
    addCommand(edit, "selectAll:", tr("Select &All"), routed("selectAll:"))->setShortcut(QKeySequence::SelectAll);
    edit->addSeparator();
    // The role lets macOS move this item to the application menu, where its users look for it;
    // other desktops leave it here.
    addCommand(edit, "showPanel:", tr("Pre&ferences…"),
               [](QAction*) { KxPreferencesPanel::showPanel(MyPreferences::sharedInstance()); })
        ->setMenuRole(QAction::PreferencesRole);
}

void MyAppDelegate::buildSongMenu() {
    QMenu* song = makeMenu("song", tr("&Song"));
    addCommand(song, "newSentence:", tr("New Se&ntence"), routed("newSentence:"))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    addCommand(song, "generateSentence:", tr("&Join Performance Order into a Sentence"), routed("generateSentence:"));
    addCommand(song, "exportLily:", tr("Export &LilyPond…"), routed("exportLily:"));
    song->addSeparator();
    addCommand(song, "showSentenceEditorAction:", tr("Open Sentence &Editor"), routed("showSentenceEditorAction:"))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    song->addSeparator();
    addCommand(song, "showPlayer:", tr("Show &Player"), routed("showPlayer:"))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    // ---- Notes inspector: the sentence editor shows or hides it ----
    addCommand(song, "showEditorPalette:", tr("Notes &Inspector"), routed("showEditorPalette:"))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
    addCommand(song, "performancPlay:", tr("Play Per&formance"), routed("performancPlay:"))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    // The phrase palette, when the phrase library's window is there.
    addCommand(song, "showPhrasePalette:", tr("P&hrase Palette"), [](QAction*) {
        // The hook is tested although ownItemState disables the item without it, since an action
        // can also be triggered from code.
        if (hooks().showPhrasePalette) hooks().showPhrasePalette();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P));
    song->addSeparator();
    buildSentenceEditorMenu(song);
}

// The sentence editor's commands, served by the editor in front.
void MyAppDelegate::buildSentenceEditorMenu(QMenu* song) {
    QMenu* editor = makeMenu("editor", tr("Sentence Edi&tor"), song);
    addCommand(editor, "chordDivide:", tr("&Divide Chord"), routed("chordDivide:"));
    addCommand(editor, "chordJoin:", tr("&Join Chords"), routed("chordJoin:"));
    addCommand(editor, "swapChord:", tr("S&wap Chords"), routed("swapChord:"));
    editor->addSeparator();
    buildEditorNotesMenu(editor);
    // The setting sheets of the shown sentence, its focused track and the
    // selected beat; the voicing sheet of the focused note row.
    editor->addSeparator();
    // Each entry pairs a command name with its title. The name serves as the item's data, as its
    // key in _actions and as what the target is asked to do, so its spelling must match the one
    // isRoutedCommand knows.
    const std::pair<const char*, QString> sheetItems[] = {
        {"sentenceSetting:", tr("Sentence Setting…")},   {"instrumentSetting:", tr("Instrument Setting…")},
        {"newInstrument:", tr("New Instrument…")},       {"orderInstrument:", tr("Instrument Order…")},
        {"addBars:", tr("Add Bars…")},                   {"delBars:", tr("Delete Bars…")},
        {"changeProg:", tr("Insert Program Change…")},   {"changeTempo:", tr("Insert Tempo…")},
        {"voicingNotes:", tr("Voicing…")}};
    for (const auto& [name, title] : sheetItems) addCommand(editor, name, title, routed(name));
    // The last real-time recording into the focused note row; the chord-notes
    // row's rhythm patterns shown or hidden.
    addCommand(editor, "recordNotes:", tr("Take In &Recording"), routed("recordNotes:"));
    // The last argument makes the item checkable, and itemState then takes its mark from the
    // target's menuItemState. The click flips the mark at once; the next validation puts the
    // target's answer in its place.
    addCommand(editor, "modeChange:", tr("Show &Patterns"), routed("modeChange:"), true);
    editor->addSeparator();
    // The number belongs to the name, so the two directions are separate commands with separate
    // entries in _actions, and the target tells them apart by the whole string.
    addCommand(editor, "allStuffMute:0", tr("&Collapse All Tracks"), routed("allStuffMute:0"));
    addCommand(editor, "allStuffMute:1", tr("&Expand All Tracks"), routed("allStuffMute:1"));
    editor->addSeparator();
    addCommand(editor, "showChordPalette:", tr("Show Chord P&alette"), routed("showChordPalette:"));
    addCommand(editor, "showEditorPalette:", tr("Show Notes &Inspector"), routed("showEditorPalette:"));
    editor->addSeparator();
    addCommand(editor, "sentencePlay:", tr("P&lay Sentence"), routed("sentencePlay:"))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return));
    // Phrase saving and capturing: the selected bars of an expert or rhythm
    // row saved as a phrase of an instrument type.
    editor->addSeparator();
    QMenu* phrase = makeMenu("editorPhrase", tr("Save Bars as P&hrase"), editor);
    // The number after the colon goes with the title beside it, not with the place in the menu:
    // the phrase of no type is 0 but stands last. Reordering the lines is harmless, renumbering
    // them is not.
    const std::pair<const char*, QString> phraseItems[] = {
        {"registPhrase:1", tr("Rhythm Phrase…")}, {"registPhrase:2", tr("Keyboard Phrase…")},
        {"registPhrase:3", tr("String Phrase…")}, {"registPhrase:4", tr("Bass Phrase…")},
        {"registPhrase:5", tr("Horn Phrase…")},   {"registPhrase:0", tr("Phrase of No Type…")}};
    for (const auto& [name, title] : phraseItems) addCommand(phrase, name, title, routed(name));
    addCommand(editor, "capturePhrase:", tr("Capt&ure Phrase"), routed("capturePhrase:"));
}

void MyAppDelegate::buildEditorNotesMenu(QMenu* editor) {
    QMenu* notes = makeMenu("editorNotes", tr("&Notes"), editor);
    const std::pair<const char*, QString> noteItems[] = {
        {"noteAccentChange:0", tr("Normal")},  {"noteAccentChange:1", tr("Staccato")},
        {"noteAccentChange:2", tr("Tenuto")},  {"slurNotes:", tr("Slur")},
        {"tieNotes:", tr("Tie")},              {"tripretNotes:", tr("Triplet")},
        {"swingNotes:", tr("Swing")},          {"changeRest:", tr("Note / Rest")},
        {"changePart:", tr("Change Part")},    {"reverseStroke:", tr("Reverse Stem")}};
    for (const auto& [name, title] : noteItems) addCommand(notes, name, title, routed(name));
    // The selected notes' velocity coefficient and pitch-bend curve, as the
    // notes inspector sets them.
    notes->addSeparator();
    QMenu* velocity = makeMenu("editorVelocity", tr("&Velocity"), notes);
    // Counts down so that the strongest stands on top: 100, 90 and so on to 20, nine items. The
    // percentage goes into the name as a whole number, so the third item is
    // "changeVelocityMenu:80".
    for (int percent = 100; percent >= 20; percent -= 10) {
        const std::string name = "changeVelocityMenu:" + std::to_string(percent);
        // Only the %1 is a place marker; the single percent sign after it stays as text, which
        // gives "80 %".
        addCommand(velocity, name, tr("%1 %").arg(percent), routed(name));
    }
    QMenu* bend = makeMenu("editorPitchBend", tr("&Pitch Bend"), notes);
    // Six items, 0 to 5. Type 0 gets a title of its own, and the others show their number, so
    // "changePitchBendTypeMenu:3" reads "Bend 3".
    for (int type = 0; type <= 5; ++type) {
        const std::string name = "changePitchBendTypeMenu:" + std::to_string(type);
        addCommand(bend, name, type == 0 ? tr("No Bend") : tr("Bend %1").arg(type), routed(name));
    }
}

void MyAppDelegate::buildMidiMenu() {
    QMenu* midi = makeMenu("midi", tr("&MIDI"));
    addCommand(midi, "showMidiConsole:", tr("MIDI Console"), [this](QAction* a) { showMidiConsole(a); });
    midi->addSeparator();
    // This and the next three are checkable switches handled by the delegate itself, not by a
    // routed target. Their marks are settled in flipSwitch when they run.
    addCommand(midi, "setSyncEnabled:", tr("Clock Sync"), [this](QAction* a) { setSyncEnabled(a); }, true);
    addCommand(midi, "setStepEnabled:", tr("Step Input"), [this](QAction* a) { setStepEnabled(a); }, true);
    addCommand(midi, "setOverdubbing:", tr("Overdub"), [this](QAction* a) { setOverdubbing(a); }, true);
    addCommand(midi, "setMetronomeOnOff:", tr("Metronome"), [this](QAction* a) { setMetronomeOnOff(a); }, true);
    midi->addSeparator();
    // The number is the reset's type, sent once to each destination of the
    // document's set-up.
    QMenu* resets = makeMenu("reset", tr("&Reset Sound Modules"), midi);
    const std::pair<const char*, QString> resetItems[] = {
        {"setGMsystem:0", tr("General MIDI System On")}, {"setGMsystem:1", tr("General MIDI Level 2 System On")},
        {"setGMsystem:2", tr("Roland GS Reset")},        {"setGMsystem:3", tr("Yamaha XG System On")},
        {"setGMsystem:4", tr("Roland Reset (Model 00 48)")}};
    for (const auto& [name, title] : resetItems) addCommand(resets, name, title, routed(name));
    addCommand(midi, "allNoteOff:", tr("All Notes &Off"), routed("allNoteOff:"))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period));
}

void MyAppDelegate::buildPluginsMenu() {
    QMenu* plugins = makeMenu("plugins", tr("&Plug-ins"));
    // Plug-ins add their commands below this line.
    plugins->addAction(tr("Loaded at start-up from %1").arg(QString::fromUtf8(LIBRARY_PATH)))->setEnabled(false);
    plugins->addSeparator();
}

void MyAppDelegate::buildHelpMenu() {
    QMenu* help = makeMenu("help", tr("&Help"));
    addCommand(help, "showHelp:", tr("Verdanto Help"), [this](QAction*) { showHelp(); })
        ->setShortcut(QKeySequence(Qt::Key_F1));
    addCommand(help, "showKeyHelp:", tr("Keyboard Commands"), [this](QAction*) { showKeyHelp(); });
    addCommand(help, "showLilyHelp:", tr("LilyPond Export Help"), [this](QAction*) { showLilyHelp(); });
}

void MyAppDelegate::rebuildRecentMenu() {
    QMenu* recent = _menus.at("recent");
    // Clearing deletes the actions the menu owns, among them the one registered as
    // "clearRecentDocuments:". Its entry is erased right after, so that _actions holds no dead
    // pointer until addCommand registers the new one.
    recent->clear();
    _actions.erase("clearRecentDocuments:");
    for (const QString& path : documents().recentDocumentPaths()) {
        // A file that is gone gets no item but stays in the controller's list, so one on a drive
        // that is not mounted comes back when the drive does.
        if (!QFileInfo::exists(path)) continue;
        // An ampersand in the name is shown, not taken as an access key.
        QAction* item = recent->addAction(QFileInfo(path).fileName().replace('&', QStringLiteral("&&")));
        // Shows the full path, which tells files of the same name in different folders apart; the
        // title has only the file name.
        item->setToolTip(path);
        item->setStatusTip(path);
        QObject::connect(item, &QAction::triggered, item,
                         [path] { documents().openDocumentWithContentsOfFile(path); });
    }
    recent->addSeparator();
    addCommand(recent, "clearRecentDocuments:", tr("Clear Menu"), [](QAction*) { documents().clearRecentDocuments(); });
    // Set here because the validation of the opening menu ran before this item existed. The whole
    // list counts, not the items shown: if each listed file is missing, the menu shows none but
    // can still be cleared.
    _actions.at("clearRecentDocuments:")->setEnabled(!documents().recentDocumentPaths().isEmpty());
}

void MyAppDelegate::addWindowCommands(QWidget* window) {
    if (!window) return;
    // A window may be handed in more than once, as the help window is each time a page opens; it
    // is listed only once.
    if (std::find(_toolWindows.begin(), _toolWindows.end(), window) == _toolWindows.end())
        _toolWindows.emplace_back(window);
    // The keys the window already uses for itself, through shortcuts or its own actions. Actions
    // from _keyed that an earlier call added are not counted, as they are the menu's and not the
    // window's.
    QList<QKeySequence> taken;
    for (const QShortcut* own : window->findChildren<QShortcut*>()) taken += own->keys();
    for (QAction* own : window->actions())
        if (std::find(_keyed.begin(), _keyed.end(), own) == _keyed.end()) taken += own->shortcuts();
    for (QAction* a : _keyed) {
        // The edit commands stay out of tool windows, where their keys belong to the focused
        // widget.
        if (KxCommandTarget::isEditAction(a->data().toString().toStdString())) continue;
        const QList<QKeySequence> keys = a->shortcuts();
        // One shared key is enough to leave the whole action out: Qt treats a key with two enabled
        // commands in one window as ambiguous and runs neither. A window with its own Ctrl+Z from
        // installUndoShortcuts thus keeps it for its own undo manager.
        if (std::any_of(keys.begin(), keys.end(), [&](const QKeySequence& k) { return taken.contains(k); })) continue;
        window->addAction(a);
    }
}

bool MyAppDelegate::closeToolWindow() {
    QWidget* active = QApplication::activeWindow();
    // False tells the caller that the active window is not a tool window and that the close is
    // meant for a document. This includes the case of no active window at all.
    if (!active || std::find(_toolWindows.begin(), _toolWindows.end(), active) == _toolWindows.end()) return false;
    // The window may refuse to close, but the answer is still true: the command was meant for it
    // and must not go on to close the song behind it.
    active->close();
    return true;
}

void MyAppDelegate::installMainMenu(QMainWindow* window) {
    if (!window) return;
    // The same menu objects hang in the menu bar of each window, so one validation serves them
    // all. A menu bar does not take ownership, so closing a window leaves the menus intact for the
    // others.
    for (QMenu* m : _menuBarOrder) window->menuBar()->addMenu(m);
}

QAction* MyAppDelegate::action(const std::string& name) const {
    auto it = _actions.find(name);
    // Null for an unknown name, so callers can ask for a command that may not exist; find is used
    // because operator[] would add an empty entry.
    return it == _actions.end() ? nullptr : it->second;
}

QMenu* MyAppDelegate::menu(const std::string& key) const {
    auto it = _menus.find(key);
    return it == _menus.end() ? nullptr : it->second;
}

// at() would throw if the menu were missing; the constructor has made it, and it is not removed
// while the delegate lives.
QAction* MyAppDelegate::pluginMenu() const { return _menus.at("plugins")->menuAction(); }

void MyAppDelegate::applicationDidFinishLaunching() {
    // Made first so that everything after reads registered defaults and has
    // the shared MIDI manager.
    MyPreferences::sharedInstance();
    KxMidiServices::shared().start();
    const Hooks& h = hooks();
    // The hooks run in the order listed, and an empty one is skipped. They come before the
    // plug-ins, so a plug-in loads into a program whose windows and MIDI input have been set up.
    for (const auto* create : {&h.createChordPalette, &h.createPlayer, &h.createMidiConsole, &h.createMidiInput,
                               &h.createPhraseImages, &h.createLeadSheet})
        if (*create) (*create)();
    loadPlugin();
    // Last, so that the items take their first state from everything created above.
    validateMenus();
}

void MyAppDelegate::showMidiConsole(QAction* sender) {
    const Hooks& h = hooks();
    QWidget* window = h.midiConsoleWindow ? h.midiConsoleWindow() : nullptr;
    // The command is a toggle: a visible console is closed, and a hidden or not yet made one is
    // shown. Without the window hook the console counts as hidden.
    if (window && window->isVisible())
        window->close();
    else if (h.showMidiConsoleWindow)
        h.showMidiConsoleWindow(sender);
}

void MyAppDelegate::openHelpFile(const QString& path) {
    // Shown by the program itself: a bare desktop may have no browser or URL
    // handler, and opening through one would then do nothing, silently.
    KxHelpWindow& window = KxHelpWindow::sharedInstance();
    // Lets the menu keys work while the help window is in front, and makes Ctrl+W close that
    // window instead of the song. This is done at each opening and is skipped when there is no
    // delegate.
    if (sharedDelegate()) sharedDelegate()->addWindowCommands(&window);
    if (window.showPage(path)) return;
    QMessageBox box(QMessageBox::Warning, tr("Verdanto Help"), tr("The help page could not be found."),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setInformativeText(tr("It should be at %1. Reinstalling Verdanto puts it back.")
                               .arg(QDir::toNativeSeparators(path)));
    box.exec();
}

void MyAppDelegate::showHelp() { openHelpFile(KxResources::resourcePath() + "/help/help.html"); }

void MyAppDelegate::showKeyHelp() {
    const QString page = KxResources::pathForResource("keyboardCommands", "html", "help");
    // If the resource is not found, the path where it belongs is passed on all the same, so that
    // the warning in openHelpFile can name it.
    openHelpFile(page.isEmpty() ? KxResources::resourcePath() + "/help/keyboardCommands.html" : page);
}

void MyAppDelegate::showLilyHelp() {
    openHelpFile(KxResources::resourcePath() + "/help/LilypondExportHelp/index.html");
}

void MyAppDelegate::flipSwitch(QAction* item, const std::function<bool(bool)>& toggle) {
    if (!item) return;
    // A checkable action has already flipped its mark when it runs: the mark
    // shown before is the other one.
    const bool shown = !item->isChecked();
    // If the mark was off, the click has turned it on and shown is false; toggle(false) then
    // answers the state that the item is to show. A switch that could not be turned on can answer
    // false and the mark goes off again. Without a function the mark stays as the click left it.
    // setChecked does not emit triggered, so the command does not run a second time.
    item->setChecked(toggle ? toggle(shown) : !shown);
}

void MyAppDelegate::setSyncEnabled(QAction* sender) { flipSwitch(sender, hooks().setSyncEnabled); }

void MyAppDelegate::setStepEnabled(QAction* sender) { flipSwitch(sender, hooks().setStepEnabled); }

void MyAppDelegate::setOverdubbing(QAction* sender) { flipSwitch(sender, hooks().setOverdubbing); }

void MyAppDelegate::setMetronomeOnOff(QAction* sender) {
    // Wrapped in a function to fit flipSwitch, as the metronome is reached through the MIDI
    // services and not through a hook.
    flipSwitch(sender, [](bool itemIsOn) { return KxMidiServices::shared().setMetronomeOnOff(itemIsOn); });
}

MyAppDelegate::ItemState MyAppDelegate::ownItemState(const std::string& name, const QAction* item) const {
    const Hooks& h = hooks();
    ItemState state;
    if (name == "showPhrasePalette:") {
        state.enabled = bool(h.showPhrasePalette);
    } else if (name == "setSyncEnabled:") {
        // Clock sync cannot be switched during playback. A missing isPlaying hook counts as not
        // playing and leaves the item enabled.
        state.enabled = !(h.isPlaying && h.isPlaying());
    } else if (name == "setStepEnabled:") {
        // Only takes a mark away, when step input has ended without the menu being used; it never
        // sets one. An unset checked leaves the mark as it is, which validateItem relies on.
        if (!(h.isStepEnabled && h.isStepEnabled()) && item->isChecked()) state.checked = false;
        state.enabled = !(h.isRecordingReady && h.isRecordingReady());
    }
    return state;
}

bool MyAppDelegate::validateMenuItem(QAction* item) {
    const ItemState state = ownItemState(item->data().toString().toStdString(), item);
    // The mark is applied here, but the enabled state is only returned; the caller has to set it.
    if (state.checked) item->setChecked(*state.checked);
    return state.enabled;
}

MyAppDelegate::ItemState MyAppDelegate::itemState(const QAction* item) const {
    const std::string name = item->data().toString().toStdString();
    ItemState state;
    if (isDocumentCommand(name)) {
        state.enabled = documents().validateAction(name);
    } else if (name == "undo:" || name == "redo:") {
        KxDocumentBase* doc = documents().currentDocument();
        // Without a document there is no manager, and the item is disabled under its plain title.
        // With one, the title comes from the manager and changes with the step that would be
        // undone or redone.
        vd::UndoManager* um = doc ? doc->undoManager() : nullptr;
        const bool undo = name == "undo:";
        state.enabled = um && (undo ? um->canUndo() : um->canRedo());
        const std::string title = um ? (undo ? um->undoMenuItemTitle() : um->redoMenuItemTitle())
                                     : (undo ? "Undo" : "Redo");
        state.title = QString::fromStdString(title);
    } else if (isRoutedCommand(name)) {
        QString title;
        KxCommandTarget* target = commandTarget(name);
        state.enabled = target && target->validateMenuItem(name, &title);
        // A target that leaves the title empty gets the default one back. Otherwise a text set by
        // an earlier target would stay on the item after the focus has moved elsewhere.
        state.title = title.isEmpty() ? item->property("defaultTitle").toString() : title;
        // Without a target the mark is cleared, not kept, so a pattern view that has closed does
        // not stay ticked in the menu.
        if (item->isCheckable()) state.checked = target && target->menuItemState(name);
    } else {
        state = ownItemState(name, item);
    }
    return state;
}

void MyAppDelegate::validateItem(QAction* item) {
    // Separators, recent files and the entries that open submenus carry no command name and keep
    // the state they were given.
    if (item->data().toString().isEmpty()) return;
    const ItemState state = itemState(item);
    item->setEnabled(state.enabled);
    // Title and mark are optional: where itemState gives none, the item keeps what it shows. The
    // enabled state is set each time.
    if (state.title) item->setText(*state.title);
    if (state.checked) item->setChecked(*state.checked);
}

void MyAppDelegate::validateMenu(QMenu* menu) {
    for (QAction* item : menu->actions()) validateItem(item);
}

void MyAppDelegate::validateMenus() {
    // Submenus are reached through _menus, where makeMenu registers them too; validateMenu itself
    // does not descend into them.
    for (const auto& [key, m] : _menus) validateMenu(m);
}

void MyAppDelegate::loadPlugin() { loadPluginsFromFolder(QString::fromUtf8(LIBRARY_PATH)); }

int MyAppDelegate::loadPluginsFromFolder(const QString& folder) {
    // Answers how many plug-ins were loaded. Their commands go under the Plug-ins menu, whose
    // action is handed to the loader, so the menus must have been built before.
    return int(KxPluginLoader::loadPlugins(folder, pluginMenu()).loaded.size());
}
