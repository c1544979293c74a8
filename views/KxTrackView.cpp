/*
 * Ties one staff row's widget to the track it shows, paints the row and passes engraving requests
 * on. Taking a track stores the pointer, a weak hold on its life and the notification observers
 * together; when the shown sentence's tracks change, the hold decides whether the row keeps the
 * track or lets it go. Painting runs from paintEvent or render through drawRect to overridable
 * parts, most of which hand a fresh drawingRow snapshot to the shared drawing core. The engraving
 * calls go through one factory shared by all rows, and do nothing until it is installed.
 */
#include "views/KxTrackView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

#include "drawing/YUpPainter.h"
#include "model/KxChordContainer.h"
#include "model/KxNoteContainer.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxTrack.h"
#include "model/ModelNotifications.h"
#include "views/KxSentenceEditorInterface.h"

// With the opaque attribute Qt does not clear the background before a repaint, so paintEvent has
// to fill the whole dirty area itself before drawing.
KxTrackView::KxTrackView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The observers' callbacks capture this row, so they must be removed before it is destroyed.
KxTrackView::~KxTrackView() { observeTrack(false); }

// The editor is also the geometry's host, the source of zoom and shown sentence, so both pointers
// are set together.
void KxTrackView::setSentenceEdtior(KxSentenceEditorInterface* editor) {
    _sentenceEdtior = editor;
    setHost(editor);
    update();
}

void KxTrackView::setInstrument(KxTrack* track) {
    // ---- Selection and mouse: a selection belongs to the track it was made
    // in; a pooled row taken for another track must not drag or edit it.
    if (track != instrument()) {
        // Cleared directly, without undo actions. Setting the same track again skips this and
        // keeps the selection.
        _selectedContainer.clear();
        _selectedBeats.clear();
        _rubberbandContainers.clear();
        _moveingContainer = nullptr;
    }
    // Qualified because this method hides the base's; a plain call would recurse.
    KxTrackGeometry::setInstrument(track);
    _hold.set(track);
    // Null removes the observers. A release started by the track-list observer also arrives here,
    // while that observer's callback is still running.
    observeTrack(track != nullptr);
    update();
}

// ---- The track's lifetime ----

KxTrack* KxTrackView::heldInstrument() {
    // Until the verdict is Keep, this pointer may refer to a freed track and must not be followed.
    // Unknown also answers null but leaves the track set, so a later call can still return it once
    // a sentence is shown.
    KxTrack* track = instrument();
    if (!track) return nullptr;
    switch (_hold.verdict(track, selectedSentence())) {
        case KxTrackHold::Verdict::Keep: return track;
        case KxTrackHold::Verdict::Unknown: return nullptr;
        case KxTrackHold::Verdict::LetGo: break;
    }
    releaseInstrument();
    return nullptr;
}

void KxTrackView::releaseInstrument() {
    KxTrack* track = instrument();
    if (!track) return;
    // isGone must be tested first, since reading noteView would follow a freed track. The
    // comparison leaves the track alone when another view has become its noteView.
    if (!_hold.isGone() && track->noteView() == static_cast<KxTrackViewProtocol*>(this)) track->setNoteView(nullptr);
    setInstrument(nullptr);
}

bool KxTrackView::isChordOfShownSentence(const void* sender) const {
    const KxSentenceProtocol* s = selectedSentence();
    const KxTrack* chords = s ? s->chordTrack() : nullptr;
    if (!chords) return false;
    // The sender is an untyped address, and a chord container's address may differ from that of
    // its KxContainer base, so both are compared. The class check must come before the downcast.
    for (const auto& c : chords->contents())
        if (c.get() == sender || (c->containerClass() == KxContainerClass::Chord &&
                                  static_cast<const void*>(static_cast<const KxChordContainer*>(c.get())) == sender))
            return true;
    return false;
}

// A token of 0 means not registered, so repeated calls add no second observer, and changing from
// one track to another keeps the existing ones.
void KxTrackView::observeTrack(bool on) {
    auto& center = vd::NotificationCenter::defaultCenter();
    if (!on) {
        for (auto* token : {&_trackListObserver, &_chordObserver})
            if (*token) {
                center.removeObserver(*token);
                *token = 0;
            }
        return;
    }
    if (!_trackListObserver)
        _trackListObserver = center.addObserver(kSentenceDidChangeForEditorNotification, nullptr,
                                                [this](const vd::Notification&) { heldInstrument(); });
    if (followsChords() && !_chordObserver)
        _chordObserver =
            center.addObserver(kChordDidChangeNotification, nullptr, [this](const vd::Notification& n) {
                // The track is checked before the sender. A null object stands for every chord and
                // passes the filter.
                if (!heldInstrument() || (n.object && !isChordOfShownSentence(n.object))) return;
                chordDidChange(n.object);
            });
}

void KxTrackView::setSelectedBeats(std::set<int> beats) {
    _selectedBeats = std::move(beats);
    update();
}

void KxTrackView::setRubberbandBeats(std::set<int> beats) {
    _rubberbandBeats = std::move(beats);
    update();
}

// The rectangle also decides which containers are drawn as marked, through isMarked in drawingRow,
// so the whole row is repainted.
void KxTrackView::setRubberbandRect(vd::Rect rect) {
    _rubberbandRect = rect;
    update();
}

void KxTrackView::setClickPoint(std::optional<vd::Point> point) {
    _clickPoint = point;
    update();
}

void KxTrackView::setSelectedContainers(std::vector<std::shared_ptr<KxContainer>> containers) {
    _selectedContainer = std::move(containers);
    update();
}

bool KxTrackView::isSelectedContainer(const KxContainer* container) const {
    return std::any_of(_selectedContainer.begin(), _selectedContainer.end(),
                       [container](const auto& c) { return c.get() == container; });
}

namespace {

// The comparisons are strict: spans 0 to 10 and 10 to 20 only touch and do not intersect. An empty
// rectangle meets nothing, so no rubber band marks no container.
bool intersects(const vd::Rect& a, const vd::Rect& b) {
    return !a.isEmpty() && !b.isEmpty() && a.x < b.maxX() && b.x < a.maxX() && a.y < b.maxY() && b.y < a.maxY();
}

}  // namespace

bool KxTrackView::isContainerIntersectsRubberband(const KxContainer* container) const {
    // Chord containers must leave here, because the next step casts to KxNoteContainer.
    if (!container || container->containerClass() == KxContainerClass::Chord) return false;
    if (!intersects(static_cast<const KxNoteContainer*>(container)->bounds(), _rubberbandRect)) return false;
    const KxTrack* track = instrument();
    // With a create kind below 6 the band marks containers of any kind; from 6 on, where drawRect
    // also shows the message lane, only those of exactly that kind.
    return !track || track->createKind() < 6 || container->kind() == track->createKind();
}

namespace {

KxTrackView::EngravingFactory& engravingFactory() {
    // Being local to the function, the factory is constructed on first use, so it can be installed
    // during static initialisation. It starts empty, which engraving() checks.
    static KxTrackView::EngravingFactory factory;
    return factory;
}

}  // namespace

void KxTrackView::setEngraving(EngravingFactory factory) { engravingFactory() = std::move(factory); }

// Each call makes a new engraver that lives for one pass only, so nothing can be carried to the
// next pass in the object itself.
std::unique_ptr<KxEngravingProtocol> KxTrackView::engraving() {
    const KxTrack* track = instrument();
    if (!track || (track->viewType() != 0 && track->viewType() != 1) || !engravingFactory()) return nullptr;
    return engravingFactory()(*this);
}

void KxTrackView::decideBalken(int bar, int part, bool inGclef) {
    if (auto passes = engraving()) passes->decideBalken(bar, part, inGclef);
}

void KxTrackView::decideNoteImage(int bar) {
    if (auto passes = engraving()) passes->decideNoteImage(bar);
}

void KxTrackView::decideStroke(int bar, int part, bool inGclef) {
    if (auto passes = engraving()) passes->decideStroke(bar, part, inGclef);
}

void KxTrackView::desideSlurPart(int part, bool inGclef) {
    if (auto passes = engraving()) passes->desideSlurPart(part, inGclef);
}

void KxTrackView::desideTiePart(int part, bool inGclef) {
    if (auto passes = engraving()) passes->desideTiePart(part, inGclef);
}

void KxTrackView::resignFocusIfCollapsed() {
    if (instrument() && !instrument()->isExpand() && hasFocus()) clearFocus();
}

// The result points into this row's members and its callback captures the row, so use it within
// one drawing pass and do not store it. Width and height are the widget's pixels, not the
// track-state height.
KxTrackDrawing::Row KxTrackView::drawingRow() const {
    KxTrackDrawing::Row row;
    row.geometry = this;
    row.width = width();
    row.height = QWidget::height();
    row.selectedBeats = &_selectedBeats;
    row.rubberbandBeats = &_rubberbandBeats;
    row.rubberbandRect = _rubberbandRect;
    row.clickPoint = _clickPoint;
    row.slurs = &_slurInfos;
    row.ties = &_tieInfos;
    row.isMarked = [this](const KxContainer* c) { return isSelectedContainer(c) || isContainerIntersectsRubberband(c); };
    row.focused = hasFocus();
    return row;
}

void KxTrackView::render(QPainter& painter) {
    // Lines are placed on pixel centres; antialiasing keeps them there.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    YUpPainter up(painter, QWidget::height());
    up.fillRect(QRectF(0, 0, width(), QWidget::height()), Qt::white);
    drawRect(up, QRectF(0, 0, width(), QWidget::height()));
}

void KxTrackView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    YUpPainter up(painter, QWidget::height());
    const QRect r = event->rect();
    // The dirty rectangle in the row's y-up coordinates.
    const QRectF dirty(r.x(), QWidget::height() - r.y() - r.height(), r.width(), r.height());
    up.fillRect(dirty, Qt::white);
    drawRect(up, dirty);
}

// On the first resize Qt reports an old size of -1, which never counts as shrinking.
void KxTrackView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A row shrinks to its collapsed height when its track collapses: the
    // keyboard focus leaves it then, never as a side effect of a query.
    if (event->size().height() < event->oldSize().height()) resignFocusIfCollapsed();
}

void KxTrackView::markNeedsDisplay(vd::Rect rect) {
    const double h = QWidget::height();
    // Flips y-up to Qt's y-down and rounds outward so that partly covered pixels are repainted. In
    // a row 144 high, y 10.5 with height 4 gives 129.5 to 133.5, widened to 129 to 134.
    update(QRectF(rect.x, h - rect.y - rect.height, rect.width, rect.height).toAlignedRect());
}

void KxTrackView::drawRect(YUpPainter& painter, const QRectF& dirty) {
    // Held over the whole pass, so the hooks called below must not change the zoom, shown
    // sentence, time signature or key.
    const SteadyScope steady(*this);
    KxTrack* track = instrument();
    const KxTrackDrawing::Row row = drawingRow();
    // A row without a track is drawn as expanded, so its background and staff still appear.
    if (!track || track->isExpand()) {
        drawBackground(painter, dirty);
        drawNotes(painter, dirty);
        if (track && track->createKind() > 5) drawMIDImessage(painter, dirty);
    } else {
        KxTrackDrawing::drawCollapsedLine(painter, row);
    }
    KxTrackDrawing::drawBottomLine(painter, row.width);
    // Drawn last so that nothing in the row covers the frame.
    if (row.focused) KxTrackDrawing::drawFocusFrame(painter, row.width, row.height);
}

void KxTrackView::drawBackground(YUpPainter& painter, const QRectF& dirty) {
    const KxTrackDrawing::Row row = drawingRow();
    KxTrackDrawing::drawBeatShading(painter, row, dirty);
    if (KxTrack* track = instrument()) {
        if (!track->isNoteDisp())
            KxTrackDrawing::drawRedBelts(painter, row);
        else if (track->isPatternDisplay() || track->viewType() == 0)
            KxTrackDrawing::drawCurves(painter, row, dirty);
    }
    // The staff comes after shading, belts and curves, so its lines stay visible over them.
    drawStaff(painter, dirty);
}

void KxTrackView::drawStaff(YUpPainter& painter, const QRectF& dirty) {
    KxTrackDrawing::drawStaff(painter, drawingRow(), dirty);
}

void KxTrackView::drawNotes(YUpPainter& painter, const QRectF& dirty) {
    KxTrack* track = instrument();
    if (!track || !selectedSentence()) return;
    if (!track->isNoteDisp()) {
        // The band goes under the piano roll, so the notes are painted over it.
        KxTrackDrawing::drawRubberband(painter, drawingRow());
        drawPianoRoll(painter, dirty);
    } else {
        drawNote(painter, dirty);
    }
}

void KxTrackView::drawNote(YUpPainter& painter, const QRectF& dirty) {
    if (_notePainter) _notePainter(*this, painter, dirty);
}

void KxTrackView::drawPianoRoll(YUpPainter&, const QRectF&) {}

void KxTrackView::drawMIDImessageBackground(YUpPainter& painter, const QRectF&) {
    KxTrackDrawing::drawMessageLaneBackground(painter, drawingRow());
}

void KxTrackView::drawMIDImessage(YUpPainter& painter, const QRectF& dirty) {
    // A separate hook, so a subclass can replace the lane's background and keep its messages; it
    // must run first or it would cover them.
    drawMIDImessageBackground(painter, dirty);
    KxTrackDrawing::drawMessageLane(painter, drawingRow(), dirty);
}
