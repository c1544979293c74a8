#pragma once
// The notes inspector: one floating tool window for the whole program. It
// shows the controls that apply to what has the keyboard focus in the
// sentence editor of the window the user works in: the chord buttons for the
// chord strip, the note marks and velocity for a note or chord-note staff,
// and the place, grid and velocity, MIDI-message value or SysEx data for an
// expert or rhythm staff. Its panels are stacked from the bottom, the basic
// panel always lowest, and the window takes the size of what it shows.
//
// It keeps no model data: the rows and the chord strip enable and fill its
// controls (KxNoteInspectorInterface), and every edit made in it goes to the
// editor or to the focused row, whose operations run as one command of the
// song and one undo step. Main thread only.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/NotificationCenter.h"
#include "views/KxNoteInspectorInterface.h"

class KxOpenEditor;
class KxSentenceEditor;
class KxTrackView;
class QButtonGroup;
class QLabel;
class QObject;
class QWidget;

namespace vd {
class ToolWindowOwner;
class UndoManager;
}

class KxNotesEditor final : public KxNoteInspectorInterface {
public:
    static constexpr const char* kFrameAutosaveName = "NotesEditor";
    static constexpr const char* kWindowLayoutName = "NotesEditor";

    // The one inspector, made on first use.
    static KxNotesEditor& sharedInstance();
    // Whether it has been made (it is never made just to be asked this).
    static bool exists();
    // Closes and deletes the shared inspector.
    static void endShared();

    ~KxNotesEditor() override;

    QWidget* window() const { return _window; }
    // Shown above owner when one is given, else above the window it stays
    // above now.
    void showWindow(QWidget* owner = nullptr);
    // The window the inspector floats above: the editor it works on, else
    // the document window the user works in; null before either is known.
    QWidget* owner() const;
    // Shows it when hidden, brings it to the front when another window
    // covers it, hides it when it is in full view.
    void toggleWindow();

    // ---- Panels ----
    enum class Panel { Chord, Normal, Expert, MidiMessage, SysEx, Velocity, Basic };
    QWidget* panel(Panel panel) const;
    // The panels in the window now, bottom to top (the basic one first).
    std::vector<Panel> shownPanels() const;

    // ---- The editor worked on ----
    KxSentenceEditor* sentenceEditor() const { return _SentenceEditor; }
    // Follows the window the user works in: its document's editor, or none.
    // Tool windows (this one, the player, the palettes) change nothing.
    void setMainWindow(QWidget* window);
    // Disables everything, then has the editor's first responder enable
    // what applies, and stacks the panels for it.
    void firstResponderChanged();
    // The undo manager of the editor's document (null without an editor).
    vd::UndoManager* windowWillReturnUndoManager() const;

    // ---- Actions passed to the editor ----
    void magniUp();
    void magniDown();
    void chordDivide();
    void chordJoin();
    void swapChord();
    void noteAccentChange(int accent);
    void slurNotes();
    void tieNotes();
    void tripretNotes();
    void changeRest();
    void changePart();
    void reverseStroke();
    void swingNotes();
    // A velocity from the slider or the field: relative while the switch is
    // on (the slider then returns to 0), else absolute.
    void changeVelocity(int value);
    // index is the pop-up's item; 0 (none) disables length and depth.
    void changePitchBendType(int index);
    void changePitchBendLength(int length);
    void changePitchBendDepth(int depth);
    void showPlayer();
    void moveLeft();
    void moveRight();

    // ---- Actions passed to the focused row ----
    // tag 0: the position field, tag 1: the duration field.
    void changePositionDuration(int tag);
    void quantiseAction();
    void changeValue();
    void setNote();
    // False, with the reason shown under the text, when the text is no SysEx
    // message; nothing changes then.
    bool setSysEx();
    QString sysExError() const;
    void setSensitiveChord();
    void setNeedsProgChange();

    // ---- Other operations ----
    void clickRelativeVelocity();
    // The quantise unit's column (0 to 5) and the straight/triplet column.
    void setQuantiseColumns(int unit, int triplet);
    // The space bar starts or stops the player; the arrows move in the chord
    // strip; true when the key was used.
    bool keyDown(int key, const QString& text);

    // ---- KxNoteInspectorInterface ----
    QAbstractButton* chordDivideButton() const override { return o_chordDivide; }
    QAbstractButton* chordJoinButton() const override { return o_chordJoin; }
    QAbstractButton* swapButton() const override { return o_swap; }
    QAbstractButton* normalButton() const override { return o_normal; }
    QAbstractButton* staccatoButton() const override { return o_staccato; }
    QAbstractButton* tenutoButton() const override { return o_tenuto; }
    QAbstractButton* tripretButton() const override { return o_tripret; }
    QAbstractButton* slurButton() const override { return o_slur; }
    QAbstractButton* tieButton() const override { return o_tie; }
    QAbstractButton* restButton() const override { return o_rest; }
    QAbstractButton* partButton() const override { return o_part; }
    QAbstractButton* reverseButton() const override { return o_reverse; }
    QAbstractButton* swingButton() const override { return o_swing; }
    QSlider* velocitySlider() const override { return o_velocity; }
    QLineEdit* velocityText() const override { return o_velocityText; }
    QCheckBox* relativeVelocity() const override { return o_relativeVelocity; }
    QComboBox* pitchBendTypePop() const override { return o_pitchBendType; }
    QSlider* pitchBendLengthSlider() const override { return o_pitchBendLength; }
    QSlider* pitchBendDepthSlider() const override { return o_pitchBendDepth; }
    QLineEdit* expertBar() const override { return o_Exp_bar; }
    QLineEdit* expertBeat() const override { return o_Exp_beat; }
    QLineEdit* expertPosition() const override { return o_Exp_position; }
    QLineEdit* expertDuration() const override { return o_Exp_duration; }
    QAbstractButton* expertQuantiseButton() const override { return o_Exp_quantise; }
    QWidget* expertQuantiseUnit() const override { return o_Exp_quantiseUnit; }
    QWidget* expertTripretQuantise() const override { return o_Exp_tripretQuantise; }
    QLineEdit* messageValue() const override { return o_Mes_value; }
    QComboBox* messageNotePop() const override { return o_Mes_notePop; }
    QAbstractButton* messageNote() const override { return o_Mes_note; }
    void clearMessageNotes() override;
    void addMessageNote(const QString& title, std::shared_ptr<KxNote> note) override;
    std::shared_ptr<KxNote> selectedMessageNote() const override;
    QPlainTextEdit* sysExTextView() const override { return o_Sys_data; }
    QAbstractButton* sysExSet() const override { return o_Sys_set; }
    QCheckBox* sensitiveChord() const override { return o_SensitiveChord; }
    QCheckBox* needProgChange() const override { return o_needsProgChange; }
    int quantiseValue() const override;

    // Every control outlet (the relative-velocity switch among them).
    std::vector<QWidget*> controls() const;

private:
    KxNotesEditor();
    void windowDidLoad();
    void buildPanels();
    void connectActions();
    void disableControls();
    // Shows the window above its owner, in its place.
    void showInPlace();
    void dropOwnerOf(KxOpenEditor* closing);
    void stackPanels(const std::vector<Panel>& above);
    void resizeWindow(const QSize& size);
    // The editor window's focused widget, or null.
    QWidget* editorFirstResponder() const;
    // The focused staff row of the editor, or null.
    KxTrackView* focusedRow() const;
    // A command for the editor, which hands note commands on to its
    // focused row; nothing without an editor.
    void toEditor(const std::string& action, int tag = 0);
    static int intValue(const QLineEdit* field, bool* ok = nullptr);

    // Panels.
    QWidget* o_chordEditor = nullptr;
    QWidget* o_normalNotesEditor = nullptr;
    QWidget* o_expertNotesEditor = nullptr;
    QWidget* o_midiMessageEditor = nullptr;
    QWidget* o_sysExEditor = nullptr;
    QWidget* o_velocityEditor = nullptr;
    QWidget* o_basicView = nullptr;
    // Controls.
    QAbstractButton* o_chordDivide = nullptr;
    QAbstractButton* o_chordJoin = nullptr;
    QAbstractButton* o_swap = nullptr;
    QAbstractButton* o_normal = nullptr;
    QAbstractButton* o_staccato = nullptr;
    QAbstractButton* o_tenuto = nullptr;
    QAbstractButton* o_tripret = nullptr;
    QAbstractButton* o_slur = nullptr;
    QAbstractButton* o_tie = nullptr;
    QAbstractButton* o_rest = nullptr;
    QAbstractButton* o_part = nullptr;
    QAbstractButton* o_reverse = nullptr;
    QAbstractButton* o_swing = nullptr;
    QSlider* o_velocity = nullptr;
    QLineEdit* o_velocityText = nullptr;
    QCheckBox* o_relativeVelocity = nullptr;
    QComboBox* o_pitchBendType = nullptr;
    QSlider* o_pitchBendLength = nullptr;
    QSlider* o_pitchBendDepth = nullptr;
    QLineEdit* o_Exp_bar = nullptr;
    QLineEdit* o_Exp_beat = nullptr;
    QLineEdit* o_Exp_position = nullptr;
    QLineEdit* o_Exp_duration = nullptr;
    QAbstractButton* o_Exp_quantise = nullptr;
    QWidget* o_Exp_quantiseUnit = nullptr;
    QWidget* o_Exp_tripretQuantise = nullptr;
    QButtonGroup* _quantiseUnitGroup = nullptr;
    QButtonGroup* _tripretGroup = nullptr;
    QLineEdit* o_Mes_value = nullptr;
    QComboBox* o_Mes_notePop = nullptr;
    QAbstractButton* o_Mes_note = nullptr;
    QPlainTextEdit* o_Sys_data = nullptr;
    QAbstractButton* o_Sys_set = nullptr;
    QLabel* _sysExError = nullptr;
    QCheckBox* o_SensitiveChord = nullptr;
    QCheckBox* o_needsProgChange = nullptr;

    KxSentenceEditor* _SentenceEditor = nullptr;
    std::vector<std::shared_ptr<KxNote>> _messageNotes;
    std::vector<Panel> _shown;
    QWidget* _window = nullptr;
    vd::ToolWindowOwner* _owner = nullptr;
    bool _framePlaced = false;
    QObject* _context = nullptr;
    std::vector<vd::ObserverToken> _observers;
};
