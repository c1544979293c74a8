/*
 * Shows the 32 parts of a MIDI set-up as rows of controls and writes every user change into a
 * working copy, never straight into the document. A document reaches the console through the
 * active window or the player. updateMidiInfo then copies its set-up and setUpView fills the
 * controls from that copy, so the two are called in that order. In the other direction, each
 * control calls an action with its strip number, the action changes the copy and turns Save on,
 * and save() hands the copy to the document, whose notice brings the console a new copy. The
 * player, the document adapter and the window lookup are replaceable functions kept outside the
 * console, so they can be set before it exists.
 */
#include "midi/ui/KxMidiConsole.h"

#include <initializer_list>
#include <QApplication>
#include <algorithm>
#include <utility>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>

#include "app/KxWindowSupport.h"
#include "app/KxDocumentController.h"
#include "app/KxMidiConsoleDocument.h"
#include "app/KxWindowController.h"
#include "app/MyAppDelegate.h"
#include "midi/output/KxMIDIManager.h"
#include "model/KxMidiInfo.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"

namespace {

// Posted by the player when it takes a new list of performances.
constexpr const char* kChangedocumentForMidiConsole = "ChangedocumentForMidiConsole";
// The name the window's frame is kept under.
constexpr const char* kFrameName = "MidiConsole";
// Two panes of this size must cover kPartCount exactly, because setUpView visits every part and
// uses its controls without a null test.
constexpr int kPartsPerPane = 16;

// Owned here and deleted by endShared. Code that must not create a console tests this pointer
// instead of calling sharedInstance.
KxMidiConsole* g_instance = nullptr;

// A static inside the function is built on first use, so the setters work at any point of
// start-up. The same holds for adapter() and lookup().
KxMidiConsole::PlayerHooks& player() {
    static KxMidiConsole::PlayerHooks hooks;
    return hooks;
}

KxMidiConsole::DocumentAdapter& adapter() {
    static KxMidiConsole::DocumentAdapter a;
    return a;
}

// The default answer has three cases: nullopt when the window has no document controller, null
// when it has one but no document or no adapter is set, and otherwise what the adapter returns.
// setMainWindow ignores the first case but treats the second as a change to no document.
KxMidiConsole::DocumentForWindow& lookup() {
    static KxMidiConsole::DocumentForWindow l = [](QWidget* window) -> std::optional<KxMidiConsoleDocument*> {
        KxWindowController* controller =
            KxDocumentController::sharedDocumentController().windowControllerForWindow(window);
        if (!controller) return std::nullopt;
        KxDocumentBase* document = controller->document();
        return document && adapter() ? adapter()(document) : nullptr;
    };
    return l;
}

// Indexed by controller kind, which is also the button id and the kind given to
// KxMidiInfo::control, so the order must follow the kind numbers. The macro only marks the texts
// for translation; tr() looks them up when they are shown.
const char* const kKindTitles[] = {QT_TRANSLATE_NOOP("KxMidiConsole", "Volume"),
                                   QT_TRANSLATE_NOOP("KxMidiConsole", "Reverb"),
                                   QT_TRANSLATE_NOOP("KxMidiConsole", "Chorus"),
                                   QT_TRANSLATE_NOOP("KxMidiConsole", "Pan")};

// The context must be the same string as in kKindTitles, or the marked titles would not be found
// in the translation.
QString tr(const char* text) { return QCoreApplication::translate("KxMidiConsole", text); }

// The window's keys that no control took, its resizing and its closing.
class ConsoleWindowFilter : public QObject {
public:
    // The parent is the window's context object, so the filter goes away with the window and does
    // not outlive its reference to the console.
    explicit ConsoleWindowFilter(KxMidiConsole& console, QObject* parent) : QObject(parent), _console(console) {}

    // The filter sits on the window alone, so a key arrives here only after the focused control
    // has passed it on.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
                // A used key stops here; for any other key keyDown answers false and the window
                // handles it as usual.
                return _console.keyDown(static_cast<QKeyEvent*>(event)->key());
            case QEvent::Resize:
                _console.windowDidResize();
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    KxMidiConsole& _console;
};

}  // namespace

// The console lives until endShared; a call after that would make a new one.
KxMidiConsole& KxMidiConsole::sharedInstance() {
    if (!g_instance) g_instance = new KxMidiConsole();
    return *g_instance;
}

// The order matters. Documents are detached first so none reports to a console being deleted, then
// the window goes while the console still exists, because the window's connections and event
// filter refer to it. The exchange clears the pointer before the destructor runs.
void KxMidiConsole::endShared() {
    if (!g_instance) return;
    KxMidiConsoleDocument::setConsole(nullptr);
    if (g_instance->_window) g_instance->_window->hide();
    delete g_instance->_window;
    delete std::exchange(g_instance, nullptr);
}

KxMidiConsole::KxMidiConsole() {
    // Documents tell the console when they close or their set-up changes.
    KxMidiConsoleDocument::setConsole(this);
    auto& center = vd::NotificationCenter::defaultCenter();
    // Observed from construction, so this may run before the window is loaded; midiSetupChanged
    // and setupDestinationsPopup both return early in that case.
    _midiObserver = vd::ObserverToken(
        center, center.addObserver(kMIDIDidChangeNotification, &KxMIDIManager::sharedInstance(),
                                   [this](const vd::Notification&) { midiSetupChanged(); }));
}

void KxMidiConsole::installHooks() {
    auto& h = MyAppDelegate::hooks();
    // Makes the console but not its window, which is built when it is first shown.
    h.createMidiConsole = [] { sharedInstance(); };
    // Asking for the window makes no console (none is left at the end).
    h.midiConsoleWindow = []() -> QWidget* {
        return g_instance && g_instance->isWindowLoaded() ? g_instance->window() : nullptr;
    };
    h.showMidiConsoleWindow = [](QAction*) { sharedInstance().showWindow(); };
}

// The document is only compared by address here. The pointer is cleared before updateMidiInfo,
// which would otherwise read the set-up of the closing document; with no document it makes a
// default set-up instead.
void KxMidiConsole::documentDidClose(const KxMidiConsoleDocument* document) {
    if (!g_instance || !document || g_instance->_myDocument != document) return;
    g_instance->_myDocument = nullptr;
    g_instance->updateMidiInfo();
    g_instance->setUpView();
}

void KxMidiConsole::consoleDocumentMidiInfoDidChange(const KxMidiConsoleDocument* document) {
    // A console showing another document keeps its working copy.
    if (!document || _myDocument != document) return;
    updateMidiInfo();
    setUpView();
}

void KxMidiConsole::setPlayer(PlayerHooks hooks) { player() = std::move(hooks); }
void KxMidiConsole::setDocumentAdapter(DocumentAdapter a) { adapter() = std::move(a); }
void KxMidiConsole::setDocumentForWindow(DocumentForWindow l) { lookup() = std::move(l); }

// A document already closed for the console counts as none, and so does a player hook that was
// never set.
KxMidiConsoleDocument* KxMidiConsole::playerDocument() const {
    KxMidiConsoleDocument* doc = player().curDocument ? player().curDocument() : nullptr;
    return doc && !doc->isClosedForMidiConsole() ? doc : nullptr;
}

// ---- the window

QWidget* KxMidiConsole::window() {
    // windowDidLoad assigns _window in its first statement, so a call made during loading does not
    // start a second load.
    if (!_window) windowDidLoad();
    return _window;
}

void KxMidiConsole::showWindow() {
    QWidget* w = window();
    w->show();
    w->raise();
    w->activateWindow();
    // The window itself holds the keys, so space and the arrows reach the
    // player until a bank field is clicked for typing.
    w->setFocus();
}

// Builds everything once, in an order the steps depend on: the context before the strips that
// connect through it, the panes before the default size that measures them, and all controls
// before setUpView fills them.
void KxMidiConsole::windowDidLoad() {
    _window = new QWidget(nullptr, Qt::Window);
    _window->setFocusPolicy(Qt::StrongFocus);
    // An open console does not keep the application running once the last document window has
    // closed.
    _window->setAttribute(Qt::WA_QuitOnClose, false);
    _window->setWindowTitle(tr("MIDI Console"));
    // Every connection that captures the console uses this object as its context, so all of them
    // end when the window deletes it.
    _context = new QObject(_window);

    auto* root = new QVBoxLayout(_window);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(tr("Sliders show:"), _window));
    // The group is exclusive and each button's id is its controller kind, so the checked id is the
    // kind on show.
    o_sliderChoice = new QButtonGroup(_window);
    for (int kind = 0; kind < 4; ++kind) {
        auto* button = new QPushButton(tr(kKindTitles[kind]), _window);
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::NoFocus);
        o_sliderChoice->addButton(button, kind);
        top->addWidget(button);
    }
    o_sliderChoice->button(KxMidiInfo::kVolume)->setChecked(true);
    top->addStretch(1);
    o_save = new QPushButton(tr("Save"), _window);
    o_save->setToolTip(tr("Store this set-up in the document (undoable)"));
    // The state may have been set before the button existed.
    o_save->setEnabled(_saveEnabled);
    o_save->setFocusPolicy(Qt::NoFocus);
    top->addWidget(o_save);
    root->addLayout(top);

    o_tabs = new QTabWidget(_window);
    o_consoleView = new QScrollArea(o_tabs);
    o_consoleView2 = new QScrollArea(o_tabs);
    o_consoleView->setWidget(buildPane(0));
    o_consoleView2->setWidget(buildPane(kPartsPerPane));
    for (QScrollArea* pane : {o_consoleView, o_consoleView2}) {
        pane->setWidgetResizable(true);
        pane->setFrameShape(QFrame::NoFrame);
        // Strips scroll up and down only: a whole strip is always in view.
        pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A click between the controls leaves the keys with the window.
        pane->setFocusPolicy(Qt::NoFocus);
        // With no horizontal bar a clipped control could not be reached, so the width must hold
        // the strip and the vertical bar. A strip of 700 and a bar of 14 give 718.
        pane->setMinimumWidth(pane->widget()->minimumSizeHint().width() +
                              pane->verticalScrollBar()->sizeHint().width() + 4);
    }
    o_tabs->setFocusPolicy(Qt::NoFocus);
    o_tabs->tabBar()->setFocusPolicy(Qt::NoFocus);
    o_tabs->addTab(o_consoleView, tr("Parts 1–16"));
    o_tabs->addTab(o_consoleView2, tr("Parts 17–32"));
    root->addWidget(o_tabs, 1);

    // idClicked comes from a user's click and not from setChecked, so choiceSlider can check the
    // button itself without being called again.
    QObject::connect(o_sliderChoice, &QButtonGroup::idClicked, _context, [this](int kind) { choiceSlider(kind); });
    QObject::connect(o_save, &QPushButton::clicked, _context, [this] { save(); });
    QObject::connect(o_tabs, &QTabWidget::currentChanged, _context, [this] { scrollToTop(); });
    // Passed as a function rather than a manager, because the document on show changes during the
    // window's life.
    installUndoShortcuts(_window, _context, [this] { return windowWillReturnUndoManager(); });
    if (MyAppDelegate* delegate = MyAppDelegate::sharedDelegate()) delegate->addWindowCommands(_window);
    _window->installEventFilter(new ConsoleWindowFilter(*this, _context));

    if (!autosaveWindowFrame(_window, kFrameName)) _window->resize(defaultSize());
    // Pop-ups and menus move the focus too; only a change of the active
    // window counts.
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, _context,
                     [this, last = QPointer<QWidget>()]() mutable {
                         // There is no active window while another application is in front;
                         // returning to the same window then counts as no change. The QPointer
                         // turns null when its window is deleted, so a new window at the same
                         // address is not taken for the old one.
                         QWidget* active = QApplication::activeWindow();
                         if (!active || active == last) return;
                         last = active;
                         mainWindowChanged(active);
                     });

    auto& center = vd::NotificationCenter::defaultCenter();
    _playerObserver = vd::ObserverToken(center, center.addObserver(kChangedocumentForMidiConsole, nullptr,
                                                                   [this](const vd::Notification&) {
                                                                       playersDocChanged();
                                                                   }));
    // Catches up with the window that was active before the focus connection was made.
    setMainWindow(QApplication::activeWindow());
    // The active window may not be a document window, in which case no copy was made yet and
    // setUpView would have nothing to show.
    if (!_midiInfo) updateMidiInfo();
    setUpView();
    scrollToTop();
}

// Wide enough for a whole strip and tall enough for a pane of strips.
QSize KxMidiConsole::defaultSize() const {
    // The pane is measured directly because a scroll area caps its own size hint and might not ask
    // for all sixteen strips.
    const QSize pane = o_consoleView->widget()->sizeHint();
    const QSize frame = _window->sizeHint();
    return {std::max(frame.width(), pane.width() + o_consoleView->verticalScrollBar()->sizeHint().width() + 80),
            std::max(frame.height(), pane.height() + 130)};
}

// Row 0 holds the headers and rows 1 to 16 the strips. In the second pane, i = 3 gives part 19,
// shown as number 20 in row 4.
QWidget* KxMidiConsole::buildPane(int firstPart) {
    auto* pane = new QWidget;
    auto* grid = new QGridLayout(pane);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    const QString headers[] = {tr("Part"), tr("Destination"), tr("Ch"), tr("Program"), QString(), QString(),
                               tr("Bank MSB"), tr("Bank LSB")};
    for (int column = 0; column < 8; ++column) {
        auto* header = new QLabel(headers[column], pane);
        QFont bold = header->font();
        bold.setBold(true);
        header->setFont(bold);
        // setUpView and choiceSlider find the slider headers of both panes by this name when the
        // controller kind changes.
        if (column == 4) header->setObjectName("controllerHeader");
        grid->addWidget(header, 0, column);
    }
    for (int i = 0; i < kPartsPerPane; ++i) buildStrip(pane, firstPart + i, i + 1);
    grid->setColumnStretch(4, 1);
    // The empty row below the strips takes the spare height, so the strips stay packed at the top.
    grid->setRowStretch(kPartsPerPane + 1, 1);
    return pane;
}

void KxMidiConsole::buildStrip(QWidget* pane, int part, int row) {
    // The cast relies on buildPane having given the pane its grid before the first strip is built.
    auto* grid = static_cast<QGridLayout*>(pane->layout());
    // Actions take this number from 1 to 32 and subtract one to get back to the part.
    const int tag = part + 1;
    Strip& s = _strips[std::size_t(part)];
    auto* number = new QLabel(QString::number(tag), pane);
    number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    s.dst = new QComboBox(pane);
    s.dst->setMinimumContentsLength(14);
    // The width follows the minimum length set above and not the longest entry, so a long device
    // name cannot widen the strip.
    s.dst->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    s.channel = new QComboBox(pane);
    // The item index is the channel as the set-up stores it: index 0 reads "1".
    for (int ch = 1; ch <= 16; ++ch) s.channel->addItem(QString::number(ch));
    s.program = new QComboBox(pane);
    s.program->setMinimumContentsLength(22);
    s.program->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    s.program->setMaxVisibleItems(24);
    s.slider = new QSlider(Qt::Horizontal, pane);
    s.slider->setRange(0, kSliderMaximum);
    s.slider->setMinimumWidth(140);
    s.text = new QLabel(pane);
    // Room is kept for four digits so the row does not shift while the slider moves.
    s.text->setMinimumWidth(s.text->fontMetrics().horizontalAdvance("0000"));
    s.text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    s.bs00 = new QSpinBox(pane);
    s.bs32 = new QSpinBox(pane);
    // Only the bank fields are typed into; the other controls leave the
    // keys to the window (space and the arrows are the player's).
    for (QWidget* control : std::initializer_list<QWidget*>{s.dst, s.channel, s.program, s.slider})
        control->setFocusPolicy(Qt::NoFocus);
    for (QSpinBox* bank : {s.bs00, s.bs32}) {
        bank->setRange(0, 127);
        bank->setFocusPolicy(Qt::ClickFocus);
        // A typed bank is sent once, not once for each digit.
        bank->setKeyboardTracking(false);
        // Return hands the keys back to the player.
        QObject::connect(bank, &QSpinBox::editingFinished, _context, [this, bank] {
            // editingFinished also comes when the field loses the focus. The test keeps the window
            // from taking the focus back when the user has clicked from one bank field into
            // another.
            if (bank->hasFocus() && _window) _window->setFocus();
        });
    }
    // The order must match the headers in buildPane.
    QWidget* row_controls[] = {number, s.dst, s.channel, s.program, s.slider, s.text, s.bs00, s.bs32};
    for (int column = 0; column < 8; ++column) grid->addWidget(row_controls[column], row, column);

    // activated comes only from a user's choice, so refilling or selecting a pop-up in code does
    // not write back into the set-up.
    QObject::connect(s.dst, &QComboBox::activated, _context, [this, tag] { selectdest(tag); });
    QObject::connect(s.channel, &QComboBox::activated, _context, [this, tag] { selectChannel(tag); });
    QObject::connect(s.program, &QComboBox::activated, _context, [this, tag] { selectProg(tag); });
    // valueChanged also comes from setValue, unlike activated, so code that fills the slider or
    // the bank fields has to block their signals.
    QObject::connect(s.slider, &QSlider::valueChanged, _context, [this, tag] { moveSlider(tag); });
    QObject::connect(s.bs00, &QSpinBox::valueChanged, _context, [this, tag] { selectBank00(tag); });
    QObject::connect(s.bs32, &QSpinBox::valueChanged, _context, [this, tag] { selectBank32(tag); });
}

// The flag is kept apart from the button because it can change while no window is loaded.
void KxMidiConsole::setSaveEnabled(bool enabled) {
    _saveEnabled = enabled;
    if (o_save) o_save->setEnabled(enabled);
}

void KxMidiConsole::scrollToTop() {
    for (QScrollArea* pane : {o_consoleView, o_consoleView2})
        if (pane) pane->verticalScrollBar()->setValue(0);
}

// checkedId is -1 when no button is checked; that case and a missing window both count as volume.
int KxMidiConsole::sliderKind() const {
    const int kind = o_sliderChoice ? o_sliderChoice->checkedId() : -1;
    return kind < 0 ? KxMidiInfo::kVolume : kind;
}

// ---- following documents

void KxMidiConsole::setMainWindow(QWidget* window) {
    // Only document windows make the console follow: the console, the player
    // and the other tool windows leave it as it is.
    if (!window || window == _window) return;
    const std::optional<KxMidiConsoleDocument*> found = lookup() ? lookup()(window) : std::nullopt;
    if (!found) return;
    // A closed document is treated like a window without one.
    KxMidiConsoleDocument* doc = *found && !(*found)->isClosedForMidiConsole() ? *found : nullptr;
    KxMidiConsoleDocument* held = playerDocument();
    // While the player holds a document, only that one can be taken: with the player on A,
    // activating the window of B leaves A on show.
    if (held && doc != held) return;
    // Coming back to the same document keeps the working copy and its unsaved edits; going to
    // another one replaces the copy.
    if (doc == _myDocument) return;
    _myDocument = doc;
    updateMidiInfo();
}

// Does not touch the controls; callers run setUpView afterwards.
void KxMidiConsole::updateMidiInfo() {
    _midiInfo.reset();
    std::shared_ptr<const KxMidiInfo> stored = _myDocument ? _myDocument->midiInfo() : nullptr;
    // The stored set-up is const and belongs to the document, so edits go to a copy. With no
    // document or no stored set-up the console works on a default one.
    _midiInfo = stored ? stored->copy() : std::make_shared<KxMidiInfo>();
    if (_midiInfo->destId(0) != 0) setSaveEnabled(false);
}

void KxMidiConsole::mainWindowChanged(QWidget* window) {
    // Activating the console itself changes nothing it shows.
    if (window && window == _window) return;
    setMainWindow(window);
    // Runs even when the document stayed the same; it draws from the working copy, so unsaved
    // edits remain visible.
    setUpView();
}

// Takes the player's document without comparing, so the working copy is replaced even when it is
// the same one. When the player lets go of its document this becomes null, and the next document
// window to be activated is followed again.
void KxMidiConsole::playersDocChanged() {
    _myDocument = playerDocument();
    updateMidiInfo();
    setUpView();
}

// Rebuilds the menus but leaves the stored ids alone, so a device that disappears shows as None
// and is selected again when it returns.
void KxMidiConsole::midiSetupChanged() {
    if (!_midiInfo) return;
    for (int part = 0; part < kPartCount; ++part) setupDestinationsPopup(_midiInfo->destId(part), part);
}

// ---- showing

void KxMidiConsole::setUpView() {
    if (!_window || !_midiInfo) return;
    const int kind = sliderKind();
    for (QLabel* header : _window->findChildren<QLabel*>("controllerHeader")) header->setText(tr(kKindTitles[kind]));
    for (int part = 0; part < kPartCount; ++part) {
        Strip& s = _strips[std::size_t(part)];
        setupDestinationsPopup(_midiInfo->destId(part), part);
        setupProgPopup(_midiInfo->prog(part), part);
        const int channel = _midiInfo->channel(part);
        // A channel outside the list leaves the pop-up blank instead of showing a wrong one.
        s.channel->setCurrentIndex(channel >= 0 && channel < s.channel->count() ? channel : -1);
        setUpSlider(_midiInfo->control(kind, part), part);
        // Without the blockers, setValue would call selectBank00 and selectBank32, which would
        // write the banks again and turn Save on merely by showing a set-up.
        const QSignalBlocker b00(s.bs00), b32(s.bs32);
        s.bs00->setValue(_midiInfo->bank00(part));
        s.bs32->setValue(_midiInfo->bank32(part));
    }
}

void KxMidiConsole::setupDestinationsPopup(std::int32_t destId, int part) {
    if (!_window || part < 0 || part >= kPartCount) return;
    QComboBox* popUp = _strips[std::size_t(part)].dst;
    popUp->clear();
    int selected = -1;
    for (const vd::MidiEndpoint& e : KxMIDIManager::sharedInstance().destinations()) {
        // The id travels with the item, so selectdest does not depend on the position in a list
        // that may change.
        popUp->addItem(QString::fromStdString(e.name), QVariant::fromValue(e.uniqueId));
        // The set-up keeps ids as signed numbers and the endpoint as unsigned, so the compare
        // converts first: 4294967294 matches a stored -2. Zero means no destination and matches no
        // endpoint.
        if (destId != 0 && std::int32_t(e.uniqueId) == destId) selected = popUp->count() - 1;
    }
    popUp->addItem(tr("None"), QVariant::fromValue(std::uint32_t(0)));
    // None is the last item and is chosen when the id is zero or its device is absent.
    popUp->setCurrentIndex(selected >= 0 ? selected : popUp->count() - 1);
}

void KxMidiConsole::setupProgPopup(int prog, int part) {
    if (!_window || part < 0 || part >= kPartCount) return;
    QComboBox* popUp = _strips[std::size_t(part)].program;
    // A part's kind never changes, so each pop-up keeps one list for its whole life.
    const std::vector<std::string>& names = isDrumPart(part) ? KxMIDIManager::drmPatch() : KxMIDIManager::gmPatch();
    // The names never change: a filled pop-up is only selected again.
    if (popUp->count() != int(names.size())) {
        popUp->clear();
        for (std::size_t i = 0; i < names.size(); ++i) {
            const QString name = QString::fromStdString(names[i]);
            // Programs count from 0 in the set-up and from 1 on screen, so index 0 reads as 1,
            // padded to three places. The name is inserted last, so a percent sign in it is not
            // taken for a placeholder.
            popUp->addItem(isDrumPart(part) ? name : QString("%1 %2").arg(i + 1, 3).arg(name));
        }
    }
    if (isDrumPart(part))
        popUp->setCurrentIndex(KxMIDIManager::drmPatchIndexFromNo(prog));
    else
        popUp->setCurrentIndex(prog >= 0 && prog < popUp->count() ? prog : -1);
}

void KxMidiConsole::setUpSlider(int value, int part) {
    if (!_window || part < 0 || part >= kPartCount) return;
    Strip& s = _strips[std::size_t(part)];
    // Blocking keeps moveSlider from storing the value again, which is why the number beside the
    // slider is set here too.
    const QSignalBlocker blocker(s.slider);
    s.slider->setValue(value);
    s.text->setText(QString::number(value));
}

// ---- actions

void KxMidiConsole::windowDidResize() { scrollToTop(); }

void KxMidiConsole::choiceSlider(int kind) {
    if (kind < KxMidiInfo::kVolume || kind > KxMidiInfo::kPan || !_midiInfo) return;
    // moveSlider asks the checked button which controller to store, so the button and the values
    // shown must change together.
    if (o_sliderChoice && o_sliderChoice->button(kind)) o_sliderChoice->button(kind)->setChecked(true);
    for (QLabel* header : _window->findChildren<QLabel*>("controllerHeader")) header->setText(tr(kKindTitles[kind]));
    for (int part = 0; part < kPartCount; ++part) setUpSlider(_midiInfo->control(kind, part), part);
    setSaveEnabled(true);
}

void KxMidiConsole::selectdest(int tag) {
    // The tag is checked before it becomes an array index; the other strip actions do the same.
    if (!validTag(tag) || !_midiInfo || !_window) return;
    const int part = tag - 1;
    const QComboBox* popUp = _strips[std::size_t(part)].dst;
    // Nothing selected is stored as 0, the same as None.
    const auto id = popUp->currentIndex() < 0 ? 0u : popUp->currentData().value<std::uint32_t>();
    _midiInfo->setDestId(std::int32_t(id), part);
    setSaveEnabled(true);
}

void KxMidiConsole::selectChannel(int tag) {
    if (!validTag(tag) || !_midiInfo || !_window) return;
    const int index = _strips[std::size_t(tag - 1)].channel->currentIndex();
    // Unlike a destination, a blank channel has no value to store, so the set-up stays as it was.
    if (index < 0) return;
    _midiInfo->setChannel(index, tag - 1);
    setSaveEnabled(true);
}

void KxMidiConsole::selectProg(int tag) {
    if (!validTag(tag) || !_midiInfo || !_window) return;
    const int part = tag - 1;
    const int index = _strips[std::size_t(part)].program->currentIndex();
    if (index < 0) return;
    // In a melodic part the list index is the program number itself.
    _midiInfo->setProg(isDrumPart(part) ? KxMIDIManager::drmPatchNoFromIndex(index) : index, part);
    setSaveEnabled(true);
}

void KxMidiConsole::selectBank00(int tag) {
    if (!validTag(tag) || !_midiInfo || !_window) return;
    _midiInfo->setBank00(_strips[std::size_t(tag - 1)].bs00->value(), tag - 1);
    setSaveEnabled(true);
}

void KxMidiConsole::selectBank32(int tag) {
    if (!validTag(tag) || !_midiInfo || !_window) return;
    _midiInfo->setBank32(_strips[std::size_t(tag - 1)].bs32->value(), tag - 1);
    setSaveEnabled(true);
}

void KxMidiConsole::moveSlider(int tag) {
    if (!validTag(tag) || !_window) return;
    const Strip& s = _strips[std::size_t(tag - 1)];
    // The number follows the slider even when there is no set-up to store it in.
    s.text->setText(QString::number(s.slider->value()));
    if (!_midiInfo) return;
    _midiInfo->setControl(s.slider->value(), sliderKind(), tag - 1);
    setSaveEnabled(true);
}

void KxMidiConsole::save() {
    KxMidiConsoleDocument* doc = _myDocument;
    if (!doc || !_midiInfo) return;
    // The document reloads the console, which then works on a fresh copy.
    std::shared_ptr<KxMidiInfo> edited = _midiInfo;
    // The call comes back through consoleDocumentMidiInfoDidChange and replaces _midiInfo; the
    // local pointer keeps the edited set-up alive meanwhile.
    doc->setMidiInfo(edited);
    setSaveEnabled(false);
    // The name is set after setMidiInfo, so that it applies to the step just made.
    if (vd::UndoManager* undo = doc->documentUndoManager()) undo->setActionName(tr("Change MidiInfo").toStdString());
}

void KxMidiConsole::moveLeft() {
    if (player().moveLeft) player().moveLeft();
}

void KxMidiConsole::moveRight() {
    if (player().moveRight) player().moveRight();
}

// Space and the arrows count as used even when the player has set no hook, so they never go on to
// the window.
bool KxMidiConsole::keyDown(int key) {
    switch (key) {
        case Qt::Key_Space:
            if (player().startStop) player().startStop();
            return true;
        case Qt::Key_Left:
            moveLeft();
            return true;
        case Qt::Key_Right:
            moveRight();
            return true;
        default:
            return false;
    }
}

// Asked again whenever it is needed; null when the console shows no document.
vd::UndoManager* KxMidiConsole::windowWillReturnUndoManager() const {
    return _myDocument ? _myDocument->documentUndoManager() : nullptr;
}
