/*
 * Turns the selected sentence into prepared pages and paints them one at a time. A count clears
 * the old pages and engravings, collects the expanded tracks, fixes the bar grid, asks
 * KxPrintLayout for page plans and makes one widget with a paint callback per placement. Staff
 * rows take their curves and note painter from an engraving made on first use and shared by the
 * track's rows. The count must come before drawing, since drawRect finds only pages already built
 * and drops them after the last.
 */
#include "engraving/ui/print/KxPrintView.h"

#include <QPainter>
#include <algorithm>

#include "engraving/KxEngraver.h"
#include "engraving/KxPrintGeometry.h"
#include "engraving/KxRowEngraving.h"
#include "engraving/ui/KxScoreDrawing.h"
#include "engraving/ui/print/KxPrintChordNameView.h"
#include "engraving/ui/print/KxPrintChordNoteView.h"
#include "engraving/ui/print/KxPrintClefView.h"
#include "engraving/ui/print/KxPrintNoteTrackView.h"
#include "engraving/ui/print/KxPrintRhythmClefView.h"
#include "engraving/ui/print/KxPrintRhythmTrackView.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxTrack.h"
#include "views/KxRhythmTrackView.h"
#include "views/KxSentenceEditorInterface.h"
#include "views/KxTrackDrawing.h"
#include "views/KxTrackGeometry.h"

namespace {

constexpr int kDrumViewType = 3;
constexpr int kChordNoteViewType = 1;

// The drum test comes first, so a drum track keeps the rhythm height whatever its staff type.
// Layout and engraving both use this value and must agree, or notes would miss their staff.
double rowHeightOf(const KxTrack& track) {
    if (track.viewType() == kDrumViewType) return KxRhythmTrackView::rhythmHeight;
    return track.staffType() == KxTrackGeometry::kGrandStaff ? KxTrackGeometry::grandStaffHeight
                                                              : KxTrackGeometry::singleStaffHeight;
}

// Moves a curve left by dx, from the track-wide grid to that of one row. The seven points run from
// start to end through the middle; heights stay as they are.
KxTrackCurve shifted(const KxSlurInfo& s, double dx) {
    auto m = [dx](vd::Point p) { return vd::Point{p.x - dx, p.y}; };
    return {m(s.slurStart()),   m(s.slurStartControl()), m(s.slurMidControl1()), m(s.slurMid()),
            m(s.slurMidControl2()), m(s.slurEndControl()), m(s.slurEnd())};
}

}  // namespace

// A track's engraving of the run, on the print grid with bar 1 at x 0.
struct KxPrintView::TrackEngraving {
    KxTrack* track = nullptr;
    // Shared because the note painters of the staff rows hold it too, so it outlives the clearing
    // of _engravings for as long as a row needs it.
    std::shared_ptr<KxRowEngraving> state = std::make_shared<KxRowEngraving>();
};

KxPrintView::KxPrintView(vd::Size imageable, double headerWidth, double scale, bool landscape)
    : _frame{std::max(1.0, imageable.width), std::max(1.0, imageable.height)},
      _headerWidth(headerWidth),
      _scale(KxPrintLayout::validScalingFactor(scale)),
      _landscape(landscape) {}

KxPrintView::~KxPrintView() = default;

bool KxPrintView::knowsPageRange(int& first, int& count) {
    first = 1;
    // _noOfPages is set here and not in makePrintPageInfo. drawRect compares against it to find
    // the last page, so a run that skips this call would drop its pages too early.
    count = _noOfPages = makePrintPageInfo();
    return true;
}

vd::Rect KxPrintView::rectForPage(int) const { return {0, 0, _frame.width, _frame.height}; }

int KxPrintView::makePrintPageInfo() {
    // A run starts from no pages: a second count (a preview, then the print)
    // must not show the pages of the first.
    clearPageViews();
    // Engravings are looked up by track pointer alone, so without this a second count would reuse
    // curves and notes engraved before an edit.
    _engravings.clear();
    KxSentenceProtocol* sentence = _sentenceEditor ? _sentenceEditor->selectedSentence() : nullptr;
    if (!sentence) return 0;
    std::vector<KxTrack*> tracks;
    for (const auto& t : sentence->instruments())
        if (t && t->isExpand()) tracks.push_back(t.get());
    if (tracks.empty()) return 0;
    if (tracks.size() == 1) return makePageInfoBySingleInst(tracks.front());
    return makePageInfoByMultiplexInstruments(tracks);
}

// Unlike makePrintPageInfo, the two builders below clear nothing: called directly, they add their
// pages after those already there.
int KxPrintView::makePageInfoBySingleInst(KxTrack* track) { return track ? build({track}, true) : 0; }

int KxPrintView::makePageInfoByMultiplexInstruments(const std::vector<KxTrack*>& tracks) {
    std::vector<KxTrack*> live;
    for (KxTrack* t : tracks)
        if (t) live.push_back(t);
    return live.empty() ? 0 : build(live, false);
}

int KxPrintView::build(const std::vector<KxTrack*>& tracks, bool single) {
    KxSentenceProtocol* sentence = _sentenceEditor ? _sentenceEditor->selectedSentence() : nullptr;
    if (!sentence) return 0;
    // Pages are laid out at twice the imageable size and halved when drawn: 500 x 700 points give
    // a layout of 1000 x 1400 units.
    const vd::Size layoutSize{2 * _frame.width, 2 * _frame.height};
    // The grid has to be fixed before any row is made, because the staff rows, the chord names and
    // the engraving all read their bar and beat lengths from it.
    _grid = KxPrintRowGrid::forWidth(KxPrintRowGrid::availableWidth(_frame.width, _headerWidth),
                                     sentence->numeratorOfTimeSig(), sentence->denominatorOfTimeSig());
    const KxPrintLayout layout(_frame, _headerWidth, _grid, sentence->noOfBars());
    std::vector<KxPrintTrackHeights> heights;
    for (KxTrack* t : tracks) heights.push_back({rowHeightOf(*t), rowHeightOf(*t)});
    const std::vector<KxPrintPagePlan> plans = single ? layout.singleTrack(heights.front()) : layout.multiTrack(heights);

    // Remembers where this call's pages begin, so that the return value counts only the pages
    // added here.
    const int first = int(_pageViews.size());
    for (const KxPrintPagePlan& plan : plans) {
        auto page = std::make_unique<KxPrintPageView>(layoutSize);
        page->title().setSentenceEditor(_sentenceEditor);
        page->title().setDocumentName(_documentName);
        for (const KxPrintRowPlacement& placement : plan.rows) {
            KxTrack* track = tracks[std::size_t(std::clamp(placement.track, 0, int(tracks.size()) - 1))];
            std::function<void(QPainter&)> paint;
            std::unique_ptr<QWidget> view;
            switch (placement.kind) {
                case KxPrintRowPlacement::Kind::Header: view = makeHeader(track, placement, paint); break;
                case KxPrintRowPlacement::Kind::Staff: view = makeStaff(track, placement, paint); break;
                case KxPrintRowPlacement::Kind::ChordName: view = makeChordNames(track, placement, paint); break;
            }
            // The bar line closing a staff row is a unit wide.
            const double overhang = placement.kind == KxPrintRowPlacement::Kind::Staff ? 1 : 0;
            // The callback holds a plain pointer to its widget. Handing both to the same page row
            // keeps that pointer valid, even when the row list grows, since the widget itself
            // stays put on the heap.
            page->addRow(std::move(view), placement.frame, std::move(paint), overhang);
        }
        _pageViews.push_back(std::move(page));
    }
    return int(_pageViews.size()) - first;
}

// The returned reference survives later additions, because the vector holds pointers and growing
// it does not move the engravings.
KxPrintView::TrackEngraving& KxPrintView::engravingOf(KxTrack* track) {
    for (auto& e : _engravings)
        if (e->track == track) return *e;
    auto e = std::make_unique<TrackEngraving>();
    e->track = track;
    // Once per track and run, over every bar: the rows of the track show
    // parts of it. The passes only write the run's own engraving state.
    KxPrintGeometry geometry(_sentenceEditor, track);
    // Spacing, first bar and row height must be set before engraveAll, which works from this
    // geometry. Bar 1 is the origin for every row; makeStaff shifts the results.
    geometry.setBeatLength(_grid.beatLength);
    geometry.setTopBar(1);
    geometry.setRowHeight(rowHeightOf(*track));
    KxEngraver(geometry, *e->state, KxEngraver::printRowKindOfViewType(track->viewType())).engraveAll();
    ++_engravingRuns;
    _engravings.push_back(std::move(e));
    return *_engravings.back();
}

std::unique_ptr<QWidget> KxPrintView::makeHeader(KxTrack* track, const KxPrintRowPlacement& placement,
                                                 std::function<void(QPainter&)>& paint) {
    if (track->viewType() == kDrumViewType) {
        auto header = std::make_unique<KxPrintRhythmClefView>();
        header->setSentenceEdtior(_sentenceEditor);
        header->setInstrument(track);
        header->setNeedsTimeSig(placement.needsTimeSig);
        header->setNeedsTitle(placement.needsTitle);
        header->setNeedsLink(placement.needsLink);
        header->resetDrumMap();
        paint = [v = header.get()](QPainter& p) { v->render(p); };
        return header;
    }
    auto header = std::make_unique<KxPrintClefView>();
    header->setSentenceEdtior(_sentenceEditor);
    header->setInstrument(track);
    header->setNeedsTimeSig(placement.needsTimeSig);
    header->setNeedsTitle(placement.needsTitle);
    header->setNeedsLink(placement.needsLink);
    paint = [v = header.get()](QPainter& p) { v->render(p); };
    return header;
}

std::unique_ptr<QWidget> KxPrintView::makeStaff(KxTrack* track, const KxPrintRowPlacement& placement,
                                                std::function<void(QPainter&)>& paint) {
    std::unique_ptr<KxPrintTrackView> staff;
    if (track->viewType() == kChordNoteViewType)
        staff = std::make_unique<KxPrintChordNoteView>();
    else if (track->viewType() == kDrumViewType)
        staff = std::make_unique<KxPrintRhythmTrackView>();
    else
        staff = std::make_unique<KxPrintNoteTrackView>();
    staff->setSentenceEdtior(_sentenceEditor);
    staff->setInstrument(track);
    staff->setTopBar(placement.topBar);
    staff->setBarLength(_grid.barLength);
    staff->setBeatLength(_grid.beatLength);

    const TrackEngraving& e = engravingOf(track);
    // Distance from bar 1 to the row's first bar. With bars 200 wide and a row starting at bar 5,
    // dx is 800, so a curve point at x 850 lands at x 50 of the row.
    const double dx = double(placement.topBar - 1) * _grid.barLength;
    std::vector<KxTrackCurve> slurs, ties;
    // Every curve of the track goes to each of its rows, for both parts and both clefs. Those
    // outside the row are cut off by the page's clip, and one that crosses a row break shows a
    // piece in both rows.
    for (int part : {0, 1}) {
        for (bool inGclef : {true, false}) {
            for (const KxSlurInfo& s : e.state->slurInfos(part, inGclef)) slurs.push_back(shifted(s, dx));
            for (const KxSlurInfo& t : e.state->tieInfos(part, inGclef)) ties.push_back(shifted(t, dx));
        }
    }
    staff->setSlurInfos(std::move(slurs));
    staff->setTieInfos(std::move(ties));
    // Captures the shared state by value, not the TrackEngraving, so painting does not depend on
    // the _engravings list. Chord note rows use the engraving only in pattern display; otherwise
    // they are drawn from the view alone.
    staff->setNotePainter([state = e.state](KxTrackView& view, YUpPainter& painter, const QRectF& dirty) {
        if (view.rowClass() != KxTrackView::RowClass::ChordNote)
            KxScoreDrawing::drawPrintNote(painter, view, *state, dirty);
        else if (view.instrument() && view.instrument()->isPatternDisplay())
            KxScoreDrawing::drawPrintPattern(painter, view, *state, dirty);
        else
            KxScoreDrawing::drawChordNotes(painter, view, dirty);
    });
    paint = [v = staff.get()](QPainter& p) { v->printRow(p); };
    return staff;
}

std::unique_ptr<QWidget> KxPrintView::makeChordNames(KxTrack* track, const KxPrintRowPlacement& placement,
                                                     std::function<void(QPainter&)>& paint) {
    auto names = std::make_unique<KxPrintChordNameView>();
    names->setSentenceEdtior(_sentenceEditor);
    names->setInstrument(track);
    names->setTopBar(placement.topBar);
    names->setBarLength(_grid.barLength);
    names->setBeatLength(_grid.beatLength);
    paint = [v = names.get()](QPainter& p) { v->printRow(p); };
    return names;
}

KxPrintPageView* KxPrintView::makePrintImageInView(int page) {
    // Pages count from 1 and the vector from 0; page 0 and pages past the end give null, which
    // drawRect reports as false.
    if (page < 1 || page > int(_pageViews.size())) return nullptr;
    return _pageViews[std::size_t(page - 1)].get();
}

bool KxPrintView::drawRect(QPainter& painter, int page) {
    KxPrintPageView* view = makePrintImageInView(page);
    if (view) {
        painter.save();
        // In portrait a page drawn smaller keeps to the top of the paper.
        const double H = _frame.height;
        // Turns the y-up origin of the scaled page into a y-down top edge. With H 800 and scale
        // 0.5 the page is 400 high: an origin of 400 gives top 0, an origin of 0 gives top 400.
        const double top = H - KxPrintLayout::pageOriginY(H, _scale, _landscape) - H * _scale;
        // The shift comes before the scaling because top is in points; the other way round it
        // would be scaled as well.
        painter.translate(0, top);
        painter.scale(0.5 * _scale, 0.5 * _scale);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        view->draw(painter, page);
        painter.restore();
    }
    // Once the last page is drawn, drawing any page again returns false until the pages are
    // rebuilt. This must follow the drawing, since it destroys the page that view points to.
    if (view && page >= _noOfPages) clearPageViews();
    return view != nullptr;
}
