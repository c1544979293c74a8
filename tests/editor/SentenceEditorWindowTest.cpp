#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QToolButton>
#include <QWheelEvent>

#include "platform/CapsLock.h"

#include "EditorTestSupport.h"
#include "editor/InhibitScrollWheelScrollView.h"
#include "editor/KxChordTrackView.h"
#include "editor/KxClefView.h"
#include "editor/KxSentenceEditorView.h"
#include "editor/KxSentenceWin.h"
#include "midi/KxPlaymarker.h"
#include "midi/PlayerNotifications.h"
#include "model/KxEditorSession.h"
#include "model/KxWindowInfo.h"
#include "platform/qt/WindowPlacement.h"
#include "model/ModelNotifications.h"

using namespace editortest;

namespace {

using Pools = EditorTest;
using Window = EditorTest;

void postMarker(const char* name, KxSentenceProtocol* target, vd::Rect rect) {
    KxPlaymarker m;
    m.setTarget(target);
    m.setNeedsDisplayRect(rect);
    vd::NotificationCenter::defaultCenter().post(name, &m, {{kPlaymarkerKey, m}});
}

TEST_F(Pools, ASentenceOfTheSameTracksReusesTheRowsAndAPooledRowIsNoOnes) {
    KxSentenceEditor::clearresarve();
    auto a = sentence("A", 4, 4, 4);
    addTrack(*a, 0, 1);
    auto b = sentence("B", 3, 4, 4);
    addTrack(*b, 0, 2);
    auto c = sentence("C", 4, 4, 4);
    addTrack(*c, 2, 1);  // an expert track
    MyDocument* doc = open({a, b, c});
    KxSentenceEditor* e = openEditor(doc);
    ASSERT_TRUE(e);
    const std::vector<KxTrackView*> rowsOfA = e->rows();
    const std::vector<KxClefTrackView*> headersOfA = e->headers();
    ASSERT_EQ(rowsOfA.size(), 2u);

    select(doc, 1);
    EXPECT_EQ(e->shownSentence(), b.get());
    // Both tracks of A went to the pools and came back for B (last in, first out).
    std::vector<KxTrackView*> rowsOfB = e->rows();
    std::sort(rowsOfB.begin(), rowsOfB.end());
    std::vector<KxTrackView*> sortedA = rowsOfA;
    std::sort(sortedA.begin(), sortedA.end());
    EXPECT_EQ(rowsOfB, sortedA);
    for (const auto& t : a->instruments()) {
        EXPECT_EQ(t->noteView(), nullptr);
        EXPECT_EQ(t->clefView(), nullptr);
    }
    EXPECT_EQ(KxSentenceEditor::pooledRowCount(0), 0u);

    select(doc, 2);  // a chord-notes row is reused, the expert row is new
    EXPECT_EQ(KxSentenceEditor::pooledRowCount(0), 1u);
    EXPECT_EQ(KxSentenceEditor::pooledRowCount(2), 0u);
    EXPECT_EQ(KxSentenceEditor::pooledHeaderCount(0), 1u);
    KxTrackView* pooled = KxSentenceEditor::getNoteTrackView(0);
    EXPECT_EQ(pooled->instrument(), nullptr);
    EXPECT_EQ(pooled->sentenceEdtior(), nullptr);
    EXPECT_EQ(pooled->parent(), nullptr);
    EXPECT_TRUE(std::find(rowsOfA.begin(), rowsOfA.end(), pooled) != rowsOfA.end());
    EXPECT_TRUE(KxSentenceEditor::resarveNoteTrackView(pooled));
    EXPECT_FALSE(KxSentenceEditor::resarveChordNoteView(pooled)) << "pooled by exact class only";
    EXPECT_FALSE(KxSentenceEditor::resarveNoteTrackView(nullptr));

    select(doc, 0);
    EXPECT_EQ(KxSentenceEditor::pooledRowCount(2), 1u);  // the expert row waits for the next one
    // Closing the document window empties the pools.
    e->performClose();
    flush();
    doc->markSaved();
    docWindow(doc)->performClose();
    flush();
    EXPECT_EQ(KxSentenceEditor::pooledRowCount(0), 0u);
    EXPECT_EQ(KxSentenceEditor::pooledRowCount(2), 0u);
    EXPECT_EQ(KxSentenceEditor::pooledHeaderCount(2), 0u);
    (void)headersOfA;
}

// A row registers its selection change on the document's undo manager with
// itself as the target. Once pooled it may serve another document: no undo
// step of the first document may reach it then.
TEST_F(Pools, NoUndoStepReachesAPooledRow) {
    KxSentenceEditor::clearresarve();
    auto a = sentence("A", 4, 4, 4);
    auto b = sentence("B", 4, 4, 4);
    b->instruments().front()->setViewType(2);  // no row of A's type needed
    MyDocument* doc = open({a, b});
    KxSentenceEditor* e = openEditor(doc);
    ASSERT_TRUE(e);
    KxTrackView* row = e->rows().front();
    int rowTouched = 0, modelUndone = 0;
    vd::UndoManager* um = doc->undoManager();
    um->registerUndo(row, [&] { ++rowTouched; });  // "Selection Change"
    um->registerUndo(a.get(), [&] { ++modelUndone; });
    um->setActionName("Selection Change");
    flush();
    um->registerUndo(static_cast<KxTrackGeometry*>(row), [&] { ++rowTouched; });
    flush();

    select(doc, 1);  // row goes to its pool
    ASSERT_EQ(KxSentenceEditor::pooledRowCount(1), 1u);
    while (um->canUndo()) um->undo();
    EXPECT_EQ(rowTouched, 0);
    EXPECT_EQ(modelUndone, 1) << "the model's part of the step stays";
}

TEST_F(Window, OpenScrollCollapseAndCloseFromTheDocumentWindow) {
    KxSentenceEditor::clearresarve();
    auto s = sentence("Verse", 4, 4, 16);
    for (int i = 0; i < 4; ++i) addTrack(*s, 0, 1);
    MyDocument* doc = open({s});
    // Song > Open Sentence Editor and the double click both go through here.
    EXPECT_TRUE(docWindow(doc)->handlesAction("showSentenceEditorAction:"));
    docWindow(doc)->performAction("showSentenceEditorAction:");
    auto* e = static_cast<KxSentenceEditor*>(doc->sentenceEditorController());
    ASSERT_TRUE(e);
    EXPECT_EQ(doc->sentenceEditor(), static_cast<KxSentenceEditorProtocol*>(e));
    EXPECT_EQ(vd::Beep::count(), 0);
    docWindow(doc)->sentenceDoubleAction();  // one editor a document
    EXPECT_EQ(doc->sentenceEditorController(), e);
    e->window()->setWindowState(Qt::WindowNoState);
    e->window()->setGeometry(40, 60, 800, 500);
    flush();
    e->sentenceWindow()->endLiveResize();
    EXPECT_EQ(e->window()->windowTitle().left(e->window()->windowTitle().size() - 3),
              QString::fromStdString(doc->displayName()) + " : Verse");
    EXPECT_EQ(e->tempoText()->text(), "96");
    EXPECT_EQ(e->keyDisp()->text(), "C major");
    // The document window refuses to close while its editor is open.
    EXPECT_FALSE(docWindow(doc)->windowShouldClose());

    // Scrolling the staff area moves the chord strip sideways and the clef
    // column up and down; the clef column leads back; no area follows the
    // other's other direction.
    QScrollBar* h = e->sentenceScrollView()->horizontalScrollBar();
    QScrollBar* v = e->sentenceScrollView()->verticalScrollBar();
    h->setValue(400);
    v->setValue(200);
    EXPECT_EQ(e->chordScrollView()->horizontalScrollBar()->value(), 400);
    EXPECT_EQ(e->clefScrollView()->verticalScrollBar()->value(), 200);
    e->clefScrollView()->verticalScrollBar()->setValue(100);
    EXPECT_EQ(v->value(), 100);
    EXPECT_EQ(h->value(), 400);
    EXPECT_EQ(e->chordScrollView()->verticalScrollBar()->value(), 0);
    // The wheel over the clef column moves nothing.
    auto* clefScroll = static_cast<InhibitScrollWheelScrollView*>(e->clefScrollView());
    QWheelEvent wheel(QPointF(10, 10), clefScroll->mapToGlobal(QPoint(10, 10)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(clefScroll->viewport(), &wheel);
    EXPECT_EQ(e->clefScrollView()->verticalScrollBar()->value(), 100);

    // Collapsing, as the header's expand button does.
    s->instruments()[1]->setExpand(false);
    flush();
    EXPECT_FALSE(s->instruments()[1]->isExpand());
    EXPECT_EQ(e->rows()[1]->geometry().height(), 18);
    EXPECT_EQ(e->rows()[2]->geometry().top(), 218 + 18);

    // Closing: the frame is kept, no track points at a row or header, the
    // rows' undo steps are gone and the document has no editor.
    KxTrackView* row = e->rows()[0];
    doc->undoManager()->registerUndo(row, [] { FAIL() << "an undo step reached a closed editor's row"; });
    flush();
    const QRect frame = e->window()->frameGeometry();
    int closeNotices = 0;
    vd::ObserverToken closing(vd::NotificationCenter::defaultCenter(),
                              vd::NotificationCenter::defaultCenter().addObserver(
                                  kSentenceEditorWillCloseNotification, nullptr, [&](const vd::Notification&) { ++closeNotices; }));
    EXPECT_TRUE(e->performClose());
    flush();
    EXPECT_EQ(closeNotices, 1);
    EXPECT_EQ(doc->sentenceEditor(), nullptr);
    EXPECT_EQ(doc->sentenceEditorController(), nullptr);
    for (const auto& t : s->instruments()) {
        EXPECT_EQ(t->noteView(), nullptr);
        EXPECT_EQ(t->clefView(), nullptr);
    }
    const vd::Rect saved = doc->windowInfo()->windowFrame();
    EXPECT_EQ(saved, vd::bottomLeftFromQtFrame(frame)) << "the whole frame, origin at the screen's lower left";
    while (doc->undoManager()->canUndo()) doc->undoManager()->undo();
    EXPECT_TRUE(docWindow(doc)->windowShouldClose());
    // Model changes after the close reach no editor.
    s->instruments()[1]->setExpand(true);
    s->instruments()[0]->setTrackNo(3);

    // Reopened at the saved frame.
    docWindow(doc)->sentenceDoubleAction();
    auto* again = static_cast<KxSentenceEditor*>(doc->sentenceEditorController());
    ASSERT_TRUE(again);
    flush();
    // Wider than the tests' screen, it is moved and narrowed to fit there.
    const QRect fitted = vd::fitInside(frame, QGuiApplication::primaryScreen()->availableGeometry());
    EXPECT_EQ(again->window()->frameGeometry(), fitted);
    EXPECT_EQ(again->sentenceWindow()->cascadeTopLeftFromPoint(QPoint(5, 5)), fitted.topLeft());
    EXPECT_EQ(again->rows().size(), 5u);
}

// Only the staff area has scroll bars. A header must stay beside its row and
// a bar of the chord strip above the same bar of the rows wherever either
// leads: a few pixels off and a click beside a drum lane's name lands in the
// next lane.
TEST_F(Window, HeadersRowsAndChordStripKeepOneScrollPositionToTheEnds) {
    auto s = sentence("Long", 4, 4, 24);
    addTrack(*s, 0, 1);
    addTrack(*s, 3, 1, "Drums");
    for (int i = 0; i < 3; ++i) addTrack(*s, 0, 2);
    addTrack(*s, 2, 1);
    MyDocument* doc = open({s});
    KxSentenceEditor* e = openEditor(doc);
    ASSERT_TRUE(e);
    QWidget* w = e->window();
    QScrollBar* h = e->sentenceScrollView()->horizontalScrollBar();
    QScrollBar* v = e->sentenceScrollView()->verticalScrollBar();
    // The wheel over the staff area, flicked (down or right for a positive
    // direction) until it moves the area no further, as a user scrolls to an end.
    auto wheelToEnd = [&](QScrollBar* bar, int direction) {
        QWidget* area = e->sentenceScrollView()->viewport();
        const int notches = 8 * direction;
        const QPoint delta = bar == v ? QPoint(0, -120 * notches) : QPoint(-120 * notches, 0);
        for (int still = 0, turns = 0; still < 2 && turns < 200; ++turns) {
            const int before = bar->value();
            QWheelEvent wheel(QPointF(20, 20), area->mapToGlobal(QPoint(20, 20)), QPoint(), delta, Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(area, &wheel);
            still = bar->value() == before ? still + 1 : 0;
        }
    };
    auto topIn = [w](const QWidget* view) { return view->mapTo(w, QPoint(0, 0)); };
    auto expectInStep = [&](const std::string& where) {
        const auto rows = e->rows();
        const auto headers = e->headers();
        ASSERT_EQ(rows.size(), headers.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(topIn(headers[i]).y(), topIn(rows[i]).y()) << where << ", track " << i;
        EXPECT_EQ(topIn(e->chordStrip()).x(), topIn(e->sentenceEditorView()).x()) << where;
    };
    const QSize sizes[] = {{1000, 700}, {640, 420}, {1300, 520}};
    const double zooms[] = {1.0, 4.0, 0.25};
    for (const QSize size : sizes)
        for (const double zoom : zooms) {
            w->resize(size);
            flush();
            e->sentenceWindow()->endLiveResize();
            e->setMagnification(zoom);
            e->setUpView(true);
            flush();
            ASSERT_GT(v->maximum(), 0) << "the tracks must be taller than the window";
            const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height()) + " at zoom " +
                                   std::to_string(zoom) + ", ";
            for (const int direction : {1, -1}) {
                wheelToEnd(v, direction);
                wheelToEnd(h, direction);
                flush();
                // The staff area reaches its ends, and nothing pulls it back.
                EXPECT_EQ(v->value(), direction > 0 ? v->maximum() : 0) << at;
                EXPECT_EQ(h->value(), direction > 0 ? h->maximum() : 0) << at;
                expectInStep(at + (direction > 0 ? "the bottom right" : "the top left"));
            }
            v->setValue(v->maximum() / 2);
            h->setValue(h->maximum() / 2);
            flush();
            expectInStep(at + "halfway");
            // The clef column leads back, to its own end as well.
            QScrollBar* clefBar = e->clefScrollView()->verticalScrollBar();
            for (const int y : {0, clefBar->maximum()}) {
                clefBar->setValue(y);
                flush();
                EXPECT_EQ(v->value(), y) << at;
                expectInStep(at + "clef column scrolled to " + std::to_string(y));
            }
            EXPECT_EQ(v->value(), v->maximum()) << at;
        }
}

TEST_F(Window, PlayMarkerFollowsOnlyTheShownSentence) {
    auto s = sentence("Verse", 4, 4, 32);
    auto other = sentence("Chorus", 4, 4, 4);
    MyDocument* doc = open({s, other});
    KxSentenceEditor* e = openEditor(doc, {700, 400});
    ASSERT_TRUE(e);
    QScrollBar* h = e->sentenceScrollView()->horizontalScrollBar();
    ASSERT_EQ(h->value(), 0);
    // Bar 20 is off screen: NeedsScroll brings it in, beatChange marks it.
    const vd::Rect bar20 = e->convertFrombar(20, 0, 0, 3840);
    EXPECT_EQ(bar20.x, 19 * 224);
    postMarker(kNeedsScrollNotification, other.get(), bar20);
    EXPECT_EQ(h->value(), 0) << "another sentence's position moves nothing";
    postMarker(kNeedsScrollNotification, s.get(), bar20);
    EXPECT_EQ(h->value(), int(bar20.x));
    EXPECT_EQ(e->chordScrollView()->horizontalScrollBar()->value(), int(bar20.x));
    postMarker(kBeatChangeNotification, other.get(), bar20);
    EXPECT_TRUE(e->playMarkerRect().isEmpty());
    postMarker(kBeatChangeNotification, s.get(), bar20);
    EXPECT_EQ(e->playMarkerRect().x, bar20.x);
    // A bar already in view does not scroll.
    const vd::Rect bar21 = e->convertFrombar(21, 0, 0, 960);
    postMarker(kNeedsScrollNotification, s.get(), bar21);
    EXPECT_EQ(h->value(), int(bar20.x));
    // A marker outside the strip's visible part is not drawn.
    postMarker(kBeatChangeNotification, s.get(), e->convertFrombar(1, 0, 0, 960));
    EXPECT_EQ(e->playMarkerRect().x, bar20.x);
}

TEST_F(Window, SentenceChangesOfAnotherSentenceAreIgnored) {
    auto a = sentence("A", 4, 4, 4);
    auto b = sentence("B", 4, 4, 4);
    MyDocument* doc = open({a, b});
    KxSentenceEditor* e = openEditor(doc);
    ASSERT_TRUE(e);
    int relayouts = 0;
    vd::ObserverToken t(vd::NotificationCenter::defaultCenter(),
                        vd::NotificationCenter::defaultCenter().addObserver(
                            kChangeFirstResponderNotification, nullptr, [&](const vd::Notification&) { ++relayouts; }));
    addTrack(*b, 0, 1);  // posts for b
    EXPECT_EQ(relayouts, 0);
    EXPECT_EQ(e->rows().size(), 1u);
    addTrack(*a, 0, 1);  // the shown sentence
    EXPECT_EQ(relayouts, 1);
    EXPECT_EQ(e->rows().size(), 2u);
    vd::NotificationCenter::defaultCenter().post(kSentenceDidChangeForEditorNotification, &relayouts);
    EXPECT_EQ(relayouts, 2) << "an object that is no sentence lays out again";
    // No selection: one bar of 4/4, no rows.
    docWindow(doc)->sentenceTable()->clearSelection();
    flush();
    vd::NotificationCenter::defaultCenter().post(kSentenceDidChangeForEditorNotification, nullptr);
    EXPECT_EQ(e->shownSentence(), nullptr);
    EXPECT_EQ(e->rows().size(), 0u);
    EXPECT_EQ(e->sentenceEditorView()->width(), 4 * 56 + 2);
    EXPECT_EQ(e->tempoText()->text(), "96") << "the fields keep what they showed";
}

TEST_F(Window, EditMenuAsksTheFocusedRowThenTheEditorThenTheDocumentWindow) {
    auto s = sentence("A", 4, 4, 4);
    MyDocument* doc = open({s});
    KxSentenceEditor* e = openEditor(doc);
    ASSERT_TRUE(e);
    e->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(e->window()));
    e->window()->centralWidget()->setFocus();
    flush();
    QString title = "Cut";
    EXPECT_FALSE(e->validateMenuItem("cut:", &title));
    EXPECT_EQ(title, "Cut");
    KxTrackView* row = e->rows().front();
    row->setFocus();
    flush();
    ASSERT_EQ(e->selectedInstrument(), s->instruments().front().get());
    title = "Copy";
    EXPECT_TRUE(e->validateMenuItem("copy:", &title));
    EXPECT_EQ(title, "Copy Staff");
    title = "Delete";
    EXPECT_TRUE(e->validateMenuItem("delete:", &title));
    EXPECT_EQ(title, "Delete Staff");
    EXPECT_FALSE(e->validateMenuItem("midiSetup:"));
    // The document window's commands reach it through the editor.
    EXPECT_TRUE(e->handlesAction("performancPlay:"));
    // The editor's own player command keeps the item's title.
    title = "Show Player";
    EXPECT_TRUE(e->validateMenuItem("showPlayer:", &title));
    EXPECT_EQ(title, "Show Player");
    EXPECT_FALSE(e->handlesAction("noSuchCommand:"));
    e->performAction("magniUp:");
    EXPECT_EQ(e->magnification(), 2.0);
}

TEST_F(Window, CapsLockSwitchShowsWhereTheSystemCannotTell) {
    auto s = sentence("A", 4, 4, 4);
    MyDocument* doc = open({s});
    KxSentenceEditor* e = openEditor(doc);
    ASSERT_TRUE(e);
    ASSERT_TRUE(e->capsLockSwitch());
    EXPECT_FALSE(e->capsLockSwitch()->isHidden());  // offscreen: no X server to ask
    vd::CapsLock::setSwitchState(false);
    e->capsLockSwitch()->click();
    EXPECT_TRUE(vd::CapsLock::isOn());
    e->capsLockSwitch()->click();
    EXPECT_FALSE(vd::CapsLock::isOn());
}

// Closing the editor within the pause that ends a resize: the pause runs
// out on a window whose editor is gone, and nothing lays out or saves.
TEST_F(Window, ClosingDuringALiveResizeLeavesNothingToEndIt) {
    auto s = sentence("A", 4, 4, 4);
    MyDocument* doc = open({s});
    KxSentenceEditor* e = openEditor(doc);
    ASSERT_TRUE(e);
    QPointer<QWidget> window = e->window();
    window->resize(820, 520);
    ASSERT_TRUE(e->sentenceWindow()->inLiveResize());
    ASSERT_TRUE(e->performClose());
    EXPECT_FALSE(doc->sentenceEditorController());
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 2 * KxSentenceWin::kLiveResizeQuietMs) QCoreApplication::processEvents();
    if (window) {
        EXPECT_FALSE(window->isVisible());
    }
}

TEST_F(Window, LiveResizeShowsTheBannerAndSavesTheFrameAtItsEnd) {
    auto s = sentence("A", 4, 4, 4);
    MyDocument* doc = open({s});
    KxSentenceEditor* e = openEditor(doc);
    ASSERT_TRUE(e);
    const vd::Rect before = doc->windowInfo()->windowFrame();
    e->window()->resize(820, 520);
    EXPECT_TRUE(e->sentenceWindow()->inLiveResize());
    EXPECT_TRUE(e->sentenceEditorView()->inLiveResize());
    QImage image(200, 100, QImage::Format_ARGB32);
    QPainter p(&image);
    std::vector<float> intensities;
    for (int i = 0; i < 6; ++i) {
        intensities.push_back(e->sentenceEditorView()->liveResizeing());
        e->sentenceEditorView()->drawResizeBanner(p, QRect(0, 0, 200, 100));
    }
    EXPECT_NEAR(intensities[0], 0.2f, 1e-4);
    EXPECT_NEAR(intensities[4], 1.0f, 1e-4);
    EXPECT_NEAR(intensities[5], 0.2f, 1e-4);
    EXPECT_EQ(doc->windowInfo()->windowFrame(), before) << "not saved during the resize";
    e->sentenceWindow()->endLiveResize();
    EXPECT_FALSE(e->sentenceEditorView()->inLiveResize());
    EXPECT_EQ(doc->windowInfo()->windowFrame(), vd::bottomLeftFromQtFrame(e->window()->frameGeometry()));
    EXPECT_EQ(e->window()->width(), 820);
}

}  // namespace

// ---- Rows under the mouse in a real editor ----

TEST_F(Window, ARowsClickMovesThePlayersStartBarAndADragIsOneCommandAndStep) {
    KxSentenceEditor::clearresarve();
    auto s = sentence("Verse", 4, 4, 8);
    auto t = addTrack(*s, 0, 2);
    MyDocument* doc = open({s});
    {
        vd::UndoManager* um = doc->undoManager();
        um->disableUndoRegistration();
        t->setNoteDisp(false);
        t->setWriteEnabled(true);
        um->enableUndoRegistration();
    }
    auto n = addNote(*t, "C ", 4, 1, 0, 0, 960);
    doc->undoManager()->removeAllActions();
    doc->markSaved();
    KxSentenceEditor* e = openEditor(doc);
    ASSERT_TRUE(e);
    KxTrackView* row = nullptr;
    for (KxTrackView* r : e->rows())
        if (r->instrument() == t.get()) row = r;
    ASSERT_TRUE(row);

    std::vector<int> bars;
    auto& center = vd::NotificationCenter::defaultCenter();
    vd::ObserverToken token(center, center.addObserver("playBarDidChange", nullptr, [&](const vd::Notification& note) {
        auto it = note.userInfo.find("bar");
        if (it != note.userInfo.end()) bars.push_back(std::any_cast<int>(it->second));
    }));
    const auto widgetAt = [&](vd::Point p) { return QPoint(int(p.x), int(row->QWidget::height() - p.y)); };
    const vd::Rect b = n->bounds();
    const vd::Point p{b.x + 2, b.y + b.height / 2};
    // Each event's change runs as a command of its own: the model lock is
    // never held between events.
    int commands = 0;
    KxSong::setHoldObserver([&](std::chrono::nanoseconds) { ++commands; });
    QTest::mousePress(row, Qt::LeftButton, Qt::NoModifier, widgetAt(p));
    QMouseEvent move(QEvent::MouseMove, widgetAt({p.x + 2 * 224, p.y}), row->mapToGlobal(widgetAt({p.x + 448, p.y})),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row, &move);
    QTest::mouseRelease(row, Qt::LeftButton, Qt::NoModifier, widgetAt({p.x + 2 * 224, p.y}));
    flush();
    KxSong::setHoldObserver(nullptr);
    EXPECT_GE(commands, 3);
    EXPECT_EQ(bars, (std::vector<int>{1}));
    EXPECT_EQ(n->bar(), 3);
    EXPECT_FALSE(KxSong::isCommandRunning());
    EXPECT_EQ(doc->undoManager()->undoActionName(), "Move(Note)");
    EXPECT_EQ(doc->undoManager()->documentUndoCount(), 1u);
    doc->undoManager()->undo();
    EXPECT_EQ(n->bar(), 1);
    EXPECT_TRUE(row->selectedContainers().empty());
}

TEST_F(Window, AHeaderButtonLeavesTheKeysWithTheFocusedRowAndTheHeaderTakesThemOnItsOwnClick) {
    KxSentenceEditor::clearresarve();
    auto s = sentence("Verse", 4, 4, 4);
    auto t = addTrack(*s, 0, 1);
    MyDocument* doc = open({s});
    KxSentenceEditor* e = openEditor(doc);
    ASSERT_TRUE(e);
    e->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(e->window()));
    KxTrackView* row = nullptr;
    KxClefTrackView* header = nullptr;
    for (KxTrackView* r : e->rows())
        if (r->instrument() == t.get()) row = r;
    for (KxClefTrackView* h : e->headers())
        if (h->instrument() == t.get()) header = h;
    ASSERT_TRUE(row && header);

    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(300, 20));
    flush();
    ASSERT_EQ(QApplication::focusWidget(), row);
    // Twice each, so that a toggle ends where it started and every button is
    // enabled for its click.
    for (QToolButton* b : {header->viewTypeButton(), header->operationButton(), header->kindButton(),
                           header->operationButton(), header->viewTypeButton()}) {
        ASSERT_TRUE(b);
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        flush();
        EXPECT_EQ(QApplication::focusWidget(), row) << b->toolTip().toStdString();
    }
    // Clicking the header itself makes it the focus, and its buttons leave it there.
    QTest::mouseClick(header, Qt::LeftButton, Qt::NoModifier, QPoint(100, 60));
    flush();
    EXPECT_EQ(QApplication::focusWidget(), header);
    QTest::mouseClick(header->viewTypeButton(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    flush();
    EXPECT_EQ(QApplication::focusWidget(), header);
}
