#pragma once
// The instrument setting sheet: title, MIDI part, transposition, staff type,
// octave shift, view type and note range of a track. The same sheet proposes
// a new track (initInstSettingSheetForNew with true), whose view type may be
// chosen among note, expert and rhythm; an existing track's view type is
// shown but not changed.

#include <optional>
#include <string>

#include "editor/KxSheet.h"

class KxSentence;
class KxTrack;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QRadioButton;

class KxInstrumentSettingSheet : public KxSheet {
public:
    static constexpr int kParts = 32;
    // The transposition pop-up's title for none.
    static constexpr const char* kNoTransposition = "  ";

    explicit KxInstrumentSettingSheet(QWidget* window);

    // Fills the controls for the track (and, for a new one, for the sentence
    // it joins); a new track starts from the track's transposition and staff.
    void initInstSettingSheetForNew(bool isNew, const KxTrack& track, const KxSentence& sentence);
    // The view-type cells' action in a new track's sheet.
    void changeViewType();
    bool isForNew() const { return _forNew; }

    // What the sheet holds now.
    std::string title() const;
    int trackNo() const;
    // Nullopt for no transposition.
    std::optional<std::string> keyShift() const;
    QString keyShiftTitle() const;
    int staffType() const;
    std::optional<int> octShift() const;
    int viewType() const;
    std::string noteRangeName() const;

    // Sets the item titled so (added when the layout lacks it).
    static void selectTitle(QComboBox* popUp, const QString& title);

    QLineEdit* o_title = nullptr;
    QComboBox* o_trackNo = nullptr;
    QComboBox* o_transInst = nullptr;
    QComboBox* o_staffType = nullptr;
    QLineEdit* o_octaveShift = nullptr;
    QButtonGroup* o_viewType = nullptr;
    QComboBox* o_noteRange = nullptr;
    QRadioButton* viewTypeCell(int tag) const;

protected:
    bool validate() const override;

private:
    void setViewTypeCellsEnabled(bool enabled);
    bool _forNew = false;
};
