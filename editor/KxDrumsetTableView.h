#pragma once
// A table of the drum-set sheet. A click on a row sounds its drum once on
// the MIDI part of the track the sheet edits, then the table handles the
// click as usual (selection, dragging, editing). The General MIDI table is
// the one of tag 1; the others show a KxDrumsetDataSource1.

#include <QTableView>
#include <cstdint>
#include <functional>

class KxPercussionInfo;
class KxSentenceEditor;
class KxTrack;

class KxDrumsetTableView : public QTableView {
public:
    // The track whose part a preview sounds on; null: no preview.
    using TrackSource = std::function<KxTrack*()>;

    explicit KxDrumsetTableView(QWidget* parent = nullptr);

    KxSentenceEditor* o_sentenceEditor = nullptr;
    int tag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }
    void setTrackSource(TrackSource source) { _track = std::move(source); }

    // The drum of a row of this table, or null.
    const KxPercussionInfo* drumAt(int row) const;
    // Sounds the drum of the row on the track's destination and channel;
    // whether there was a drum and a track to sound it.
    bool preview(int row);
    // The drum, 60 ticks at 120 beats a minute from now, on that destination
    // and channel; nothing without a track.
    static void oneshotPlay(const KxPercussionInfo& drum, KxTrack* track, std::uint32_t destId, int channel);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // The payload of the selected rows; the rows stay where they are (the
    // data source moves them on the drop).
    void startDrag(Qt::DropActions supportedActions) override;

private:
    int _tag = 0;
    TrackSource _track;
};
