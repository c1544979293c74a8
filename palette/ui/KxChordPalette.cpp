/*
 * Runs the chord palette window: it follows the active sentence editor and the chord container
 * selected there, shows the previous, container and current chords, and writes chosen or edited
 * chords back to the song. Notifications arrive through setMainWindow() and containerChanged(),
 * while candidates and favorites feed setCurChord(). The selected view role decides what a voicing
 * edit changes: the container's chord, inside a KxSong::Command, or the current chord in place.
 * guiUpdate() then brings the controls back in line with the target chord. The widgets are built
 * in the constructor, but notifications are observed from the first show on.
 */
#include "palette/ui/KxChordPalette.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "model/KxChordContainer.h"
#include "model/KxChordTrackViewProtocol.h"
#include "model/KxEditorSession.h"
#include "model/KxOpenEditor.h"
#include "model/KxSentenceEditorProtocol.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxSong.h"
#include "model/KxTrack.h"
#include "model/ModelNotifications.h"
#include "palette/ui/KxBeforeChordView.h"
#include "palette/ui/KxChordMatrixView.h"
#include "palette/ui/KxChordPaletteView.h"
#include "palette/ui/KxChordPaletteTableView.h"
#include "palette/ui/KxChordStaffView.h"
#include "palette/ui/KxCurrentChordView.h"
#include "platform/UndoManager.h"

namespace {

// The chord-notes track is the instrument track drawn as chord notes.
constexpr int kChordNotesViewType = 1;

// The menus pass their text, not their index, to addTension(), so each spelling here except "none"
// must match a name in tensionCode() or it yields 0.
const char* const kTensionTitles[] = {"none", "b9", "9", "#9", "b11", "11", "#11", "b13", "13", "#13"};

// A title outside the table, such as "none", gives 0, which addTension() takes as emptying the
// slot. The other codes form three runs, 2 to 4, 5 to 7 and 9 to 11, and addTension() tests for
// exactly these runs, so a new title needs a code inside one of them.
int tensionCode(const std::string& title) {
    static const std::pair<const char*, int> codes[] = {{"b9", 2},  {"9", 3},  {"#9", 4},  {"b11", 5}, {"11", 6},
                                                        {"#11", 7}, {"b13", 9}, {"13", 10}, {"#13", 11}};
    for (const auto& [name, code] : codes)
        if (title == name) return code;
    return 0;
}

QString fromStd(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

namespace {
// Made at launch, ended by the program with its windows.
KxChordPalette* gShared = nullptr;
}  // namespace

// The palette is made on the first call and reused after that. The creation has no lock, and since
// this is a widget it has to happen on the GUI thread.
KxChordPalette& KxChordPalette::sharedChordPalette() {
    if (!gShared) gShared = new KxChordPalette();
    return *gShared;
}

void KxChordPalette::endShared() {
    if (!gShared) return;
    gShared->hide();
    // The pointer is already null while the destructor runs, so nothing can fetch the palette
    // while it is being torn down, and a second endShared() returns at once.
    delete std::exchange(gShared, nullptr);
}

// guiUpdate() comes last because it sets widgets made by both build steps, the Add button of the
// favorites window among them. No sentence is followed yet at this point; that begins in
// windowDidLoad().
KxChordPalette::KxChordPalette(std::string favoritesPath, QWidget* parent)
    : MyPanel(parent), _favorites(std::move(favoritesPath)) {
    setObjectName(kFrameName);
    setWindowTitle(QStringLiteral("Chord Palette"));
    _favorites.loadFavorites();
    _favorites.setSaveFailureHandler([this](const std::string& why) { showSaveFailure(why); });
    buildLayout();
    buildFavoriteSheet();
    guiUpdate();
}

void KxChordPalette::showSaveFailure(const std::string& why) {
    const QString text = tr("The favorite progressions could not be saved to %1:\n%2")
                             .arg(QString::fromStdString(_favorites.path()), QString::fromStdString(why));
    // Opened, not run: a save may fail inside a drop or an edit of the
    // table, where a nested event loop does not belong. One box at a time.
    if (_saveFailureBox) {
        // A second failure while the box is still up replaces its text, so the user reads the
        // latest reason.
        _saveFailureBox->setText(text);
        return;
    }
    // open() makes the box modal to its parent window. With the favorites window showing, the box
    // belongs to that window, so it appears over the table the user is working in and not behind
    // it.
    QWidget* parent = o_favoriteWindow && o_favoriteWindow->isVisible() ? static_cast<QWidget*>(o_favoriteWindow) : this;
    _saveFailureBox = new QMessageBox(QMessageBox::Warning, tr("Favorite Progressions"), text, QMessageBox::Ok, parent);
    _saveFailureBox->setAttribute(Qt::WA_DeleteOnClose);
    _saveFailureBox->open();
}

// The order matters. Observers go first so that no notification reaches a palette being destroyed.
// The audition and the held chord are stopped next, while the output and the part they sound on
// are still known, and last the candidate builds are waited for, so none runs on after the members
// it works with are gone.
KxChordPalette::~KxChordPalette() {
    _observers.clear();
    stopFavoriteAudition();
    silenceChord();
    _candidates.waitForCandidateThreads();
}

// The sounding chord is ended before the output is swapped, so its note-offs go to the output that
// received its note-ons.
void KxChordPalette::setAuditionOutput(KxAuditionOutput* output) {
    silenceChord();
    _output = output;
    _audition.setOutput(output);
}

// ---- Layout ----

void KxChordPalette::buildLayout() {
    auto* grid = new QGridLayout(this);
    o_chordMatrixView = new KxChordMatrixView(this);
    o_chordMatrixView->setChordPalette(this);
    o_guideMsg = new QLabel(this);
    o_guideMsg->setMinimumHeight(18);
    o_chordMatrixView->setGuideField(o_guideMsg);
    o_chordMatrixView->setFixedSize(o_chordMatrixView->sizeHint());

    auto* chords = new QGridLayout;
    o_beforeChordView = new KxBeforeChordView(this);
    o_chordView = new KxChordPaletteView(this);
    o_curChordView = new KxCurrentChordView(this);
    int column = 0;
    // The order of this list fixes the columns: 0 previous, 1 container, 2 current. The staves
    // below are placed in columns 1 and 2 by number, so a change of order here has to be repeated
    // there.
    for (auto [view, title] : {std::pair<KxChordNameView*, const char*>{o_beforeChordView, "Previous"},
                               {o_chordView, "Container"},
                               {o_curChordView, "Current"}}) {
        view->setChordPalette(this);
        view->setFixedSize(view->sizeHint());
        auto* label = new QLabel(QString::fromLatin1(title), this);
        label->setAlignment(Qt::AlignHCenter);
        chords->addWidget(label, 0, column);
        chords->addWidget(view, 1, column, Qt::AlignHCenter);
        ++column;
    }
    o_chordStaffView = new KxChordStaffView(this);
    o_curStaffView = new KxChordStaffView(this);
    o_chordStaffView->setFixedSize(o_chordStaffView->sizeHint());
    o_curStaffView->setFixedSize(o_curStaffView->sizeHint());
    // Each staff under the chord it ends on.
    chords->addWidget(o_chordStaffView, 2, 1, Qt::AlignHCenter);
    chords->addWidget(o_curStaffView, 2, 2, Qt::AlignHCenter);

    o_candidatesTable = new QTableWidget(0, 2, this);
    o_candidatesTable->setHorizontalHeaderLabels({QStringLiteral("Chord"), QStringLiteral("Fitness")});
    o_candidatesTable->verticalHeader()->setVisible(false);
    o_candidatesTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    o_candidatesTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    o_candidatesTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    o_candidatesTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    o_candidatesTable->setSelectionMode(QAbstractItemView::SingleSelection);
    o_candidatesTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    o_candidatesTable->setFixedWidth(190);
    // A candidate sounds while the button is held on its row; the keys stay
    // with the matrix.
    o_candidatesTable->setFocusPolicy(Qt::NoFocus);
    // An item view receives its mouse events on the viewport, not on the table itself, so the
    // filter has to be installed there for eventFilter() to see the presses.
    o_candidatesTable->viewport()->installEventFilter(this);

    grid->addWidget(o_chordMatrixView, 0, 0, Qt::AlignTop);
    grid->addWidget(o_guideMsg, 1, 0);
    auto* right = new QVBoxLayout;
    right->addLayout(chords);
    right->addWidget(buildControls());
    grid->addLayout(right, 0, 1, 2, 1);
    grid->addWidget(o_candidatesTable, 0, 2, 2, 1);
}

// The button ids are chord slot numbers. initModify(), selectInversion() and the omit handler use
// them directly as indexes, so button k must stay the one for slot k.
QWidget* KxChordPalette::buildControls() {
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Bass"), box), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Sound"), box), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Octave"), box), 2, 0);
    o_inversion = new QButtonGroup(box);
    o_omit = new QButtonGroup(box);
    // Several notes can be left out at once, so the boxes must not exclude one another as the
    // inversion buttons do.
    o_omit->setExclusive(false);
    for (int k = 0; k < KxChord::kSlots; ++k) {
        auto* inv = new QRadioButton(box);
        o_inversion->addButton(inv, k);
        grid->addWidget(inv, 0, k + 1, Qt::AlignHCenter);
        auto* omit = new QCheckBox(box);
        o_omit->addButton(omit, k);
        grid->addWidget(omit, 1, k + 1);
    }
    // The palette's keys (space, arrows, Return) stay with the matrix: the
    // controls are worked with the mouse.
    for (QAbstractButton* b : o_inversion->buttons()) b->setFocusPolicy(Qt::NoFocus);
    for (QAbstractButton* b : o_omit->buttons()) b->setFocusPolicy(Qt::NoFocus);
    // idClicked comes from user clicks and not from setChecked(), so when initModify() refreshes
    // the buttons it does not set off another edit.
    connect(o_inversion, &QButtonGroup::idClicked, this, [this](int k) { selectInversion(k); });
    connect(o_omit, &QButtonGroup::idClicked, this, [this](int) {
        // The whole row is read on each click, not just the box clicked. A checked box means that
        // the note sounds, and selectOmit() turns this into omit flags.
        KxChord::Slots cells{};
        for (int k = 0; k < KxChord::kSlots; ++k) cells[std::size_t(k)] = o_omit->button(k)->isChecked() ? 1 : 0;
        selectOmit(cells);
    });
    // Tags 0 to 5 are single voices; the last two sliders shift the whole chord and the bass. The
    // same tag indexes o_oct and tells chgOct() what to move.
    for (int tag = 0; tag < 8; ++tag) {
        auto* slider = new QSlider(Qt::Vertical, box);
        // The value is a step to add, not the octave itself, because chgOct() puts the slider back
        // to 0 after each use. Dragging voice 1 to +1 twice therefore raises it by two octaves in
        // all.
        slider->setRange(-2, 2);
        slider->setPageStep(1);
        slider->setFixedHeight(44);
        slider->setToolTip(tag < 6 ? QStringLiteral("Octave of voice %1").arg(tag + 1)
                                   : tag == kChordOctTag ? QStringLiteral("Octave of the chord")
                                                         : QStringLiteral("Octave of the bass"));
        connect(slider, &QSlider::sliderReleased, this, [this, slider, tag] { chgOct(tag, slider->value()); });
        connect(slider, &QSlider::actionTriggered, this, [this, slider, tag](int action) {
            // A drag is applied once, on release, so its SliderMove actions are skipped here. For
            // clicks in the groove, wheel steps and the like, this signal comes before the slider
            // takes its new value; the zero timer lets the value settle before chgOct() reads it.
            if (action != QAbstractSlider::SliderMove)
                QTimer::singleShot(0, this, [this, slider, tag] { chgOct(tag, slider->value()); });
        });
        slider->setFocusPolicy(Qt::NoFocus);
        o_oct[tag] = slider;
        grid->addWidget(slider, 2, tag + 1, Qt::AlignHCenter);
    }
    grid->addWidget(new QLabel(QStringLiteral("chord"), box), 3, 7, Qt::AlignHCenter);
    grid->addWidget(new QLabel(QStringLiteral("bass"), box), 3, 8, Qt::AlignHCenter);

    auto* tensions = new QHBoxLayout;
    tensions->addWidget(new QLabel(QStringLiteral("Tensions"), box));
    for (int tag = 0; tag < 2; ++tag) {
        auto* pop = new QComboBox(box);
        for (const char* title : kTensionTitles) pop->addItem(QString::fromLatin1(title));
        // activated reports a choice by the user even when the entry is the one already shown, so
        // picking the same tension again applies it again, for instance to a newly selected chord.
        connect(pop, &QComboBox::activated, this,
                [this, pop, tag](int) { addTension(tag, pop->currentText().toStdString()); });
        pop->setFocusPolicy(Qt::NoFocus);
        o_tension[tag] = pop;
        tensions->addWidget(pop);
    }
    grid->addLayout(tensions, 4, 0, 1, 9);

    auto* switches = new QHBoxLayout;
    o_smoothing = new QCheckBox(QStringLiteral("Voice-lead"), box);
    o_beforeLock = new QCheckBox(QStringLiteral("Lock previous"), box);
    o_smoothing->setFocusPolicy(Qt::NoFocus);
    o_beforeLock->setFocusPolicy(Qt::NoFocus);
    switches->addWidget(o_smoothing);
    switches->addWidget(o_beforeLock);
    grid->addLayout(switches, 5, 0, 1, 9);

    auto* buttons = new QGridLayout;
    o_overRide = new QPushButton(QStringLiteral("Set Chord"), box);
    o_targetSmoothing = new QPushButton(QStringLiteral("Smoothing"), box);
    o_analyzeChordFromMeloday = new QPushButton(QStringLiteral("Analyze Melody"), box);
    o_showFavorite = new QPushButton(QStringLiteral("Favorites…"), box);
    for (QPushButton* b : {o_overRide, o_targetSmoothing, o_analyzeChordFromMeloday, o_showFavorite})
        b->setFocusPolicy(Qt::NoFocus);
    connect(o_overRide, &QPushButton::clicked, this, [this] { sendChordToContainer(); });
    connect(o_targetSmoothing, &QPushButton::clicked, this, [this] { tagetSmoothing(); });
    connect(o_analyzeChordFromMeloday, &QPushButton::clicked, this, [this] { analyzeChordFromMeloday(); });
    connect(o_showFavorite, &QPushButton::clicked, this, [this] { showFavorite(); });
    buttons->addWidget(o_overRide, 0, 0);
    buttons->addWidget(o_targetSmoothing, 0, 1);
    buttons->addWidget(o_analyzeChordFromMeloday, 1, 0);
    buttons->addWidget(o_showFavorite, 1, 1);
    grid->addLayout(buttons, 6, 0, 1, 9);
    return box;
}

// The window is built once and reused: closing it just hides it, and it is destroyed with the
// palette as its child. The table's rows are filled later by reloadFavorites().
void KxChordPalette::buildFavoriteSheet() {
    o_favoriteWindow = new QDialog(this);
    o_favoriteWindow->setWindowTitle(QStringLiteral("Favorite Progressions"));
    auto* layout = new QVBoxLayout(o_favoriteWindow);
    o_variationTable = new KxChordPaletteTableView(*this, _favorites, o_favoriteWindow);
    o_variationTable->setHorizontalHeaderLabels({QString::fromLatin1(KxFavoriteProgressions::kChordColumn),
                                                 QString::fromLatin1(KxFavoriteProgressions::kCommentColumn)});
    o_variationTable->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(o_variationTable);
    auto* buttons = new QHBoxLayout;
    o_addProgress = new QPushButton(QStringLiteral("Add"), o_favoriteWindow);
    o_delProgress = new QPushButton(QStringLiteral("Delete"), o_favoriteWindow);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), o_favoriteWindow);
    o_setFavorite = new QPushButton(QStringLiteral("Set"), o_favoriteWindow);
    for (QPushButton* b : {o_addProgress, o_delProgress, cancel, o_setFavorite}) buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(o_addProgress, &QPushButton::clicked, this, [this] { addProgression(); });
    connect(o_delProgress, &QPushButton::clicked, this, [this] { deleteProgression(); });
    connect(o_setFavorite, &QPushButton::clicked, this, [this] { settingDidEnd(1); });
    connect(cancel, &QPushButton::clicked, this, [this] { settingDidEnd(0); });
    connect(o_variationTable, &QTableWidget::cellClicked, this, [this](int row, int) { selectFavorite(row); });
    // A double click on the progression sounds it; on its comment it edits.
    connect(o_variationTable, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        // Column 0 holds the progression's name and is not editable, which leaves the double click
        // free to start the audition.
        if (column == 0) startFavoriteAudition(row);
    });
    // Escape ends the sheet as Cancel does: a running audition stops.
    connect(o_favoriteWindow, &QDialog::rejected, this, [this] { stopFavoriteAudition(); });
    // Set and Delete need a row to act on, so both follow the selection.
    connect(o_variationTable, &QTableWidget::itemSelectionChanged, this, [this] {
        const bool selected = !o_variationTable->selectedItems().isEmpty();
        o_setFavorite->setEnabled(selected);
        o_delProgress->setEnabled(selected);
    });
    connect(o_variationTable, &QTableWidget::cellChanged, this, [this](int row, int column) {
        // cellChanged is also emitted when reloadFavorites() fills the table. Without the
        // _updating test each filled comment would be written straight back to the favorites.
        if (_updating || column != 1) return;
        _favorites.setObjectValue(KxFavoriteProgressions::kCommentColumn, row,
                                  o_variationTable->item(row, column)->text().toStdString());
    });
    _auditionTimer = new QTimer(this);
    _auditionTimer->setInterval(KxProgressionAudition::kIntervalMilliseconds);
    connect(_auditionTimer, &QTimer::timeout, this, [this] { favoriteAuditionTick(); });
    // The selection handler has not run yet for the empty table, so the initial disabled state is
    // set by hand.
    o_setFavorite->setEnabled(false);
    o_delProgress->setEnabled(false);
}

// ---- Following ----

KxSentenceProtocol* KxChordPalette::selectedSentence() const {
    // The sentence is asked for afresh on each use and may be null, with no editor or nothing
    // selected in it. Callers test for that, and where they need a root key they fall back to "C
    // ", with its trailing space.
    return _SentenceEditor ? _SentenceEditor->selectedSentence() : nullptr;
}

KxSong* KxChordPalette::song() const {
    KxSentenceProtocol* sentence = selectedSentence();
    return sentence ? sentence->song() : nullptr;
}

vd::UndoManager* KxChordPalette::windowWillReturnUndoManager() const {
    KxSentenceProtocol* sentence = selectedSentence();
    return sentence ? sentence->undoManager() : nullptr;
}

// Takes over the editor, its chord strip and the first container selected there, and drops the
// container of the former editor even if the new one has no selection. The previous and target
// chords are left as they were; showContainer() is what replaces them.
void KxChordPalette::setMainWindow(KxSentenceEditorProtocol* editor) {
    _SentenceEditor = editor;
    _chordTrackView = editor ? editor->chordTrackView() : nullptr;
    _selectedContainer.reset();
    if (_chordTrackView) {
        const auto selection = _chordTrackView->selectedContainer();
        if (!selection.empty()) _selectedContainer = selection.front();
    }
    guiUpdate();
    reloadFavorites();
}

void KxChordPalette::containerChanged(KxChordTrackViewProtocol* trackView) {
    // The decltype operand is not evaluated, so a null track view is not dereferenced: it simply
    // yields an empty selection and takes the same path as a strip with nothing selected.
    const auto selection = trackView ? trackView->selectedContainer() : decltype(trackView->selectedContainer()){};
    std::shared_ptr<KxChordContainer> container;
    if (!selection.empty()) {
        container = selection.front();
        _chordTrackView = trackView;
    } else {
        _chordTrackView = nullptr;
    }
    _selectedContainer = container;
    showContainer(container);
    // showContainer() has to open the lock to put in the preceding chord. Locking again afterwards
    // keeps that chord in place against later setBeforeChord() calls, until the next selection or
    // until the user unlocks it.
    o_beforeLock->setChecked(true);
    guiUpdate();
    reloadFavorites();
}

// Loads all the views for a container. The role is set first because setTargetChord() reads it to
// decide whether smoothing is available. A container without a predecessor, or whose predecessor
// has no chord, passes null on, which clears the previous chord from the view and from both
// staves.
void KxChordPalette::showContainer(const std::shared_ptr<KxChordContainer>& container) {
    _selectedChordView = KxChordViewRole::Container;
    setTargetChord(selectedChord());
    std::shared_ptr<KxChord> before;
    if (container && _chordTrackView) {
        if (auto b = _chordTrackView->beforeContainer(container.get()); b && b->chord()) before = b->chord()->copy();
    }
    // The preceding container's chord passes the lock.
    o_beforeLock->setChecked(false);
    setBeforeChord(before);
    // Index 0 of a staff is the chord it starts from and index 1 the one it ends on. The two
    // staves share their start; the current staff's end comes from setCurChord().
    o_chordStaffView->setSourceChordAtIndex(0, before);
    o_curStaffView->setSourceChordAtIndex(0, before);
    o_chordStaffView->setSourceChordAtIndex(1, selectedChord());
}

void KxChordPalette::keyChanged() {
    if (_curChord) {
        KxSentenceProtocol* sentence = selectedSentence();
        // The key is changed on the current chord itself, not on a copy, so the target follows
        // when it is the same object. The container's chord is not touched here.
        _curChord->setRootKey(sentence ? sentence->rootKey() : std::string("C "));
        guiUpdate();
        reloadFavorites();
    }
    o_chordMatrixView->update();
    // The candidates are built for a key, so they are started again even when there is no current
    // chord to update.
    startMakeAllCandidates();
}

// Clears what the palette holds of the editor, so nothing reaches into it after it closes. From
// here on selectedSentence() gives null, the edits find no undo manager and the audition finds no
// track.
void KxChordPalette::sentenceEditorClosed() {
    _SentenceEditor = nullptr;
    _chordTrackView = nullptr;
    _selectedContainer.reset();
    guiUpdate();
}

void KxChordPalette::windowDidLoad() {
    // showEvent() calls this each time the window is shown. The flag keeps a hide and a second
    // show from registering the observers twice, which would run each handler twice per
    // notification.
    if (_windowLoaded) return;
    _windowLoaded = true;
    auto& center = vd::NotificationCenter::defaultCenter();
    auto observe = [&](const char* name, std::function<void(const vd::Notification&)> handler) {
        // The registrations are collected in _observers, which the destructor empties before
        // anything else.
        _observers.emplace_back(center, center.addObserver(name, nullptr, std::move(handler)));
    };
    // The object of "ContainerDidChange" is the chord track view that posted it.
    observe(kContainerDidChangeNotification, [this](const vd::Notification& n) {
        // The cast from void* adjusts no address, so the poster must pass the pointer as a
        // KxChordTrackViewProtocol*. A pointer to a derived class with several bases could point
        // elsewhere in the object.
        containerChanged(static_cast<KxChordTrackViewProtocol*>(const_cast<void*>(n.object)));
    });
    // The palette follows the editor the user works in and lets go of it
    // before it closes; a close naming no editor leaves none held.
    for (const char* name : {kSentenceEditorDidOpenNotification, kSentenceEditorDidBecomeMainNotification})
        observe(name, [this](const vd::Notification& n) {
            if (KxOpenEditor* editor = KxEditorSession::editorIn(n)) setMainWindow(editor);
        });
    observe(kSentenceEditorWillCloseNotification, [this](const vd::Notification& n) {
        KxOpenEditor* editor = KxEditorSession::editorIn(n);
        if (!editor || static_cast<KxSentenceEditorProtocol*>(editor) == _SentenceEditor) sentenceEditorClosed();
    });
    // An editor opened before the palette was first shown posted its notifications when nobody
    // here was listening, so the session is asked for the main one.
    if (!_SentenceEditor)
        if (KxOpenEditor* editor = KxEditorSession::shared().mainEditor()) setMainWindow(editor);
    observe(kSentenceDidChangeForEditorNotification, [this](const vd::Notification&) { keyChanged(); });
    // Played notes reach the palette through the sentence editor, which
    // knows whether a chord view has the focus.

    if (auto container = curContainer(); container && container->chord()) showContainer(container);
    o_beforeLock->setChecked(true);
    guiUpdate();
    reloadFavorites();
    o_chordMatrixView->setFocus();
    o_chordMatrixView->setMouseTracking(true);
    o_chordMatrixView->initVariable();
    startMakeAllCandidates();
}

void KxChordPalette::showEvent(QShowEvent* event) {
    MyPanel::showEvent(event);
    windowDidLoad();
}

void KxChordPalette::startMakeAllCandidates() {
    _candidates.startMakeAllCandidates(sentenceKey());
}

// ---- KxChordPaletteProtocol ----

std::optional<KxSentenceKey> KxChordPalette::sentenceKey() const {
    KxSentenceProtocol* sentence = selectedSentence();
    if (!sentence) return std::nullopt;
    return KxSentenceKey{sentence->rootKey(), sentence->keyMode()};
}

// Finds where chords are to be heard: the first instrument of the sentence with the chord-notes
// view type, with its destination, channel and octave shift. Without a sentence, an output or such
// a track the result is empty and tests false, and callers then stay silent.
KxChordAudition KxChordPalette::chordNotesAudition() const {
    KxSentenceProtocol* sentence = selectedSentence();
    if (!sentence || !_output) return {};
    for (const auto& track : sentence->instruments()) {
        if (track && track->viewType() == kChordNotesViewType)
            return {_output, KxAuditionPart{std::uint32_t(track->destId()), track->channel(), 100, track->octShift()}};
    }
    return {};
}

bool KxChordPalette::isSmoothing() const { return o_smoothing->isChecked(); }
void KxChordPalette::setSmoothing(bool on) { o_smoothing->setChecked(on); }
bool KxChordPalette::isBeforeLock() const { return o_beforeLock->isChecked(); }
void KxChordPalette::setBeforeLock(bool on) { o_beforeLock->setChecked(on); }

// Call this before setCurChord(), which makes the current chord the target only while the role is
// Current. The previous chord's view is not repainted, since it has no role to show.
void KxChordPalette::setSelectedChordView(KxChordViewRole view) {
    _selectedChordView = view;
    o_chordView->update();
    o_curChordView->update();
}

// Each call gives a new copy, or null. Changing the result therefore does not reach the song; that
// takes setChord() on the container, as editTarget() does.
std::shared_ptr<KxChord> KxChordPalette::selectedChord() const {
    auto container = curContainer();
    return container && container->chord() ? container->chord()->copy() : nullptr;
}

void KxChordPalette::setTargetChord(std::shared_ptr<KxChord> chord) {
    _targetChord = std::move(chord);
    o_targetSmoothing->setEnabled(_targetChord && _selectedChordView == KxChordViewRole::Container);
    guiUpdate();
}

void KxChordPalette::setCurChord(std::shared_ptr<KxChord> chord) {
    _curChord = std::move(chord);
    // In the Current role the target and the current chord are the same object, not two copies.
    // editTarget() relies on this: its change to the target is the change to the current chord,
    // and the current staff shows it after a repaint.
    if (_selectedChordView == KxChordViewRole::Current) setTargetChord(_curChord);
    o_curChordView->update();
    o_curStaffView->setSourceChordAtIndex(1, _curChord);
    guiUpdate();
}

// While the lock is on, the new chord is dropped without notice, so a caller that must get through
// has to clear the lock first.
void KxChordPalette::setBeforeChord(std::shared_ptr<KxChord> chord) {
    if (o_beforeLock->isChecked()) return;
    _beforeChord = std::move(chord);
    o_beforeChordView->update();
    o_curStaffView->setSourceChordAtIndex(0, _beforeChord);
}

void KxChordPalette::guiUpdate() {
    // Does nothing until the controls exist, since the lines below use them unchecked.
    if (!o_overRide) return;
    _updating = true;
    initModify(_targetChord.get());
    setEnableAddProgressButton();
    const bool hasContainer = curContainer() != nullptr;
    // Set Chord needs a container to write to, a current chord to write and the Current role.
    // Selecting a container switches the role and turns the button off; choosing a candidate or a
    // favorite turns it on again.
    o_overRide->setEnabled(hasContainer && _selectedChordView == KxChordViewRole::Current && _curChord);
    o_analyzeChordFromMeloday->setEnabled(hasContainer);
    o_targetSmoothing->setEnabled(_targetChord && _selectedChordView == KxChordViewRole::Container && hasContainer);
    redrawChordViews();
    _updating = false;
}

void KxChordPalette::redrawChordViews() {
    o_chordView->update();
    o_curChordView->update();
    o_beforeChordView->update();
    o_chordStaffView->update();
    o_curStaffView->update();
}

// Shows the chord in the Bass and Sound rows. A component note of 0 means an empty slot: its box
// is cleared and disabled. A filled slot is checked when its omit flag is 0. The first three
// inversions are open to any chord, the higher ones just where the slot is filled.
void KxChordPalette::initModify(const KxChord* chord) {
    for (int k = 0; k < KxChord::kSlots; ++k) {
        auto* cell = static_cast<QCheckBox*>(o_omit->button(k));
        const bool holds = chord && chord->componentNote(k) != 0;
        cell->setText(holds ? fromStd(chord->chordNoteName(k)).trimmed() : QString());
        cell->setChecked(holds && chord->omits()[std::size_t(k)] == 0);
        cell->setEnabled(holds);
        auto* inv = o_inversion->button(k);
        inv->setEnabled(chord && (k < 3 || holds));
    }
    if (chord && chord->inversion() >= 0 && chord->inversion() < KxChord::kSlots) {
        o_inversion->button(chord->inversion())->setChecked(true);
    } else if (QAbstractButton* checked = o_inversion->checkedButton()) {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted for a moment to leave no inversion chosen.
        o_inversion->setExclusive(false);
        checked->setChecked(false);
        o_inversion->setExclusive(true);
    }
}

QCheckBox* KxChordPalette::omitCell(int k) const { return static_cast<QCheckBox*>(o_omit->button(k)); }
int KxChordPalette::selectedInversionColumn() const { return o_inversion->checkedId(); }
bool KxChordPalette::isInversionEnabled(int k) const { return o_inversion->button(k)->isEnabled(); }

// ---- Voicing edits ----

void KxChordPalette::nameUndo(const char* name) const {
    if (vd::UndoManager* undo = windowWillReturnUndoManager()) undo->setActionName(name);
}

// Applies a voicing change to the chord the role points at. For a container the change is made on
// a copy and set inside a song command, then the views are loaded from the container again and the
// undo step is named. In the Current role the chord is changed in place with no command and no
// undo name. With no role selected nothing happens.
void KxChordPalette::editTarget(const std::function<void(KxChord&)>& edit, const char* undoName) {
    switch (_selectedChordView) {
    case KxChordViewRole::Container: {
        auto container = curContainer();
        if (!container || !container->chord()) return;
        auto chord = container->chord()->copy();
        edit(*chord);
        {
            // The inner braces end the command before the container is read back and the undo step
            // is named.
            KxSong::Command command(song());
            container->setChord(chord);
        }
        // Without an editor showing the sentence, no notice brings the views along.
        setTargetChord(selectedChord());
        o_chordStaffView->setSourceChordAtIndex(1, selectedChord());
        nameUndo(undoName);
        break;
    }
    case KxChordViewRole::Current:
        if (!_targetChord) return;
        edit(*_targetChord);
        o_curChordView->update();
        o_curStaffView->update();
        guiUpdate();
        break;
    case KxChordViewRole::None:
        break;
    }
}

void KxChordPalette::selectInversion(int column) {
    if (column < 0 || column >= KxChord::kSlots) return;
    editTarget([column](KxChord& c) { c.setInversion(column); }, "Inversion");
}

// Turns the checked boxes into omit flags, which run the other way: cells 1, 1, 0 become omits 0,
// 0, 1. Empty slots have unchecked boxes, so they are marked as omitted too. The tension string is
// reset after the flags are in place.
void KxChordPalette::selectOmit(const KxChord::Slots& soundingCells) {
    editTarget(
        [&soundingCells](KxChord& c) {
            KxChord::Slots omits{};
            for (std::size_t k = 0; k < omits.size(); ++k) omits[k] = soundingCells[k] ? 0 : 1;
            c.setOmits(omits);
            c.resetTensionString();
        },
        "Omit Note");
}

// Adds value octaves to one voice, to all voices or to the bass. The slider returns to 0 first,
// also when there is no chord to change, so it is ready for the next step. With +1 for the whole
// chord, voice octaves 0, 0, -1 become 1, 1, 0 and the bass keeps its own.
void KxChordPalette::chgOct(int tag, int value) {
    if (tag >= 0 && tag < 8 && o_oct[tag]) {
        QSignalBlocker block(o_oct[tag]);
        o_oct[tag]->setValue(0);
    }
    if (!_targetChord || value == 0) return;
    editTarget(
        [tag, value](KxChord& c) {
            KxChord::Slots octs = c.noteOcts();
            int bass = c.bassOct();
            if (tag >= 0 && tag < KxChord::kSlots) octs[std::size_t(tag)] += value;
            else if (tag == kChordOctTag)
                for (int& o : octs) o += value;
            else bass += value;
            c.setNoteOcts(octs);
            c.setBassOct(bass);
        },
        "Change ChordNote Octave");
}

// Puts a tension in slot 4 for the first menu or slot 5 for the second and leaves out the chord
// note it replaces. Choosing "#11" in the first menu stores 7 in slot 4 and omits slot 1; if slot
// 5 already sounds "13", stored as 10, slot 2 is omitted as well.
void KxChordPalette::addTension(int tag, const std::string& title) {
    if (!_targetChord) return;
    const int code = tensionCode(title);
    const int slot = tag == 0 ? 4 : 5;
    editTarget(
        [code, slot](KxChord& c) {
            c.setComponentNote(code, slot);
            KxChord::Slots omits = c.omits();
            // "none" has code 0, so it empties the slot and also marks it as omitted, which makes
            // the loop below pass over it.
            omits[std::size_t(slot)] = code == 0 ? 1 : 0;
            // The first three flags are worked out anew from both tension slots, so a note returns
            // when its tension is taken away. Omissions the user made by hand in these three slots
            // are lost; slot 3 keeps its flag.
            omits[0] = omits[1] = omits[2] = 0;
            for (int s : {4, 5}) {
                if (omits[std::size_t(s)]) continue;
                const int t = c.componentNote(s);
                if (t >= 2 && t <= 4) omits[0] = 1;
                else if (t >= 5 && t <= 7) omits[1] = 1;
                else if (t >= 9 && t <= 11) omits[2] = 1;
            }
            c.setOmits(omits);
            c.resetTensionString();
        },
        "Add Tension");
}

// Voices the container's chord against the previous one and stores it as editTarget() does, but
// without looking at the role; the button is what limits it to the Container role. smoothingBy()
// is given null when there is no previous chord.
void KxChordPalette::tagetSmoothing() {
    auto container = curContainer();
    if (!container || !container->chord()) return;
    auto chord = container->chord()->copy();
    chord->smoothingBy(_beforeChord.get());
    {
        KxSong::Command command(song());
        container->setChord(chord);
    }
    setTargetChord(selectedChord());
    o_chordStaffView->setSourceChordAtIndex(1, selectedChord());
    nameUndo("Smoothing");
}

void KxChordPalette::sendChordToContainer() {
    auto container = curContainer();
    if (!_curChord || !container) return;
    {
        KxSong::Command command(song());
        // The container gets its own copy, so later voicing edits of the current chord do not
        // change what is in the song.
        container->setChord(_curChord->copy());
        KxSentenceProtocol* sentence = selectedSentence();
        container->setRootKey(sentence ? sentence->rootKey() : std::string("C "));
        container->selectChange(1);
    }
    nameUndo("Set Chord");
    // selectChange(1) may have moved the selection on, and then the notification has already
    // loaded the new container. The views are refreshed here just when the same container is still
    // selected.
    if (curContainer() == container) {
        setTargetChord(selectedChord());
        o_chordStaffView->setSourceChordAtIndex(1, selectedChord());
    }
}

void KxChordPalette::startStop() {
    if (_startStop) _startStop();
}

// The arrows go to the followed editor's chord strip even while nothing is
// selected in it (the strip then moves the player).
void KxChordPalette::moveLeft() {
    KxChordTrackViewProtocol* strip = _chordTrackView ? _chordTrackView
                                      : _SentenceEditor ? _SentenceEditor->chordTrackView() : nullptr;
    if (strip) strip->moveLeft();
}

void KxChordPalette::moveRight() {
    KxChordTrackViewProtocol* strip = _chordTrackView ? _chordTrackView
                                      : _SentenceEditor ? _SentenceEditor->chordTrackView() : nullptr;
    if (strip) strip->moveRight();
}

void KxChordPalette::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: sendChordToContainer(); return;
    case Qt::Key_Space: startStop(); return;
    case Qt::Key_Left: moveLeft(); return;
    case Qt::Key_Right: moveRight(); return;
    default: MyPanel::keyPressEvent(event);
    }
}

// ---- Audition ----

void KxChordPalette::soundChord(const std::shared_ptr<KxChord>& chord, bool held) {
    silenceChord();
    if (!chord) return;
    _soundingOn = chordNotesAudition();
    if (!_soundingOn) return;
    _soundingChord = chord->copy();
    _soundingChord->soundOn(_soundingOn.part, *_soundingOn.output);
    if (held) return;
    // A short hearing: the note-offs go on the part the chord started on.
    const auto sounding = _soundingChord;
    QTimer::singleShot(KxProgressionAudition::kIntervalMilliseconds, this, [this, sounding] {
        // If another chord has started in the meantime, this timer must not cut it short. The
        // captured pointer also keeps the old chord alive, so a new one cannot take its address
        // and pass the comparison by chance.
        if (_soundingChord == sounding) silenceChord();
    });
}

// The stored part and output are used, not a fresh lookup, so the notes end where they began even
// if the track or the editor has changed. Clearing the chord makes a second call do nothing.
void KxChordPalette::silenceChord() {
    if (_soundingChord && _soundingOn) _soundingChord->soundOff(_soundingOn.part, *_soundingOn.output);
    _soundingChord.reset();
}

// ---- Candidates ----

void KxChordPalette::analyzeChordFromMeloday() {
    KxSentenceProtocol* sentence = selectedSentence();
    auto container = curContainer();
    if (!sentence || !container) return;
    const int start = sentence->convertFrombar(container->bar(), container->beat(), container->position());
    const int end =
        sentence->convertFrombar(container->bar(), container->beat(), container->position() + container->noteDuration());
    analyzeChord(sentence->collectNotesFromTick(start, end));
}

// Ranks the candidates for the given notes and makes the best one the current chord. The inputs
// are gathered in a snapshot with its own copy of the previous chord. If nothing was analyzed, the
// table, the role and the current chord stay as they are.
void KxChordPalette::analyzeChord(const KxNotesForAnalyze& notes) {
    KxAnalysisSnapshot snapshot;
    snapshot.sentence = sentenceKey();
    snapshot.notes = notes;
    if (_beforeChord) snapshot.beforeChord = _beforeChord->copy();
    snapshot.smoothing = isSmoothing();
    // A build started for a new key may not have taken its lock yet, and one
    // started for an old key may take it only now: rank against this key's
    // list, never against an old or an empty one.
    const auto result = _candidates.analyzeChordInItsKey(snapshot);
    if (!result.analyzed) return;
    reloadCandidates();
    setSelectedChordView(KxChordViewRole::Current);
    setCurChord(result.bestChord);
    // The best chord was not picked by the user from the table, so no row is left looking chosen.
    o_candidatesTable->clearSelection();
}

void KxChordPalette::reloadCandidates() {
    // The lock is held from the row count to the last cell, so the list cannot be replaced halfway
    // through by a candidate build that takes the same lock.
    std::lock_guard lock(_candidates.analyzeLock());
    const int rows = _datasource.numberOfRows();
    o_candidatesTable->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        const auto name = _datasource.objectValue("chord", row);
        const auto fitness = _datasource.objectValue("fitness", row);
        auto* nameItem = new QTableWidgetItem(std::holds_alternative<std::string>(name)
                                                  ? fromStd(std::get<std::string>(name))
                                                  : QString());
        // The fitness is shown with one decimal, 87.46 as 87.5. A value that is not a number
        // leaves the cell blank.
        auto* fitItem = new QTableWidgetItem(
            std::holds_alternative<double>(fitness) ? QString::number(std::get<double>(fitness), 'f', 1) : QString());
        fitItem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        o_candidatesTable->setItem(row, 0, nameItem);
        o_candidatesTable->setItem(row, 1, fitItem);
    }
}

// Makes a candidate the current chord and plays it. The matrix moves to the candidate's cell, and
// the chord is voice-led from the previous one when smoothing is on. A row beyond the kept
// candidates is ignored, which covers a table that no longer matches the list.
void KxChordPalette::selectCandidate(int row, bool held) {
    const auto& kept = _candidates.selectedCandidates();
    if (row < 0 || row >= int(kept.size())) return;
    const KxCandidate& candidate = *kept[std::size_t(row)];
    o_chordMatrixView->setRow(candidate.row(), candidate.column());
    auto chord = _candidates.voiceLedChord(candidate, isSmoothing(), _beforeChord.get());
    setSelectedChordView(KxChordViewRole::Current);
    setCurChord(chord);
    soundChord(chord, held);
}

// Plays a candidate while the left button is down on its row. Qt sends the release to the widget
// that got the press, so the chord ends even if the pointer has left the table. The event is
// passed on afterwards, so the table still selects the row itself.
bool KxChordPalette::eventFilter(QObject* watched, QEvent* event) {
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool release = event->type() == QEvent::MouseButtonRelease;
    if (o_candidatesTable && watched == o_candidatesTable->viewport() && (press || release) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (press) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            const QModelIndex index = o_candidatesTable->indexAt(at);
            if (index.isValid()) selectCandidate(index.row(), true);
        } else {
            silenceChord();
            // The arrows and Return act on the matrix again.
            o_chordMatrixView->setFocus();
        }
    }
    return MyPanel::eventFilter(watched, event);
}

// ---- Favourites ----

std::vector<std::shared_ptr<KxChord>> KxChordPalette::selectedContainerChords() const {
    std::vector<std::shared_ptr<KxChord>> chords;
    if (!_chordTrackView) return chords;
    for (const auto& c : _chordTrackView->selectedContainer())
        if (c && c->chord()) chords.push_back(c->chord());
    return chords;
}

void KxChordPalette::setEnableAddProgressButton() {
    // The Add button is made after the main layout, so it is tested before use.
    if (o_addProgress) o_addProgress->setEnabled(KxFavoriteProgressions::canAddProgression(selectedContainerChords()));
}

// Rebuilds the table for the key mode of the sentence, or mode 0 without one. Rows are numbered
// within this filtered list, so a row number from before a reload may name another progression
// afterwards.
void KxChordPalette::reloadFavorites() {
    if (!o_variationTable) return;
    KxSentenceProtocol* sentence = selectedSentence();
    _favorites.selectChords(sentence ? sentence->keyMode() : 0);
    _updating = true;
    const int rows = _favorites.numberOfRows();
    o_variationTable->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        auto* name = new QTableWidgetItem(fromStd(_favorites.objectValue(KxFavoriteProgressions::kChordColumn, row)));
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        o_variationTable->setItem(row, 0, name);
        o_variationTable->setItem(
            row, 1, new QTableWidgetItem(fromStd(_favorites.objectValue(KxFavoriteProgressions::kCommentColumn, row))));
    }
    _updating = false;
}

void KxChordPalette::favoritesDidReorder() {
    reloadFavorites();
    // A selection kept by row number would now point at a different progression.
    o_variationTable->clearSelection();
}

void KxChordPalette::showFavorite() {
    if (!_favorites.loadError().empty() && !_loadErrorShown) {
        // Said once: the file is kept as it is and nothing is saved over it.
        _loadErrorShown = true;
        QMessageBox::warning(this, tr("Favorite Progressions"),
                             tr("The favorite progressions could not be read from %1:\n%2\n\n"
                                "The file is left as it is; changes to the favorites are not saved.")
                                 .arg(QString::fromStdString(_favorites.path()),
                                      QString::fromStdString(_favorites.loadError())));
    }
    setEnableAddProgressButton();
    reloadFavorites();
    o_variationTable->setFocus();
    // open() returns at once and blocks just the palette's window. The outcome arrives later
    // through settingDidEnd() or the rejected signal.
    o_favoriteWindow->open();
}

void KxChordPalette::settingDidEnd(int returnCode) {
    stopFavoriteAudition();
    const int row = o_variationTable->currentRow();
    // The row is checked against the list because the table may have no current row, reported as
    // -1.
    if (returnCode == 1 && row >= 0 && row < _favorites.numberOfRows())
        writeProgression(*_favorites.selectedChords()[std::size_t(row)]);
    o_favoriteWindow->close();
}

// Writes up to eight chords into successive containers, all in one song command. With three
// chords, rounds 0 to 2 each fill a container and step on; round 3 finds no chord, calls
// selectChange(0) on the container reached and stops.
void KxChordPalette::writeProgression(const KxProgression& progression) {
    KxSentenceProtocol* sentence = selectedSentence();
    const std::string key = sentence ? sentence->rootKey() : std::string("C ");
    KxSong::Command command(song());
    for (int i = 0; i < 8; ++i) {
        auto chord = progression.chordAtIndex(i);
        // Fetched again each round because selectChange(1) moves the selection. A container kept
        // from the first round would receive all the chords in turn.
        auto container = curContainer();
        if (!chord) {
            if (container) container->selectChange(0);
            break;
        }
        if (!container) continue;
        container->setChord(chord->copy());
        container->setRootKey(key);
        container->selectChange(1);
    }
    nameUndo("Set Chord");
}

void KxChordPalette::addProgression() {
    KxSentenceProtocol* sentence = selectedSentence();
    const int row = _favorites.addProgression(selectedContainerChords(), sentence ? sentence->keyMode() : 0);
    // A negative row means that the progression was not added, and the table stays as it is.
    if (row < 0) return;
    // The new row has to exist in the table before it can be selected and scrolled to.
    reloadFavorites();
    o_variationTable->selectRow(row);
    o_variationTable->scrollToItem(o_variationTable->item(row, 0));
}

// Without a value in confirmed the user is asked; a caller that passes true or false gets no
// dialog. NO is the default button, and leaving the box in any way other than YES counts as no.
void KxChordPalette::deleteProgression(std::optional<bool> confirmed) {
    const int row = o_variationTable->currentRow();
    if (row < 0 || row >= _favorites.numberOfRows()) return;
    if (!confirmed) {
        QMessageBox alert(QMessageBox::Warning, tr("Delete Progression"), tr("Do You realy want to delete?"),
                          QMessageBox::NoButton, this);
        QPushButton* no = alert.addButton(tr("NO"), QMessageBox::RejectRole);
        QPushButton* yes = alert.addButton(tr("YES"), QMessageBox::AcceptRole);
        alert.setDefaultButton(no);
        alert.exec();
        confirmed = alert.clickedButton() == yes;
    }
    if (!*confirmed) return;
    _favorites.deleteProgression(row);
    o_variationTable->clearSelection();
    reloadFavorites();
}

// Shows the progression's first chord, in the sentence's root key, as the current chord. The role
// is set first so that the voicing controls act on it, and no sound is made here.
void KxChordPalette::selectFavorite(int row) {
    KxSentenceProtocol* sentence = selectedSentence();
    auto chord = _favorites.firstChordInKey(row, sentence ? sentence->rootKey() : std::string("C "));
    setSelectedChordView(KxChordViewRole::Current);
    setCurChord(chord);
}

void KxChordPalette::startFavoriteAudition(int row) {
    // A running audition is ended before the row is checked, so a row out of range still leaves
    // silence.
    stopFavoriteAudition();
    if (row < 0 || row >= _favorites.numberOfRows()) return;
    _audition.start(_favorites.selectedChords()[std::size_t(row)]);
    _auditionTimer->start();
}

void KxChordPalette::favoriteAuditionTick() {
    // The part is looked up on each tick, so the audition ends by itself when the editor closes or
    // the chord-notes track goes away. It also ends when soundPlay() returns false.
    const KxChordAudition on = chordNotesAudition();
    if (!on || !_audition.soundPlay(on.part)) stopFavoriteAudition();
}

// Also called when nothing is playing, from the destructor, on closing the favorites window and
// before each new start. Stopping the timer first keeps further ticks from coming.
void KxChordPalette::stopFavoriteAudition() {
    if (_auditionTimer) _auditionTimer->stop();
    _audition.stop();
}

bool KxChordPalette::isFavoriteAuditionRunning() const { return _auditionTimer && _auditionTimer->isActive(); }
