/*
 * Builds the player's window and turns clicks, keys, notifications and song positions into calls
 * on KxPlayer. The player owns the transport state and the list; its reports come back through
 * controlsDidChange(), performancesDidChange() and senteceChanged(), which redraw the widgets from
 * it. The widget is built on first need, so methods that can run earlier test for null, and
 * windowDidLoad() ends by catching up with the player's present state. Starting and stopping take
 * two steps, changeStartStopState() and then startStop(). Signals are blocked where a redraw must
 * not be taken for a choice by the user.
 */
#include "midi/ui/KxPlayerWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <any>
#include <chrono>
#include <thread>
#include <utility>

#include "app/KxWindowSupport.h"
#include "app/KxDocumentBase.h"
#include "app/KxDocumentController.h"
#include "midi/ui/KxMidiConsole.h"
#include "app/KxWindowController.h"
#include "app/MyAppDelegate.h"
#include "midi/KxPlayer.h"
#include "model/KxPlayerDocumentProtocol.h"
#include "model/KxDocumentProtocol.h"
#include "model/KxEditorSession.h"
#include "model/KxPlayerEditorProtocol.h"
#include "model/KxOpenEditor.h"
#include "model/KxSentenceProtocol.h"
#include "platform/Beep.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"

namespace {

// Closing the window gives the playback thread about a second to end.
constexpr int kCloseWaitSteps = 101;
// 101 waits of 10 ms come to 1010 ms, plus whatever the system adds to each sleep.
constexpr auto kCloseWaitStep = std::chrono::milliseconds(10);

QString tr(const char* text) { return QCoreApplication::translate("KxPlayerWindow", text); }

// The editor the session has open on a document, or null.
KxPlayerEditorProtocol* editorOf(KxDocumentBase* document) {
    // The cast goes sideways between two types by the run-time type. A null document, or one that
    // is no KxDocumentProtocol, asks the session with null.
    return KxEditorSession::shared().editorOf(dynamic_cast<KxDocumentProtocol*>(document));
}

// The bar count and length of a performance's sentence (0 without one).
long long sentenceTicks(const KxSentenceProtocol* s) {
    if (!s) return 0;
    // Bars times beats times ticks per beat: 4 bars of 3 beats at 480 ticks give 5760. The cast
    // comes first so that the products are formed in long long. A negative bar count gives 0, and
    // a numerator below 1 counts as one beat.
    return (long long)std::max(0, s->noOfBars()) * std::max(1, s->numeratorOfTimeSig()) * s->beatDuration();
}

// Rec's dot: red when armed, in every state of the button.
QIcon recIcon(bool armed) {
    QPixmap dot(32, 32);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(armed ? QColor(210, 30, 30) : QColor(150, 150, 150));
    painter.drawEllipse(QRectF(6, 6, 20, 20));
    // The painter must let go of the pixmap before the icon takes its copies.
    painter.end();
    QIcon icon;
    icon.addPixmap(dot, QIcon::Normal);
    // Without a pixmap for the disabled state Qt would derive a greyed one, and the red would be
    // lost while recording.
    icon.addPixmap(dot, QIcon::Disabled);
    return icon;
}

// The window's keys that no control took, its closing and its frame.
class PlayerWindowFilter : public QObject {
public:
    // The parent is the window's context object, so the filter goes with the window, which the
    // owner deletes in its destructor.
    PlayerWindowFilter(KxPlayerWindow& owner, QObject* parent) : QObject(parent), _owner(owner) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
                // True ends the event here; a key the player does not use goes on to the window's
                // normal handling.
                if (_owner.keyDown(static_cast<QKeyEvent*>(event)->key())) return true;
                break;
            case QEvent::Close:
                // The event is not consumed: playback is stopped first, then the base filter
                // answers false and the window closes as usual.
                _owner.windowWillClose();
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    KxPlayerWindow& _owner;
};

}  // namespace

// The table of performances: clicks are refused while the player plays, and
// every key goes to the window first.
class KxPlayPerformanceView : public QTableWidget {
public:
    KxPlayPerformanceView(KxPlayerWindow& player, QWidget* parent) : QTableWidget(parent), o_player(player) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (refuseWhilePlaying()) return;
        QTableWidget::mousePressEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (refuseWhilePlaying()) return;
        QTableWidget::mouseDoubleClickEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // Refused without the beep, which would otherwise sound for every move of a drag.
        if (o_player.player().isPlaying()) return;
        QTableWidget::mouseMoveEvent(event);
    }
    // The table's own key navigation would move the start behind the
    // player's back: the player's keys or nothing.
    void keyPressEvent(QKeyEvent* event) override {
        // The call skips QTableWidget on purpose: QWidget ignores the event, so Qt passes it up to
        // the window. The filter there asks keyDown() a second time, which does no harm because a
        // declined key changes nothing.
        if (!o_player.keyDown(event->key())) QWidget::keyPressEvent(event);
    }

private:
    bool refuseWhilePlaying() {
        if (!o_player.player().isPlaying()) return false;
        vd::Beep::beep();
        return true;
    }

    KxPlayerWindow& o_player;
};

namespace {
// Made on first use (at launch), ended by the program with its windows.
KxPlayerWindow* gShared = nullptr;
}  // namespace

KxPlayerWindow& KxPlayerWindow::sharedInstance() {
    // A plain pointer instead of a static object lets endShared() choose when the window goes. A
    // call after that would make a new one.
    if (!gShared) gShared = new KxPlayerWindow(KxPlayer::sharedInstance());
    return *gShared;
}

bool KxPlayerWindow::exists() { return gShared != nullptr; }

void KxPlayerWindow::endShared() {
    if (!gShared) return;
    // hide() sends no close event, so windowWillClose() and its wait do not run here.
    if (gShared->_window) gShared->_window->hide();
    // gShared is null before the destructor starts, so exists() already answers false during the
    // teardown.
    delete std::exchange(gShared, nullptr);
}

void KxPlayerWindow::installHooks(ConsoleDocumentAdapter adapter) {
    auto& h = MyAppDelegate::hooks();
    h.createPlayer = [] { sharedInstance(); };
    // The two state hooks ask the player directly, so a query does not make the window.
    h.isPlaying = [] { return KxPlayer::sharedInstance().isPlaying(); };
    h.isRecordingReady = [] { return KxPlayer::sharedInstance().isRecordingReady(); };
    KxMidiConsole::setPlayer({[adapter]() -> KxMidiConsoleDocument* {
                                  auto document = KxPlayer::sharedInstance().curDocument();
                                  // Null is the answer both without a document and with an empty
                                  // adapter.
                                  return document && adapter ? adapter(document.get()) : nullptr;
                              },
                              [] {
                                  KxPlayerWindow& w = sharedInstance();
                                  // The same two steps as the space bar: flip the state, then act
                                  // on it. Going through the window's startStop() also redraws the
                                  // buttons.
                                  w.player().changeStartStopState();
                                  w.startStop();
                              },
                              [] { sharedInstance().moveLeft(); }, [] { sharedInstance().moveRight(); }});
}

KxPlayerWindow::KxPlayerWindow(KxPlayer& player) : _player(player) {
    // The player gets a pointer to this object, which the destructor takes back. The callbacks
    // below capture this too, which is why their tokens are members.
    _player.setWindow(this);
    auto& center = vd::NotificationCenter::defaultCenter();
    _playBarObserver = vd::ObserverToken(
        center, center.addObserver(kPlayBarDidChangeNotification, nullptr, [this](const vd::Notification& n) {
            auto it = n.userInfo.find(kPlayBarKey);
            if (it == n.userInfo.end()) return;
            // The pointer form of any_cast gives null for a value of another type instead of
            // throwing, so a bar not stored as an int is ignored.
            if (const int* bar = std::any_cast<int>(&it->second)) changeStartBar(*bar);
        }));
    // An editor opened on the followed document serves the player at once;
    // the player itself lets go of an editor that closes.
    _editorOpenObserver = KxEditorSession::shared().observe(
        kSentenceEditorDidOpenNotification, [this](KxOpenEditor& editor, KxDocumentProtocol& document) {
            // The two sides have different static types; the cast brings them to the same one
            // before the addresses are compared.
            if (KxDocumentBase* mine = myDocument(); mine && dynamic_cast<KxDocumentProtocol*>(mine) == &document)
                _player.setSentenceEditor(&editor);
        });
}

KxPlayerWindow::~KxPlayerWindow() {
    // The player must forget this window first, so that no later report reaches a destroyed
    // object.
    _player.setWindow(nullptr);
    // Deleting the window also deletes its children: the controls, the context object and the
    // event filter.
    delete _window;
}

// ---- the window

QWidget* KxPlayerWindow::window() {
    if (!_window) windowDidLoad();
    return _window;
}

bool KxPlayerWindow::isWindowVisible() const { return _window && _window->isVisible(); }

void KxPlayerWindow::showWindow() {
    QWidget* w = window();
    w->show();
    w->raise();
    w->activateWindow();
}

void KxPlayerWindow::hideWindow() {
    // close() rather than hide(), because the close event is what leads through the filter to
    // windowWillClose() and stops playback. A window that is not showing gets no close, so a run
    // started without it goes on.
    if (_window && _window->isVisible()) _window->close();
}

void KxPlayerWindow::closeWindow() {
    hideWindow();
    // hideWindow() does nothing when the window is not showing, so the abort and the wait are
    // needed here to end a run in that case.
    _player.playAbort();
    waitForStop();
}

void KxPlayerWindow::windowDidLoad() {
    _window = new QWidget(nullptr, Qt::Window);
    // Takes the window out of Qt's rule of quitting with the last window: it neither keeps the
    // application running nor ends it by closing.
    _window->setAttribute(Qt::WA_QuitOnClose, false);
    _window->setWindowTitle(tr("Player"));
    // The receiver of the connections made below. The one to qApp needs it most: qApp outlives the
    // window, and its lambda would otherwise run on a deleted object.
    _context = new QObject(_window);
    QStyle* style = _window->style();

    auto button = [this](const QString& title, const QString& tip, bool checkable) {
        auto* b = new QPushButton(title, _window);
        b->setToolTip(tip);
        b->setCheckable(checkable);
        b->setAutoDefault(false);
        // The keys stay with the table: space is Start/Stop, not a click.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    o_rewindTop = button(QString(), tr("Rewind to the previous performance"), false);
    o_rewindTop->setIcon(style->standardIcon(QStyle::SP_MediaSkipBackward));
    o_rewind = button(QString(), tr("Rewind to bar 1"), false);
    o_rewind->setIcon(style->standardIcon(QStyle::SP_MediaSeekBackward));
    o_startStop = button(tr("Start"), tr("Start or stop playing (space bar)"), true);
    o_rec = button(tr("Rec"), tr("Record the next run into the sentence shown"), true);
    // Rec stays armed, and disabled, while it records: the dot shows it.
    o_rec->setIcon(recIcon(false));
    o_loop = button(tr("Loop"), tr("Play the list again when it ends"), true);
    o_sync = new QCheckBox(tr("Send MIDI Clock"), _window);
    o_sync->setFocusPolicy(Qt::NoFocus);

    o_startBar = new QLabel(_window);
    o_startBar->setFrameShape(QFrame::StyledPanel);
    o_startBar->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont barFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    barFont.setPointSizeF(barFont.pointSizeF() * 1.4);
    barFont.setBold(true);
    o_startBar->setFont(barFont);
    // Room for five digits and some margin, so the field keeps its width as the bar number grows.
    o_startBar->setMinimumWidth(QFontMetrics(barFont).horizontalAdvance("00000") + 12);
    o_startBar->setToolTip(tr("The bar playing, or the bar to start from"));
    o_docName = new QLabel(_window);
    o_docName->setTextInteractionFlags(Qt::NoTextInteraction);
    QFont nameFont = o_docName->font();
    nameFont.setBold(true);
    o_docName->setFont(nameFont);
    o_syncState = new QLabel(_window);
    o_syncState->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    o_syncState->setToolTip(tr("Playback follows the MIDI clock of the input"));
    QFont stateFont = o_syncState->font();
    stateFont.setItalic(true);
    o_syncState->setFont(stateFont);
    // Room for the label whether it shows or not: the row does not jump.
    o_syncState->setMinimumWidth(o_syncState->fontMetrics().horizontalAdvance(tr(kSyncStateText)) + 8);

    o_message = new QLabel(_window);
    o_message->setWordWrap(true);
    o_message->setTextInteractionFlags(Qt::NoTextInteraction);
    o_message->setStyleSheet("color: #b03000;");
    o_message->hide();

    auto* table = new KxPlayPerformanceView(*this, _window);
    o_playPerformances = table;
    table->setColumnCount(1);
    table->setHorizontalHeaderLabels({tr("Performance")});
    table->horizontalHeader()->setStretchLastSection(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    // Row numbers are labels: a click there would move the selection past
    // the check made while playing.
    table->verticalHeader()->setSectionsClickable(false);

    auto* root = new QVBoxLayout(_window);
    auto* transport = new QHBoxLayout;
    transport->addWidget(o_rewindTop);
    transport->addWidget(o_rewind);
    transport->addWidget(o_startStop);
    transport->addWidget(o_rec);
    transport->addWidget(o_loop);
    transport->addStretch(1);
    auto* barCaption = new QLabel(tr("Bar"), _window);
    barCaption->setBuddy(o_startBar);
    transport->addWidget(barCaption);
    transport->addWidget(o_startBar);
    root->addLayout(transport);
    auto* clock = new QHBoxLayout;
    clock->addWidget(o_sync);
    clock->addStretch(1);
    clock->addWidget(o_syncState);
    root->addLayout(clock);
    root->addWidget(o_docName);
    root->addWidget(o_message);
    root->addWidget(table, 1);

    QObject::connect(o_startStop, &QPushButton::clicked, _context, [this](bool on) {
        // The button has already toggled when clicked arrives, so on is the state wanted. With the
        // player stopped, a click brings true against false and flips it; if both agree, a flip
        // would undo the click.
        if (_player.controls().startStop != on) _player.changeStartStopState();
        startStop();
    });
    QObject::connect(o_rewind, &QPushButton::clicked, _context, [this] { rewind(); });
    QObject::connect(o_rewindTop, &QPushButton::clicked, _context, [this] { rewindTop(); });
    QObject::connect(o_rec, &QPushButton::clicked, _context, [this](bool on) { recOnOff(on); });
    QObject::connect(o_loop, &QPushButton::clicked, _context, [this](bool on) { setLoop(on); });
    QObject::connect(o_sync, &QCheckBox::clicked, _context, [this](bool on) { _player.setSyncSend(on); });
    QObject::connect(table, &QTableWidget::itemSelectionChanged, _context, [this, table] {
        const auto rows = table->selectionModel()->selectedRows();
        // An empty selection is passed as -1, which the handler ignores.
        tableViewSelectionDidChange(rows.isEmpty() ? -1 : rows.first().row());
    });
    // The undo manager is looked up through a callback because the followed document changes with
    // the active window.
    installUndoShortcuts(_window, _context, [this] { return windowWillReturnUndoManager(); });
    if (MyAppDelegate* delegate = MyAppDelegate::sharedDelegate()) delegate->addWindowCommands(_window);
    _window->installEventFilter(new PlayerWindowFilter(*this, _context));

    // When no frame is restored, the window opens 320 high and at least 420 wide.
    if (!autosaveWindowFrame(_window, kFrameName)) _window->resize(std::max(_window->sizeHint().width(), 420), 320);

    // Only a change of the active window counts: pop-ups move the focus too.
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, _context,
                     [this, last = QPointer<QWidget>()]() mutable {
                         QWidget* active = QApplication::activeWindow();
                         // No active window, as when another application comes to the front, keeps
                         // the document followed so far. last is a QPointer, so it turns null when
                         // its window is deleted and a new window at the same address still counts
                         // as a change.
                         if (!active || active == last) return;
                         last = active;
                         setMainWindow(active);
                     });
    // The signal reports changes alone, so the window active right now has to be taken by hand.
    if (QWidget* active = QApplication::activeWindow()) setMainWindow(active);

    // Showing the list that is already there is no choice of a start.
    {
        // Unblocked, selecting the row would come back as setStartPosition(row, 1), and a start
        // already set at bar 7 would fall back to bar 1.
        QSignalBlocker blocker(table);
        performancesDidChange();
    }
    // Reports that came before the window was loaded drew nothing, so the controls and the label
    // are filled from the stored state here.
    controlsDidChange();
    syncState(_syncFollowing);
    table->setFocus();
}

void KxPlayerWindow::setMainWindow(QWidget* window) {
    if (!window) {
        _myDocument.reset();
        _player.setSentenceEditor(nullptr);
        return;
    }
    auto& documents = KxDocumentController::sharedDocumentController();
    KxWindowController* controller = documents.windowControllerForWindow(window);
    // A window without a controller, such as the player's own, must not make the player lose its
    // document when clicked.
    if (!controller) return;
    KxDocumentBase* document = controller->document();
    // The controller gives a plain pointer; the search finds the shared pointer behind it, so that
    // it can be held weakly. The reset comes first, so a document that is not listed leaves none.
    _myDocument.reset();
    for (const auto& d : documents.documents())
        if (d.get() == document) _myDocument = d;
    _player.setSentenceEditor(editorOf(document));
}

KxDocumentBase* KxPlayerWindow::myDocument() const {
    // A closed document may live on a while (undo steps, pending events):
    // only one the document controller still lists counts.
    const auto document = _myDocument.lock();
    if (!document) return nullptr;
    for (const auto& d : KxDocumentController::sharedDocumentController().documents())
        if (d == document) return d.get();
    return nullptr;
}

void KxPlayerWindow::syncState(bool following) {
    // Kept even without a window, so that windowDidLoad() can show it later.
    _syncFollowing = following;
    if (o_syncState) o_syncState->setText(following ? tr(kSyncStateText) : QString());
}

vd::UndoManager* KxPlayerWindow::windowWillReturnUndoManager() const {
    KxDocumentBase* document = myDocument();
    return document ? document->undoManager() : nullptr;
}

// ---- the player's reports

void KxPlayerWindow::controlsDidChange() {
    if (!_window) return;
    const KxPlayer::Controls& c = _player.controls();
    const QSignalBlocker b1(o_startStop), b2(o_rec), b3(o_loop), b4(o_sync);
    o_startStop->setChecked(c.startStop);
    o_startStop->setText(c.startStop ? tr("Stop") : tr("Start"));
    o_startStop->setIcon(_window->style()->standardIcon(c.startStop ? QStyle::SP_MediaStop : QStyle::SP_MediaPlay));
    o_rewind->setEnabled(c.rewindEnabled);
    o_rewindTop->setEnabled(c.rewindEnabled);
    o_rec->setChecked(c.rec);
    o_rec->setIcon(recIcon(c.rec));
    o_rec->setEnabled(c.recEnabled);
    o_loop->setChecked(c.loop);
    o_loop->setEnabled(c.loopEnabled);
    o_sync->setChecked(c.sync);
    o_sync->setEnabled(c.syncEnabled);
    o_startBar->setText(QString::number(c.startBar));
    o_docName->setText(QString::fromStdString(c.docName));
    // The message arrives as source text and is translated here; without a translation it shows as
    // it stands.
    o_message->setText(tr(c.message.c_str()));
    o_message->setVisible(!c.message.empty());
}

void KxPlayerWindow::performancesDidChange() {
    if (!o_playPerformances) return;
    const auto& list = _player.playPerformances();
    o_playPerformances->clearContents();
    o_playPerformances->setRowCount(int(list.size()));
    for (int row = 0; row < int(list.size()); ++row) {
        const KxSentenceProtocol* s = list[std::size_t(row)].get();
        // The table takes ownership of the item. A null performance still gets a row with an empty
        // name, so row numbers stay equal to list indices.
        o_playPerformances->setItem(row, 0, new QTableWidgetItem(s ? QString::fromStdString(s->sentenceName()) : ""));
    }
    // Signals are live here unless the caller blocks them: when the selection changes and nothing
    // plays, the start moves to bar 1 of this row.
    selectRow(_player.playingSentence());
}

void KxPlayerWindow::senteceChanged(int row) {
    if (!o_playPerformances || row < 0 || row >= rowCount()) return;
    // The run owns the position: showing where it is moves no start.
    const QSignalBlocker blocker(o_playPerformances);
    o_playPerformances->selectRow(row);
    o_playPerformances->scrollToItem(o_playPerformances->item(row, 0));
}

// ---- the start position

int KxPlayerWindow::rowCount() const { return int(_player.playPerformances().size()); }

void KxPlayerWindow::selectRow(int row) {
    if (!o_playPerformances || row < 0 || row >= rowCount()) return;
    // Unlike senteceChanged(), this lets the signal out, so a new row reaches
    // tableViewSelectionDidChange() and becomes the start. Selecting the row already selected
    // emits nothing and leaves the bar alone.
    o_playPerformances->selectRow(row);
    o_playPerformances->scrollToItem(o_playPerformances->item(row, 0));
}

void KxPlayerWindow::selectPerformance(int row) {
    if (row < 0 || row >= rowCount()) return;
    // Without a table the handler is called directly. The comparison copies the table's silence on
    // an unchanged row: with performance 2 current, choosing 2 again keeps its bar.
    if (o_playPerformances)
        selectRow(row);
    else if (row != _player.playingSentence())
        tableViewSelectionDidChange(row);
}

void KxPlayerWindow::tableViewSelectionDidChange(int row) {
    // The check for playing matters for selections that change in code, which do not pass the
    // table's mouse checks.
    if (row < 0 || row >= rowCount() || _player.isPlaying()) return;
    _player.setStartPosition(row, 1);
}

bool KxPlayerWindow::keyDown(int key) {
    switch (key) {
        case Qt::Key_Space:
            // A key counts as used even when the move behind it is refused with a beep, so it is
            // not handed on to another widget.
            _player.changeStartStopState();
            startStop();
            return true;
        case Qt::Key_Left:
            moveLeft();
            return true;
        case Qt::Key_Right:
            moveRight();
            return true;
        case Qt::Key_Up:
            moveUp();
            return true;
        case Qt::Key_Down:
            moveDown();
            return true;
        default:
            return false;
    }
}

void KxPlayerWindow::moveLeft() {
    if (_player.playPerformances().empty()) return;
    if (_player.isPlaying()) return vd::Beep::beep();
    const int bar = _player.playingBar();
    // Stops at bar 1 and does not step into the previous performance: 5 goes to 4, 1 stays 1.
    _player.setStartPosition(_player.playingSentence(), bar > 1 ? bar - 1 : 1);
    _player.visibleUpdateEditorView();
}

void KxPlayerWindow::moveRight() {
    const auto& list = _player.playPerformances();
    if (list.empty()) return;
    if (_player.isPlaying()) return vd::Beep::beep();
    const int index = _player.playingSentence();
    const KxSentenceProtocol* s = index >= 0 && index < int(list.size()) ? list[std::size_t(index)].get() : nullptr;
    const int bar = _player.playingBar();
    // Stops at the last bar: of 8 bars, 7 goes to 8 and 8 stays. Without a valid sentence the bar
    // stays as it is.
    _player.setStartPosition(index, s && bar < s->noOfBars() ? bar + 1 : bar);
    _player.visibleUpdateEditorView();
}

void KxPlayerWindow::moveUp() {
    if (_player.isPlaying()) return vd::Beep::beep();
    const int index = _player.playingSentence();
    // Row 0 and an index of -1 both lead to row 0; for an empty list selectPerformance() turns
    // that down.
    selectPerformance(index > 0 ? index - 1 : 0);
    _player.visibleUpdateEditorView();
}

void KxPlayerWindow::moveDown() {
    if (_player.isPlaying()) return vd::Beep::beep();
    const int index = _player.playingSentence();
    // The last row stays where it is: with 4 rows, 2 goes to 3 and 3 stays 3.
    selectPerformance(index + 1 < rowCount() ? index + 1 : index);
    _player.visibleUpdateEditorView();
}

void KxPlayerWindow::rewind() {
    if (_player.isPlaying()) return vd::Beep::beep();
    _player.setStartPosition(_player.playingSentence(), 1);
    _player.visibleUpdateEditorView();
}

void KxPlayerWindow::rewindTop() {
    if (_player.isPlaying()) return vd::Beep::beep();
    const int index = _player.playingSentence();
    // From row 3 this goes to row 2. At row 0 the row does not change and the bar would stay, say
    // at 5, so the rewind() that follows is what brings it to 1.
    selectPerformance(index > 0 ? index - 1 : 0);
    rewind();
}

void KxPlayerWindow::changeStartBar(int bar) {
    const auto& list = _player.playPerformances();
    const int index = _player.playingSentence();
    if (_player.isPlaying() || list.empty() || bar < 1 || index < 0 || index >= int(list.size())) return;
    const KxPlayerEditorProtocol* editor = _player.sentenceEditor();
    // A bar number means something just within its own sentence, so the click counts when the
    // editor shows the very performance the player stands on.
    if (!editor || !list[std::size_t(index)] || editor->selectedSentence() != list[std::size_t(index)].get()) return;
    _player.setStartPosition(index, bar);
    _player.visibleUpdateEditorView();
}

void KxPlayerWindow::moveAtSongPosition(long long ticks) {
    if (_player.isPlaying() || ticks < 0) return;
    const auto& list = _player.playPerformances();
    for (int i = 0; i < int(list.size()); ++i) {
        KxSentenceProtocol* s = list[std::size_t(i)].get();
        const long long length = sentenceTicks(s);
        // Takes off whole performances until the rest falls inside one. With lengths 1920 and
        // 3840, 2400 leaves 480 in the second, and exactly 1920 is the second's first tick. A null
        // or empty performance has length 0 and is passed over here, so s is not null below. A
        // position beyond the list moves nothing.
        if (ticks >= length) {
            ticks -= length;
            continue;
        }
        selectPerformance(i);
        int bar = 1, beat = 0, position = 0;
        s->convertDuration(int(ticks), bar, beat, position);
        // This must follow selectPerformance(), which may set the start to bar 1. Beat and
        // position are dropped, so the start falls on the beginning of the bar.
        _player.setStartPosition(i, bar);
        _player.visibleUpdateEditorView();
        return;
    }
}

// ---- the transport

void KxPlayerWindow::startStop() {
    // Acts on the state that the caller has set with changeStartStopState().
    _player.startStop();
    // A press the player ignored leaves the button as the player has it.
    controlsDidChange();
}

void KxPlayerWindow::recOnOff(bool on) {
    _player.recOnOff(on);
    // The click has already toggled the button, so it is redrawn from the player in case the
    // player decided otherwise.
    controlsDidChange();
}

void KxPlayerWindow::setLoop(bool on) { _player.setLoop(on); }

// Closing the window stops playback but keeps the list: the space bar of the
// rows, the chord strip, the inspector, the palettes and the sentence table
// plays it whether the window shows or not.
void KxPlayerWindow::windowWillClose() {
    // The change is a toggle: without this test, closing the window of a stopped player would
    // start it.
    if (_player.controls().startStop) {
        _player.changeStartStopState();
        startStop();
    }
    waitForStop();
}

void KxPlayerWindow::waitForStop() {
    // Polls on the calling thread, which is blocked meanwhile, and returns at once when nothing is
    // stopping. The caller is not told whether playback ended or the time ran out.
    for (int i = 0; i < kCloseWaitSteps && _player.isStopping(); ++i) std::this_thread::sleep_for(kCloseWaitStep);
}
