#pragma once
// The sentence editor: the one window of a document in which the sentence
// selected in the document window's sentence table is edited. Along the top
// the chord strip, at the left the clef column with one header per track,
// and the staff area with one staff row per track; above the clef column
// the tempo field with its stepper and the key text.
//
// Rows and headers come from class-wide pools by view type and go back to
// them when their track leaves the shown sentence; the pools are shared by
// every document's editor and emptied when a document window closes. A
// pooled row keeps no track, no editor and no undo action: every undo step
// aimed at a row is dropped when the row is pooled or goes away.
//
// Views hold no model data: they read everything from their track and from
// this editor. Main thread only.

#include <QPointer>
#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/KxCommandTarget.h"
#include "app/KxWindowController.h"
#include "model/KxOpenEditor.h"
#include "platform/CommandRouter.h"
#include "platform/NotificationCenter.h"
#include "views/KxSentenceEditorInterface.h"

class InhibitScrollWheelScrollView;
class KxChordTrackView;
class KxClefTrackView;
class KxClefView;
class KxNotesForAnalyze;
class KxPhraseSaveAccessory;
class KxDocWindowController;
class KxSentence;
class KxSentenceEditorSheets;
class KxSentenceEditorView;
class KxSentenceWin;
class KxTrack;
class KxTrackView;
class MyDocument;
class QFileDialog;
// ---- Voicing sheet ----
class KxNoteContainer;
class KxNoteCopyObj;
class KxNoteTrackView;
class KxVoicingSheet;
// ---- end ----
class QLabel;
class QMenu;
class QLineEdit;
class QScrollArea;
class QSpinBox;
class QToolButton;
class QWidget;

class KxSentenceEditor : public KxWindowController,
                         public KxSentenceEditorInterface,
                         public KxOpenEditor,
                         public KxCommandTarget,
                         public vd::CommandResponder {
public:
    static constexpr const char* kFrameAutosaveName = "SentenceEditor";
    static constexpr const char* kWindowLayoutName = "SentencePanel";
    static constexpr int kChordStripHeight = 56;
    static constexpr int kClefColumnWidth = 160;

    KxSentenceEditor();
    ~KxSentenceEditor() override;

    // Opens the editor of the document window's document, unless it has one:
    // adds it to the document's window controllers (the editor session
    // announces it) and shows it. Null when nothing was opened.
    static KxSentenceEditor* openFor(KxDocWindowController& docWindow);
    // Makes the document windows open editors and empty the pools when they
    // close. The composition root calls it once.
    static void install();

    // ---- Class-wide pools of reusable rows and headers ----
    static void initresarve();
    // Frees every pooled view; when a document window closes.
    static void clearresarve();
    // A row or header of the view type's class, owned by the caller: the
    // last one pooled, or a new one.
    static KxTrackView* getNoteTrackView(int viewType);
    static KxClefTrackView* getClefTrackView(int viewType);
    // Take a row or header into its pool by its exact class; a view of any
    // other class is not pooled (false). The view leaves its parent, its
    // track and its editor, and no undo step may reach it any more.
    static bool resarveNoteTrackView(KxTrackView* view);
    static bool resarveChordNoteView(KxTrackView* view);
    static bool resarveClefTrackView(KxClefTrackView* view);
    // How many views wait in the pool of a view type (rows, headers).
    static std::size_t pooledRowCount(int viewType);
    static std::size_t pooledHeaderCount(int viewType);

    // The engraving of a row of view type 0 or 1: withBeams also runs the
    // beam pass for every bar. By default the five passes run through the
    // row's engraving calls; tests and the program may put another in.
    using Engraver = std::function<void(KxTrackView& row, bool withBeams)>;
    static void setEngraver(Engraver engraver);
    // The engraving of all the rows one layout engraves, each with its
    // beams, when they may be engraved together; without one, the engraver
    // takes them one at a time. Setting the engraver drops it.
    using RowsEngraver = std::function<void(const std::vector<KxTrackView*>& rows)>;
    static void setRowsEngraver(RowsEngraver engraver);

    // ---- The editor ----
    MyDocument* myDocument() const;
    KxSentence* shownSentence() const;
    KxSentenceProtocol* selectedSentence() const override;
    double magnification() const override { return _magnification; }
    void setMagnification(double magnification);
    // One step: doubling below 4, halving above 0.25; then lays out again.
    void upMagnification();
    void downMagnification();
    void magniUp() { upMagnification(); }
    void magniDown() { downMagnification(); }

    KxSentenceEditorView* sentenceEditorView() const { return o_sentenceView; }
    KxClefView* clefView() const { return o_clefView; }
    KxChordTrackViewProtocol* chordTrackView() const override;
    KxChordTrackView* chordStrip() const { return o_chordTrackView; }
    QScrollArea* sentenceScrollView() const;
    QScrollArea* clefScrollView() const;
    QScrollArea* chordScrollView() const;
    QLineEdit* tempoText() const { return o_tempo_text; }
    QSpinBox* tempoStepper() const { return o_tempo_stepper; }
    QLabel* keyDisp() const { return o_keyDisp; }
    // The stand-in for Caps Lock, shown where the system cannot tell.
    QToolButton* capsLockSwitch() const { return _capsSwitch; }
    vd::UndoManager* undoManager() const;
    KxDocWindowController* docWindowController() const;

    // ---- Layout ----
    void setUpView(bool resetBounds) override;
    double setInstrumentsClefView();
    double setInstrumentsSEView(bool resetBounds);
    void arrangeInstrumentsClefView();
    void arrangeInstrumentsSEView();
    void muteUpdate(bool expanded, KxTrack* track) override;
    void checkOverlap() override;
    // The rows and headers shown, in the order of the sentence's instruments.
    std::vector<KxTrackView*> rows() const;
    std::vector<KxClefTrackView*> headers() const;

    // ---- What the rows ask ----
    KxTrack* selectedInstrument() const;
    void visibleUpdate(const vd::Rect& rect);
    void visibleBeat(const vd::Rect& rect);
    // The notes inspector's grid; a quarter's sixteenth until it exists.
    int quantiseValue() const override;
    // The focused track's settings sheet comes with the sheets.
    void instrumentSetting() override;
    void playBarDidChange(int bar) override;
    // The notes inspector, once it exists.
    KxNoteControls* noteInspector() const override;

    // ---- Notifications ----
    void scrollChanged(const vd::Notification& notification);
    void beatChanged(const vd::Notification& notification);
    void sentenceChanged(const vd::Notification& notification);
    void mainWindowChanged(QWidget* window);

    // ---- KxPlayerEditorProtocol ----
    vd::Rect visibleRect() const override;
    vd::Rect convertFrombar(int bar, int beat, int position, int duration) const override;
    void recordingDidFinish() override;

    // ---- KxMIDIInputEditor ----
    std::shared_ptr<KxTrack> activeTrack() const override;
    void performRemoteKey(KxRemoteKey key) override;

    // ---- Menu commands: the focused row first, then the editor, then the
    // document window ----
    // The focused row of this window (when it answers commands), the editor,
    // then the given link to the document window.
    std::vector<vd::CommandResponder*> responderChain(vd::CommandResponder* docWindowLink) const;
    Answer validateCommand(const vd::Command& command, std::string* title) const override;
    void performCommand(const vd::Command& command) override;
    bool handlesAction(const std::string& action) const override;
    bool validateMenuItem(const std::string& action, QString* title = nullptr) const override;
    void performAction(const std::string& action) override;
    bool menuItemState(const std::string& action) const override;

    // ---- Printing ----
    // File > Print: the print dialog for the shown sentence, window-modal;
    // on OK the expanded tracks print as lead sheets with the document's
    // print settings, which keep the dialog's choices and the run's margins.
    void sentencePrint();

    // ---- Window ----
    // "<display name> : <sentence name>", or "Sentence None" in place of
    // the name while no sentence is shown.
    QString windowTitleForDocumentDisplayName(const QString& displayName) const override;
    // Stores the window's frame in the document's window information.
    void saveWindowFrame();
    KxSentenceWin* sentenceWindow() const;
    void windowWillClose() override;

    // ---- Chord strip ----
    // The chord strip's context menu: the Edit commands, each validated and
    // titled through the responder chain when the menu opens.
    QMenu* contextMenuForChordTrack();
    // ---- Expert rows ----
    // The expert and rhythm rows' context menu: the Edit commands, turning
    // phrases into notes and the tool windows, validated and titled through
    // the responder chain when it opens.
    QMenu* contextMenuForExpertTrack() override;
    QMenu* contextMenuForNoteTrack() override;
    bool inLiveResize() const override;
    // ---- end ----
    // Whether a play position of the player is drawn, and where (chord-strip
    // coordinates): the last "beatChange" for the shown sentence.
    const vd::Rect& playMarkerRect() const { return _playMarker; }

    // ---- Setting sheets (KxSentenceEditorSheets) ----
    // The sheets and the tempo field's handling; null until the window loads.
    KxSentenceEditorSheets* sheets() const { return _sheets.get(); }

    // ---- Editor commands and MIDI step input (KxSentenceEditorCommands.cpp) ----
    static constexpr const char* kStaffCopyType = "instrumentCopyIdentifier";
    // The window's first responder when it is exactly a note, chord-note,
    // expert or rhythm row; the row the forwarded commands and step input reach.
    KxTrackView* focusedRow() const;
    // Whether the chord strip has the keyboard focus.
    bool chordStripFocused() const;
    // The chord strip's selection: split one chord in two, join two
    // neighbours, swap the chords of two. Each one undo step; a refused split
    // or join beeps and changes nothing.
    void chordDivide();
    void chordJoin();
    void swapChord();
    // A note-attribute command of the notes inspector or the menus, passed to
    // the focused row with the sender's value; nothing without a row.
    void forwardToFocusedRow(const std::string& action, int value);
    // Whether the notes inspector's relative-velocity switch is on; the
    // inspector installs the question (off without one).
    static void setRelativeVelocityQuery(std::function<bool()> query);
    // Tag 0 collapses every track, any other tag expands them; one step.
    void allStuffMute(int tag);
    // Whole staves on the clipboard: the focused row's track.
    void staffCopy();
    void staffCut();
    void staffPaste();
    void staffDelete();
    bool canPasteStaff() const;
    // The tool windows the editor shows and hides by name ("showChordPalette:",
    // "showEditorPalette:", "showPhrasePalette:"): the chord palette is the
    // editor's own; the others come from their subsystems, which install a
    // toggle (the command is disabled until one is installed).
    using WindowToggle = std::function<void()>;
    static void setWindowToggle(const std::string& action, WindowToggle toggle);
    // ---- Closing: tool windows of other subsystems that go with the editor
    // (the phrase palette under "showPhrasePalette:"), closed by the hook
    // their subsystem installs ----
    static void setWindowCloser(const std::string& action, WindowToggle closer);
    // Page setup of the document's print settings (paper, orientation,
    // margins), window-modal on the editor's window.
    void pageLayout();
    void showChordPalette();
    // The player: shown or hidden (keeping its place), or given the shown
    // sentence from its start.
    void showPlayer();
    void sentencePlay();
    // The space bar toggles the transport; the arrows move in the chord strip.
    // True when the key was taken.
    bool keyDown(int key, const QString& text);
    // Step input and the remote's Return ("commingNotesForAnalyze",
    // "decideMIDIInput").
    void notesComming(const KxNotesForAnalyze& notes);
    void decideMIDIInput();
    // The last notes step input delivered; null before any.
    const KxNotesForAnalyze* notesForAnalyze() const { return _notesForAnalyze.get(); }

    // ---- Phrase saving and capturing (KxSentenceEditorPhrase.cpp) ----
    // Opens the phrase save dialog, window-modal, in the phrase library
    // folder, for the instrument type tag (0..5): its extension is required
    // and the accessory is filled for it. Beeps when the focused row offers
    // no bars to save.
    void registPhrase(int tag);
    // The dialog's end: for returnCode 1 the focused row's selected bars
    // become a phrase of the accessory's kind, written to path; the type
    // follows path's extension. "PhraseDidSave" follows a written file; a
    // file that cannot be written is reported in a message on the window.
    void savePhraseDidEnd(int returnCode, const std::string& path);
    // The focused expert or rhythm row's selected phrase containers become
    // plain notes; one undo step, "Capture Phrase".
    void capturePhrase();
    // The phrase save dialog while it shows, else null; its accessory.
    QFileDialog* phraseSavePanel() const;
    KxPhraseSaveAccessory* phraseSaveAccessory();
    // ---- Voicing sheet (KxSentenceEditorVoicing.cpp) ----
    // Opens the voicing sheet with a note row as source: the melody on the
    // note clipboard becomes chord voices in up to five target staves.
    void showVoicingSheet(KxTrackView* source) override;
    // Fills the target pop-ups with the tracks that may take voices and
    // applies the first preset.
    void initVoicingSheet();
    // The preset pop-up's action: the preset of the tag (0: the one the
    // pop-up shows) fills the rows; other tags change nothing.
    void selectVoicingType(int tag);
    void voicingSettingDidEnd(int returnCode);
    // Row 1 to 5: its target row (null for "None", a track no longer able
    // to take notes, or a row outside 1 to 5), voice tag and octave offset.
    KxNoteTrackView* voicingTargetViewAtIndex(int row) const;
    int voicingKindAtIndex(int row) const;
    int voicingOctAtIndex(int row) const;
    // Deletes what the targets hold in the copied beats, dynamics marks kept.
    void clearVoicingTarget(const KxNoteCopyObj& payload);
    // Writes the voices of the melody into the targets.
    void execVoicing(std::vector<std::shared_ptr<KxNoteContainer>> melody);
    // The sheet, once made; the row it was opened from, until it ends.
    KxVoicingSheet* voicingSheet() const;
    KxNoteTrackView* voicingSourceView() const;
    // ---- end of voicing sheet ----

protected:
    QMainWindow* makeWindow() override;
    void windowDidLoad() override;

private:
    void observe(const char* name, std::function<void(const vd::Notification&)> handler);
    void engrave(KxTrackView* row, bool withBeams) const;
    void engrave(const std::vector<KxTrackView*>& rows) const;
    void placeRowFromTop(QWidget* view, double x, double top, double width, double height, double areaHeight) const;
    void dropRow(KxTrackView* row);

    KxSentenceEditorView* o_sentenceView = nullptr;
    KxChordTrackView* o_chordTrackView = nullptr;
    KxClefView* o_clefView = nullptr;
    InhibitScrollWheelScrollView* _chordScroll = nullptr;
    InhibitScrollWheelScrollView* _clefScroll = nullptr;
    QScrollArea* _sentenceScroll = nullptr;
    QLineEdit* o_tempo_text = nullptr;
    QSpinBox* o_tempo_stepper = nullptr;
    QLabel* o_keyDisp = nullptr;
    QToolButton* _capsSwitch = nullptr;

    double _magnification = 1.0;
    KxSentence* _selectedSentence = nullptr;
    std::weak_ptr<KxSentence> _selectedSentenceRef;
    vd::Rect _playMarker;
    std::vector<vd::ObserverToken> _observers;
    QMetaObject::Connection _focusWindowConnection;
    bool _closed = false;
    QPointer<QMenu> _chordTrackMenu;
    // ---- Expert rows ----
    QPointer<QMenu> _expertTrackMenu;
    QPointer<QMenu> _noteTrackMenu;
    struct MenuItem {
        const char* title;
        const char* action;
    };
    QMenu* makeRowMenu(std::initializer_list<MenuItem> items);
    // ---- end ----
    // ---- Setting sheets ----
    std::unique_ptr<KxSentenceEditorSheets> _sheets;
    // ---- Editor commands and MIDI step input ----
    std::shared_ptr<const KxNotesForAnalyze> _notesForAnalyze;
    bool staffDeleteUnlocked();
    static bool handlesWindowToggle(const std::string& action);
    static void toggleWindow(const std::string& action);
    // ---- Phrase saving and capturing ----
    // The instrument type of a "registPhrase:" command (its tag, from the
    // name's digit); -1 for another command or a name without a digit.
    static int registPhraseTag(const vd::Command& command);
    // The row whose bars are saved, and whether each command applies now.
    KxTrackView* phraseRow() const;
    bool canRegistPhrase(int tag) const;
    bool canCapturePhrase() const;
    void returnSaveAccessory();
    std::unique_ptr<QWidget> o_saveAccessoryWin;
    QPointer<KxPhraseSaveAccessory> o_saveAccessoryView;
    QPointer<QFileDialog> _phraseSavePanel;
    QPointer<KxTrackView> _phraseSourceRow;
    // ---- Voicing sheet ----
    QPointer<KxVoicingSheet> _voicingSheet;
    // Deletes the sheet with the editor (the window may outlive it).
    std::shared_ptr<void> _voicingSheetOwner;
    QPointer<KxNoteTrackView> _voicingSourceView;
    // The sentence the voicing sheet was filled from.
    const KxSentence* _voicingSentence = nullptr;
    // ---- end of voicing sheet ----
    // ---- Closing ----
    static void closeToolWindow(const std::string& action);
};
