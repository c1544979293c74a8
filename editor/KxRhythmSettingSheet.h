#pragma once
// The drum-set sheet of a rhythm track: its title and MIDI part, and the
// area where the track's drum map is edited beside the General MIDI drums.
// The map is worked on as a copy while the sheet is open and goes to the
// track only when the sheet is confirmed.

#include <memory>
#include <vector>

#include "editor/KxSheet.h"
#include "theory/KxStaff.h"

class KxTrack;
class QComboBox;
class QLineEdit;

class KxRhythmSettingSheet : public KxSheet {
public:
    using DrumMap = KxStaff::DrumMap;

    explicit KxRhythmSettingSheet(QWidget* window);

    // Fills the controls and the working map from the track (counting its
    // notes per drum first).
    void initRhythmSettingSheet(KxTrack& track);
    // The working map in lane order; empty while the sheet is closed.
    const DrumMap& drumsetMap() const { return _drumsetMap; }
    void setDrumsetMap(DrumMap map) { _drumsetMap = std::move(map); }
    // Drops the working map when the sheet ends.
    void clearDrumsetMap() { _drumsetMap.clear(); }

    std::string title() const;
    int trackNo() const;

    QLineEdit* o_title_r = nullptr;
    QComboBox* o_trackNo_r = nullptr;
    // Where the drum map and the General MIDI drums are shown.
    QWidget* drumsetArea() const { return _tables; }

private:
    QWidget* _tables = nullptr;
    DrumMap _drumsetMap;
};
