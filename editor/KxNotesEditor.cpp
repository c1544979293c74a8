/*
 * Shows a floating inspector for the sentence editor being worked on and sends its controls'
 * changes there. Window focus picks the document's editor, and the focus inside that editor picks
 * the row or chord strip, which decides the panels stacked in the window. A change of focus first
 * turns the controls off and then lets the strip or row turn its own back on. Note, chord and zoom
 * commands go by name through a router, while velocity, bend, position, message and SysEx edits
 * call the focused row directly. Construction builds and connects the controls, and windowDidLoad
 * then starts the watching of focus and closing editors.
 */
#include "editor/KxNotesEditor.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <functional>

#include "app/KxDocumentController.h"
#include "app/KxWindowSupport.h"
#include "app/MyAppDelegate.h"
#include "app/MyDocument.h"
#include "editor/KxChordTrackView.h"
#include "editor/KxSentenceEditor.h"
#include "midi/KxPlayer.h"
#include "model/KxEditorSession.h"
#include "model/KxTrack.h"
#include "model/ModelNotifications.h"
#include "platform/CommandRouter.h"
#include "platform/UndoManager.h"
#include "theory/KxNote.h"
#include "views/KxTrackView.h"
#include "platform/qt/CommandFocus.h"
#include "platform/qt/ToolWindows.h"
#include "platform/qt/WindowPlacement.h"

namespace {

// Returns the pointer by reference, so that sharedInstance can fill it and the destructor can
// clear it, while exists and endShared can look at it without making an inspector.
KxNotesEditor*& sharedNotesEditor() {
    static KxNotesEditor* instance = nullptr;
    return instance;
}

// The inspector's window: a tool window that hands the keys no control took
// to the inspector.
class InspectorWindow final : public QWidget {
public:
    explicit InspectorWindow(KxNotesEditor& inspector) : QWidget(nullptr, Qt::Tool), _inspector(inspector) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (!_inspector.keyDown(event->key(), event->text())) QWidget::keyPressEvent(event);
    }

private:
    // A plain reference will do, since the inspector deletes this window in its own destructor and
    // so outlasts it.
    KxNotesEditor& _inspector;
};

// Indexed by the column of the quantise unit buttons, "1/32" to "1", so a quarter is 960 and a
// whole note 3840. The order must stay that of the button titles in buildPanels.
constexpr int kQuantiseUnits[] = {120, 240, 480, 960, 1920, 3840};
// Each entry is a third of the straight unit in the same column: 240 for "1/16" becomes 80, and
// 960 for "1/4" becomes 320.
constexpr int kTripletUnits[] = {40, 80, 160, 320, 640, 1280};

// Without a focus policy a click leaves the keyboard focus where it was, for instance in a number
// field of the inspector.
QPushButton* button(const QString& title, QWidget* parent) {
    auto* b = new QPushButton(title, parent);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoDefault(false);
    return b;
}

// With a validator set, QLineEdit sends returnPressed only for text within low to high, so an
// empty or out-of-range entry never reaches the connected action. Text set by code is not held to
// the range.
QLineEdit* numberField(QWidget* parent, int low, int high) {
    auto* field = new QLineEdit(parent);
    field->setValidator(new QIntValidator(low, high, field));
    field->setMaximumWidth(64);
    field->setAlignment(Qt::AlignRight);
    return field;
}

QSlider* slider(QWidget* parent, int low, int high) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setRange(low, high);
    s->setMinimumWidth(120);
    return s;
}

// A user's change of a slider: each step, page or click at once, a drag
// when the slider is let go. Values set from outside (the rows filling the
// inspector) send nothing.
template <typename F>
void onUserSlide(QSlider* s, QObject* context, F apply) {
    // At this signal the slider's position has moved but its value has not yet followed, so the
    // position is read here. SliderMove is left out because a drag would otherwise send a change
    // at every pixel; the release below sends it once.
    QObject::connect(s, &QAbstractSlider::actionTriggered, context, [s, apply](int action) {
        if (action != QAbstractSlider::SliderMove) apply(s->sliderPosition());
    });
    QObject::connect(s, &QAbstractSlider::sliderReleased, context, [s, apply] { apply(s->value()); });
}

// Makes a row of exclusive radio buttons whose group ids are their column numbers, which
// quantiseValue later uses as array indexes. The first button starts checked, so titles must not
// be empty. The group belongs to the returned box and goes away with it.
QWidget* matrix(QWidget* parent, QButtonGroup*& group, const QStringList& titles) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    group = new QButtonGroup(box);
    group->setExclusive(true);
    for (int i = 0; i < titles.size(); ++i) {
        auto* b = new QRadioButton(titles[i], box);
        b->setFocusPolicy(Qt::NoFocus);
        group->addButton(b, i);
        row->addWidget(b);
    }
    group->button(0)->setChecked(true);
    return box;
}

QWidget* panelWidget(QWidget* parent, const char* name) {
    auto* p = new QWidget(parent);
    p->setObjectName(QString::fromLatin1(name));
    return p;
}

}  // namespace

// ---- Making ----

KxNotesEditor& KxNotesEditor::sharedInstance() {
    KxNotesEditor*& instance = sharedNotesEditor();
    if (!instance) {
        // It lives until the program ends.
        instance = new KxNotesEditor();
        // Runs only after the pointer is stored, so a call that comes back to sharedInstance while
        // the window is being set up finds this inspector instead of making a second one.
        instance->windowDidLoad();
    }
    return *instance;
}

// Lets callers ask without creating the inspector, which sharedInstance would do.
bool KxNotesEditor::exists() { return sharedNotesEditor() != nullptr; }

// Does nothing when no inspector was made. The destructor clears the shared pointer, so a later
// sharedInstance would start afresh with a new one.
void KxNotesEditor::endShared() {
    KxNotesEditor* inspector = sharedNotesEditor();
    if (!inspector) return;
    if (inspector->_window) inspector->_window->hide();
    delete inspector;
}

// The order matters: connectActions needs the widgets made by buildPanels, and the inspector is
// offered to the rows through setShared only when its controls exist.
KxNotesEditor::KxNotesEditor() {
    _window = new InspectorWindow(*this);
    _window->setObjectName(QString::fromLatin1(kWindowLayoutName));
    _window->setWindowTitle(QObject::tr("Notes Inspector"));
    _window->setAttribute(Qt::WA_ShowWithoutActivating);
    // Receiver of the signal connections. As a child of the window it is destroyed with it, which
    // ends connections whose lambdas hold this, even those from longer-lived senders such as qApp.
    _context = new QObject(_window);
    _owner = new vd::ToolWindowOwner(_window, [this] { showInPlace(); });
    buildPanels();
    connectActions();
    KxNoteInspectorInterface::setShared(this);
}

KxNotesEditor::~KxNotesEditor() {
    // The notification callbacks use the window and controls, so they are removed before anything
    // is destroyed.
    _observers.clear();
    if (sharedNotesEditor() == this) sharedNotesEditor() = nullptr;
    // Takes the panels, their controls and the connection context along, since they are all its
    // children.
    delete _window;
}

void KxNotesEditor::buildPanels() {
    QWidget* w = _window;

    // Basic: the editor's zoom and the player.
    o_basicView = panelWidget(w, "basic");
    {
        auto* row = new QHBoxLayout(o_basicView);
        auto* up = button(QObject::tr("Zoom In"), o_basicView);
        auto* down = button(QObject::tr("Zoom Out"), o_basicView);
        auto* player = button(QObject::tr("Player"), o_basicView);
        up->setObjectName("magniUp");
        down->setObjectName("magniDown");
        player->setObjectName("showPlayer");
        QObject::connect(up, &QPushButton::clicked, _context, [this] { magniUp(); });
        QObject::connect(down, &QPushButton::clicked, _context, [this] { magniDown(); });
        QObject::connect(player, &QPushButton::clicked, _context, [this] { showPlayer(); });
        row->addWidget(up);
        row->addWidget(down);
        row->addStretch();
        row->addWidget(player);
    }

    // Chord strip buttons.
    o_chordEditor = panelWidget(w, "chord");
    {
        auto* row = new QHBoxLayout(o_chordEditor);
        o_chordDivide = button(QObject::tr("Divide"), o_chordEditor);
        o_chordJoin = button(QObject::tr("Join"), o_chordEditor);
        o_swap = button(QObject::tr("Swap"), o_chordEditor);
        for (auto* b : {o_chordDivide, o_chordJoin, o_swap}) row->addWidget(b);
    }

    // Marks of notes and rests.
    o_normalNotesEditor = panelWidget(w, "normal");
    {
        auto* grid = new QGridLayout(o_normalNotesEditor);
        o_normal = button(QObject::tr("Normal"), o_normalNotesEditor);
        o_staccato = button(QObject::tr("Staccato"), o_normalNotesEditor);
        o_tenuto = button(QObject::tr("Tenuto"), o_normalNotesEditor);
        o_slur = button(QObject::tr("Slur"), o_normalNotesEditor);
        o_tie = button(QObject::tr("Tie"), o_normalNotesEditor);
        o_tripret = button(QObject::tr("Triplet"), o_normalNotesEditor);
        o_rest = button(QObject::tr("Note/Rest"), o_normalNotesEditor);
        o_part = button(QObject::tr("Voice"), o_normalNotesEditor);
        o_reverse = button(QObject::tr("Stem"), o_normalNotesEditor);
        o_swing = button(QObject::tr("Swing"), o_normalNotesEditor);
        const QAbstractButton* order[] = {o_normal, o_staccato, o_tenuto, o_slur,    o_tie,
                                          o_tripret, o_rest,    o_part,   o_reverse, o_swing};
        // Fills two rows of five in the order listed: o_rest, at index 6, lands in row 1, column
        // 1. The loop's 10 must follow the length of the array.
        for (int i = 0; i < 10; ++i) grid->addWidget(const_cast<QAbstractButton*>(order[i]), i / 5, i % 5);
    }

    // Velocity and pitch bend.
    o_velocityEditor = panelWidget(w, "velocity");
    {
        auto* grid = new QGridLayout(o_velocityEditor);
        // The same bounds that changeVelocity clamps to when relative mode is off;
        // clickRelativeVelocity swaps them for -20 to 20 when it is on.
        o_velocity = slider(o_velocityEditor, 20, 100);
        // Wider than the slider because the one field takes both absolute velocities and relative
        // changes, which may be negative. An absolute entry outside 20 to 100 is clamped later.
        o_velocityText = numberField(o_velocityEditor, -100, 100);
        o_relativeVelocity = new QCheckBox(QObject::tr("Relative"), o_velocityEditor);
        o_relativeVelocity->setFocusPolicy(Qt::NoFocus);
        o_pitchBendType = new QComboBox(o_velocityEditor);
        o_pitchBendType->setFocusPolicy(Qt::NoFocus);
        o_pitchBendType->addItem(QObject::tr("No Bend"), 0);
        // Each item carries its type as data, and being added in order from 0, its index equals
        // that type. changePitchBendType relies on this when it takes index 0 for no bend.
        for (int type = 1; type <= 5; ++type) o_pitchBendType->addItem(QObject::tr("Bend %1").arg(type), type);
        // Length in percent of the note, depth in semitones.
        o_pitchBendLength = slider(o_velocityEditor, 0, 100);
        o_pitchBendDepth = slider(o_velocityEditor, 0, 12);
        grid->addWidget(new QLabel(QObject::tr("Velocity"), o_velocityEditor), 0, 0);
        grid->addWidget(o_velocity, 0, 1);
        grid->addWidget(o_velocityText, 0, 2);
        grid->addWidget(o_relativeVelocity, 0, 3);
        grid->addWidget(new QLabel(QObject::tr("Pitch Bend"), o_velocityEditor), 1, 0);
        grid->addWidget(o_pitchBendType, 1, 1);
        grid->addWidget(new QLabel(QObject::tr("Length"), o_velocityEditor), 2, 0);
        grid->addWidget(o_pitchBendLength, 2, 1);
        grid->addWidget(new QLabel(QObject::tr("Depth"), o_velocityEditor), 3, 0);
        grid->addWidget(o_pitchBendDepth, 3, 1);
    }

    // Expert rows: place, grid and phrase options.
    o_expertNotesEditor = panelWidget(w, "expert");
    {
        auto* grid = new QGridLayout(o_expertNotesEditor);
        o_Exp_bar = numberField(o_expertNotesEditor, 1, 9999);
        o_Exp_beat = numberField(o_expertNotesEditor, 0, 99);
        o_Exp_position = numberField(o_expertNotesEditor, 0, 3839);
        o_Exp_duration = numberField(o_expertNotesEditor, 1, 999999);
        // Bar and beat show where the container is; a move goes by the
        // position and the duration, which a row can check against the bar.
        o_Exp_bar->setReadOnly(true);
        o_Exp_beat->setReadOnly(true);
        const char* titles[] = {"Bar", "Beat", "Position", "Duration"};
        QLineEdit* fields[] = {o_Exp_bar, o_Exp_beat, o_Exp_position, o_Exp_duration};
        for (int i = 0; i < 4; ++i) {
            grid->addWidget(new QLabel(QObject::tr(titles[i]), o_expertNotesEditor), 0, i);
            grid->addWidget(fields[i], 1, i);
        }
        o_Exp_quantise = button(QObject::tr("Quantise"), o_expertNotesEditor);
        o_Exp_quantiseUnit = matrix(o_expertNotesEditor, _quantiseUnitGroup,
                                    {"1/32", "1/16", "1/8", "1/4", "1/2", "1"});
        // Overrides the first column that matrix checked: the grid starts at "1/16" straight,
        // which quantiseValue reads as 240.
        _quantiseUnitGroup->button(1)->setChecked(true);
        o_Exp_tripretQuantise = matrix(o_expertNotesEditor, _tripretGroup,
                                       {QObject::tr("Straight"), QObject::tr("Triplet")});
        grid->addWidget(o_Exp_quantiseUnit, 2, 0, 1, 4);
        grid->addWidget(o_Exp_tripretQuantise, 3, 0, 1, 3);
        grid->addWidget(o_Exp_quantise, 3, 3);
        o_SensitiveChord = new QCheckBox(QObject::tr("Fit to Chords"), o_expertNotesEditor);
        o_needsProgChange = new QCheckBox(QObject::tr("Program Change at Start"), o_expertNotesEditor);
        o_SensitiveChord->setFocusPolicy(Qt::NoFocus);
        o_needsProgChange->setFocusPolicy(Qt::NoFocus);
        grid->addWidget(o_SensitiveChord, 4, 0, 1, 2);
        grid->addWidget(o_needsProgChange, 4, 2, 1, 2);
    }

    // MIDI messages.
    o_midiMessageEditor = panelWidget(w, "message");
    {
        auto* grid = new QGridLayout(o_midiMessageEditor);
        o_Mes_value = numberField(o_midiMessageEditor, -8192, 16383);
        o_Mes_notePop = new QComboBox(o_midiMessageEditor);
        o_Mes_notePop->setMinimumWidth(80);
        o_Mes_notePop->setFocusPolicy(Qt::NoFocus);
        o_Mes_note = button(QObject::tr("Set Note"), o_midiMessageEditor);
        grid->addWidget(new QLabel(QObject::tr("Value"), o_midiMessageEditor), 0, 0);
        grid->addWidget(o_Mes_value, 0, 1);
        grid->addWidget(new QLabel(QObject::tr("Note"), o_midiMessageEditor), 1, 0);
        grid->addWidget(o_Mes_notePop, 1, 1);
        grid->addWidget(o_Mes_note, 1, 2);
    }

    // SysEx.
    o_sysExEditor = panelWidget(w, "sysex");
    {
        auto* column = new QVBoxLayout(o_sysExEditor);
        o_Sys_data = new QPlainTextEdit(o_sysExEditor);
        o_Sys_data->setFixedHeight(72);
        // Tab then moves on to another control instead of putting a tab character into the data.
        o_Sys_data->setTabChangesFocus(true);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        o_Sys_data->setFont(mono);
        _sysExError = new QLabel(o_sysExEditor);
        _sysExError->setWordWrap(true);
        QPalette red = _sysExError->palette();
        red.setColor(QPalette::WindowText, QColor(200, 0, 0));
        _sysExError->setPalette(red);
        o_Sys_set = button(QObject::tr("Set"), o_sysExEditor);
        auto* row = new QHBoxLayout;
        row->addWidget(_sysExError, 1);
        row->addWidget(o_Sys_set);
        column->addWidget(new QLabel(QObject::tr("SysEx (hexadecimal, F0 … F7)"), o_sysExEditor));
        column->addWidget(o_Sys_data);
        column->addLayout(row);
    }

    for (QWidget* p : {o_chordEditor, o_normalNotesEditor, o_expertNotesEditor, o_midiMessageEditor, o_sysExEditor,
                       o_velocityEditor, o_basicView}) {
        // Gives each panel its natural size now; the width set here for the SysEx panel is what
        // the error label's minimum width is taken from below.
        p->adjustSize();
        p->hide();
    }
    // Room for the reason of a refused text beside the Set button.
    _sysExError->setMinimumWidth(o_sysExEditor->width() / 2);
}

// Listens only to signals that a user's action causes: clicked, activated, returnPressed and the
// slider helper. Rows set these controls when they fill the inspector, and with toggled or
// valueChanged that filling would come back as an edit of the row.
void KxNotesEditor::connectActions() {
    QObject* c = _context;
    QObject::connect(o_chordDivide, &QAbstractButton::clicked, c, [this] { chordDivide(); });
    QObject::connect(o_chordJoin, &QAbstractButton::clicked, c, [this] { chordJoin(); });
    QObject::connect(o_swap, &QAbstractButton::clicked, c, [this] { swapChord(); });
    QObject::connect(o_normal, &QAbstractButton::clicked, c, [this] { noteAccentChange(0); });
    QObject::connect(o_staccato, &QAbstractButton::clicked, c, [this] { noteAccentChange(1); });
    QObject::connect(o_tenuto, &QAbstractButton::clicked, c, [this] { noteAccentChange(2); });
    QObject::connect(o_slur, &QAbstractButton::clicked, c, [this] { slurNotes(); });
    QObject::connect(o_tie, &QAbstractButton::clicked, c, [this] { tieNotes(); });
    QObject::connect(o_tripret, &QAbstractButton::clicked, c, [this] { tripretNotes(); });
    QObject::connect(o_rest, &QAbstractButton::clicked, c, [this] { changeRest(); });
    QObject::connect(o_part, &QAbstractButton::clicked, c, [this] { changePart(); });
    QObject::connect(o_reverse, &QAbstractButton::clicked, c, [this] { reverseStroke(); });
    QObject::connect(o_swing, &QAbstractButton::clicked, c, [this] { swingNotes(); });

    onUserSlide(o_velocity, c, [this](int v) { changeVelocity(v); });
    // Keeps the number in step during a drag, before the release sends the velocity.
    QObject::connect(o_velocity, &QSlider::sliderMoved, c,
                     [this](int v) { o_velocityText->setText(QString::number(v)); });
    QObject::connect(o_velocityText, &QLineEdit::returnPressed, c, [this] {
        bool ok = false;
        const int v = intValue(o_velocityText, &ok);
        if (ok) changeVelocity(v);
    });
    QObject::connect(o_relativeVelocity, &QCheckBox::clicked, c, [this] { clickRelativeVelocity(); });
    QObject::connect(o_pitchBendType, &QComboBox::activated, c, [this](int index) { changePitchBendType(index); });
    onUserSlide(o_pitchBendLength, c, [this](int v) { changePitchBendLength(v); });
    onUserSlide(o_pitchBendDepth, c, [this](int v) { changePitchBendDepth(v); });

    QObject::connect(o_Exp_position, &QLineEdit::returnPressed, c, [this] { changePositionDuration(0); });
    QObject::connect(o_Exp_duration, &QLineEdit::returnPressed, c, [this] { changePositionDuration(1); });
    QObject::connect(o_Exp_quantise, &QAbstractButton::clicked, c, [this] { quantiseAction(); });
    QObject::connect(o_Mes_value, &QLineEdit::returnPressed, c, [this] { changeValue(); });
    QObject::connect(o_Mes_note, &QAbstractButton::clicked, c, [this] { setNote(); });
    QObject::connect(o_Sys_set, &QAbstractButton::clicked, c, [this] { setSysEx(); });
    QObject::connect(o_SensitiveChord, &QCheckBox::clicked, c, [this] { setSensitiveChord(); });
    QObject::connect(o_needsProgChange, &QCheckBox::clicked, c, [this] { setNeedsProgChange(); });
}

void KxNotesEditor::windowDidLoad() {
    // The result tells whether the window already has a place of its own. If not, showInPlace puts
    // it beside its owner the first time, and until then resizeWindow only changes the size.
    _framePlaced = autosaveWindowFrame(_window, kFrameAutosaveName);
    // The undo manager is given as a function, not a pointer, because it belongs to the current
    // editor and changes whenever another editor is worked on.
    installUndoShortcuts(_window, _context, [this] { return windowWillReturnUndoManager(); });
    if (MyAppDelegate* delegate = MyAppDelegate::sharedDelegate()) delegate->addWindowCommands(_window);

    auto& center = vd::NotificationCenter::defaultCenter();
    _observers.emplace_back(center, center.addObserver(kChangeFirstResponderNotification, nullptr,
                                                       [this](const vd::Notification&) { firstResponderChanged(); }));
    _observers.emplace_back(center, center.addObserver(kSentenceEditorWillCloseNotification, nullptr,
                                                       [this](const vd::Notification& n) {
                                                           KxOpenEditor* closing = KxEditorSession::editorIn(n);
                                                           // Done for whichever editor closes, not just the
                                                           // current one, so that the inspector doesn't keep a
                                                           // closing window as its owner.
                                                           dropOwnerOf(closing);
                                                           if (!_SentenceEditor ||
                                                               closing != static_cast<KxOpenEditor*>(_SentenceEditor))
                                                               return;
                                                           // Cleared before the refresh, so that
                                                           // firstResponderChanged finds no editor and falls
                                                           // back to the basic panel with the controls
                                                           // disabled.
                                                           _SentenceEditor = nullptr;
                                                           firstResponderChanged();
                                                       }));
    // Becoming and resigning main: Qt only tells which window became active.
    // Tool windows, this one among them, leave the inspector on its editor.
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, _context, [this](QWindow*) {
        QWidget* active = QApplication::activeWindow();
        // With no active window, as when another application is in front, nothing changes either,
        // so the inspector keeps its editor until one of this program's other windows becomes
        // active.
        if (active && active != _window) setMainWindow(active);
    });
    // The chord strip's buttons.
    KxChordTrackView::setChordActionHandler([this](const KxChordTrackView::ChordActions& actions) {
        // The three buttons were turned off by disableControls; the strip's report turns on those
        // that apply where it stands.
        o_chordDivide->setEnabled(actions.divide);
        o_chordJoin->setEnabled(actions.join);
        o_swap->setEnabled(actions.swap);
    });
    // Picks up an editor that was already active before the inspector existed. With no active
    // window this clears the editor and still lays out the basic panel.
    setMainWindow(QApplication::activeWindow());
}

// The owner is set before showing because showInPlace asks for it when it chooses the window's
// first place.
void KxNotesEditor::showWindow(QWidget* owner) {
    _owner->setOwner(owner);
    _owner->showAboveOwner();
}

QWidget* KxNotesEditor::owner() const { return _owner->owner(); }

// Closing here only hides the window, so its place and the settings of its controls are still
// there when it is shown again.
void KxNotesEditor::toggleWindow() {
    vd::showOrBringToFrontOrClose(
        _window, [this] { showWindow(); }, [this] { showInPlace(); }, [this] { _window->hide(); });
}

// ---- Panels ----

QWidget* KxNotesEditor::panel(Panel panel) const {
    switch (panel) {
        case Panel::Chord: return o_chordEditor;
        case Panel::Normal: return o_normalNotesEditor;
        case Panel::Expert: return o_expertNotesEditor;
        case Panel::MidiMessage: return o_midiMessageEditor;
        case Panel::SysEx: return o_sysExEditor;
        case Panel::Velocity: return o_velocityEditor;
        case Panel::Basic: return o_basicView;
    }
    // Reached only by a value without a case above. stackPanels uses the result unchecked, so a
    // new panel needs a case here, and also a place in the hiding list there.
    return nullptr;
}

// Listed from the bottom of the window upwards, with the basic panel first.
std::vector<KxNotesEditor::Panel> KxNotesEditor::shownPanels() const { return _shown; }

// Shows the basic panel with the given ones above it, listed from bottom to top. A first pass adds
// up the heights and finds the greatest width, a second places the panels, because the window has
// no layout of its own to do it.
void KxNotesEditor::stackPanels(const std::vector<Panel>& above) {
    for (Panel p : {Panel::Chord, Panel::Normal, Panel::Expert, Panel::MidiMessage, Panel::SysEx, Panel::Velocity,
                    Panel::Basic})
        panel(p)->hide();
    _shown.assign(1, Panel::Basic);
    _shown.insert(_shown.end(), above.begin(), above.end());
    int width = 0;
    int height = 0;
    for (Panel p : _shown) {
        const QSize size = panel(p)->sizeHint().expandedTo(panel(p)->minimumSizeHint());
        width = std::max(width, size.width());
        height += size.height();
    }
    // Bottom to top: the basic panel at the window's bottom edge.
    int bottom = height;
    for (Panel p : _shown) {
        QWidget* w = panel(p);
        const QSize size = w->sizeHint().expandedTo(w->minimumSizeHint());
        // Works upwards from the total height. With heights of 40, 90 and 60 the total is 190, and
        // the panels get their tops at 150, 60 and 0. Each keeps its own width rather than
        // stretching to the widest.
        w->setGeometry(0, bottom - size.height(), size.width(), size.height());
        bottom -= size.height();
        w->show();
    }
    resizeWindow(QSize(width, height));
}

void KxNotesEditor::resizeWindow(const QSize& size) {
    if (_window->size() == size) return;
    // Placed once, it grows and shrinks from the corner nearest the screen's
    // like corner, towards the inside of the screen, and stays on it.
    if (_framePlaced) {
        // Anchoring is worked out on the frame with its title bar and borders, whereas setGeometry
        // takes the inside, hence the margins added here and removed again below.
        const QMargins margins = vd::frameMarginsOf(_window);
        const QRect frame = _window->geometry().marginsAdded(margins);
        const QRect placed = vd::resizeAnchored(frame, size.grownBy(margins), vd::availableAreaFor(frame));
        // Lifts the fixed size left by the previous call. Otherwise the old minimum and maximum
        // would hold setGeometry to the former size.
        _window->setMinimumSize(0, 0);
        _window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        _window->setGeometry(placed.marginsRemoved(margins));
    }
    _window->setFixedSize(size);
}

// Asks the editor's own window for its command focus, so the answer holds even while the keys are
// in the inspector. Null when there is no editor or its window is not loaded.
QWidget* KxNotesEditor::editorFirstResponder() const {
    if (!_SentenceEditor || !_SentenceEditor->isWindowLoaded()) return nullptr;
    return vd::commandFocusWidget(_SentenceEditor->window());
}

// The row that edits go to, or null when the focus is elsewhere, the row has no instrument or its
// class takes no note edits. Callers may therefore use instrument() on a non-null result without
// checking it.
KxTrackView* KxNotesEditor::focusedRow() const {
    auto* row = qobject_cast<KxTrackView*>(editorFirstResponder());
    if (!row || !row->instrument()) return nullptr;
    switch (row->rowClass()) {
        case KxTrackView::RowClass::Note:
        case KxTrackView::RowClass::ChordNote:
        case KxTrackView::RowClass::Expert:
        case KxTrackView::RowClass::Rhythm: return row;
        default: return nullptr;
    }
}

// Rebuilds the inspector for whatever has the editor's focus. Everything is disabled first so that
// nothing enabled for the former row stays on, then the panels are chosen, and last the strip or
// row sets up its controls.
void KxNotesEditor::firstResponderChanged() {
    disableControls();
    QWidget* responder = editorFirstResponder();
    if (auto* strip = dynamic_cast<KxChordTrackView*>(responder)) {
        stackPanels({Panel::Chord});
        strip->setEnabledChordAction();
        return;
    }
    KxTrackView* row = focusedRow();
    if (!row) {
        stackPanels({});
        return;
    }
    switch (row->rowClass()) {
        case KxTrackView::RowClass::Note:
        // The first panel given sits lowest, so velocity comes directly above the basic panel and
        // the note marks on top.
        case KxTrackView::RowClass::ChordNote: stackPanels({Panel::Velocity, Panel::Normal}); break;
        default: {
            const int kind = row->instrument()->createKind();
            // SysEx has to be tested before the range: 401 is not below 6 and would otherwise get
            // the message panel. Kind 3, for example, shows velocity and kind 6 the message panel,
            // each under the expert panel.
            if (kind == 401) stackPanels({Panel::SysEx, Panel::Expert});
            else if (kind < 6) stackPanels({Panel::Velocity, Panel::Expert});
            else stackPanels({Panel::MidiMessage, Panel::Expert});
        }
    }
    row->setEnabledNoteAction();
}

// ---- The editor worked on ----

void KxNotesEditor::setMainWindow(QWidget* window) {
    if (window) {
        // Only a document's windows say which editor to work on.
        MyDocument* owner = nullptr;
        for (const auto& d : KxDocumentController::sharedDocumentController().documents()) {
            auto* md = dynamic_cast<MyDocument*>(d.get());
            if (!md) continue;
            // Both the sentence editor's window and the document's own window lead to the same
            // document, so going to the latter keeps the inspector on that document's editor.
            for (KxWindowController* controller : {md->sentenceEditorController(), md->docWindowController()})
                if (controller && controller->isWindowLoaded() && controller->window() == window) owner = md;
        }
        // Some other window of the program became active; the editor and owner stay as they were.
        if (!owner) return;
        auto* editor = dynamic_cast<KxSentenceEditor*>(owner->sentenceEditorController());
        // A document may still hold an editor that the session no longer counts as open. It is not
        // worked on, and the inspector then shows only its basic panel.
        if (editor && !KxEditorSession::shared().isOpen(editor)) editor = nullptr;
        _SentenceEditor = editor;
        // Prefers the editor's window as owner even when the document window was the one
        // activated, and takes the latter only if there is no loaded editor.
        _owner->setOwner(editor && editor->isWindowLoaded() ? editor->window() : window);
    } else {
        _SentenceEditor = nullptr;
    }
    firstResponderChanged();
}

void KxNotesEditor::showInPlace() {
    QWidget* owner = _owner->owner();
    // With no frame of its own yet, it appears beside the editor it serves,
    // on the editor's screen and clear of its frame where there is room,
    // wherever the window manager (or none) would otherwise put it.
    if (!_framePlaced && owner && owner->isVisible()) {
        QRect ownerFrame = owner->geometry().marginsAdded(vd::frameMarginsOf(owner));
        // A zoomed owner is about to fill its screen, whatever its frame says now.
        if (owner->isMaximized() || owner->isFullScreen()) ownerFrame = vd::availableAreaFor(ownerFrame);
        const QSize size = _window->size().grownBy(vd::frameMarginsOf(_window));
        vd::setFrameGeometry(_window, vd::besideOf(size, ownerFrame, vd::availableAreaFor(ownerFrame)));
        // From now on the place is kept: later showings leave the window where it is, and
        // resizeWindow grows it from an anchored corner.
        _framePlaced = true;
    }
    _window->show();
    _window->raise();
    // Shown, it leaves the keys with its owner, on window systems that
    // activate every window shown as well.
    QTimer::singleShot(0, _context, [this] {
        // The owner is asked for again, since it may have changed before this delayed call. It is
        // activated only if the inspector really took the activation, so no third window loses the
        // keys.
        QWidget* owner = _owner->owner();
        if (owner && QApplication::activeWindow() == _window) owner->activateWindow();
    });
}

// Another kind of editor, or null, fails the cast and is passed over.
void KxNotesEditor::dropOwnerOf(KxOpenEditor* closing) {
    auto* editor = dynamic_cast<KxSentenceEditor*>(closing);
    if (editor && editor->isWindowLoaded()) _owner->dropOwner(editor->window());
}

// Returns the controls to a neutral state before the next row or strip takes over, dropping the
// message notes, the SysEx text and any error shown for it. The relative checkbox stays usable
// because it is a mode of the inspector and not a value of the row.
void KxNotesEditor::disableControls() {
    for (QWidget* control : controls())
        if (control != o_relativeVelocity) control->setEnabled(false);
    clearMessageNotes();
    o_Sys_data->setReadOnly(true);
    o_Sys_data->clear();
    _sysExError->clear();
}

// Each control that depends on the focus must be listed here, or disableControls leaves it on for
// the next row. The two quantise matrices are listed as boxes, as Qt disables a widget's children
// with it.
std::vector<QWidget*> KxNotesEditor::controls() const {
    return {o_chordDivide,    o_chordJoin,      o_swap,           o_normal,          o_staccato,
            o_tenuto,         o_tripret,        o_slur,           o_tie,             o_rest,
            o_part,           o_reverse,        o_swing,          o_velocity,        o_velocityText,
            o_relativeVelocity, o_pitchBendType, o_pitchBendLength, o_pitchBendDepth, o_Exp_bar,
            o_Exp_beat,       o_Exp_position,   o_Exp_duration,   o_Exp_quantise,    o_Exp_quantiseUnit,
            o_Exp_tripretQuantise, o_Mes_value, o_Mes_notePop,    o_Mes_note,        o_Sys_data,
            o_Sys_set,        o_SensitiveChord, o_needsProgChange};
}

vd::UndoManager* KxNotesEditor::windowWillReturnUndoManager() const {
    return _SentenceEditor ? _SentenceEditor->undoManager() : nullptr;
}

// ---- Actions passed to the editor ----

void KxNotesEditor::toEditor(const std::string& action, int tag) {
    if (!_SentenceEditor || !_SentenceEditor->isWindowLoaded()) return;
    // The editor hands note commands on to its focused row, which is asked
    // first here as well: the focus is in this window, not in the editor's.
    KxTrackView* row = focusedRow();
    // The row goes first in the chain and the editor last. When the focus is on the chord strip,
    // or on no suitable row, the editor is the only one asked.
    std::vector<vd::CommandResponder*> chain;
    if (row) chain.push_back(row);
    chain.push_back(_SentenceEditor);
    vd::CommandRouter(chain).perform({action, tag});
}

// The names below are plain strings matched at run time, so a misspelt one is not caught by the
// compiler.
void KxNotesEditor::magniUp() { toEditor("magniUp:"); }
void KxNotesEditor::magniDown() { toEditor("magniDown:"); }
void KxNotesEditor::chordDivide() { toEditor("chordDivide:"); }
void KxNotesEditor::chordJoin() { toEditor("chordJoin:"); }
void KxNotesEditor::swapChord() { toEditor("swapChord:"); }
// The accent travels as the command's tag: connectActions passes 0 for normal, 1 for staccato and
// 2 for tenuto.
void KxNotesEditor::noteAccentChange(int accent) { toEditor("noteAccentChange:", accent); }
void KxNotesEditor::slurNotes() { toEditor("slurNotes:"); }
void KxNotesEditor::tieNotes() { toEditor("tieNotes:"); }
void KxNotesEditor::tripretNotes() { toEditor("tripretNotes:"); }
void KxNotesEditor::changeRest() { toEditor("changeRest:"); }
void KxNotesEditor::changePart() { toEditor("changePart:"); }
void KxNotesEditor::reverseStroke() { toEditor("reverseStroke:"); }
void KxNotesEditor::swingNotes() { toEditor("swingNotes:"); }
void KxNotesEditor::showPlayer() { toEditor("sentencePlay:"); }

// In relative mode the number is passed on as a difference, and a typed one may go beyond the
// slider's -20 to 20. Otherwise it is an absolute velocity held to 20 to 100, so typing 5 sets 20.
void KxNotesEditor::changeVelocity(int value) {
    KxTrackView* row = focusedRow();
    const bool relative = isRelativeVelocity();
    if (row) {
        if (relative) row->relativeChangeVelocity(value);
        else row->changeVelocity(std::clamp(value, 20, 100));
    }
    if (relative) {
        // The slider springs back to 0 so that the next slide starts as a fresh difference. Its
        // signals are blocked to keep this reset from looking like another change.
        const QSignalBlocker block(o_velocity);
        o_velocity->setValue(0);
    }
}

void KxNotesEditor::changePitchBendType(int index) {
    // Length and depth mean something only for a bend, so choosing index 0 turns both sliders off.
    const bool curve = index >= 1;
    o_pitchBendLength->setEnabled(curve);
    o_pitchBendDepth->setEnabled(curve);
    if (KxTrackView* row = focusedRow()) {
        const int type = o_pitchBendType->itemData(index).toInt();
        row->changePitchBendType(std::uint8_t(std::clamp(type, 0, 5)));
    }
}

void KxNotesEditor::changePitchBendLength(int length) {
    // Clamped before the narrowing to eight bits, where a value such as 300 would wrap round to
    // 44.
    if (KxTrackView* row = focusedRow()) row->changePitchBendLength(std::uint8_t(std::clamp(length, 0, 100)));
}

void KxNotesEditor::changePitchBendDepth(int depth) {
    if (KxTrackView* row = focusedRow()) row->changePitchBendDepth(std::uint8_t(std::clamp(depth, 0, 12)));
}

// Goes straight to the editor's chord strip instead of through the router, so it works whichever
// row has the focus. Without an editor or a strip it does nothing.
void KxNotesEditor::moveLeft() {
    if (_SentenceEditor && _SentenceEditor->isWindowLoaded() && _SentenceEditor->chordStrip())
        _SentenceEditor->chordStrip()->moveLeft();
}

void KxNotesEditor::moveRight() {
    if (_SentenceEditor && _SentenceEditor->isWindowLoaded() && _SentenceEditor->chordStrip())
        _SentenceEditor->chordStrip()->moveRight();
}

// ---- Actions passed to the focused row ----

int KxNotesEditor::intValue(const QLineEdit* field, bool* ok) {
    // Empty or non-numeric text gives 0 with ok set to false. Since 0 is also a proper entry, for
    // a position for instance, callers have to look at ok.
    return field->text().trimmed().toInt(ok);
}

// Tag 0 reads the position field and any other the duration; the tag is passed on so the row knows
// which one it was given.
void KxNotesEditor::changePositionDuration(int tag) {
    KxTrackView* row = focusedRow();
    QLineEdit* field = tag == 0 ? o_Exp_position : o_Exp_duration;
    bool ok = false;
    const int value = intValue(field, &ok);
    if (!row || !ok) return;
    row->changePositionDuration(tag, value);
}

void KxNotesEditor::quantiseAction() {
    if (KxTrackView* row = focusedRow()) row->quantise(quantiseValue());
}

void KxNotesEditor::changeValue() {
    KxTrackView* row = focusedRow();
    bool ok = false;
    const int value = intValue(o_Mes_value, &ok);
    if (row && ok) row->changeValue(value);
}

void KxNotesEditor::setNote() {
    KxTrackView* row = focusedRow();
    // Holding the shared pointer here keeps the note alive through the call, even if the list of
    // message notes is cleared meanwhile.
    std::shared_ptr<KxNote> note = selectedMessageNote();
    if (row && note) row->setKeyPressureNote(*note);
}

// Returns whether the row took the text. When it refuses, its reason appears beside the Set
// button, and a later success clears it. Without a focused row the call returns false and leaves
// the label as it was.
bool KxNotesEditor::setSysEx() {
    KxTrackView* row = focusedRow();
    if (!row) return false;
    std::string error;
    const bool done = row->setSysEx(o_Sys_data->toPlainText().toStdString(), &error);
    _sysExError->setText(done ? QString() : QString::fromStdString(error));
    return done;
}

QString KxNotesEditor::sysExError() const { return _sysExError->text(); }

void KxNotesEditor::setSensitiveChord() {
    if (KxTrackView* row = focusedRow()) row->setPhraseSensitiveChord(o_SensitiveChord->isChecked() ? 1 : 0);
}

void KxNotesEditor::setNeedsProgChange() {
    if (KxTrackView* row = focusedRow()) row->setPhraseNeedsProgChange(o_needsProgChange->isChecked() ? 1 : 0);
}

// ---- Message notes ----

void KxNotesEditor::clearMessageNotes() {
    // The pop-up's items hold indexes into _messageNotes, so the two are emptied together.
    o_Mes_notePop->clear();
    _messageNotes.clear();
}

void KxNotesEditor::addMessageNote(const QString& title, std::shared_ptr<KxNote> note) {
    if (!note) return;
    _messageNotes.push_back(std::move(note));
    // The note has just been added, so its index is the size less one: the first note gets 0. A
    // null note returned earlier and leaves no item behind.
    o_Mes_notePop->addItem(title, int(_messageNotes.size()) - 1);
}

std::shared_ptr<KxNote> KxNotesEditor::selectedMessageNote() const {
    // An empty pop-up has no current data, and an invalid QVariant would convert to 0, the index
    // of the first note; hence -1 in that case.
    const int index = o_Mes_notePop->currentData().isValid() ? o_Mes_notePop->currentData().toInt() : -1;
    if (index < 0 || index >= int(_messageNotes.size())) return nullptr;
    return _messageNotes[std::size_t(index)];
}

// ---- Other operations ----

void KxNotesEditor::clickRelativeVelocity() {
    // setRange may itself move the value, as from 80 down to 20 on entering relative mode, and
    // none of these adjustments should be announced as changes.
    const QSignalBlocker block(o_velocity);
    if (o_relativeVelocity->isChecked()) {
        o_velocity->setRange(-20, 20);
        o_velocity->setValue(0);
    } else {
        o_velocity->setRange(20, 100);
        bool ok = false;
        const int v = intValue(o_velocityText, &ok);
        // Takes up the velocity still in the text field: 64 is restored as it is, while -7 left
        // from relative mode ends at 20, the lower bound. If the field holds no number the slider
        // stays at 20, where setRange put it.
        if (ok) o_velocity->setValue(v);
    }
}

// A column without a button is ignored and the former choice stays. As the groups are exclusive,
// checking one button unchecks the others.
void KxNotesEditor::setQuantiseColumns(int unit, int triplet) {
    if (QAbstractButton* b = _quantiseUnitGroup->button(unit)) b->setChecked(true);
    if (QAbstractButton* b = _tripretGroup->button(triplet)) b->setChecked(true);
}

int KxNotesEditor::quantiseValue() const {
    // checkedId is -1 when nothing is checked, which the clamp turns into the first column. With
    // "1/4" chosen, column 3, the result is 960 when straight and 320 for triplets.
    const int column = std::clamp(_quantiseUnitGroup->checkedId(), 0, 5);
    return _tripretGroup->checkedId() > 0 ? kTripletUnits[column] : kQuantiseUnits[column];
}

// Returns true when the key was used; on false the window passes the event to QWidget. The arrow
// keys count as used even when there is no chord strip to move in.
bool KxNotesEditor::keyDown(int key, const QString& text) {
    if (text == QStringLiteral(" ")) {
        KxPlayer& player = KxPlayer::sharedInstance();
        player.changeStartStopState();
        player.startStop();
        return true;
    }
    if (key == Qt::Key_Left) {
        moveLeft();
        return true;
    }
    if (key == Qt::Key_Right) {
        moveRight();
        return true;
    }
    return false;
}
