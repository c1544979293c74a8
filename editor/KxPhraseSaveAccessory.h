#pragma once
// The controls the phrase save dialog shows under its file list: the
// phrase's style, its kind (plain, walking bass, fills), the program and
// bank sent before an audition, and the part it auditions on. Between two
// dialogs it waits, hidden, in a holder window of the editor.

#include <QWidget>
#include <string>

class QComboBox;
class QSpinBox;

class KxPhraseSaveAccessory : public QWidget {
public:
    explicit KxPhraseSaveAccessory(QWidget* parent = nullptr);

    // Fills the controls for the instrument type t (0..5) the dialog opens
    // for: the 128 General MIDI programs for t > 1, the drum sets for t 0
    // or 1; banks 0; the audition part of type t (the first for t 0); the
    // first style and kind.
    void prepare(int type);

    std::string style() const;
    // The selected kind's tag: 1 walking bass, 2 fills, 0 plain.
    int phraseType() const;
    // The index of the selected program item (0 when none is).
    int programIndex() const;
    int bank00() const;
    int bank32() const;
    // The user-defaults key of the audition part chosen.
    std::string rehearsalKey() const;

    QComboBox* o_phraseStyle = nullptr;
    QComboBox* o_phraseType = nullptr;
    QComboBox* o_phraseProg_no = nullptr;
    QSpinBox* o_phraseProg_b00 = nullptr;
    QSpinBox* o_phraseProg_b32 = nullptr;
    QComboBox* o_phraseTrack = nullptr;
};
