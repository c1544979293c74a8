#pragma once
// The controls of the notes inspector as the staff rows see them: a row
// brings them in line with its selection (enabling, filling) whenever the
// selection changes, and reads the relative-velocity switch and the
// quantise grid. The inspector window lives above the rows (in the editor)
// and registers itself here when it is made; before that shared() is null
// and the rows have nothing to fill. Main thread only.

#include <QString>
#include <memory>

#include "views/KxNoteControls.h"

class KxNote;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSlider;
class QWidget;

// It answers the rows' widget-free note controls through its widgets.
class KxNoteInspectorInterface : public KxNoteControls {
public:
    ~KxNoteInspectorInterface() override;

    // The inspector, or null while none exists.
    static KxNoteInspectorInterface* shared();
    static void setShared(KxNoteInspectorInterface* inspector);

    // Chord strip.
    virtual QAbstractButton* chordDivideButton() const = 0;
    virtual QAbstractButton* chordJoinButton() const = 0;
    virtual QAbstractButton* swapButton() const = 0;
    // Marks of notes and rests.
    virtual QAbstractButton* normalButton() const = 0;
    virtual QAbstractButton* staccatoButton() const = 0;
    virtual QAbstractButton* tenutoButton() const = 0;
    virtual QAbstractButton* tripretButton() const = 0;
    virtual QAbstractButton* slurButton() const = 0;
    virtual QAbstractButton* tieButton() const = 0;
    virtual QAbstractButton* restButton() const = 0;
    virtual QAbstractButton* partButton() const = 0;
    virtual QAbstractButton* reverseButton() const = 0;
    virtual QAbstractButton* swingButton() const = 0;
    // Velocity (20 to 100, or -20 to +20 while relative) and pitch bend.
    virtual QSlider* velocitySlider() const = 0;
    virtual QLineEdit* velocityText() const = 0;
    virtual QCheckBox* relativeVelocity() const = 0;
    // Item index i carries the curve type i as its data (0 is none).
    virtual QComboBox* pitchBendTypePop() const = 0;
    virtual QSlider* pitchBendLengthSlider() const = 0;
    virtual QSlider* pitchBendDepthSlider() const = 0;
    // Expert rows: the place of the first selected container, the grid.
    virtual QLineEdit* expertBar() const = 0;
    virtual QLineEdit* expertBeat() const = 0;
    virtual QLineEdit* expertPosition() const = 0;
    virtual QLineEdit* expertDuration() const = 0;
    virtual QAbstractButton* expertQuantiseButton() const = 0;
    // The two grid choices, each a group of buttons in one box.
    virtual QWidget* expertQuantiseUnit() const = 0;
    virtual QWidget* expertTripretQuantise() const = 0;
    // MIDI messages.
    virtual QLineEdit* messageValue() const = 0;
    virtual QComboBox* messageNotePop() const = 0;
    virtual QAbstractButton* messageNote() const = 0;
    // The key-pressure note pop-up: one item per note, the note carried with it.
    virtual void clearMessageNotes() = 0;
    virtual void addMessageNote(const QString& title, std::shared_ptr<KxNote> note) = 0;
    virtual std::shared_ptr<KxNote> selectedMessageNote() const = 0;
    // SysEx.
    virtual QPlainTextEdit* sysExTextView() const = 0;
    virtual QAbstractButton* sysExSet() const = 0;
    // Phrase containers.
    virtual QCheckBox* sensitiveChord() const = 0;
    virtual QCheckBox* needProgChange() const = 0;

    // The grid of expert and rhythm rows, in ticks.
    virtual int quantiseValue() const = 0;

    // ---- KxNoteControls ----
    void setControlEnabled(Control control, bool enabled) final;
    bool isRelativeVelocity() const final;
    void setVelocitySliderValue(int value) final;
    void setVelocityText(const std::string& text) final;
    int selectPitchBendType(int type) final;
    void setPitchBendLengthValue(int length) final;
    void setPitchBendDepthValue(int depth) final;
};
