#pragma once
// The drum-set sheet of a rhythm track: its title and MIDI part, and the
// area where the track's drum map is edited beside the General MIDI drums.
// The map is worked on as a copy while the sheet is open and goes to the
// track only when the sheet is confirmed.

#include <functional>
#include <memory>
#include <vector>

#include "editor/KxSheet.h"
#include "theory/KxStaff.h"

class KxDrumsetDataSource1;
class KxDrumsetDataSource2;
class KxDrumsetTableView;
class KxTrack;
class QComboBox;
class QLineEdit;
class QPushButton;

class KxRhythmSettingSheet : public KxSheet {
public:
    using DrumMap = KxStaff::DrumMap;

    explicit KxRhythmSettingSheet(QWidget* window);

    // Fills the controls and the working map from the track (counting its
    // notes per drum first).
    void initRhythmSettingSheet(KxTrack& track);
    // The working map in lane order; empty while the sheet is closed. The
    // table shows it the other way round, the top lane first.
    DrumMap drumsetMap() const;
    void setDrumsetMap(DrumMap map);
    // Drops the working map when the sheet ends.
    void clearDrumsetMap();
    // The track whose part the drum tables sound on when clicked.
    void setPreviewTrack(std::function<KxTrack*()> track);

    std::string title() const;
    int trackNo() const;

    QLineEdit* o_title_r = nullptr;
    QComboBox* o_trackNo_r = nullptr;
    // Where the drum map and the General MIDI drums are shown.
    QWidget* drumsetArea() const { return _tables; }

    KxDrumsetTableView* o_drumsetTable1 = nullptr;
    KxDrumsetTableView* o_drumsetTable2 = nullptr;
    QPushButton* o_delete = nullptr;
    KxDrumsetDataSource1* drumsetSource() const { return _source1; }

private:
    QWidget* _tables = nullptr;
    KxDrumsetDataSource1* _source1 = nullptr;
    KxDrumsetDataSource2* _source2 = nullptr;
};
