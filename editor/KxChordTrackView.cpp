/*
 * Shows the chord track of the editor's selected sentence as a row of boxes and lets the user
 * select, resize, cut, copy and paste them. The sentence and its track are looked up through the
 * editor at each use, while the selection is kept here as shared pointers. Mouse, key and menu
 * input ends in shared selection and editing methods; edits run inside a KxSong::Command, and
 * selection changes go to an action handler and to observers. Geometry is y-up and turned over
 * where it meets Qt; bars count from 1, beats from 0.
 */
#include "editor/KxChordTrackView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "midi/ui/KxPlayerWindow.h"
#include "drawing/YUpPainter.h"
#include "editor/KxSentenceEditor.h"
#include "editor/KxSentenceEditorView.h"
#include "editor/KxSentenceWin.h"
#include "midi/KxPlayer.h"
#include "model/KxChordContainer.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxSong.h"
#include "model/KxTrack.h"
#include "model/ModelArchive.h"
#include "model/ModelNotifications.h"
#include "palette/ui/KxChordPalette.h"
#include "platform/Archive.h"
#include "platform/Beep.h"
#include "platform/NotificationCenter.h"
#include "platform/Pasteboard.h"
#include "platform/UndoManager.h"
#include "theory/KxChord.h"
#include "theory/TheoryArchive.h"
#include "theory/images/KxChordImage.h"
#include "views/KxTrackGeometry.h"

namespace {

QString localized(const char* text) { return QCoreApplication::translate("KxChordTrackView", text); }

constexpr int kSnapTicks = 240;

// Rectangles that only share an edge do not count: spans 0 to 10 and 10 to 20 give false.
bool intersects(const vd::Rect& a, const vd::Rect& b) {
    return a.x < b.maxX() && b.x < a.maxX() && a.y < b.maxY() && b.y < a.maxY();
}

// The smallest rectangle around both, including the space between them: x spans 0 to 10 and 30 to
// 35 give 0 to 35.
vd::Rect unite(const vd::Rect& a, const vd::Rect& b) {
    const double x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {x, y, std::max(a.maxX(), b.maxX()) - x, std::max(a.maxY(), b.maxY()) - y};
}

QColor rgba(double r, double g, double b, double a) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }

// The box every chord is drawn in, stretched to its span: a rounded frame
// with a light face, drawn once.
const QImage& chordContainerImage() {
    static const QImage image = [] {
        QImage im(64, 32, QImage::Format_ARGB32_Premultiplied);
        im.fill(Qt::transparent);
        QPainter p(&im);
        p.setRenderHint(QPainter::Antialiasing);
        // A see-through face, so that the selection's tint under it shows.
        QLinearGradient face(0, 0, 0, 32);
        face.setColorAt(0, QColor(255, 255, 250, 110));
        face.setColorAt(1, QColor(200, 210, 230, 110));
        p.setBrush(face);
        p.setPen(QPen(QColor(70, 80, 110), 2));
        p.drawRoundedRect(QRectF(1, 1, 62, 30), 5, 5);
        return im;
    }();
    return image;
}

// The box stretched over a span of the strip, as a painter moved by whole
// pixels draws it: kept per size, place in the pixel and sampling, since
// stretching the box costs far more than drawing the stretched copy. On any
// other painter the box is stretched where it is drawn.
void drawChordContainer(QPainter& p, const QRectF& target) {
    const QTransform& device = p.deviceTransform();
    // A moved painter qualifies only with whole-pixel offsets, because a kept copy is placed on
    // whole pixels. A scaled or turned painter fails the first test and takes the direct path.
    const bool whole = device.type() <= QTransform::TxTranslate && device.dx() == std::round(device.dx()) &&
                       device.dy() == std::round(device.dy());
    // The size limits keep empty images from being made and very large ones from being held in the
    // list.
    if (!whole || !p.paintEngine() || p.paintEngine()->type() != QPaintEngine::Raster || target.width() <= 0 ||
        target.height() <= 0 || target.width() > 4096 || target.height() > 512) {
        p.drawImage(target, chordContainerImage());
        return;
    }
    struct Key {
        qreal width, height, phaseX, phaseY;
        int hints;
        bool operator==(const Key&) const = default;
    };
    struct Kept {
        Key key;
        QImage image;
    };
    // The target splits into a whole-pixel corner and a fraction that goes into the key. A left
    // edge of 10.25 with width 54 gives corner 10, phase 0.25 and an image ceil(54.25) = 55 pixels
    // wide.
    const QPointF corner(std::floor(target.left()), std::floor(target.top()));
    const Key key{target.width(), target.height(), target.left() - corner.x(), target.top() - corner.y(),
                  int(p.renderHints())};
    // Spans come in a few widths; a zoom brings a few more.
    thread_local std::vector<Kept> kept;
    auto it = std::find_if(kept.begin(), kept.end(), [&](const Kept& k) { return k.key == key; });
    if (it == kept.end()) {
        // The list is dropped as a whole at 32 entries, which bounds its memory during a long
        // zoom. Each thread has its own list, so no lock is needed.
        if (kept.size() >= 32) kept.clear();
        QImage image(int(std::ceil(key.phaseX + key.width)), int(std::ceil(key.phaseY + key.height)),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // This painter ends with its block, before the image is moved into the list; an image
            // must not be moved away while a painter is active on it.
            QPainter stretch(&image);
            stretch.setRenderHints(p.renderHints());
            stretch.drawImage(QRectF(key.phaseX, key.phaseY, key.width, key.height), chordContainerImage());
        }
        kept.push_back({key, std::move(image)});
        // The iterator is taken anew because clear and push_back can invalidate the one from the
        // search.
        it = kept.end() - 1;
    }
    p.drawImage(corner, it->image);
}

// The chord clipboard is read with these classes only: a container and its
// chord. Anything else on it fails the decode.
const vd::ArchiveRegistry& clipboardRegistry() {
    static const vd::ArchiveRegistry* registry = [] {
        // Made on first use and never deleted, so the returned reference holds until the process
        // ends.
        auto* r = new vd::ArchiveRegistry;
        r->registerClass<KxChordContainer>(KxChordContainer::kClassName, KxChordContainer::kArchiveVersion);
        r->registerClass<KxChord>("KxChord", KxChord::kArchiveVersion);
        return r;
    }();
    return *registry;
}

}  // namespace

// ---- Life ----

namespace {
// One handler serves all strips in the process. The reference lets the setter replace it and
// setEnabledChordAction call it; it is empty until set, so callers test it first.
std::function<void(const KxChordTrackView::ChordActions&)>& chordActionHandler() {
    static std::function<void(const KxChordTrackView::ChordActions&)> handler;
    return handler;
}
}  // namespace

KxChordTrackView::KxChordTrackView(KxSentenceEditor* editor, QWidget* parent)
    : QWidget(parent), o_SentenceEdtior(editor) {
    // Room for a usual selection up front; a larger one still grows the list.
    _selectedContainer.reserve(64);
    setFocusPolicy(Qt::ClickFocus);
    // Moves without a pressed button must arrive too, since updateCursor uses them to show the
    // resize cursor over a knob.
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    QFont font = QApplication::font();
    font.setPointSize(12);
    setFont(font);
}

KxChordTrackView::~KxChordTrackView() = default;

void KxChordTrackView::setChordActionHandler(std::function<void(const ChordActions&)> handler) {
    chordActionHandler() = std::move(handler);
}

// The root of the lookups below: undo manager, track and geometry follow whatever sentence the
// editor has selected now. It is null without an editor or selection, so callers check it before
// use.
KxSentenceProtocol* KxChordTrackView::selectedSentence() const {
    return o_SentenceEdtior ? o_SentenceEdtior->selectedSentence() : nullptr;
}

vd::UndoManager* KxChordTrackView::undoManager() const {
    KxSentenceProtocol* s = selectedSentence();
    return s ? s->undoManager() : nullptr;
}

KxTrack* KxChordTrackView::chordTrack() const {
    KxSentenceProtocol* s = selectedSentence();
    return s ? s->chordTrack() : nullptr;
}

// Finds the owning pointer for a plain one by comparing addresses along the track. The cast rests
// on the chord track holding nothing but KxChordContainer objects. Null means no track, no
// container or not in this track.
std::shared_ptr<KxChordContainer> KxChordTrackView::sharedContainer(const KxChordContainer* container) const {
    KxTrack* track = chordTrack();
    if (!track || !container) return nullptr;
    for (const auto& c : track->contents())
        if (c.get() == container) return std::static_pointer_cast<KxChordContainer>(c);
    return nullptr;
}

// Gives -1 both for a missing track and for a container that is not in it. Callers treat 0
// specially as well: the first box has no predecessor to trade time with, and so no knob.
int KxChordTrackView::indexInTrack(const KxChordContainer* container) const {
    KxTrack* track = chordTrack();
    if (!track || !container) return -1;
    const auto& list = track->contents();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == container) return int(i);
    return -1;
}

// ---- Geometry ----

int KxChordTrackView::evenBeatWidth() const {
    KxSentenceProtocol* s = selectedSentence();
    // Beats are as wide as the zoom and the denominator make them; without an editor or a sentence
    // the values 1.0 and 4 stand in, so callers still get a width.
    return KxTrackGeometry::evenBeatWidth(o_SentenceEdtior ? o_SentenceEdtior->magnification() : 1.0,
                                          s ? s->denominatorOfTimeSig() : 4);
}

vd::Rect KxChordTrackView::convertFrombar(int bar, int beat, int position, int duration) const {
    KxSentenceProtocol* s = selectedSentence();
    if (!s) return {};
    const int t = s->beatDuration();
    // Half a beat is the strip's unit of width. The lower bound of 1 keeps the divisions below
    // from dividing by zero.
    const int half = std::max(1, t / 2);
    const int e = evenBeatWidth();
    const double h = e / 2.0;
    // With 960 ticks and 56 units to a beat in 4/4, bar 2, beat 1, position 480 gives 224 + (1440
    // / 480) * 28 = 308.
    const double x = double(bar - 1) * s->numeratorOfTimeSig() * e + (double(t * beat + position) / half) * h;
    // The duration counts in whole half beats, with any rest cut off: 960 ticks of 480 give 2 * 28
    // - 2 = 54. The 2 leaves a gap between neighbours, and a duration under half a beat gives a
    // negative width, which drawChord skips as empty. The top 26 units stay free of boxes.
    return {x, 0, h * (duration / half) - 2, boundsHeight() - 26};
}

// Goes back from a point to a place, using x alone. All three results are -1 when there is no
// sentence.
void KxChordTrackView::convertPoint(vd::Point point, int& bar, int& beat, int& position) const {
    KxSentenceProtocol* s = selectedSentence();
    if (!s) {
        bar = beat = position = -1;
        return;
    }
    const int n = std::max(1, s->numeratorOfTimeSig());
    const int t = s->beatDuration();
    const int e = evenBeatWidth();
    const int x = int(std::trunc(point.x));
    bar = (x / e) / n + 1;
    const int inBar = x - (bar - 1) * n * e;
    beat = inBar / e;
    position = int(std::trunc(double(inBar - beat * e) / e * t));
    // Rounds down to the snap grid. With 960 ticks and 56 units to a beat in 4/4, x 318 falls in
    // bar 2, beat 1, 38 units in; that is 651 ticks, snapped to 480.
    position -= position % kSnapTicks;
}

// The absolute tick of a place, counted from the start of bar 1. In 4/4 with 960 ticks to a beat,
// bar 2, beat 1, position 480 is 3840 + 960 + 480 = 5280. convertDuration goes the other way.
int KxChordTrackView::convertFrombar(int bar, int beat, int position) const {
    KxSentenceProtocol* s = selectedSentence();
    if (!s) return -1;
    const int t = s->beatDuration();
    return s->numeratorOfTimeSig() * t * (bar - 1) + t * beat + position;
}

void KxChordTrackView::convertDuration(int ticks, int& bar, int& beat, int& position) const {
    KxSentenceProtocol* s = selectedSentence();
    if (!s) {
        bar = beat = position = -1;
        return;
    }
    const int n = std::max(1, s->numeratorOfTimeSig());
    const int t = s->beatDuration();
    // Integer division peels off bars first and beats next: 5280 ticks are 5 whole beats, so bar 5
    // / 4 + 1 = 2, then (5280 - 3840) / 960 = 1 beat, with 480 left over.
    bar = ticks / t / n + 1;
    beat = (ticks - (bar - 1) * n * t) / t;
    position = ticks - (bar - 1) * n * t - beat * t;
}

vd::Point KxChordTrackView::yUpPoint(const QPointF& position) const {
    return {position.x(), height() - position.y()};
}

// Turns a y-up rectangle over and rounds its edges outward, so that an update covers pixels the
// rectangle only touches in part.
QRect KxChordTrackView::qtRect(const vd::Rect& r) const {
    const int x = int(std::floor(r.x));
    const int top = int(std::floor(height() - r.maxY()));
    return QRect(x, top, int(std::ceil(r.maxX())) - x, int(std::ceil(height() - r.y)) - top);
}

// ---- Selection ----

bool KxChordTrackView::isSelectedContainer(const KxChordContainer* container) const {
    return std::any_of(_selectedContainer.begin(), _selectedContainer.end(),
                       [container](const auto& c) { return c.get() == container; });
}

void KxChordTrackView::postContainerDidChange() {
    // Observers take the object as the strip's protocol side.
    vd::NotificationCenter::defaultCenter().post(kContainerDidChangeNotification,
                                                 static_cast<KxChordTrackViewProtocol*>(this));
}

void KxChordTrackView::selectContainer(const std::shared_ptr<KxChordContainer>& container) {
    // Membership in the track is not checked here; dropStaleSelection removes boxes that have left
    // it.
    if (!container || !selectedSentence()) return;
    // A box is listed once, and the order of picking is kept: the arrow keys start from the front
    // entry, and paste can fill boxes in this order. Observers are told even when the box was
    // already listed.
    if (!isSelectedContainer(container.get())) _selectedContainer.push_back(container);
    invalidateContainer(container.get(), false);
    setEnabledChordAction();
    postContainerDidChange();
}

void KxChordTrackView::deselectContainer(const std::shared_ptr<KxChordContainer>& container) {
    if (!container || !selectedSentence()) return;
    std::erase_if(_selectedContainer, [&](const auto& c) { return c == container; });
    invalidateContainer(container.get(), false);
    setEnabledChordAction();
    postContainerDidChange();
}

// Observers and the handler hear of this even if nothing was selected. Code that clears and then
// selects therefore sends two notices, the first with an empty selection.
void KxChordTrackView::clearSelection() {
    _selectedContainer.clear();
    if (KxTrack* track = chordTrack())
        for (const auto& c : track->contents()) invalidateContainer(static_cast<KxChordContainer*>(c.get()), false);
    update();
    setEnabledChordAction();
    postContainerDidChange();
}

// Drops boxes that are no longer in the current chord track. The selection's shared pointers keep
// such boxes alive, so only the track lookup can tell. Nothing is sent when the selection stays
// the same.
void KxChordTrackView::dropStaleSelection() {
    const std::size_t before = _selectedContainer.size();
    std::erase_if(_selectedContainer, [this](const auto& c) { return indexInTrack(c.get()) < 0; });
    if (_selectedContainer.size() == before) return;
    update();
    setEnabledChordAction();
    postContainerDidChange();
}

// Replaces the selection with the neighbour of the given box, and moves play bar and view along
// with it. A box outside the track changes nothing.
void KxChordTrackView::moveSelection(KxChordContainer* container, bool forward) {
    KxTrack* track = chordTrack();
    const int index = indexInTrack(container);
    if (!track || index < 0) return;
    const auto& list = track->contents();
    // The index stops at both ends: in a track of 3 boxes, forward from index 2 gives min(3, 2) =
    // 2, so the last box is selected again.
    const int next = forward ? std::min(index + 1, int(list.size()) - 1) : std::max(index - 1, 0);
    // The target is held by its own shared pointer, and the index was taken earlier, so neither
    // depends on the selection that clearSelection empties.
    auto target = std::static_pointer_cast<KxChordContainer>(list[std::size_t(next)]);
    postPlayBar(target->bar());
    scrollToBar(target->bar());
    clearSelection();
    selectContainer(target);
}

void KxChordTrackView::forwardSelect(KxChordContainer* container) { moveSelection(container, true); }
void KxChordTrackView::backwardSelect(KxChordContainer* container) { moveSelection(container, false); }

// Null has two meanings here: the box has no predecessor, or the predecessor holds no chord.
std::shared_ptr<KxChordContainer> KxChordTrackView::beforeContainer(const KxChordContainer* container) const {
    const int index = indexInTrack(container);
    if (index <= 0) return nullptr;
    auto before = std::static_pointer_cast<KxChordContainer>(chordTrack()->contents()[std::size_t(index - 1)]);
    return before->chord() ? before : nullptr;
}

KxChordTrackView::ChordActions KxChordTrackView::chordActions() const {
    ChordActions a;
    switch (_selectedContainer.size()) {
        case 0: break;
        // One box can only be divided; joining and swapping need exactly two, and a larger
        // selection offers none of the three.
        case 1: a.divide = true; break;
        case 2: {
            const int i = indexInTrack(_selectedContainer[0].get());
            const int j = indexInTrack(_selectedContainer[1].get());
            // Joining needs direct neighbours, picked in either order: indices 4 and 3 qualify, 4
            // and 6 leave only the swap. The tests for -1 keep a box outside the track from
            // passing as a neighbour of the first one.
            a.join = i >= 0 && j >= 0 && std::abs(i - j) == 1;
            a.swap = true;
            break;
        }
        default: break;
    }
    return a;
}

// Every change of the selection must end here, so that the stored flags and whatever the handler
// controls match it.
void KxChordTrackView::setEnabledChordAction() {
    _chordActions = chordActions();
    if (chordActionHandler()) chordActionHandler()(_chordActions);
}

std::shared_ptr<KxChordContainer> KxChordTrackView::containerUnderPoint(vd::Point point) const {
    KxTrack* track = chordTrack();
    if (!track) return nullptr;
    int bar = 0, beat = 0, position = 0;
    convertPoint(point, bar, beat, position);
    for (const auto& c : track->contents()) {
        // A box may reach over a bar line, so those that start in the bar before the point are
        // tried as well.
        if (c->bar() != bar && c->bar() != bar - 1) continue;
        // The rectangle test also rules out the free band at the top and the narrow gap between
        // boxes, so a click there hits nothing.
        if (convertFrombar(c->bar(), c->beat(), c->position(), c->noteDuration()).contains(point))
            return std::static_pointer_cast<KxChordContainer>(c);
    }
    return nullptr;
}

// The knob is a strip at the left edge of the box, where its start is dragged. The first box has
// none, because moving a start takes time from or gives time to the box before it.
int KxChordTrackView::knobUnderPoint(vd::Point point, const KxChordContainer& container) const {
    if (indexInTrack(&container) <= 0) return 0;
    const vd::Rect box =
        convertFrombar(container.bar(), container.beat(), container.position(), container.noteDuration());
    const vd::Rect knob{box.x, 3, double(kKnobWidth), box.height - 3};
    return knob.contains(point) ? 1 : 0;
}

void KxChordTrackView::invalidateContainer(KxChordContainer* container, bool allView) {
    KxSentenceProtocol* s = selectedSentence();
    if (!s || !container) return;
    const vd::Rect box =
        convertFrombar(container->bar(), container->beat(), container->position(), container->noteDuration());
    // The whole bar is repainted from top to bottom, and the box is united with it because the box
    // may run on into the next bar. The extra pixel on each side covers lines drawn on the edge.
    vd::Rect column = convertFrombar(container->bar(), 0, 0, s->numeratorOfTimeSig() * s->beatDuration());
    column.y = 0;
    column.height = boundsHeight();
    const vd::Rect area = unite(box, column);
    update(qtRect(area).adjusted(-1, 0, 1, 0));
    if (allView && o_SentenceEdtior && o_SentenceEdtior->sentenceEditorView()) {
        QWidget* v = o_SentenceEdtior->sentenceEditorView();
        // The same x span serves the staff view over its full height, so both views must share one
        // horizontal scale and origin.
        v->update(QRect(int(std::floor(area.x)) - 1, 0, int(std::ceil(area.width)) + 2, v->height()));
    }
}

// ---- Editing ----

void KxChordTrackView::setUndoName(const char* name) const {
    if (vd::UndoManager* undo = undoManager()) undo->setActionName(localized(name).toStdString());
}

// Every resize here goes through this method, so that the track's bar info and the drag's changed
// flag stay right.
void KxChordTrackView::placeContainer(const std::shared_ptr<KxChordContainer>& c, int bar, int beat, int position,
                                      int duration) {
    KxTrack* track = chordTrack();
    if (_tracking == Tracking::Knob) _knobChanged = true;
    // The container leaves the bar info while it still has its old place and joins again with the
    // new one, so setBar must stay between the two calls.
    if (track) track->removeContentFromBarInfo(c);
    c->setBar(bar, beat, position, duration);
    if (track) track->addContentToBarInfo(c);
}

// Moves the right edge of a box to the half-beat grid near the point, leaving its start alone. It
// opens no KxSong::Command; its callers hold one already. False means that nothing changed.
bool KxChordTrackView::changeDurationUnlocked(const std::shared_ptr<KxChordContainer>& c, vd::Point point) {
    KxSentenceProtocol* s = selectedSentence();
    if (!s || !c) return false;
    if (point.x > width()) return false;
    const int half = std::max(1, s->beatDuration() / 2);
    const double h = evenBeatWidth() / 2.0;
    int bar = 0, beat = 0, position = 0;
    convertPoint(point, bar, beat, position);
    position -= position % half;
    const int d = c->noteDuration();
    const vd::Rect r1 = convertFrombar(c->bar(), c->beat(), c->position(), d);
    const vd::Rect r2 = convertFrombar(bar, beat, position, d);
    // Counts half beats from the old right edge, cut toward zero. With 960 ticks and 56 units to a
    // beat, a 960-tick box at x 0 ends at 54; a point at 90 snaps to 84, so 30 / 28 = 1 step and
    // the duration becomes 1440. When shrinking, the same cut leaves the edge at the right end of
    // the half beat under the point.
    const int steps = int(std::trunc(r2.x - (r1.x + r1.width))) / int(h);
    const int newDuration = d + half * steps;
    // A box never gets shorter than one beat, and an unchanged duration counts as a refusal, so no
    // needless edit is made.
    if (newDuration < s->beatDuration() || newDuration == d) return false;
    placeContainer(c, c->bar(), c->beat(), c->position(), newDuration);
    return true;
}

bool KxChordTrackView::changeDurationOfContainer(const std::shared_ptr<KxChordContainer>& container,
                                                 vd::Point point) {
    KxSentenceProtocol* s = selectedSentence();
    if (!s) return false;
    KxSong::Command command(s->song());
    return changeDurationUnlocked(container, point);
}

// Moves the left edge of a box and lets the box before it take up or give the same time, so the
// boxes after it keep their places. The first box has no such partner and is refused.
bool KxChordTrackView::changeStartOfContainer(const std::shared_ptr<KxChordContainer>& c, vd::Point point) {
    KxSentenceProtocol* s = selectedSentence();
    if (!s || !c || point.x < 0) return false;
    KxSong::Command command(s->song());
    const int t = s->beatDuration();
    const int half = std::max(1, t / 2);
    const double h = evenBeatWidth() / 2.0;
    int bar = 0, beat = 0, position = 0;
    convertPoint(point, bar, beat, position);
    position -= position % half;
    const int d = c->noteDuration();
    const vd::Rect r1 = convertFrombar(c->bar(), c->beat(), c->position(), d);
    const vd::Rect r2 = convertFrombar(bar, beat, position, d);
    // The end stays fixed, so the duration changes against the start. With 960 ticks and 56 units
    // to a beat, a 1920-tick box at x 112 dragged to x 90 snaps to 84: -28 / 28 = -1 step, giving
    // 1920 + 480 = 2400.
    const int newDuration = d - half * (int(std::trunc(r2.x - r1.x)) / int(h));
    if (newDuration < t) return false;
    const int index = indexInTrack(c.get());
    if (index <= 0) return false;
    auto before = std::static_pointer_cast<KxChordContainer>(chordTrack()->contents()[std::size_t(index - 1)]);
    const vd::Rect rq = convertFrombar(before->bar(), before->beat(), before->position(), before->noteDuration());
    // A shrinking predecessor would end one half beat too far right, as changeDurationUnlocked
    // cuts toward zero; the point is shifted left to make up for it. A box from 0 to 112 with the
    // new start at 84 gets the point 90 - 28 = 62 and ends at 84.
    const vd::Point target = int(std::trunc(rq.x + rq.width - r2.x)) > 0 ? vd::Point{point.x - h, point.y} : point;
    const int oldBar = c->bar(), oldBeat = c->beat(), oldPosition = c->position();
    // Growing puts this box in its new place first. If the predecessor would then fall below one
    // beat, it refuses and the old place is restored.
    if (newDuration > d) {
        placeContainer(c, bar, beat, position, newDuration);
        if (!changeDurationUnlocked(before, target)) placeContainer(c, oldBar, oldBeat, oldPosition, d);
    } else if (newDuration < d) {
        // The predecessor must grow into the freed half beats; when it
        // cannot, the start stays where it was, so the track keeps no gap.
        if (!changeDurationUnlocked(before, target)) return false;
        placeContainer(c, bar, beat, position, newDuration);
    }
    return true;
}

// Walks the track instead of the selection, so the copies lie in track order however they were
// picked, and selected boxes that have left the track are passed over.
void KxChordTrackView::copy() {
    KxTrack* track = chordTrack();
    if (!track || _selectedContainer.empty()) return;
    ContainerList copied;
    for (const auto& c : track->contents())
        if (isSelectedContainer(static_cast<KxChordContainer*>(c.get())))
            copied.push_back(std::static_pointer_cast<KxChordContainer>(c->copy()));
    if (copied.empty()) return;
    // The classes must be registered before the archive is written, as the containers and chords
    // are written by class.
    registerTheoryArchiveClasses();
    registerModelArchiveClasses();
    std::string why;
    const auto bytes = vd::ArchiveWriter::archivedData(vd::ArchiveValue::listOf(copied), &why);
    // An empty result means the archive failed. The pasteboard is not cleared until after this
    // test, so a failure leaves its former contents in place.
    if (bytes.empty()) {
        std::fprintf(stderr, "copy chords: %s\n", why.c_str());
        vd::Beep::beep();
        return;
    }
    vd::Pasteboard& pasteboard = vd::Pasteboard::general();
    pasteboard.clearContents();
    pasteboard.setData(kCopyType, bytes);
}

// Empties the selected boxes but keeps them and their time, so the track gets no hole. The result
// tells the callers, who hold the command, whether there is an undo step to name.
bool KxChordTrackView::deleteUnlocked() {
    bool changed = false;
    for (const auto& c : _selectedContainer)
        if (c->chord() && indexInTrack(c.get()) >= 0) {
            c->setChord(nullptr);
            changed = true;
        }
    return changed;
}

void KxChordTrackView::deleteChords() {
    KxSentenceProtocol* s = selectedSentence();
    if (!s) return;
    bool changed = false;
    {
        // The block ends the command before the step is named.
        KxSong::Command command(s->song());
        changed = deleteUnlocked();
    }
    // Naming without a step of its own would rename the one before.
    if (changed) setUndoName("Delete Chord");
}

void KxChordTrackView::cut() {
    KxSentenceProtocol* s = selectedSentence();
    if (!s) return;
    copy();
    bool changed = false;
    {
        KxSong::Command command(s->song());
        changed = deleteUnlocked();
    }
    if (changed) setUndoName("Cut Chord");
}

// Looks only at the type on the pasteboard. The contents are decoded in paste, so an offered paste
// can still end with a beep.
bool KxChordTrackView::canPaste() const { return vd::Pasteboard::general().hasType(kCopyType); }

void KxChordTrackView::paste() {
    KxSentenceProtocol* s = selectedSentence();
    KxTrack* track = chordTrack();
    if (!s || !track || _selectedContainer.empty()) return;
    const auto bytes = vd::Pasteboard::general().dataForType(kCopyType);
    if (!bytes) return;
    // What is on the clipboard comes from outside: it is decoded with the
    // chord classes only and checked whole before anything changes.
    registerTheoryArchiveClasses();
    registerModelArchiveClasses();
    auto result = vd::ArchiveReader::unarchive(*bytes, clipboardRegistry());
    ContainerList pasted;
    // The root must be a list with at least one entry. One wrong class or one duration of 0 or
    // less then rejects the whole list, so a bad entry never leads to half a paste.
    bool ok = result.ok() && result.root.list() && !result.root.list()->empty();
    if (ok)
        for (const auto& v : *result.root.list()) {
            auto c = v.objectAs<KxChordContainer>();
            if (!c || c->noteDuration() <= 0) {
                ok = false;
                break;
            }
            pasted.push_back(std::move(c));
        }
    if (!ok) {
        std::fprintf(stderr, "paste chords: %s\n",
                     result.ok() ? "the clipboard holds no list of chords" : result.error.c_str());
        vd::Beep::beep();
        return;
    }
    // Summed in a wide type, since durations read from the pasteboard could overflow an int when
    // added up.
    long long pastedTicks = 0;
    for (const auto& c : pasted) pastedTicks += c->noteDuration();

    // The first unbroken run of selected containers, in track order.
    ContainerList run;
    for (const auto& c : track->contents()) {
        const bool selected = isSelectedContainer(static_cast<KxChordContainer*>(c.get()));
        if (selected) run.push_back(std::static_pointer_cast<KxChordContainer>(c));
        else if (!run.empty()) break;
    }
    long long runTicks = 0;
    for (const auto& c : run) runTicks += c->noteDuration();

    // Boxes replace the run only where they keep the strip's grid: every
    // pasted chord at least a beat long and made of whole half beats.
    const int half = std::max(1, s->beatDuration() / 2);
    // Equal totals let the boxes after the run stay where they are. With 960 ticks to a beat, 960
    // + 960 + 1920 can replace two boxes of 1920; 960 + 960 cannot, so its chords only go into the
    // boxes already there.
    const bool fits = !run.empty() && pastedTicks == runTicks &&
                      std::all_of(pasted.begin(), pasted.end(), [&](const auto& c) {
                          return c->noteDuration() >= s->beatDuration() && c->noteDuration() % half == 0;
                      });
    {
        KxSong::Command command(s->song());
        if (!fits) {
            // Chords are paired with boxes in the order of selection, up to the shorter list; what
            // is left over on either side stays out. An empty pasted box empties its partner.
            const std::size_t count = std::min(pasted.size(), _selectedContainer.size());
            for (std::size_t i = 0; i < count; ++i) {
                const auto& chord = pasted[i]->chord();
                _selectedContainer[i]->setChord(chord ? chord->copy() : nullptr);
            }
        } else {
            // The start is read before the run is removed. Each new box then begins where the last
            // one ended: from tick 3840 in 4/4 with 960 to a beat, a 960-tick box goes to bar 2,
            // beat 0 and the next to beat 1.
            long long tick = convertFrombar(run.front()->bar(), run.front()->beat(), run.front()->position());
            for (const auto& c : run) track->removeContents(c);
            for (const auto& c : pasted) {
                int bar = 0, beat = 0, position = 0;
                convertDuration(int(tick), bar, beat, position);
                // Sentence and place are set before the box joins the track, so the track receives
                // it complete.
                c->setSentence(s);
                c->setBar_noUndo(bar, beat, position, c->noteDuration());
                track->addContents(c);
                tick += c->noteDuration();
            }
        }
    }
    setUndoName("Paste Chord");
    // The replaced boxes have left the track: nothing may stay selected on them.
    if (fits) clearSelection();
    update();
}

void KxChordTrackView::selectAll() {
    // Boxes already selected keep their positions at the front of the list, and the rest follow in
    // track order.
    KxTrack* track = chordTrack();
    if (!track) return;
    // Told once, not once per chord: the palette reloads on every notice.
    for (const auto& c : track->contents())
        if (!isSelectedContainer(static_cast<KxChordContainer*>(c.get())))
            _selectedContainer.push_back(std::static_pointer_cast<KxChordContainer>(c));
    update();
    setEnabledChordAction();
    postContainerDidChange();
}

// ---- Menu commands ----

vd::CommandResponder::Answer KxChordTrackView::validateCommand(const vd::Command& command, std::string* title) const {
    const std::string& a = command.action;
    // Two questions decide the answers: whether boxes are selected at all, and whether one of them
    // holds a chord. Empty boxes can be copied, but give cut and delete nothing to remove.
    const bool any = !_selectedContainer.empty();
    const bool holdsChord = std::any_of(_selectedContainer.begin(), _selectedContainer.end(),
                                        [](const auto& c) { return c->chord() != nullptr; });
    auto setTitle = [title](const char* text) {
        // The title pointer may be null when only the state is wanted. Where no title is set, the
        // caller's text stays as it was.
        if (title) *title = localized(text).toStdString();
    };
    auto answer = [](bool on) { return on ? Answer::Enabled : Answer::Disabled; };
    if (a == "cut:" || a == "delete:") {
        const bool cut = a == "cut:";
        if (holdsChord) setTitle(cut ? "Cut Chord" : "Delete Chord");
        else if (any) setTitle(cut ? "Cut" : "Delete");
        return answer(holdsChord);
    }
    if (a == "copy:") {
        setTitle(any ? "Copy Chord" : "Copy");
        return answer(any);
    }
    if (a == "paste:") {
        const bool offered = canPaste();
        if (offered) setTitle(any ? "Paste Chord" : "Paste");
        return answer(offered && any);
    }
    if (a == "selectAll:") return Answer::Enabled;
    // Unknown actions are declined rather than disabled, which keeps them apart from commands that
    // belong here but cannot run now.
    return Answer::NotMine;
}

void KxChordTrackView::performCommand(const vd::Command& command) {
    // Nothing is validated again here; each command method returns early when there is nothing it
    // can work on. Other actions are ignored.
    const std::string& a = command.action;
    if (a == "cut:") cut();
    else if (a == "copy:") copy();
    else if (a == "paste:") paste();
    else if (a == "delete:") deleteChords();
    else if (a == "selectAll:") selectAll();
}

// ---- Mouse ----

void KxChordTrackView::postPlayBar(int bar) {
    vd::NotificationCenter::defaultCenter().post(kPlayBarDidChangeNotification, nullptr, {{kPlayBarKey, bar}});
}

void KxChordTrackView::scrollToBar(int bar) {
    // Asks the editor to show a stretch of 960 ticks from the start of the bar, not the whole bar.
    if (o_SentenceEdtior) o_SentenceEdtior->visibleUpdate(convertFrombar(bar, 0, 0, 960));
}

void KxChordTrackView::autoscroll(double x) {
    if (!o_SentenceEdtior || !o_SentenceEdtior->sentenceScrollView()) return;
    QScrollArea* area = o_SentenceEdtior->sentenceScrollView();
    QScrollBar* bar = area->horizontalScrollBar();
    const int left = bar->value();
    const int right = left + area->viewport()->width();
    // Scrolls by just as much as the pointer is past the edge: with 100 to 500 visible, x 530
    // moves the bar to 130. The scroll bar limits the value to its own range.
    if (x > right) bar->setValue(bar->value() + int(x) - right);
    else if (x < left) bar->setValue(int(x));
}

// Decides from one press what the following moves will do. mouseReleaseEvent resets that state, so
// a press on empty ground leaves no tracking on.
void KxChordTrackView::selectAndTrackMouse(QMouseEvent* event) {
    const vd::Point point = yUpPoint(event->position());
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    auto container = containerUnderPoint(point);
    // Read before clearSelection, which would wipe the answer; both the knob and the shift click
    // depend on it.
    const bool wasSelected = container && isSelectedContainer(container.get());
    int bar = 0, beat = 0, position = 0;
    convertPoint(point, bar, beat, position);
    if (selectedSentence()) {
        postPlayBar(bar);
        scrollToBar(bar);
    }
    if (!shift) clearSelection();
    if (!container) return;
    if (shift && wasSelected) {
        deselectContainer(container);
        // The rest of this drag is ignored; under Extend, the next small move would select the box
        // again.
        _tracking = Tracking::Swallow;
    } else if (!shift && wasSelected && knobUnderPoint(point, *container)) {
        selectContainer(container);
        // A knob can be grabbed only on a box that was selected before the press, as only those
        // show one. Other selected boxes have been dropped by now, so the drag works on this one
        // alone.
        _tracking = Tracking::Knob;
        _trackedContainer = container;
        _knobChanged = false;
        // The whole drag is one undo step.
        _trackingUndo = undoManager();
        // Opened here and closed in mouseReleaseEvent. The manager is remembered so that the same
        // one is closed even if the editor changes its sentence during the drag.
        if (_trackingUndo) _trackingUndo->beginUndoGrouping();
    } else {
        selectContainer(container);
        _tracking = Tracking::Extend;
    }
}

void KxChordTrackView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    selectAndTrackMouse(event);
    updateCursor(yUpPoint(event->position()));
}

void KxChordTrackView::mouseDoubleClickEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) return;
    // Shift plays no part here: a double click leaves only the box under it selected. No tracking
    // begins, so moving on with the button down selects nothing more.
    clearSelection();
    auto container = containerUnderPoint(yUpPoint(event->position()));
    if (container) {
        selectContainer(container);
        KxChordPalette& palette = KxChordPalette::sharedChordPalette();
        palette.show();
        palette.raise();
    }
    updateCursor(yUpPoint(event->position()));
}

void KxChordTrackView::mouseMoveEvent(QMouseEvent* event) {
    const vd::Point point = yUpPoint(event->position());
    if (!(event->buttons() & Qt::LeftButton)) return updateCursor(point);
    switch (_tracking) {
        case Tracking::Extend:
            // A drag only adds boxes; going back over them does not deselect them. The test spares
            // observers a notice for every move inside the same box.
            if (auto c = containerUnderPoint(point); c && !isSelectedContainer(c.get())) selectContainer(c);
            autoscroll(point.x);
            break;
        case Tracking::Knob:
            // Each move edits the track at once, with the box's present place as the new starting
            // point, so no distance from the press has to be kept.
            if (_trackedContainer) changeStartOfContainer(_trackedContainer, point);
            break;
        default: break;
    }
}

void KxChordTrackView::mouseReleaseEvent(QMouseEvent* event) {
    if (_tracking == Tracking::Knob) {
        // The name goes to the current sentence's undo manager, so it is set only if that is still
        // the one the drag began with, and only if a box was placed.
        if (_trackingUndo) {
            // Named while the drag's step is still open.
            if (_knobChanged && _trackingUndo == undoManager()) setUndoName("ReSize Chord");
            _trackingUndo->endUndoGrouping();
        }
        _trackingUndo = nullptr;
        _trackedContainer.reset();
    }
    _tracking = Tracking::None;
    updateCursor(yUpPoint(event->position()));
}

std::vector<vd::Rect> KxChordTrackView::cursorRects() const {
    std::vector<vd::Rect> rects;
    for (const auto& c : _selectedContainer) {
        // The box that opens the track has no knob.
        if (c->bar() == 1 && c->beat() == 0) continue;
        if (indexInTrack(c.get()) < 0) continue;
        const vd::Rect box = convertFrombar(c->bar(), c->beat(), c->position(), c->noteDuration());
        // Keep this rectangle the same as the one in knobUnderPoint, or the cursor will promise a
        // grab where a press does not give one.
        rects.push_back({box.x, 3, double(kKnobWidth), box.height - 3});
    }
    return rects;
}

void KxChordTrackView::updateCursor(vd::Point point) {
    const auto rects = cursorRects();
    const bool onKnob = std::any_of(rects.begin(), rects.end(), [&](const vd::Rect& r) { return r.contains(point); });
    if (onKnob) setCursor(Qt::SizeHorCursor);
    else unsetCursor();
}

// ---- Keys and focus ----

void KxChordTrackView::moveLeft() {
    // The front entry is the box picked first, not the leftmost one. With nothing selected, the
    // key moves the player instead.
    if (!_selectedContainer.empty()) backwardSelect(_selectedContainer.front().get());
    else KxPlayerWindow::sharedInstance().moveLeft();
}

void KxChordTrackView::moveRight() {
    if (!_selectedContainer.empty()) forwardSelect(_selectedContainer.front().get());
    else KxPlayerWindow::sharedInstance().moveRight();
}

void KxChordTrackView::keyPressEvent(QKeyEvent* event) {
    if (event->text() == QStringLiteral(" ")) {
        // The player's state is changed before its window is told.
        KxPlayer::sharedInstance().changeStartStopState();
        KxPlayerWindow::sharedInstance().startStop();
        return;
    }
    switch (event->key()) {
        case Qt::Key_Left: return moveLeft();
        case Qt::Key_Right: return moveRight();
        case Qt::Key_Delete:
        case Qt::Key_Backspace: return deleteChords();
        // Other keys go to the base class, which lets them pass on to the parent widget.
        default: QWidget::keyPressEvent(event);
    }
}

void KxChordTrackView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The focus frame is part of drawRect, so gaining focus needs a repaint, just as losing it
    // does.
    update();
    vd::NotificationCenter::defaultCenter().post(kChangeFirstResponderNotification,
                                                 static_cast<KxChordTrackViewProtocol*>(this));
}

void KxChordTrackView::contextMenuEvent(QContextMenuEvent* event) {
    // Only in the window the user works in; the commands then reach the strip.
    if (!o_SentenceEdtior || !window()->isActiveWindow()) return;
    setFocus(Qt::PopupFocusReason);
    if (QMenu* menu = o_SentenceEdtior->contextMenuForChordTrack()) menu->popup(event->globalPos());
}

void KxChordTrackView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

// ---- Drawing ----

void KxChordTrackView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setClipRect(event->rect());
    YUpPainter up(painter, height());
    const QRect r = event->rect();
    // QRect's bottom is its last row, hence the extra 1: in a strip 100 high, rows 10 to 29 become
    // y 70 with height 20.
    drawRect(up, {double(r.x()), double(height() - r.bottom() - 1), double(r.width()), double(r.height())});
}

// Painted from back to front: the boxes cover the background and the play marker, and the focus
// frame lies over everything.
void KxChordTrackView::drawRect(YUpPainter& painter, const vd::Rect& dirty) {
    drawBackground(painter, dirty);
    drawPlayBeat(painter, dirty);
    drawChord(painter, dirty);
    if (hasFocus())
        painter.strokeRect(QRectF(1.5, 1.5, width() - 3, height() - 3), palette().color(QPalette::Highlight), 3);
}

void KxChordTrackView::drawBackground(YUpPainter& painter, const vd::Rect& dirty) {
    const double top = boundsHeight();
    painter.fillRect(QRectF(dirty.x, top - kBarStripHeight, dirty.width, kBarStripHeight), rgba(1.0, 0.7, 0.5, 0.5));
    painter.fillRect(QRectF(dirty.x, dirty.y, dirty.width, top - kBarStripHeight), rgba(0.5, 1.0, 0.7, 0.5));

    KxSentenceProtocol* s = selectedSentence();
    // Without a sentence, beats are 56 units wide times the zoom, in bars of four. The lower bound
    // of 1 keeps the loop below moving forward.
    const int w = s ? evenBeatWidth() : std::max(1, int(std::trunc((o_SentenceEdtior ? o_SentenceEdtior->magnification() : 1.0) * 56)));
    const int numerator = s ? std::max(1, s->numeratorOfTimeSig()) : 4;
    QFont font = QApplication::font();
    font.setPointSize(12);
    int beat = 1, bar = 1;
    // x is the right edge of each beat. In 4/4 with beats 56 wide, 56, 112 and 168 get short ticks
    // and 224 a full line; the number 2 is then drawn at 280 - 56 + 1 = 225.
    for (int x = w; x <= width(); x += w) {
        // The number stands at the left of beat 1 and can be wider than the beat, so the test
        // reaches 40 units past it.
        if (beat == 1 && x - w + 1 < dirty.maxX() && x + 40 > dirty.x)
            painter.drawText(QPointF(x - w + 1, top - 22), QString::asprintf("%d", bar), font, Qt::black);
        // Lines whose x lies in the dirty area: a partial repaint must not
        // lose the tick of a column it refills.
        if (x >= dirty.x - 1 && x <= dirty.maxX() + 1) {
            // In y-up coordinates 0 is the lower edge, so the line that ends a bar runs through
            // the whole strip.
            const double bottom = beat == numerator ? 0 : top - 10;
            painter.drawLine(QPointF(x + 0.5, top - 1), QPointF(x + 0.5, bottom), Qt::black, 1);
        }
        if (++beat > numerator) {
            beat = 1;
            ++bar;
        }
    }
}

void KxChordTrackView::drawPlayBeat(YUpPainter& painter, const vd::Rect& dirty) {
    KxSentenceProtocol* s = selectedSentence();
    if (!s) return;
    // Only where the player stands in this sentence.
    const KxPlayer& player = KxPlayer::sharedInstance();
    const auto& list = player.playPerformances();
    const int index = player.playingSentence();
    // The index is checked against the list before it is used, and the sentence is compared by
    // identity, so another one with the same contents shows no marker.
    if (index < 0 || index >= int(list.size()) || list[std::size_t(index)].get() != s) return;
    // Only x is used from this rectangle; the duration of 0 gives it no usable width.
    const vd::Rect r = convertFrombar(player.playingBar(), player.playingBeat(), 0, 0);
    const QRectF disc(r.x + 10, boundsHeight() - 15, 10, 10);
    if (!intersects({disc.x(), disc.y(), disc.width(), disc.height()}, dirty)) return;
    QPainter& p = painter.painter();
    // The painter is shared with the chord drawing that follows, so pen, brush and smoothing must
    // be restored.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::red);
    p.drawEllipse(painter.map(disc));
    p.setBrush(Qt::white);
    p.drawEllipse(painter.map(QRectF(disc.x() + 5, disc.y() + 5, 4, 4)));
    p.restore();
}

void KxChordTrackView::drawChord(YUpPainter& painter, const vd::Rect& dirty) {
    KxTrack* track = chordTrack();
    if (!track) return;
    QPainter& p = painter.painter();
    const auto& list = track->contents();
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto* c = static_cast<KxChordContainer*>(list[i].get());
        const vd::Rect r = convertFrombar(c->bar(), c->beat(), c->position(), c->noteDuration());
        // A duration shorter than half a beat has no visible width and is skipped along with the
        // boxes outside the dirty area.
        if (r.isEmpty() || !intersects(r, dirty)) continue;
        const bool selected = isSelectedContainer(c);
        // The tint goes under the box, whose face lets it show through.
        if (selected) painter.fillRect(QRectF(r.x + 2, r.y + 4, r.width - 4, r.height - 8), rgba(1, 0, 0, 0.5));
        p.save();
        // Saved and restored around the box alone, so that the chord name is drawn at full
        // strength.
        p.setOpacity(0.8);
        drawChordContainer(p, painter.map(QRectF(r.x, r.y, r.width, r.height)));
        p.restore();
        if (const auto& chord = c->chord()) {
            // The name image is prepared before it is read below, in the shifted key if the track
            // has a key shift.
            const auto& shift = track->keyShift();
            if (shift) chord->createImageToransposeKey(*shift);
            else chord->createImage();
            const double iw = KxChordNameImage::kWidth, ih = KxChordNameImage::kHeight;
            // Shrinks the name to fit both width and height but never enlarges it: a box half as
            // wide as the image allows at most 0.5. The height leaves out the 10 rows that are not
            // shown.
            const double scale = std::min({1.0, r.width / iw, r.height / (ih - 10)});
            if (scale > 0) {
                const qreal dpr = devicePixelRatioF();
                // Rendered at the screen's pixel ratio and drawn into a rectangle in widget units,
                // so the name stays sharp on dense screens. The source rectangle must carry the
                // same factor.
                const QImage image = KxChordImage::render(chord->chordNameImage(), scale * dpr);
                // The strip from y 3 to y ih - 7 of the image (y-up), i.e. the
                // image rows 7 .. ih - 3 from its top.
                const QRectF source(0, 7 * scale * dpr, iw * scale * dpr, (ih - 10) * scale * dpr);
                p.drawImage(painter.map(QRectF(r.x, r.y, iw * scale, (ih - 10) * scale)), image, source);
            }
        }
        // The index test matches knobUnderPoint: the first box cannot give its start away.
        if (selected && i > 0) drawKnob(painter, int(i), r);
    }
}

void KxChordTrackView::drawKnob(YUpPainter& painter, int counter, const vd::Rect& box) {
    if (counter == 0) return;
    const QRectF knob(box.x, 3, kKnobWidth, box.height - 6);
    painter.fillRect(knob, QColor(200, 200, 200));
    painter.drawLine({knob.left() + 0.5, knob.top()}, {knob.left() + 0.5, knob.bottom()}, Qt::white, 1);
    // Since y runs upward, the rectangle's bottom is the upper edge on screen. White at the left
    // and top and dark at the right and bottom make the knob look raised.
    painter.drawLine({knob.left(), knob.bottom() - 0.5}, {knob.right(), knob.bottom() - 0.5}, Qt::white, 1);
    painter.drawLine({knob.right() - 0.5, knob.top()}, {knob.right() - 0.5, knob.bottom()}, QColor(90, 90, 90), 1);
    painter.drawLine({knob.left(), knob.top() + 0.5}, {knob.right(), knob.top() + 0.5}, QColor(90, 90, 90), 1);
}
