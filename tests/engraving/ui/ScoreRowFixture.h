/*
 * Builds a one-track sentence with a note row on it, then engraves and paints that row into an
 * image that tests probe by pixel. A test calls show() first, since the track, row and engraving
 * it sets up are used by the other helpers. Notes are added next, and engraveAndRender() comes
 * last. Stem positions read the engraving's results, so they mean something only after that pass.
 */
#pragma once
// The score tests' row: a note row of a track the fake editor shows, with
// the score drawing attached and the engraving passes run on demand.

#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <string>

#include "engraving/KxEngraver.h"
#include "engraving/KxRowEngraving.h"
#include "engraving/ui/KxScoreDrawing.h"
#include "model/KxPatternContainer.h"
#include "tests/views/qt/ViewsTestSupport.h"
#include "views/KxChordNoteView.h"
#include "views/KxNoteTrackView.h"

namespace scoretest {

using namespace modeltest;
using namespace viewstest;

// A note row of a track the fake editor shows, with the score drawing
// attached and the engraving passes run on demand.
class ScoreRow : public ::testing::Test {
protected:
    void show(int numerator, int denominator, int staffType = KxTrackGeometry::kTrebleStaff, int bars = 4,
              int viewType = 0) {
        // On a repeated call the old track lets go of its row before both are replaced.
        if (track) track->setNoteView(nullptr);
        sentence = std::make_unique<FakeSentence>(false, numerator, denominator, bars);
        track = sentence->addTrack(viewType);
        track->setStaffType(staffType, false);
        editor.shown = sentence.get();
        // View type 1 gets the chord-note row; any other value gets the plain note row.
        if (viewType == 1)
            row = std::make_unique<KxChordNoteView>();
        else
            row = std::make_unique<KxNoteTrackView>();
        row->setSentenceEdtior(&editor);
        row->setInstrument(track.get());
        track->setNoteView(row.get());
        row->resize(KxTrackGeometry::sentenceWidth(1.0, numerator, denominator, bars), int(row->height()));
        engraving = KxScoreDrawing::attach(*row);
    }
    void TearDown() override {
        // Members die in reverse order of declaration, the row before the track, so the track must
        // drop its pointer to the row first.
        if (track) track->setNoteView(nullptr);
    }

    template <class C = KxNoteContainer>
    std::shared_ptr<C> add(int kind, const std::string& name, int oct, int bar, int beat, int pos,
                                         int duration, int vcoeff = 80) {
        auto c = std::make_shared<C>();
        c->setKind(kind);
        c->setVcoeff(vcoeff);
        c->setTrack(track.get());
        c->setBar_noUndo(bar, beat, pos, duration);
        c->setNote_noUndo(std::make_shared<KxNote>(name, oct, 100, KxNote::kPlain));
        track->addContents(c);
        // The caller can still set ties, slurs or a part on the returned container before
        // engraving.
        return c;
    }
    std::shared_ptr<KxNoteContainer> note(const std::string& name, int oct, int bar, int beat, int pos, int duration,
                                          int vcoeff = 80) {
        return add(KxContainer::kNote, name, oct, bar, beat, pos, duration, vcoeff);
    }

    QImage engraveAndRender(const QString& name) {
        // Bounds are reset once the notes are in place, then the engraving is computed, and only
        // then is the row painted.
        row->resetContainersBounds();
        KxEngraver(*row, *engraving).engraveAll();
        QImage image = renderOf(*row);
        save(image, name);
        return image;
    }

    int x(int bar, int beat, int pos) const { return row->convertXposFrombar(bar, beat, pos); }
    double y(const std::shared_ptr<KxNoteContainer>& c) const {
        return row->convertHeightFromNote(c->note(), c->bar()).height;
    }
    const KxContainerEngraving& of(const std::shared_ptr<KxNoteContainer>& c) const { return engraving->of(c.get()); }
    int stemX(const std::shared_ptr<KxNoteContainer>& c) const {
        // An up stem stands 14 px right of the note's x, a down stem 6: with x at 100, 114 or 106.
        return x(c->bar(), c->beat(), c->position()) + (of(c).direction == KxContainerEngraving::kStemUp ? 14 : 6);
    }

    FakeSentenceEditor editor;
    std::unique_ptr<FakeSentence> sentence;
    std::shared_ptr<KxTrack> track;
    std::unique_ptr<KxTrackView> row;
    std::shared_ptr<KxRowEngraving> engraving;
};

// Ink in a y-up box, staff lines (one pixel row each) left out.
inline int inkOffStaff(const QImage& image, int x0, int y0, int w, int h) {
    int ink = 0;
    for (int yy = y0; yy < y0 + h; ++yy) {
        // Skips rows 48, 56, 64, 72 and 80, along with any symbol's ink on them. A box from 50
        // with height 24 counts 21 of its rows.
        if (yy % 8 == 0 && yy >= 48 && yy <= 80) continue;
        ink += inkIn(image, x0, yy, w, 1);
    }
    return ink;
}

}  // namespace scoretest
