#include "editor/KxSentenceEditor.h"
#include "editor/KxNotesEditor.h"  // notes inspector
// ---- Menu validation and page setup ----
#include <QAbstractButton>
#include <QComboBox>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QSlider>
#include "model/KxPrintInfo.h"
#include "views/KxNoteInspectorInterface.h"
// ---- end ----

#include <QApplication>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "app/KxDocWindowController.h"
#include "app/KxDocumentController.h"
#include "midi/ui/KxPlayerWindow.h"
#include "app/KxSentenceTableView.h"
#include "app/MyDocument.h"
#include "editor/InhibitScrollWheelScrollView.h"
#include "editor/KxChordTrackView.h"
#include "engraving/ui/print/KxPrintJob.h"
#include "editor/KxClefView.h"
#include "editor/KxSentenceEditorSheets.h"
#include "editor/KxSentenceEditorView.h"
#include "editor/KxSentenceWin.h"
#include "midi/KxMIDIInput.h"
#include "midi/KxPlaymarker.h"
#include "midi/MidiInputNotifications.h"
#include "app/KxTransport.h"
#include "theory/KxNotesForAnalyze.h"
#include <QKeyEvent>
#include "midi/KxRealTimeRecording.h"
#include "midi/PlayerNotifications.h"
#include "model/KxEditorSession.h"
#include "model/KxMidiInfo.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "model/KxWindowInfo.h"
#include "platform/qt/WindowPlacement.h"
#include "model/ModelNotifications.h"
#include "platform/Beep.h"
#include "platform/CapsLock.h"
#include "platform/UndoManager.h"
#include "platform/qt/SideBySide.h"
#include "palette/ui/KxChordPalette.h"
#include "views/KxChordNoteView.h"
#include "views/KxClefTrackView.h"
#include "views/KxExpertClefTrackView.h"
#include "views/KxExpertTrackView.h"
#include "views/KxNoteTrackView.h"
#include "views/KxRhythmClefTrackView.h"
#include "views/KxRhythmTrackView.h"
#include "views/KxTrackView.h"
#include "platform/qt/CommandFocus.h"

namespace {

QString tr(const char* text) { return QCoreApplication::translate("KxSentenceEditor", text); }

// ---- The class-wide pools ----
//
// Seven pools: four of rows, three of headers. A pooled view has no parent,
// is hidden, and is owned by its pool until taken.
using RowClass = KxTrackView::RowClass;
using HeaderClass = KxClefTrackView::HeaderClass;

struct Pools {
    std::vector<KxTrackView*> noteTrackViews, chordNoteViews, expertTrackViews, rhythmTrackViews;
    std::vector<KxClefTrackView*> clefTrackViews, expertClefTrackViews, rhythmClefTrackViews;
};

Pools& pools() {
    static Pools p;
    return p;
}

std::vector<KxTrackView*>& rowPool(int viewType) {
    Pools& p = pools();
    switch (viewType) {
        case 1: return p.chordNoteViews;
        case 2: return p.expertTrackViews;
        case 3: return p.rhythmTrackViews;
        default: return p.noteTrackViews;
    }
}

std::vector<KxClefTrackView*>& headerPool(int viewType) {
    Pools& p = pools();
    switch (viewType) {
        case 2: return p.expertClefTrackViews;
        case 3: return p.rhythmClefTrackViews;
        default: return p.clefTrackViews;
    }
}

KxTrackView* newRow(int viewType) {
    switch (viewType) {
        case 1: return new KxChordNoteView;
        case 2: return new KxExpertTrackView;
        case 3: return new KxRhythmTrackView;
        default: return new KxNoteTrackView;
    }
}

KxClefTrackView* newHeader(int viewType) {
    switch (viewType) {
        case 2: return new KxExpertClefTrackView;
        case 3: return new KxRhythmClefTrackView;
        default: return new KxClefTrackView;
    }
}

KxSentenceEditor::Engraver& engraver() {
    static KxSentenceEditor::Engraver e;
    return e;
}

KxSentenceEditor::RowsEngraver& rowsEngraver() {
    static KxSentenceEditor::RowsEngraver e;
    return e;
}

// Every undo step that could reach the row, whichever of its bases an action
// was registered with, in every document (the pools serve them all).
void forgetUndoOf(KxTrackView* row) {
    const std::set<const void*> targets{static_cast<const void*>(row),
                                        static_cast<const void*>(static_cast<QWidget*>(row)),
                                        static_cast<const void*>(static_cast<KxTrackGeometry*>(row)),
                                        static_cast<const void*>(static_cast<KxTrackViewProtocol*>(row))};
    for (const void* t : targets) vd::UndoManager::removeAllActionsWithTargetEverywhere(t);
}

// A pooled view is no one's: no track, no editor, no parent.
void detachForPool(QWidget* view) {
    view->hide();
    view->setParent(nullptr);
}

std::shared_ptr<KxTrack> sharedTrack(const KxSentence* sentence, const KxTrack* track) {
    if (!sentence || !track) return nullptr;
    for (const auto& t : sentence->instruments())
        if (t.get() == track) return t;
    return nullptr;
}

}  // namespace

// ---- Pools ----

void KxSentenceEditor::initresarve() {
    Pools& p = pools();
    for (auto* pool : {&p.noteTrackViews, &p.chordNoteViews, &p.expertTrackViews, &p.rhythmTrackViews}) {
        pool->clear();
        pool->reserve(10);
    }
    for (auto* pool : {&p.clefTrackViews, &p.expertClefTrackViews, &p.rhythmClefTrackViews}) {
        pool->clear();
        pool->reserve(10);
    }
}

void KxSentenceEditor::clearresarve() {
    Pools& p = pools();
    for (auto* pool : {&p.noteTrackViews, &p.chordNoteViews, &p.expertTrackViews, &p.rhythmTrackViews}) {
        for (KxTrackView* v : *pool) delete v;
        pool->clear();
    }
    for (auto* pool : {&p.clefTrackViews, &p.expertClefTrackViews, &p.rhythmClefTrackViews}) {
        for (KxClefTrackView* v : *pool) delete v;
        pool->clear();
    }
}

KxTrackView* KxSentenceEditor::getNoteTrackView(int viewType) {
    auto& pool = rowPool(viewType);
    if (pool.empty()) return newRow(viewType);
    KxTrackView* view = pool.back();
    pool.pop_back();
    return view;
}

KxClefTrackView* KxSentenceEditor::getClefTrackView(int viewType) {
    auto& pool = headerPool(viewType);
    if (pool.empty()) return newHeader(viewType);
    KxClefTrackView* view = pool.back();
    pool.pop_back();
    return view;
}

bool KxSentenceEditor::resarveNoteTrackView(KxTrackView* view) {
    if (!view) return false;
    std::vector<KxTrackView*>* pool = nullptr;
    switch (view->rowClass()) {
        case RowClass::Note: pool = &pools().noteTrackViews; break;
        case RowClass::Expert: pool = &pools().expertTrackViews; break;
        case RowClass::Rhythm: pool = &pools().rhythmTrackViews; break;
        default: return false;
    }
    forgetUndoOf(view);
    detachForPool(view);
    view->setInstrument(nullptr);
    view->setSentenceEdtior(nullptr);
    pool->push_back(view);
    return true;
}

bool KxSentenceEditor::resarveChordNoteView(KxTrackView* view) {
    if (!view || view->rowClass() != RowClass::ChordNote) return false;
    forgetUndoOf(view);
    detachForPool(view);
    view->setInstrument(nullptr);
    view->setSentenceEdtior(nullptr);
    pools().chordNoteViews.push_back(view);
    return true;
}

bool KxSentenceEditor::resarveClefTrackView(KxClefTrackView* view) {
    if (!view) return false;
    std::vector<KxClefTrackView*>* pool = nullptr;
    switch (view->headerClass()) {
        case HeaderClass::Clef: pool = &pools().clefTrackViews; break;
        case HeaderClass::ExpertClef: pool = &pools().expertClefTrackViews; break;
        case HeaderClass::RhythmClef: pool = &pools().rhythmClefTrackViews; break;
    }
    detachForPool(view);
    view->setInstrument(nullptr);
    view->setSentenceEdtior(nullptr);
    pool->push_back(view);
    return true;
}

std::size_t KxSentenceEditor::pooledRowCount(int viewType) { return rowPool(viewType).size(); }
std::size_t KxSentenceEditor::pooledHeaderCount(int viewType) { return headerPool(viewType).size(); }

void KxSentenceEditor::setEngraver(Engraver e) {
    engraver() = std::move(e);
    rowsEngraver() = nullptr;
}

void KxSentenceEditor::setRowsEngraver(RowsEngraver e) { rowsEngraver() = std::move(e); }

// ---- Life ----

KxSentenceEditor::KxSentenceEditor() {
    static const bool poolsMade = [] {
        initresarve();
        return true;
    }();
    (void)poolsMade;
}

KxSentenceEditor::~KxSentenceEditor() {
    QObject::disconnect(_focusWindowConnection);
    // The window may outlive its editor for a moment (its deletion is
    // deferred), and the pause ending a resize may run out meanwhile.
    if (KxSentenceWin* w = sentenceWindow()) {
        w->setLiveResizeHandlers(nullptr, nullptr);
        w->setFrameHandlers(nullptr, nullptr);
    }
    // At the latest here, while the editor is still whole.
    KxEditorSession::shared().close(*this);
    _observers.clear();
}

KxSentenceEditor* KxSentenceEditor::openFor(KxDocWindowController& docWindow) {
    MyDocument* doc = docWindow.myDocument();
    if (!doc || doc->sentenceEditor()) return nullptr;
    auto editor = std::make_shared<KxSentenceEditor>();
    editor->setDocument(doc);
    if (!doc->addSentenceEditor(editor, editor.get())) return nullptr;
    editor->showWindow();
    return editor.get();
}

void KxSentenceEditor::install() {
    KxDocWindowController::setSentenceEditorOpener([](KxDocWindowController& w) { openFor(w); });
    // Even while another document's editor is open: it keeps the views it holds.
    KxDocWindowController::setViewPoolCleaner([] { clearresarve(); });
}

MyDocument* KxSentenceEditor::myDocument() const { return static_cast<MyDocument*>(document()); }

KxSentence* KxSentenceEditor::shownSentence() const {
    // The document's list may have let go of it (an undone new sentence).
    return _selectedSentenceRef.expired() ? nullptr : _selectedSentence;
}

KxSentenceProtocol* KxSentenceEditor::selectedSentence() const { return shownSentence(); }

vd::UndoManager* KxSentenceEditor::undoManager() const {
    return shownSentence() && myDocument() ? myDocument()->undoManager() : nullptr;
}

KxDocWindowController* KxSentenceEditor::docWindowController() const {
    MyDocument* doc = myDocument();
    return doc ? static_cast<KxDocWindowController*>(doc->docWindowController()) : nullptr;
}

KxSentenceWin* KxSentenceEditor::sentenceWindow() const {
    return isWindowLoaded() ? static_cast<KxSentenceWin*>(const_cast<KxSentenceEditor*>(this)->window()) : nullptr;
}

QScrollArea* KxSentenceEditor::sentenceScrollView() const { return _sentenceScroll; }
KxChordTrackViewProtocol* KxSentenceEditor::chordTrackView() const {
    // Alive with the window; closed, the editor shows nothing to select.
    return _closed ? nullptr : o_chordTrackView;
}
QScrollArea* KxSentenceEditor::clefScrollView() const { return _clefScroll; }
QScrollArea* KxSentenceEditor::chordScrollView() const { return _chordScroll; }

// ---- Window ----

QMainWindow* KxSentenceEditor::makeWindow() {
    auto* window = new KxSentenceWin;
    window->setObjectName(kWindowLayoutName);
    window->setSavedFrame([this] {
        MyDocument* doc = myDocument();
        return doc && doc->windowInfo() ? doc->windowInfo()->windowFrame() : vd::Rect{};
    });
    auto* content = new QWidget(window);
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    // Top left: tempo with its stepper, the key, the zoom and the Caps Lock
    // stand-in.
    auto* corner = new QWidget(content);
    corner->setFixedSize(kClefColumnWidth, kChordStripHeight);
    auto* cornerLayout = new QGridLayout(corner);
    cornerLayout->setContentsMargins(4, 2, 4, 2);
    cornerLayout->setSpacing(2);
    o_tempo_text = new QLineEdit(corner);
    o_tempo_text->setObjectName("tempo");
    o_tempo_text->setReadOnly(true);
    o_tempo_text->setFixedWidth(40);
    o_tempo_stepper = new QSpinBox(corner);
    o_tempo_stepper->setObjectName("tempoStepper");
    o_tempo_stepper->setRange(1, 999);
    o_tempo_stepper->setFixedWidth(18);
    o_tempo_stepper->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    o_tempo_stepper->setEnabled(false);
    o_keyDisp = new QLabel(corner);
    o_keyDisp->setObjectName("key");
    auto* zoomOut = new QToolButton(corner);
    zoomOut->setText(QStringLiteral("−"));
    zoomOut->setToolTip(tr("Zoom Out"));
    auto* zoomIn = new QToolButton(corner);
    zoomIn->setText(QStringLiteral("+"));
    zoomIn->setToolTip(tr("Zoom In"));
    QObject::connect(zoomOut, &QToolButton::clicked, corner, [this] { magniDown(); });
    QObject::connect(zoomIn, &QToolButton::clicked, corner, [this] { magniUp(); });
    _capsSwitch = new QToolButton(corner);
    _capsSwitch->setObjectName("capsLockSwitch");
    _capsSwitch->setText(tr("Caps"));
    _capsSwitch->setToolTip(tr("Entry-note mode: stands in for Caps Lock, which this system does not report"));
    _capsSwitch->setCheckable(true);
    _capsSwitch->setChecked(vd::CapsLock::switchState());
    _capsSwitch->setVisible(vd::CapsLock::usesSwitch());
    QObject::connect(_capsSwitch, &QToolButton::toggled, corner, [](bool on) { vd::CapsLock::setSwitchState(on); });
    auto* bpm = new QLabel(QStringLiteral("♩="), corner);
    cornerLayout->addWidget(bpm, 0, 0);
    cornerLayout->addWidget(o_tempo_text, 0, 1);
    cornerLayout->addWidget(o_tempo_stepper, 0, 2);
    cornerLayout->addWidget(o_keyDisp, 0, 3, 1, 3);
    cornerLayout->addWidget(zoomOut, 1, 0);
    cornerLayout->addWidget(zoomIn, 1, 1);
    cornerLayout->addWidget(_capsSwitch, 1, 2, 1, 2);
    grid->addWidget(corner, 0, 0);

    _chordScroll = new InhibitScrollWheelScrollView(content);
    _chordScroll->setObjectName("chordScroll");
    _chordScroll->setFixedHeight(kChordStripHeight);
    _chordScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _chordScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    o_chordTrackView = new KxChordTrackView(this);
    o_chordTrackView->resize(200, kChordStripHeight);
    _chordScroll->setWidget(o_chordTrackView);
    grid->addWidget(_chordScroll, 0, 1);

    _clefScroll = new InhibitScrollWheelScrollView(content);
    _clefScroll->setObjectName("clefScroll");
    _clefScroll->setFixedWidth(kClefColumnWidth);
    _clefScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _clefScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A click on a header's button must not give it the focus either.
    _clefScroll->setFocusPolicy(Qt::NoFocus);
    o_clefView = new KxClefView;
    o_clefView->setSentenceEditor(this);
    o_clefView->resize(kClefColumnWidth, 100);
    _clefScroll->setWidget(o_clefView);
    grid->addWidget(_clefScroll, 1, 0);

    _sentenceScroll = new QScrollArea(content);
    _sentenceScroll->setObjectName("sentenceScroll");
    _sentenceScroll->setWidgetResizable(false);
    _sentenceScroll->setFrameShape(QFrame::NoFrame);
    _sentenceScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _sentenceScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    o_sentenceView = new KxSentenceEditorView;
    o_sentenceView->setSentenceEditor(this);
    o_sentenceView->resize(200, 100);
    _sentenceScroll->setWidget(o_sentenceView);
    grid->addWidget(_sentenceScroll, 1, 1);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);
    // Only the staff area has scroll bars: the clef column stops where its
    // horizontal bar begins and the chord strip where its vertical bar does,
    // so all three show the same rows and beats at one scroll position.
    _clefScroll->endViewportWith(_sentenceScroll, Qt::Vertical);
    _chordScroll->endViewportWith(_sentenceScroll, Qt::Horizontal);

    // The three areas keep one scroll position: the staff area leads; the
    // clef column follows its vertical and the chord strip its horizontal
    // position, and the clef column's vertical position leads back.
    QObject::connect(_sentenceScroll->horizontalScrollBar(), &QScrollBar::valueChanged, content,
                     [this](int x) { _chordScroll->horizontalScrollBar()->setValue(x); });
    QObject::connect(_sentenceScroll->verticalScrollBar(), &QScrollBar::valueChanged, content,
                     [this](int y) { _clefScroll->verticalScrollBar()->setValue(y); });
    QObject::connect(_clefScroll->verticalScrollBar(), &QScrollBar::valueChanged, content,
                     [this](int y) { _sentenceScroll->verticalScrollBar()->setValue(y); });

    window->setCentralWidget(content);
    window->resize(900, 600);

    window->setLiveResizeHandlers([this] { o_sentenceView->viewWillStartLiveResize(); },
                                  [this] {
                                      o_sentenceView->viewDidEndLiveResize();
                                      o_clefView->viewDidEndLiveResize();
                                      o_chordTrackView->update();  // it drew only its background
                                  });
    window->setFrameHandlers([this] { saveWindowFrame(); },
                             [this] {
                                 // Within a live resize the staff area lays out
                                 // and saves at its end.
                                 if (sentenceWindow() && sentenceWindow()->inLiveResize()) return;
                                 saveWindowFrame();
                                 setUpView(false);
                             });
    return window;
}

void KxSentenceEditor::windowDidLoad() {
    MyDocument* doc = myDocument();
    KxDocWindowController* docWindow = docWindowController();
    if (doc && docWindow && docWindow->sentenceTable()) {
        const int row = docWindow->sentenceTable()->selectedRow();
        if (row >= 0 && row < int(doc->sentences().size())) {
            _selectedSentenceRef = doc->sentences()[std::size_t(row)];
            _selectedSentence = doc->sentences()[std::size_t(row)].get();
        }
    }
    // The document's saved frame, or the whole screen the first time. The
    // window keeps inside the screen either way (vd::keepOnScreen); zoomed,
    // it returns to a frame in the middle of the screen.
    QMainWindow* w = window();
    const vd::Rect saved = doc && doc->windowInfo() ? doc->windowInfo()->windowFrame() : vd::Rect{};
    const QRect frame = vd::qtFrameFromBottomLeft(saved);
    if (frame.isEmpty()) {
        w->setWindowState(w->windowState() | Qt::WindowMaximized);
    } else {
        vd::setFrameGeometry(w, frame);
        vd::markFrameSaved(w);
    }
    setUpView(true);

    observe(kSentenceDidChangeForEditorNotification, [this](const vd::Notification& n) { sentenceChanged(n); });
    observe(kNeedsScrollNotification, [this](const vd::Notification& n) { scrollChanged(n); });
    observe(kBeatChangeNotification, [this](const vd::Notification& n) { beatChanged(n); });
    // Becoming and resigning main: Qt's focus-window change covers both.
    // Dropped when the editor goes: its window outlives it until the event
    // loop deletes it, and closing the window changes the focus window.
    _focusWindowConnection = QObject::connect(qApp, &QApplication::focusWindowChanged, w, [this](QWindow* fw) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowHandle() == fw) mainWindowChanged(top);
    });
    w->centralWidget()->setFocus();

    // ---- Editor commands and MIDI step input ----
    observe(kCommingNotesForAnalyzeNotification, [this](const vd::Notification& n) {
        if (n.object) notesComming(*static_cast<const KxNotesForAnalyze*>(n.object));
    });
    observe(kDecideMIDIInputNotification, [this](const vd::Notification&) { decideMIDIInput(); });
    // Keys that no view of the window took: the space bar and the arrows.
    {
        struct KeyFilter final : QObject {
            KxSentenceEditor* editor;
            KeyFilter(KxSentenceEditor* e, QObject* parent) : QObject(parent), editor(e) {}
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() != QEvent::KeyPress || watched != parent()) return false;
                auto* key = static_cast<QKeyEvent*>(event);
                return editor->keyDown(key->key(), key->text());
            }
        };
        w->installEventFilter(new KeyFilter(this, w));
    }

    // ---- Setting sheets ----
    _sheets = std::make_unique<KxSentenceEditorSheets>(*this);
    _sheets->attachTempoControls();

    // ---- Window title ----
    // Set when what it shows changes, never on a pass of the event loop:
    // the document tells its windows of its name and edited state, each
    // layout names the shown sentence, and a rename arrives here.
    observe(kSentenceDidChangeForControllerNotification,
            [this](const vd::Notification&) { synchronizeWindowTitleWithDocumentName(); });

    // ---- Notes inspector: shown with the editor ----
    KxNotesEditor::sharedInstance().showWindow(window());
}

void KxSentenceEditor::observe(const char* name, std::function<void(const vd::Notification&)> handler) {
    auto& center = vd::NotificationCenter::defaultCenter();
    _observers.emplace_back(center, center.addObserver(name, nullptr, std::move(handler)));
}

QString KxSentenceEditor::windowTitleForDocumentDisplayName(const QString& displayName) const {
    const KxSentence* s = shownSentence();
    return displayName + QStringLiteral(" : ") +
           (s ? QString::fromStdString(s->sentenceName()) : tr("Sentence None"));
}

void KxSentenceEditor::saveWindowFrame() {
    MyDocument* doc = myDocument();
    if (!doc || !doc->windowInfo() || !isWindowLoaded()) return;
    doc->windowInfo()->setWindowFrame(vd::bottomLeftFromQtFrame(window()->frameGeometry()));
}

void KxSentenceEditor::setMagnification(double magnification) {
    _magnification = KxTrackGeometry::clampMagnification(magnification);
}

void KxSentenceEditor::upMagnification() {
    const double next = KxTrackGeometry::upMagnification(_magnification);
    if (next == _magnification) return;
    _magnification = next;
    setUpView(true);
}

void KxSentenceEditor::downMagnification() {
    const double next = KxTrackGeometry::downMagnification(_magnification);
    if (next == _magnification) return;
    _magnification = next;
    setUpView(true);
}

// ---- Layout ----

std::vector<KxTrackView*> KxSentenceEditor::rows() const {
    std::vector<KxTrackView*> out;
    if (!o_sentenceView) return out;
    for (QObject* child : o_sentenceView->children())
        if (auto* row = qobject_cast<KxTrackView*>(child)) out.push_back(row);
    const KxSentence* s = shownSentence();
    if (!s) return out;
    std::vector<KxTrackView*> ordered;
    for (const auto& t : s->instruments())
        for (KxTrackView* r : out)
            if (r->instrument() == t.get()) ordered.push_back(r);
    return ordered;
}

std::vector<KxClefTrackView*> KxSentenceEditor::headers() const {
    std::vector<KxClefTrackView*> out;
    if (!o_clefView) return out;
    for (QObject* child : o_clefView->children())
        if (auto* h = qobject_cast<KxClefTrackView*>(child)) out.push_back(h);
    const KxSentence* s = shownSentence();
    if (!s) return out;
    std::vector<KxClefTrackView*> ordered;
    for (const auto& t : s->instruments())
        for (KxClefTrackView* h : out)
            if (h->instrument() == t.get()) ordered.push_back(h);
    return ordered;
}

// Rows and headers are stacked from the top in y-up terms; a widget's top
// edge is the area's height less the y-up top.
void KxSentenceEditor::placeRowFromTop(QWidget* view, double x, double top, double width, double height,
                                       double areaHeight) const {
    view->setGeometry(int(x), int(areaHeight - top), int(width), int(height));
}

void KxSentenceEditor::setUpView(bool resetBounds) {
    if (!isWindowLoaded() || _closed) return;
    // Laying out is no edit. It may bring a mark back into its row, which
    // stores the mark's new height in the song, but opening, zooming or
    // resizing the editor must leave the song as saved.
    struct NoUndo {
        vd::UndoManager* undo;
        explicit NoUndo(vd::UndoManager* u) : undo(u) { if (undo) undo->disableUndoRegistration(); }
        ~NoUndo() { if (undo) undo->enableUndoRegistration(); }
    } noUndo(myDocument() ? myDocument()->undoManager() : nullptr);
    QScrollBar* vBar = _sentenceScroll->verticalScrollBar();
    QScrollBar* hBar = _sentenceScroll->horizontalScrollBar();
    // Kept as the distance of the visible top from the top of the stack,
    // which is what the y-up origin arithmetic keeps across a height change.
    const int oldTop = vBar->value();
    const int oldX = hBar->value();

    int n = 4, d = 4, bars = 1;
    if (const KxSentence* s = shownSentence()) {
        n = s->numeratorOfTimeSig();
        d = s->denominatorOfTimeSig();
        bars = s->noOfBars();
        o_tempo_text->setText(QString::number(s->tempo()));
        {
            // Showing the tempo is no edit of it (setting sheets block).
            const QSignalBlocker quiet(o_tempo_stepper);
            o_tempo_stepper->setValue(s->tempo());
        }
        o_keyDisp->setText(QString::fromStdString(s->rootKey()).trimmed() +
                           (s->keyMode() == 0 ? tr(" major") : tr(" minor")));
    }
    const int width = KxTrackGeometry::sentenceWidth(_magnification, n, d, bars);
    const int clip = std::max(1, _sentenceScroll->viewport()->height());
    o_sentenceView->resize(width, clip);
    o_chordTrackView->resize(width, o_chordTrackView->height());
    o_clefView->resize(o_clefView->width(), clip);

    const double total = setInstrumentsClefView();
    setInstrumentsSEView(resetBounds);
    if (total > clip) {
        o_sentenceView->resize(width, int(total));
        o_clefView->resize(o_clefView->width(), int(total));
        arrangeInstrumentsSEView();
        arrangeInstrumentsClefView();
    }
    vBar->setValue(oldTop);
    hBar->setValue(oldX);
    _clefScroll->verticalScrollBar()->setValue(vBar->value());
    _chordScroll->horizontalScrollBar()->setValue(hBar->value());

    checkOverlap();
    // The chord selection only names containers of the chord track shown.
    o_chordTrackView->dropStaleSelection();
    o_sentenceView->update();
    o_chordTrackView->update();
    // Marked, not painted here: painting one child at once paints every
    // widget of the window marked so far, the staff area too, and the event
    // loop paints it in the same frame.
    o_clefView->update();
    synchronizeWindowTitleWithDocumentName();
}

double KxSentenceEditor::setInstrumentsClefView() {
    const KxSentence* s = shownSentence();
    std::vector<KxClefTrackView*> snapshot;
    for (QObject* child : o_clefView->children())
        if (auto* h = qobject_cast<KxClefTrackView*>(child)) snapshot.push_back(h);
    auto isShown = [s](const KxTrack* t) {
        return s && std::any_of(s->instruments().begin(), s->instruments().end(),
                                [t](const auto& i) { return i.get() == t; });
    };
    for (KxClefTrackView* h : snapshot)
        if (!isShown(h->instrument())) {
            // The header's track may have gone already: the header knows.
            h->releaseInstrument();
            resarveClefTrackView(h);
        }
    if (!s) return 0;
    const double area = o_clefView->height();
    double top = area;
    double total = 0;
    for (const auto& track : s->instruments()) {
        KxClefTrackView* header = nullptr;
        for (KxClefTrackView* h : snapshot)
            if (h->instrument() == track.get() && h->parent() == o_clefView) header = h;
        if (header) {
            const double h = header->height();
            total += header->maxHeight();
            top -= h;
            placeRowFromTop(header, header->x(), top + h, header->width(), h, area);
        } else {
            header = getClefTrackView(track->viewType());
            header->setSentenceEdtior(this);
            header->setInstrument(track.get());
            header->setParent(o_clefView);
            const double h = header->height();
            total += header->maxHeight();
            top -= h;
            placeRowFromTop(header, 0, top + h, o_clefView->width(), h, area);
            header->show();
        }
        header->createExpandButton();
        if (track->viewType() != 1) header->createRecordingButton();
        header->createKindButton();
        header->createOperationButton();
        header->createViewTypeButton();
        track->setClefView(header);
    }
    return total;
}

double KxSentenceEditor::setInstrumentsSEView(bool resetBounds) {
    const KxSentence* s = shownSentence();
    std::vector<KxTrackView*> snapshot;
    for (QObject* child : o_sentenceView->children())
        if (auto* r = qobject_cast<KxTrackView*>(child)) snapshot.push_back(r);
    auto isShown = [s](const KxTrack* t) {
        return s && std::any_of(s->instruments().begin(), s->instruments().end(),
                                [t](const auto& i) { return i.get() == t; });
    };
    for (KxTrackView* r : snapshot)
        if (!isShown(r->instrument())) dropRow(r);
    if (!s) return 0;
    const double area = o_sentenceView->height();
    double top = area;
    double sum = 0;
    std::vector<KxTrackView*> placed, engraved;
    for (const auto& track : s->instruments()) {
        KxTrackView* row = nullptr;
        for (KxTrackView* r : snapshot)
            if (r->instrument() == track.get() && r->parent() == o_sentenceView) row = r;
        const bool reused = row != nullptr;
        if (!row) {
            row = getNoteTrackView(track->viewType());
            row->setSentenceEdtior(this);
            row->setInstrument(track.get());
            row->setParent(o_sentenceView);
        }
        const double h = row->height();
        // Each row, new or reused, hangs right below the one before.
        top -= h;
        placeRowFromTop(row, reused ? row->x() : 0, top + h, o_sentenceView->width(), h, area);
        track->setNoteView(row);
        if (!reused) {
            row->show();
            row->initEntryContainer();
        }
        // The sentence may have changed its shape since the row last showed it.
        row->fitToSentence();
        if (resetBounds) placed.push_back(row);
        // A piano roll draws nothing the passes decide; a switch back to
        // notation runs them.
        if ((track->viewType() == 0 || track->viewType() == 1) && track->isNoteDisp()) engraved.push_back(row);
        sum += h;
    }
    // Each row's bounds and passes are its own track's and geometry's alone:
    // the rows are placed side by side, then engraved side by side. Only
    // bringing marks into their rows edits the song, here.
    std::vector<std::vector<KxNoteContainer*>> outside(placed.size());
    vd::sideBySide(placed.size(), [&](std::size_t i) { outside[i] = placed[i]->placeContainers(); });
    for (std::size_t i = 0; i < placed.size(); ++i) placed[i]->bringMarksIntoRow(outside[i]);
    engrave(engraved);
    return sum;
}

void KxSentenceEditor::dropRow(KxTrackView* row) {
    // The row's track may have gone already: the row knows.
    row->releaseInstrument();
    if (row->rowClass() == RowClass::ChordNote) resarveChordNoteView(row);
    else if (!resarveNoteTrackView(row)) {
        forgetUndoOf(row);
        row->deleteLater();
        row->hide();
        row->setParent(nullptr);
    }
}

void KxSentenceEditor::engrave(const std::vector<KxTrackView*>& rows) const {
    if (rowsEngraver()) {
        rowsEngraver()(rows);
        return;
    }
    for (KxTrackView* row : rows) engrave(row, true);
}

void KxSentenceEditor::engrave(KxTrackView* row, bool withBeams) const {
    if (engraver()) {
        engraver()(*row, withBeams);
        return;
    }
    // The five passes through the row, in their order, over the four staff
    // places; beams bar by bar.
    static constexpr struct {
        int part;
        bool inGclef;
    } places[4] = {{0, true}, {0, false}, {1, true}, {1, false}};
    KxEngravingProtocol& passes = *row;
    if (withBeams) {
        const int bars = shownSentence() ? shownSentence()->noOfBars() : 0;
        for (int bar = 1; bar <= bars; ++bar)
            for (const auto& p : places) passes.decideBalken(bar, p.part, p.inGclef);
    }
    passes.decideNoteImage(-1);
    for (const auto& p : places) passes.decideStroke(-1, p.part, p.inGclef);
    for (const auto& p : places) passes.desideSlurPart(p.part, p.inGclef);
    for (const auto& p : places) passes.desideTiePart(p.part, p.inGclef);
}

void KxSentenceEditor::arrangeInstrumentsSEView() {
    const double area = o_sentenceView->height();
    double top = area;
    for (KxTrackView* row : rows()) {
        const double h = row->QWidget::height();
        placeRowFromTop(row, row->x(), top, row->width(), h, area);
        top -= h;
    }
}

void KxSentenceEditor::arrangeInstrumentsClefView() {
    const double area = o_clefView->height();
    double top = area;
    for (KxClefTrackView* header : headers()) {
        const double h = header->QWidget::height();
        placeRowFromTop(header, header->x(), top, header->width(), h, area);
        top -= h;
        header->createExpandButton();
    }
}

void KxSentenceEditor::muteUpdate(bool expanded, KxTrack* track) {
    if (!isWindowLoaded() || !shownSentence()) return;
    const double clefArea = o_clefView->height();
    const double rowArea = o_sentenceView->height();
    double clefTop = clefArea, rowTop = rowArea;
    for (KxClefTrackView* header : headers()) {
        const double h = header->height();
        placeRowFromTop(header, header->x(), clefTop, header->width(), h, clefArea);
        clefTop -= h;
        header->createKindButton();
        header->createOperationButton();
        header->createViewTypeButton();
    }
    KxTrackView* expandedRow = nullptr;
    for (KxTrackView* row : rows()) {
        const double h = row->height();
        row->resignFocusIfCollapsed();
        placeRowFromTop(row, row->x(), rowTop, row->width(), h, rowArea);
        rowTop -= h;
        if (row->instrument() == track) expandedRow = row;
    }
    if (expanded && expandedRow && (track->viewType() == 0 || track->viewType() == 1)) engrave(expandedRow, false);
    arrangeInstrumentsSEView();
    arrangeInstrumentsClefView();
    o_sentenceView->update();
    o_chordTrackView->update();
    o_clefView->repaint();
}

void KxSentenceEditor::checkOverlap() {
    const KxSentence* s = shownSentence();
    if (!s) return;
    const auto& tracks = s->instruments();
    for (const auto& t : tracks) t->setCaution(false);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        KxTrack& a = *tracks[i];
        if (a.isCaution()) continue;
        const int destA = a.destId();
        if (destA == 0) {
            a.setCaution(true);
            continue;
        }
        for (std::size_t j = i + 1; j < tracks.size(); ++j) {
            KxTrack& b = *tracks[j];
            const int destB = b.destId();
            if (destB == 0) b.setCaution(true);
            else if (destB == destA && b.channel() == a.channel()) {
                a.setCaution(true);
                b.setCaution(true);
            }
        }
    }
}

// ---- What the rows and the player ask ----

KxTrack* KxSentenceEditor::selectedInstrument() const {
    if (!isWindowLoaded()) return nullptr;
    auto* row = qobject_cast<KxTrackView*>(vd::commandFocusWidget(const_cast<KxSentenceEditor*>(this)->window()));
    if (!row) return nullptr;
    switch (row->rowClass()) {
        case RowClass::Note:
        case RowClass::ChordNote:
        case RowClass::Expert:
        case RowClass::Rhythm: return row->instrument();
        default: return nullptr;
    }
}

void KxSentenceEditor::visibleUpdate(const vd::Rect& r) {
    if (!isWindowLoaded()) return;
    QScrollBar* h = _sentenceScroll->horizontalScrollBar();
    const int left = h->value();
    const int right = left + _sentenceScroll->viewport()->width();
    if (r.x >= left && r.x + r.width <= right) return;
    h->setValue(int(r.x));
}

void KxSentenceEditor::visibleBeat(const vd::Rect& r) {
    if (!isWindowLoaded()) return;
    const vd::Rect visible = visibleRect();
    if (r.x < visible.x || r.maxX() > visible.maxX()) return;
    const vd::Rect old = _playMarker;
    _playMarker = {r.x, 0, r.width, double(o_chordTrackView->height())};
    if (!old.isEmpty()) o_chordTrackView->update(QRect(int(old.x), 0, int(old.width) + 1, o_chordTrackView->height()));
    o_chordTrackView->update(QRect(int(r.x), 0, int(r.width) + 1, o_chordTrackView->height()));
}

vd::Rect KxSentenceEditor::visibleRect() const {
    if (!isWindowLoaded()) return {};
    const int x = _chordScroll->horizontalScrollBar()->value();
    return {double(x), 0, double(_chordScroll->viewport()->width()), double(o_chordTrackView->height())};
}

vd::Rect KxSentenceEditor::convertFrombar(int bar, int beat, int position, int duration) const {
    // The play mark stands where the chord strip draws the span.
    return o_chordTrackView && !_closed ? o_chordTrackView->convertFrombar(bar, beat, position, duration) : vd::Rect{};
}

void KxSentenceEditor::recordingDidFinish() {
    if (KxSentence* s = shownSentence()) {
        KxMIDIInput& input = KxMIDIInput::sharedInstance();
        KxRecording recording = input.recording();
        for (const auto& t : s->instruments())
            KxRealTimeRecording::realTimeRecordingNotes(*t, recording, input.isOverdubbing());
    }
    setUpView(true);
}

std::shared_ptr<KxTrack> KxSentenceEditor::activeTrack() const {
    // MIDI through plays the track of the focused row; the chord strip and
    // the chord-notes row play the sentence's chord-notes track.
    KxSentence* s = shownSentence();
    if (!s) return nullptr;
    KxTrackView* row = focusedRow();
    if (chordStripFocused() || (row && row->rowClass() == RowClass::ChordNote))
        return sharedTrack(s, s->chordNotesTrack());
    return row ? sharedTrack(s, row->instrument()) : nullptr;
}

void KxSentenceEditor::performRemoteKey(KxRemoteKey key) {
    // ---- Remote keys, on the window's first responder by its exact kind:
    // the chord strip moves or clears its chord selection, a staff row steps
    // its entry note, its selection's duration or deletes its selection ----
    if (!isWindowLoaded() || _closed) return;
    QWidget* focus = vd::commandFocusWidget(window());
    if (o_chordTrackView && focus == o_chordTrackView) {
        switch (key) {
            case KxRemoteKey::rightArrow: o_chordTrackView->moveRight(); break;
            case KxRemoteKey::leftArrow: o_chordTrackView->moveLeft(); break;
            case KxRemoteKey::deleteKey: o_chordTrackView->deleteChords(); break;
            default: return;
        }
        o_chordTrackView->update();
        return;
    }
    auto* row = qobject_cast<KxTrackView*>(focus);
    if (!row || !row->instrument()) return;
    if (auto* patterns = qobject_cast<KxChordNoteView*>(row); patterns && row->rowClass() == RowClass::ChordNote) {
        // The remote's arrows have nothing to step in a chord-notes row, and
        // its Delete removes patterns only: the chord-notes staff stays.
        if (key == KxRemoteKey::cKey) row->changeDuration(true);
        else if (key == KxRemoteKey::deleteKey && !patterns->deletePatterns()) vd::Beep::beep();
        return;
    }
    auto* notes = qobject_cast<KxNoteTrackView*>(row);
    if (!notes) return;
    switch (key) {
        case KxRemoteKey::rightArrow: notes->moveRightByMIDIInput(); break;
        case KxRemoteKey::leftArrow: notes->moveLeftByMIDIInput(); break;
        case KxRemoteKey::cKey: row->changeDuration(true); break;
        case KxRemoteKey::deleteKey: {
            // A key on a MIDI device deletes the notes the row shows selected,
            // never the whole staff that the menu's Delete Staff would take.
            const KxTrack* track = row->instrument();
            if (track->isNoteDisp() || !track->isWriteEnabled()) vd::Beep::beep();
            else notes->deleteSelection();
            break;
        }
        default: break;
    }
}

void KxSentenceEditor::instrumentSetting() {
    // ---- Setting sheets ----
    if (_sheets) _sheets->instrumentSetting();
    else vd::Beep::beep();
}

// A row's click moves the player's start bar.
void KxSentenceEditor::playBarDidChange(int bar) {
    vd::NotificationCenter::defaultCenter().post(kPlayBarDidChangeNotification, this, {{kPlayBarKey, bar}});
}

// ---- Notifications ----

namespace {
const KxPlaymarker* markerOf(const vd::Notification& n) {
    auto it = n.userInfo.find(kPlaymarkerKey);
    if (it == n.userInfo.end()) return nullptr;
    if (auto* m = std::any_cast<KxPlaymarker>(&it->second)) return m;
    if (auto* p = std::any_cast<const KxPlaymarker*>(&it->second)) return *p;
    if (auto* p = std::any_cast<std::shared_ptr<KxPlaymarker>>(&it->second)) return p->get();
    return nullptr;
}
}  // namespace

void KxSentenceEditor::scrollChanged(const vd::Notification& n) {
    const KxPlaymarker* m = markerOf(n);
    if (m && shownSentence() && m->targetSentence() == static_cast<KxSentenceProtocol*>(shownSentence()))
        visibleUpdate(m->needsDisplayRect());
}

void KxSentenceEditor::beatChanged(const vd::Notification& n) {
    const KxPlaymarker* m = markerOf(n);
    if (m && shownSentence() && m->targetSentence() == static_cast<KxSentenceProtocol*>(shownSentence()))
        visibleBeat(m->needsDisplayRect());
}

void KxSentenceEditor::sentenceChanged(const vd::Notification& n) {
    MyDocument* doc = myDocument();
    if (!doc || _closed) return;
    KxSentence* selected = nullptr;
    std::shared_ptr<KxSentence> ref;
    if (KxDocWindowController* docWindow = docWindowController(); docWindow && docWindow->sentenceTable()) {
        const int row = docWindow->sentenceTable()->selectedRow();
        if (row >= 0 && row < int(doc->sentences().size())) ref = doc->sentences()[std::size_t(row)];
    }
    selected = ref.get();
    _selectedSentence = selected;
    _selectedSentenceRef = ref;
    // A change of another sentence (of any open document) is not ours.
    if (n.object && n.object != static_cast<const void*>(selected)) {
        for (const auto& d : KxDocumentController::sharedDocumentController().documents())
            if (auto* md = dynamic_cast<MyDocument*>(d.get()))
                for (const auto& s : md->sentences())
                    if (static_cast<const void*>(s.get()) == n.object) return;
    }
    _playMarker = {};
    o_chordTrackView->clearSelection();
    setUpView(true);
    vd::NotificationCenter::defaultCenter().post(kChangeFirstResponderNotification, nullptr);
}

void KxSentenceEditor::mainWindowChanged(QWidget* w) {
    KxDocWindowController* docWindow = docWindowController();
    if (!docWindow || !docWindow->isWindowLoaded() || !isWindowLoaded() || _closed) return;
    if (w == docWindow->window() && window()->isVisible()) window()->raise();
}

// ---- Menu commands ----

namespace {
// The document window as the last link of the editor's chain.
struct DocWindowLink final : vd::CommandResponder {
    KxDocWindowController* window;
    explicit DocWindowLink(KxDocWindowController* w) : window(w) {}
    Answer validateCommand(const vd::Command& c, std::string* title) const override {
        if (!window || !window->handlesAction(c.action)) return Answer::NotMine;
        QString t = title ? QString::fromStdString(*title) : QString();
        const bool on = window->validateMenuItem(c.action, &t);
        if (title && !t.isEmpty()) *title = t.toStdString();
        return on ? Answer::Enabled : Answer::Disabled;
    }
    void performCommand(const vd::Command& c) override { window->performAction(c.action); }
};

// The focused row of the editor's window when it answers commands.
vd::CommandResponder* focusedResponder(QWidget* editorWindow) {
    return dynamic_cast<vd::CommandResponder*>(vd::commandFocusWidget(editorWindow));
}
}  // namespace

std::vector<vd::CommandResponder*> KxSentenceEditor::responderChain(vd::CommandResponder* docWindowLink) const {
    std::vector<vd::CommandResponder*> chain;
    if (isWindowLoaded())
        if (auto* row = focusedResponder(const_cast<KxSentenceEditor*>(this)->window())) chain.push_back(row);
    chain.push_back(const_cast<KxSentenceEditor*>(this));
    chain.push_back(docWindowLink);
    return chain;
}


namespace {
// Whether a control of the shared notes inspector is enabled: the rows and
// the chord strip keep them up to date with what the focus can do. No
// inspector yet, nothing to do.
bool inspectorAllows(QWidget* (*control)(const KxNoteInspectorInterface&)) {
    const KxNoteInspectorInterface* inspector = KxNoteInspectorInterface::shared();
    QWidget* widget = inspector ? control(*inspector) : nullptr;
    return widget && widget->isEnabled();
}

template <auto Getter>
QWidget* controlOf(const KxNoteInspectorInterface& inspector) {
    return (inspector.*Getter)();
}
}  // namespace

vd::CommandResponder::Answer KxSentenceEditor::validateCommand(const vd::Command& c, std::string* title) const {
    const bool sentence = shownSentence() != nullptr;
    const bool focused = sentence && selectedInstrument() != nullptr;
    const std::string& a = c.action;
    auto yes = [](bool on) { return on ? Answer::Enabled : Answer::Disabled; };

    // ---- Whole staves: the Edit menu names what it acts on ----
    auto staffTitle = [&](const char* staff, const char* plain) {
        if (!title) return;
        if (focused) *title = tr(staff).toStdString();
        else if (sentence) *title = tr(plain).toStdString();
    };
    // ---- Phrase saving and capturing ----
    if (a.rfind("registPhrase:", 0) == 0) return yes(canRegistPhrase(registPhraseTag(c)));
    if (a == "capturePhrase:") return yes(canCapturePhrase());
    // ---- end of phrase saving and capturing ----
    if (a == "cut:") {
        staffTitle("Cut Staff", "Cut");
        return yes(focused);
    }
    if (a == "copy:") {
        staffTitle("Copy Staff", "Copy");
        return yes(focused);
    }
    if (a == "delete:") {
        staffTitle("Delete Staff", "Delete");
        return yes(focused);
    }
    if (a == "paste:") {
        const bool offered = focused && canPasteStaff();
        if (title && offered) *title = tr("Paste Staff").toStdString();
        return yes(offered);
    }

    // ---- Setting sheets (none while one is open) ----
    if (KxSentenceEditorSheets::handles(a)) return yes(_sheets && _sheets->canPerform(a));

    // ---- Tool windows and the player ----
    if (a == "showChordPalette:" || a == "showEditorPalette:" || a == "showPlayer:") return yes(sentence);
    if (a == "showPhrasePalette:") return yes(sentence && handlesWindowToggle(a));
    // The notes inspector's play button and Song > Play Sentence.
    if (a == "sentencePlay:") return yes(sentence);

    // ---- What the notes inspector offers for the focus ----
    using I = KxNoteInspectorInterface;
    static const std::map<std::string, QWidget* (*)(const I&)> inspectorControls{
        {"chordDivide:", &controlOf<&I::chordDivideButton>},
        {"chordJoin:", &controlOf<&I::chordJoinButton>},
        {"swapChord:", &controlOf<&I::swapButton>},
        {"slurNotes:", &controlOf<&I::slurButton>},
        {"tieNotes:", &controlOf<&I::tieButton>},
        {"tripretNotes:", &controlOf<&I::tripretButton>},
        {"changeRest:", &controlOf<&I::restButton>},
        {"changePart:", &controlOf<&I::partButton>},
        {"reverseStroke:", &controlOf<&I::reverseButton>},
        {"swingNotes:", &controlOf<&I::swingButton>},
        {"changeVelocityMenu:", &controlOf<&I::velocitySlider>},
        {"changePitchBendTypeMenu:", &controlOf<&I::pitchBendTypePop>},
        // The inspector's own controls send these while it shows them.
        {"changeVelocity:", &controlOf<&I::velocitySlider>},
        {"changePitchBendType:", &controlOf<&I::pitchBendTypePop>},
        {"changePitchBendLength:", &controlOf<&I::pitchBendLengthSlider>},
        {"changePitchBendDepth:", &controlOf<&I::pitchBendDepthSlider>}};
    if (auto it = inspectorControls.find(a); it != inspectorControls.end()) return yes(inspectorAllows(it->second));
    if (a == "noteAccentChange:") {
        switch (c.tag) {
            case 0: return yes(inspectorAllows(&controlOf<&I::normalButton>));
            case 1: return yes(inspectorAllows(&controlOf<&I::staccatoButton>));
            case 2: return yes(inspectorAllows(&controlOf<&I::tenutoButton>));
            default: return Answer::Disabled;
        }
    }

    if (a == "allStuffMute:") return Answer::Enabled;
    if (a == "sentencePrint:" || a == "pageLayout:") return yes(sentence);
    // The zoom buttons of the window and of the notes inspector.
    if (a == "magniUp:") return yes(_magnification < KxTrackGeometry::maxMagnification);
    if (a == "magniDown:") return yes(_magnification > KxTrackGeometry::minMagnification);
    // The editor's own commands that never apply here: the MIDI set-up
    // belongs to the document window, and a whole sentence is never
    // selected at once.
    if (a == "midiSetup:" || a == "selectAll:") return Answer::Disabled;
    // ---- Voicing sheet ----
    if (a == "selectVoicingType:") return Answer::Enabled;
    // ---- end of voicing sheet ----
    return Answer::NotMine;
}

void KxSentenceEditor::performCommand(const vd::Command& c) {
    // ---- Phrase saving and capturing ----
    if (c.action.rfind("registPhrase:", 0) == 0) return registPhrase(registPhraseTag(c));
    if (c.action == "capturePhrase:") return capturePhrase();
    // ---- end of phrase saving and capturing ----
    if (c.action == "magniUp:") magniUp();
    else if (c.action == "magniDown:") magniDown();
    else if (_sheets && KxSentenceEditorSheets::handles(c.action)) _sheets->perform(c.action);  // setting sheets
    else if (c.action == "sentencePrint:") sentencePrint();
    else if (c.action == "pageLayout:") pageLayout();
    // ---- Editor commands ----
    else if (c.action == "cut:") staffCut();
    else if (c.action == "copy:") staffCopy();
    else if (c.action == "paste:") staffPaste();
    else if (c.action == "delete:") staffDelete();
    else if (c.action == "allStuffMute:") allStuffMute(c.tag);
    else if (c.action == "chordDivide:") chordDivide();
    else if (c.action == "chordJoin:") chordJoin();
    else if (c.action == "swapChord:") swapChord();
    else if (c.action == "showChordPalette:") showChordPalette();
    else if (c.action == "showEditorPalette:") KxNotesEditor::sharedInstance().toggleWindow();  // notes inspector
    else if (c.action == "showPhrasePalette:") toggleWindow(c.action);
    else if (c.action == "showPlayer:") showPlayer();
    else if (c.action == "sentencePlay:") sentencePlay();
    else if (c.action == "selectVoicingType:") selectVoicingType(c.tag);  // voicing sheet
    else if (c.action != "midiSetup:" && c.action != "selectAll:") forwardToFocusedRow(c.action, c.tag);
}

// A menu item names its tag after the selector: "allStuffMute:0".
// Only the editor's own tagged commands are read so; every other name goes
// down the chain as it stands.
static vd::Command commandOf(const std::string& action) {
    static const std::set<std::string> tagged{"allStuffMute:", "noteAccentChange:", "changeVelocityMenu:",
                                              "changePitchBendTypeMenu:"};
    const auto colon = action.find(':');
    if (colon == std::string::npos || !tagged.count(action.substr(0, colon + 1))) return {action, 0};
    const std::string digits = action.substr(colon + 1);
    if (digits.empty() || digits.size() > 3 ||
        !std::all_of(digits.begin(), digits.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        return {action, 0};
    return {action.substr(0, colon + 1), std::stoi(digits)};
}

bool KxSentenceEditor::handlesAction(const std::string& action) const {
    DocWindowLink link(docWindowController());
    return vd::CommandRouter(responderChain(&link)).handles(commandOf(action));
}

bool KxSentenceEditor::validateMenuItem(const std::string& action, QString* title) const {
    DocWindowLink link(docWindowController());
    const auto v = vd::CommandRouter(responderChain(&link)).validate(commandOf(action), title ? title->toStdString() : std::string());
    if (title && !v.title.empty()) *title = QString::fromStdString(v.title);
    return v.enabled;
}

void KxSentenceEditor::performAction(const std::string& action) {
    DocWindowLink link(docWindowController());
    vd::CommandRouter(responderChain(&link)).perform(commandOf(action));
}

// The chord-notes row's pattern display is the mode that its item shows.
bool KxSentenceEditor::menuItemState(const std::string& action) const {
    if (action != "modeChange:") return false;
    const KxTrackView* row = focusedRow();
    return row && row->rowClass() == RowClass::ChordNote && row->instrument()->isPatternDisplay();
}

// ---- Notes inspector ----

int KxSentenceEditor::quantiseValue() const {
    const KxNoteInspectorInterface* inspector = KxNoteInspectorInterface::shared();
    return inspector ? inspector->quantiseValue() : 240;
}

// ---- Printing ----

void KxSentenceEditor::sentencePrint() {
    MyDocument* document = myDocument();
    if (!shownSentence() || !document || !isWindowLoaded()) {
        vd::Beep::beep();
        return;
    }
    KxPrintJob::openDialog(window(), this, document->displayName(), kClefColumnWidth, document->printInfo());
}

void KxSentenceEditor::pageLayout() {
    MyDocument* document = myDocument();
    if (!shownSentence() || !document || !document->printInfo() || !isWindowLoaded()) {
        vd::Beep::beep();
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    KxPrintJob::applyToPrinter(*document->printInfo(), printer);
    // The page setup dialog hands its choices to the printer only at the end
    // of exec(). The window may go while it runs; so may the document.
    QPointer<QPageSetupDialog> dialog = new QPageSetupDialog(&printer, window());
    dialog->setWindowModality(Qt::WindowModal);
    std::weak_ptr<KxPrintInfo> info = document->printInfo();
    const int result = dialog->exec();
    if (!dialog) return;
    delete dialog.data();
    if (result != QDialog::Accepted) return;
    if (auto settings = info.lock()) KxPrintJob::readFromPrinter(printer, *settings);
}

// ---- Closing ----

void KxSentenceEditor::windowWillClose() {
    if (_closed) return;
    // The palettes work on this editor's chords and tracks: they go first.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* palette = dynamic_cast<KxChordPalette*>(top); palette && palette->isVisible()) palette->close();
    closeToolWindow("showPhrasePalette:");
    saveWindowFrame();
    // Everyone who keeps the editor lets go of it now, while it is whole.
    KxEditorSession::shared().close(*this);
    _closed = true;
    _observers.clear();
    QObject::disconnect(_focusWindowConnection);
    // Closing the player's window stops playback.
    KxPlayerWindow::sharedInstance().closeWindow();
    if (KxNotesEditor::exists() && KxNotesEditor::sharedInstance().window())
        KxNotesEditor::sharedInstance().window()->close();
    // The headers and rows go with the window, not back to the pools; no
    // track and no undo step may reach them afterwards. Every row and header
    // of the window is let go, shown or not.
    if (isWindowLoaded()) {
        for (QObject* child : o_clefView->children())
            if (auto* h = qobject_cast<KxClefTrackView*>(child)) {
                h->releaseInstrument();
                h->setSentenceEdtior(nullptr);
            }
        for (QObject* child : o_sentenceView->children())
            if (auto* r = qobject_cast<KxTrackView*>(child)) {
                forgetUndoOf(r);
                r->releaseInstrument();
                r->setSentenceEdtior(nullptr);
            }
    }
    _selectedSentence = nullptr;
    _selectedSentenceRef.reset();
}

namespace {
std::map<std::string, KxSentenceEditor::WindowToggle>& windowClosers() {
    static std::map<std::string, KxSentenceEditor::WindowToggle> closers;
    return closers;
}
}  // namespace

void KxSentenceEditor::setWindowCloser(const std::string& action, WindowToggle closer) {
    if (closer) windowClosers()[action] = std::move(closer);
    else windowClosers().erase(action);
}

void KxSentenceEditor::closeToolWindow(const std::string& action) {
    auto it = windowClosers().find(action);
    if (it != windowClosers().end() && it->second) it->second();
}

// ---- Chord strip ----

QMenu* KxSentenceEditor::contextMenuForChordTrack() {
    if (!isWindowLoaded()) return nullptr;
    if (!_chordTrackMenu)
        _chordTrackMenu = makeRowMenu({{"Cut", "cut:"},
                                       {"Copy", "copy:"},
                                       {"Paste", "paste:"},
                                       {"Delete", "delete:"},
                                       {"Select All", "selectAll:"}});
    return _chordTrackMenu;
}

// ---- Expert rows ----

// A row's context menu: each item is validated and titled through the
// responder chain as the menu opens, so the focused row answers first.
// Null titles stand for separators.
QMenu* KxSentenceEditor::makeRowMenu(std::initializer_list<MenuItem> items) {
    auto* menu = new QMenu(window());
    for (const auto& item : items) {
        if (!item.title) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(tr(item.title));
        a->setData(QString::fromLatin1(item.action));
        a->setProperty("plainTitle", QString::fromLatin1(item.title));
        QObject::connect(a, &QAction::triggered, menu, [this, action = std::string(item.action)] {
            performAction(action);
        });
    }
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] {
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) continue;
            QString title = tr(a->property("plainTitle").toString().toLatin1().constData());
            a->setEnabled(validateMenuItem(a->data().toString().toStdString(), &title));
            a->setText(title);
        }
    });
    return menu;
}

QMenu* KxSentenceEditor::contextMenuForExpertTrack() {
    if (!isWindowLoaded()) return nullptr;
    if (!_expertTrackMenu)
        _expertTrackMenu = makeRowMenu({{"Cut", "cut:"},
                                        {"Copy", "copy:"},
                                        {"Paste", "paste:"},
                                        {"Delete", "delete:"},
                                        {"Select All", "selectAll:"},
                                        {nullptr, nullptr},
                                        {"Capture Phrase", "capturePhrase:"},
                                        {nullptr, nullptr},
                                        {"Phrase Palette", "showPhrasePalette:"},
                                        {"Notes Inspector", "showEditorPalette:"}});
    return _expertTrackMenu;
}

QMenu* KxSentenceEditor::contextMenuForNoteTrack() {
    if (!isWindowLoaded()) return nullptr;
    if (!_noteTrackMenu)
        _noteTrackMenu = makeRowMenu({{"Cut", "cut:"},
                                      {"Copy", "copy:"},
                                      {"Paste", "paste:"},
                                      {"Delete", "delete:"},
                                      {"Select All", "selectAll:"},
                                      {nullptr, nullptr},
                                      {"Voicing...", "voicingNotes:"},
                                      {nullptr, nullptr},
                                      {"Insert Program Change...", "changeProg:"},
                                      {"Insert Tempo...", "changeTempo:"},
                                      {nullptr, nullptr},
                                      {"Notes Inspector", "showEditorPalette:"}});
    return _noteTrackMenu;
}

bool KxSentenceEditor::inLiveResize() const {
    const KxSentenceWin* w = isWindowLoaded() ? sentenceWindow() : nullptr;
    return w && w->inLiveResize();
}

// ---- end ----

KxNoteControls* KxSentenceEditor::noteInspector() const { return KxNoteInspectorInterface::shared(); }
