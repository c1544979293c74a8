/*
 * Edits a working copy of a track's drum map in one table, with a second, drag-only table beside
 * it to take drums from. initRhythmSettingSheet fills the title, part and map from the track; the
 * getters then give the edited values to the caller, as nothing here writes them back. The map
 * lives in the first data source in display order, the reverse of lane order, and is turned round
 * on each way in and out. clearDrumsetMap empties it afterwards.
 */
#include "editor/KxRhythmSettingSheet.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "editor/KxDrumsetDataSource1.h"
#include "editor/KxDrumsetDataSource2.h"
#include "editor/KxDrumsetTableView.h"
#include "editor/KxInstrumentSettingSheet.h"
#include "model/KxTrack.h"
#include "theory/KxPercussionInfo.h"

KxRhythmSettingSheet::KxRhythmSettingSheet(QWidget* window) : KxSheet(window, localized("Drum Set Setting")) {
    setObjectName("rhythmSettingSheet");
    auto* form = new QFormLayout;
    body()->addLayout(form);
    o_title_r = new QLineEdit(this);
    o_title_r->setObjectName("title");
    form->addRow(localized("Title:"), o_title_r);
    o_trackNo_r = new QComboBox(this);
    o_trackNo_r->setObjectName("trackNo");
    // The item's index is the zero-based part number that trackNo() returns; only the label counts
    // from 1, so part 9 reads Track-10.
    for (int part = 0; part < KxInstrumentSettingSheet::kParts; ++part)
        o_trackNo_r->addItem(localized("Track-%1").arg(part + 1));
    form->addRow(localized("MIDI Part:"), o_trackNo_r);

    // The two drum tables sit here side by side.
    _tables = new QFrame(this);
    _tables->setObjectName("drumsetTables");
    static_cast<QFrame*>(_tables)->setFrameShape(QFrame::StyledPanel);
    _tables->setMinimumSize(420, 260);
    auto* columns = new QHBoxLayout(_tables);

    _source1 = new KxDrumsetDataSource1(this);
    _source2 = new KxDrumsetDataSource2(this);
    auto* mapColumn = new QVBoxLayout;
    mapColumn->addWidget(new QLabel(localized("Drum set of the track:"), _tables));
    o_drumsetTable1 = new KxDrumsetTableView(_tables);
    o_drumsetTable1->setObjectName("drumsetTable1");
    o_drumsetTable1->setModel(_source1);
    o_drumsetTable1->setAcceptDrops(true);
    o_drumsetTable1->setDragDropMode(QAbstractItemView::DragDrop);
    o_drumsetTable1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    mapColumn->addWidget(o_drumsetTable1, 1);
    o_delete = new QPushButton(localized("Delete"), _tables);
    o_delete->setObjectName("deleteDrum");
    // Starts disabled, as no drum is selected yet. Both data sources are given this button, but a
    // click deletes through the first one only.
    o_delete->setEnabled(false);
    mapColumn->addWidget(o_delete, 0, Qt::AlignLeft);
    _source1->o_delete = o_delete;
    _source1->setView(o_drumsetTable1);
    connect(o_delete, &QPushButton::clicked, _source1, [this] { _source1->deleteDrumset(); });

    auto* gmColumn = new QVBoxLayout;
    gmColumn->addWidget(new QLabel(localized("General MIDI drums:"), _tables));
    o_drumsetTable2 = new KxDrumsetTableView(_tables);
    o_drumsetTable2->setObjectName("drumsetTable2");
    o_drumsetTable2->setTag(1);
    o_drumsetTable2->setModel(_source2);
    // Drums can be dragged out of this table but not dropped into it, so its list cannot be
    // rearranged by a drag.
    o_drumsetTable2->setDragDropMode(QAbstractItemView::DragOnly);
    o_drumsetTable2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _source2->o_delete = o_delete;
    gmColumn->addWidget(o_drumsetTable2, 1);

    for (KxDrumsetTableView* table : {o_drumsetTable1, o_drumsetTable2}) {
        table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        table->setMinimumSize(220, 320);
    }
    columns->addLayout(mapColumn, 1);
    columns->addLayout(gmColumn, 1);
    body()->addWidget(_tables, 1);
}

void KxRhythmSettingSheet::initRhythmSettingSheet(KxTrack& t) {
    // Runs before the copies are made: counts stored afterwards would reach only the track's own
    // drums.
    t.setNoOfNotesToDrumsetMap();
    // Private copies: renames and exchanges reach the track only on OK.
    DrumMap working;
    // Null entries are skipped, so the working map can be shorter than the track's and a lane's
    // index can differ between the two.
    for (const auto& drum : t.drumsetMap())
        if (drum) working.push_back(KxDrumsetDataSource1::workingCopy(*drum));
    setDrumsetMap(std::move(working));
    o_title_r->setText(QString::fromStdString(t.title()));
    o_title_r->setFocus();
    o_title_r->selectAll();
    // A part number outside the list is held to its ends: -1 shows the first part, kParts or more
    // the last. trackNo() then returns the part shown, not the track's number.
    o_trackNo_r->setCurrentIndex(std::clamp(t.trackNo(), 0, KxInstrumentSettingSheet::kParts - 1));
    for (KxDrumsetTableView* table : {o_drumsetTable1, o_drumsetTable2}) {
        table->clearSelection();
        table->setCurrentIndex({});
        table->scrollToTop();
    }
}

// Reverses a local list, so the table's own order stays as it is. Rows C, B, A come back as lanes
// A, B, C.
KxRhythmSettingSheet::DrumMap KxRhythmSettingSheet::drumsetMap() const {
    DrumMap lanes = _source1->drumsetMap();
    std::reverse(lanes.begin(), lanes.end());
    return lanes;
}

// Lanes A, B, C become rows C, B, A. This and drumsetMap() must reverse alike; if just one did,
// the drums would change order each time the map went through the sheet.
void KxRhythmSettingSheet::setDrumsetMap(DrumMap map) {
    std::reverse(map.begin(), map.end());
    _source1->setDrumsetMap(std::move(map));
}

void KxRhythmSettingSheet::clearDrumsetMap() { _source1->setDrumsetMap({}); }

// The first table gets a copy and the second takes the original; moving it in the first call would
// leave the second table with an empty function.
void KxRhythmSettingSheet::setPreviewTrack(std::function<KxTrack*()> track) {
    o_drumsetTable1->setTrackSource(track);
    o_drumsetTable2->setTrackSource(std::move(track));
}

std::string KxRhythmSettingSheet::title() const { return o_title_r->text().toStdString(); }
// With no item selected the index is -1, which is returned as part 0.
int KxRhythmSettingSheet::trackNo() const { return std::max(0, o_trackNo_r->currentIndex()); }
