/*
 * Drives the palette window around the lists in _lists: a change of filter, editor or sentence
 * refilters the catalog, a chosen group fills the variations, a chosen variation fills the
 * entries, and checked entries fill the rehearsal slots. Tables are refilled with their signals
 * blocked, so that filling one does not set off the next step. An audition reads the files in the
 * slots, silences their parts and starts them after a pause. The catalog belongs to KxPhrase, so
 * it is rebuilt first and the lists are refreshed from it afterwards.
 */
#include "phrases/ui/KxPhrasePalette.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "model/KxChordTrackViewProtocol.h"
#include "model/KxEditorSession.h"
#include "model/KxOpenEditor.h"
#include "model/KxPhraseDrag.h"
#include "model/KxPhraseLibrary.h"
#include "model/KxSentenceEditorProtocol.h"
#include "model/KxSentenceProtocol.h"
#include "model/ModelNotifications.h"
#include "phrases/KxPhrase.h"
#include "phrases/KxPhraseIndex.h"
#include "phrases/ui/KxPhraseListView.h"
#include "platform/qt/QtMimeData.h"

namespace {

// Set by sharedInstance() and cleared by the destructor, so it does not dangle even when the
// palette is deleted by other means than endShared().
KxPhrasePalette* shared = nullptr;

// Columns in display order. The itemChanged handler takes column 0 for the check box, so
// kColumnRehearsal has to stay first.
const char* const kEntryColumns[] = {KxPhrasePalette::kColumnRehearsal, KxPhrasePalette::kColumnInstComment,
                                     KxPhrasePalette::kColumnStyle,     KxPhrasePalette::kColumnBeat,
                                     KxPhrasePalette::kColumnBars,      KxPhrasePalette::kColumnBpm};
const char* const kRehearsalColumns[] = {KxPhrasePalette::kColumnInstrument, KxPhrasePalette::kColumnPhraseName,
                                         KxPhrasePalette::kColumnStyle,      KxPhrasePalette::kColumnBeat,
                                         KxPhrasePalette::kColumnBars,       KxPhrasePalette::kColumnBpm};

QString columnTitle(const std::string& id) {
    if (id == KxPhrasePalette::kColumnRehearsal) return QObject::tr("Play");
    if (id == KxPhrasePalette::kColumnInstComment || id == KxPhrasePalette::kColumnInstrument)
        return QObject::tr("Instrument");
    if (id == KxPhrasePalette::kColumnPhraseName) return QObject::tr("Phrase");
    if (id == KxPhrasePalette::kColumnStyle) return QObject::tr("Style");
    if (id == KxPhrasePalette::kColumnBeat) return QObject::tr("Beat");
    if (id == KxPhrasePalette::kColumnBars) return QObject::tr("Bars");
    return QObject::tr("BPM");
}

int columnWidth(const std::string& id) {
    if (id == KxPhrasePalette::kColumnRehearsal) return 38;
    if (id == KxPhrasePalette::kColumnInstComment) return 140;
    if (id == KxPhrasePalette::kColumnPhraseName) return 150;
    if (id == KxPhrasePalette::kColumnInstrument || id == KxPhrasePalette::kColumnStyle) return 80;
    return 48;
}

// The height of 22 is used again for the fixed height of the rehearsal table in buildLayout(); the
// two must change together.
void setCompactRows(QTableWidget* table) {
    table->verticalHeader()->setDefaultSectionSize(22);
    table->setWordWrap(false);
}

// N comes from the array, so the column count follows the list of ids. Each header keeps its id
// under Qt::UserRole, where fillEntryRow() reads it back; the visible titles can therefore be
// translated freely.
template <std::size_t N>
void setColumns(QTableWidget* table, const char* const (&ids)[N]) {
    table->setColumnCount(int(N));
    for (int c = 0; c < int(N); ++c) {
        auto* header = new QTableWidgetItem(columnTitle(ids[c]));
        header->setData(Qt::UserRole, QString::fromLatin1(ids[c]));
        table->setHorizontalHeaderItem(c, header);
        table->setColumnWidth(c, columnWidth(ids[c]));
    }
    table->horizontalHeader()->setStretchLastSection(true);
    setCompactRows(table);
}

QTableWidget* makeTable(QWidget* parent, const QString& title) {
    auto* table = new QTableWidget(0, 1, parent);
    table->setHorizontalHeaderLabels({title});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    setCompactRows(table);
    return table;
}

std::optional<int> selectedRow(const QTableWidget* table) {
    const auto rows = table->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    return rows.front().row();
}

// Qt keeps the current item apart from the selection, so both are cleared. The blocker keeps the
// table's selection handler from running, which would refresh the dependent lists in the middle of
// an update.
void deselect(QTableWidget* table) {
    const QSignalBlocker block(table);
    table->clearSelection();
    table->setCurrentItem(nullptr);
}

// The text of a cell of the entry or rehearsal table; an empty slot shows
// empty texts and zeros.
QString cellText(const KxPhraseIndex* e, const std::string& id) {
    if (id == KxPhrasePalette::kColumnStyle) return e ? QString::fromStdString(e->phraseStyle()) : QString();
    if (id == KxPhrasePalette::kColumnBeat)
        return e ? QStringLiteral("%1/%2").arg(e->numeratorOfTimeSig()).arg(e->denominatorOfTimeSig())
                 : QStringLiteral("0/0");
    if (id == KxPhrasePalette::kColumnBars) return QString::number(e ? e->noOfBars() : 0);
    if (id == KxPhrasePalette::kColumnBpm) return QString::number(e ? e->tempo() : 0);
    if (id == KxPhrasePalette::kColumnPhraseName) return e ? QString::fromStdString(e->phraseName()) : QString();
    // The columns above have their own text for an empty slot; from here on the entry is needed.
    if (!e) return {};
    // A type number without a name shows as empty text.
    const QString type = QString::fromStdString(KxPhrase::instrumentTypeName(e->instrumentType()).value_or(""));
    if (id == KxPhrasePalette::kColumnInstrument) return type;
    if (id == KxPhrasePalette::kColumnInstComment) {
        const auto comment = e->instComment();
        return comment ? type + QStringLiteral("(%1)").arg(QString::fromStdString(*comment)) : type;
    }
    return {};
}

}  // namespace

KxPhrasePalette& KxPhrasePalette::sharedInstance() {
    if (!shared) shared = new KxPhrasePalette();  // until the program ends it
    return *shared;
}

void KxPhrasePalette::endShared() {
    // The destructor clears the pointer, so a second call does nothing and a later
    // sharedInstance() builds a new palette. This has to run while the QApplication still exists,
    // because widgets cannot outlive it.
    if (!shared) return;
    shared->hide();
    delete shared;
}

bool KxPhrasePalette::checkSharedInstance() { return shared != nullptr; }

// The order counts: the layout creates the widgets that the later steps write to, and the editor
// must be known before updateCatalog(), which takes the time signature from its sentence. An
// editor that opened earlier sent its notification before the palette was listening, so the
// session is asked for it.
KxPhrasePalette::KxPhrasePalette(QWidget* parent) : MyPanel(parent) {
    setObjectName(kFrameName);
    setWindowTitle(tr("Phrase Palette"));
    buildLayout();
    observeNotifications();
    if (KxOpenEditor* editor = KxEditorSession::shared().mainEditor()) _SentenceEditor = editor;
    o_phraseChord->clear();
    rebuildCatalog();
    _needsCatalogRecreate = false;
    updateCatalog();
}

KxPhrasePalette::~KxPhrasePalette() {
    // Done in the body, while the slots, the audition entries and the MIDI info still exist to
    // tell which parts to silence.
    stopPhrase();
    if (shared == this) shared = nullptr;
}

void KxPhrasePalette::buildLayout() {
    auto* root = new QVBoxLayout(this);

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(tr("Style:"), this));
    o_style = new QComboBox(this);
    o_style->addItem(QString::fromLatin1(KxPhrasePaletteModel::kAllStyles));
    filters->addWidget(o_style);
    filters->addSpacing(12);
    filters->addWidget(new QLabel(tr("Tempo:"), this));
    o_tempo = new QComboBox(this);
    o_tempo->addItem(tr("All"), 0);
    o_tempo->addItem(tr("Fast (above 160)"), KxPhrasePaletteModel::kTempoFast);
    o_tempo->addItem(tr("Medium (91 to 160)"), KxPhrasePaletteModel::kTempoMedium);
    o_tempo->addItem(tr("Slow (90 or less)"), KxPhrasePaletteModel::kTempoSlow);
    filters->addWidget(o_tempo);
    filters->addStretch(1);
    auto* left = new QPushButton(QStringLiteral("◀"), this);
    auto* right = new QPushButton(QStringLiteral("▶"), this);
    left->setToolTip(tr("Previous chord"));
    right->setToolTip(tr("Next chord"));
    for (QPushButton* b : {left, right}) {
        b->setFixedWidth(32);
        // A button with the focus would take the space bar as a click; without it the focus stays
        // where it was.
        b->setFocusPolicy(Qt::NoFocus);
        filters->addWidget(b);
    }
    root->addLayout(filters);

    auto* lists = new QSplitter(Qt::Horizontal, this);
    o_phraseList = makeTable(lists, tr("Group"));
    o_variationList = makeTable(lists, tr("Variation"));
    o_instrumentList = new KxPhraseListView(*this, lists);
    setColumns(o_instrumentList, kEntryColumns);
    lists->addWidget(o_phraseList);
    lists->addWidget(o_variationList);
    lists->addWidget(o_instrumentList);
    lists->setSizes({140, 140, 460});
    root->addWidget(lists, 3);

    auto* chords = new QHBoxLayout;
    chords->addWidget(new QLabel(tr("Chords:"), this));
    o_phraseChord = new QLineEdit(this);
    o_phraseChord->setReadOnly(true);
    chords->addWidget(o_phraseChord, 1);
    root->addLayout(chords);

    auto* rehearsal = new QHBoxLayout;
    o_rehearsalList = new QTableWidget(KxPhrasePaletteModel::kSlotCount, 1, this);
    setColumns(o_rehearsalList, kRehearsalColumns);
    o_rehearsalList->setSelectionBehavior(QAbstractItemView::SelectRows);
    o_rehearsalList->setSelectionMode(QAbstractItemView::SingleSelection);
    o_rehearsalList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    o_rehearsalList->horizontalHeader()->setStretchLastSection(true);
    QStringList slotNames;
    // Instrument types count from 1 and slots from 0, so type 1 labels row 0 and type 5 labels row
    // 4.
    for (int type = 1; type <= KxPhrasePaletteModel::kSlotCount; ++type)
        slotNames << QString::fromStdString(KxPhrase::instrumentTypeName(type).value_or(""));
    o_rehearsalList->setVerticalHeaderLabels(slotNames);
    // All five slots in view, without scrolling.
    o_rehearsalList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    o_rehearsalList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The header, five rows of 22 (110 in all) and the frame above and below.
    o_rehearsalList->setFixedHeight(o_rehearsalList->horizontalHeader()->sizeHint().height() +
                                    22 * KxPhrasePaletteModel::kSlotCount + 2 * o_rehearsalList->frameWidth());
    rehearsal->addWidget(o_rehearsalList, 1);
    auto* buttons = new QVBoxLayout;
    auto* play = new QPushButton(tr("Play"), this);
    auto* stop = new QPushButton(tr("Stop"), this);
    auto* clear = new QPushButton(tr("Clear"), this);
    o_rehearsalDelete = new QPushButton(tr("Delete"), this);
    for (QPushButton* b : {play, stop, clear, o_rehearsalDelete}) buttons->addWidget(b);
    buttons->addStretch(1);
    rehearsal->addLayout(buttons);
    root->addLayout(rehearsal);

    o_message = new QLabel(this);
    o_message->setWordWrap(true);
    root->addWidget(o_message);
    resize(760, 520);

    // Tables receive key presses before the palette does, so space is caught by a filter here. The
    // entry table is left out because KxPhraseListView handles the key itself.
    for (QTableWidget* table : {o_phraseList, o_variationList, o_rehearsalList}) table->installEventFilter(this);

    // Connected only after the widgets are filled: the first item added to a combo box changes its
    // index, which would call updateCatalog() before the tables exist.
    connect(o_style, &QComboBox::currentIndexChanged, this, [this] { updateCatalog(); });
    connect(o_tempo, &QComboBox::currentIndexChanged, this, [this] { updateCatalog(); });
    connect(left, &QPushButton::clicked, this, [this] { moveLeft(); });
    connect(right, &QPushButton::clicked, this, [this] { moveRight(); });
    connect(o_phraseList, &QTableWidget::itemSelectionChanged, this, [this] { updateVariation(); });
    connect(o_variationList, &QTableWidget::itemSelectionChanged, this, [this] { updateInstrument(); });
    connect(o_instrumentList, &QTableWidget::itemSelectionChanged, this, [this] { updatePhraseChord(); });
    connect(o_rehearsalList, &QTableWidget::itemSelectionChanged, this, [this] { updateRehearsalDelete(); });
    // The mark is taken after the click has finished: marking reloads the
    // table, which must not delete the item that is still reporting.
    connect(o_instrumentList, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Refills of this table run with its signals blocked, so a change reported in column 0 is
        // a click on the check box.
        if (item->column() != 0) return;
        const int row = item->row();
        const bool on = item->checkState() == Qt::Checked;
        // Row and state are captured as values, because the item may have been replaced when the
        // queued call runs.
        QMetaObject::invokeMethod(this, [this, row, on] { setRehearsalMark(row, on); }, Qt::QueuedConnection);
    });
    connect(play, &QPushButton::clicked, this, [this] { playPhrase(); });
    connect(stop, &QPushButton::clicked, this, [this] { stopPhrase(); });
    connect(clear, &QPushButton::clicked, this, [this] { clearRehearsal(); });
    connect(o_rehearsalDelete, &QPushButton::clicked, this, [this] { deleteRehearsal(); });
}

void KxPhrasePalette::observeNotifications() {
    auto& center = vd::NotificationCenter::defaultCenter();
    // The handlers capture this, so their registrations are kept with the palette in _observers.
    auto observe = [&](const char* name, std::function<void(const vd::Notification&)> handler) {
        _observers.emplace_back(center, center.addObserver(name, nullptr, std::move(handler)));
    };
    // The palette works for the editor the user works in and lets go of it
    // before it closes.
    for (const char* name : {kSentenceEditorDidOpenNotification, kSentenceEditorDidBecomeMainNotification})
        observe(name, [this](const vd::Notification& n) {
            if (KxOpenEditor* editor = KxEditorSession::editorIn(n)) setMainWindow(editor);
        });
    observe(kSentenceEditorWillCloseNotification, [this](const vd::Notification& n) {
        KxOpenEditor* editor = KxEditorSession::editorIn(n);
        // Both pointers are brought to the same type before they are compared. A notification that
        // names no editor counts as the held one closing: letting go too early only empties the
        // lists, while holding on too long would leave a dangling pointer.
        if (!editor || static_cast<KxSentenceEditorProtocol*>(editor) == _SentenceEditor) sentenceEditorClosed();
    });
    // The sentence's time signature may have changed, so the entries are filtered again; this also
    // stops an audition and empties the slots.
    observe(kSentenceDidChangeForEditorNotification, [this](const vd::Notification&) { updateCatalog(); });
    observe(kPhraseDidSaveNotification, [this](const vd::Notification&) { reCreatePhraseCatalog(); });
}

// ---- Following the main window ----

KxSentenceProtocol* KxPhrasePalette::selectedSentence() const {
    return _SentenceEditor ? _SentenceEditor->selectedSentence() : nullptr;
}

void KxPhrasePalette::setMainWindow(KxSentenceEditorProtocol* editor) {
    _SentenceEditor = editor;
    updateCatalog();
}

void KxPhrasePalette::sentenceEditorClosed() {
    // Dropped before the update, because stopPhrase() in there may ask the selected sentence for
    // its MIDI info and must not reach into a closing editor. A running audition is still silenced
    // through the info it stored.
    _SentenceEditor = nullptr;
    updateCatalog();
}

vd::UndoManager* KxPhrasePalette::windowWillReturnUndoManager() const {
    KxSentenceProtocol* sentence = selectedSentence();
    return sentence ? sentence->undoManager() : nullptr;
}

void KxPhrasePalette::showWindow() {
    show();
    raise();
    activateWindow();
}

void KxPhrasePalette::showEvent(QShowEvent* event) {
    MyPanel::showEvent(event);
    // Makes up for a rebuild put off while the palette was hidden. rebuildCatalog() clears the
    // flag, so showing the window again does not read the files again.
    if (_needsCatalogRecreate) {
        rebuildCatalog();
        updateCatalog();
    }
}

void KxPhrasePalette::startStop() {
    // Without a callback the space bar is still consumed but does nothing.
    if (_startStop) _startStop();
}

void KxPhrasePalette::keyPressEvent(QKeyEvent* event) {
    if (event->text() == QStringLiteral(" ")) {
        startStop();
        return;
    }
    MyPanel::keyPressEvent(event);
}

bool KxPhrasePalette::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested before the cast, because the filter sees events of all kinds. Returning
    // true keeps the table from acting on the space bar as well.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->text() == QStringLiteral(" ")) {
        startStop();
        return true;
    }
    return MyPanel::eventFilter(watched, event);
}

void KxPhrasePalette::moveLeft() {
    // Without an editor, or with an editor that has no chord strip, the button does nothing.
    if (KxChordTrackViewProtocol* strip = _SentenceEditor ? _SentenceEditor->chordTrackView() : nullptr)
        strip->moveLeft();
}

void KxPhrasePalette::moveRight() {
    if (KxChordTrackViewProtocol* strip = _SentenceEditor ? _SentenceEditor->chordTrackView() : nullptr)
        strip->moveRight();
}

// ---- The lists ----

void KxPhrasePalette::rebuildCatalog() {
    // Renews the shared catalog and the style pop-up only. _lists keeps the old entries alive
    // until updateCatalog() runs, so each caller has to follow up with it.
    KxPhrase::createPhraseCatalog();
    _needsCatalogRecreate = false;
    reloadStyles();
    const auto skipped = KxPhrase::skippedPhraseFiles();
    if (skipped.empty()) {
        showMessage({});
    } else {
        QStringList details;
        for (const auto& s : skipped) details << QString::fromStdString(s);
        // The count fills %n and lets a translation choose the plural form. The names go into the
        // tool tip, one to a line, so the label stays short.
        showMessage(tr("%n phrase file(s) could not be read and are not listed.", nullptr, int(skipped.size())),
                    details.join(QLatin1Char('\n')));
    }
}

void KxPhrasePalette::reCreatePhraseCatalog() {
    // Reading the files is put off until the palette is seen again; any number of saves in the
    // meantime then costs one rebuild.
    if (!isVisible()) {
        _needsCatalogRecreate = true;
        return;
    }
    rebuildCatalog();
    updateCatalog();
}

void KxPhrasePalette::reloadStyles() {
    // The style is remembered by its text, because a new style in the catalog can shift the
    // positions. If it is gone, index 0, "All", is chosen. Signals are blocked, since clearing and
    // refilling would otherwise run updateCatalog() several times.
    const QString current = o_style->currentText();
    const QSignalBlocker block(o_style);
    o_style->clear();
    for (const auto& style : KxPhrasePaletteModel::stylesOf(KxPhrase::phraseCatalog()))
        o_style->addItem(QString::fromStdString(style));
    const int index = o_style->findText(current);
    o_style->setCurrentIndex(index < 0 ? 0 : index);
}

void KxPhrasePalette::updateCatalog() {
    // The slots are about to be emptied: their parts are silenced first, or
    // a running audition could no longer be stopped.
    stopPhrase();
    // Stays empty without a sentence, and the model then keeps no entries.
    std::optional<KxPhrasePaletteModel::TimeSignature> signature;
    if (KxSentenceProtocol* sentence = selectedSentence())
        signature = KxPhrasePaletteModel::TimeSignature{sentence->numeratorOfTimeSig(), sentence->denominatorOfTimeSig()};
    // The tempo tag is the item's data, not its position. The 0 of "All" matches no tempo class
    // and so admits every tempo.
    _lists.updateCatalog(KxPhrase::phraseCatalog(), o_style->currentText().toStdString(),
                         o_tempo->currentData().toInt(), signature);
    {
        // Changing the rows can alter the selection, which would call updateVariation() on a
        // half-filled table.
        const QSignalBlocker block(o_phraseList);
        o_phraseList->clearContents();
        o_phraseList->setRowCount(int(_lists.phraseList().size()));
        for (int r = 0; r < int(_lists.phraseList().size()); ++r)
            o_phraseList->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(_lists.phraseList()[r])));
    }
    deselect(o_phraseList);
    {
        const QSignalBlocker block(o_variationList);
        o_variationList->setRowCount(0);
    }
    reloadEntryTable();
    reloadRehearsalTable();
    deselect(o_rehearsalList);
    o_phraseChord->clear();
    // deselect() emits no signal, so the Delete button has to be updated by hand.
    updateRehearsalDelete();
}

void KxPhrasePalette::updateVariation() {
    std::optional<std::string> group;
    if (auto row = selectedRow(o_phraseList); row && *row < int(_lists.phraseList().size()))
        group = _lists.phraseList()[std::size_t(*row)];
    // Without a selected row the group is empty, which clears the variations and the entries in
    // the model; the tables below then show that.
    _lists.updateVariation(group);
    {
        const QSignalBlocker block(o_variationList);
        o_variationList->clearContents();
        o_variationList->setRowCount(int(_lists.variationList().size()));
        for (int r = 0; r < int(_lists.variationList().size()); ++r)
            o_variationList->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(_lists.variationList()[r])));
    }
    deselect(o_variationList);
    o_variationList->scrollToTop();
    reloadEntryTable();
    o_phraseChord->clear();
}

void KxPhrasePalette::updateInstrument() {
    // Both choices are read from the tables each time instead of being remembered, so they cannot
    // disagree with what is highlighted.
    std::optional<std::string> group, variation;
    if (auto row = selectedRow(o_phraseList); row && *row < int(_lists.phraseList().size()))
        group = _lists.phraseList()[std::size_t(*row)];
    if (auto row = selectedRow(o_variationList); row && *row < int(_lists.variationList().size()))
        variation = _lists.variationList()[std::size_t(*row)];
    _lists.updateInstrument(group, variation);
    reloadEntryTable();
    // The reload selects the old row number again, but the list now belongs to another variation,
    // so that selection is removed.
    deselect(o_instrumentList);
    o_instrumentList->scrollToTop();
    o_phraseChord->clear();
}

// Serves both the entry and the rehearsal table: the id in each header decides what a cell shows,
// and only the entry table has the check box column. A null entry stands for an empty slot.
void KxPhrasePalette::fillEntryRow(QTableWidget* table, int row, const std::shared_ptr<KxPhraseIndex>& entry) {
    for (int c = 0; c < table->columnCount(); ++c) {
        const std::string id = table->horizontalHeaderItem(c)->data(Qt::UserRole).toString().toStdString();
        auto* item = new QTableWidgetItem;
        if (id == kColumnRehearsal) {
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
            // Read from the entry's own mark, so an entry that lost its slot to a later one loses
            // its tick at the next reload.
            item->setCheckState(entry && entry->isPlay() ? Qt::Checked : Qt::Unchecked);
        } else {
            item->setText(cellText(entry.get(), id));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        }
        // The table takes ownership of the new item and deletes the one it replaces, so no pointer
        // to a cell may be kept across a reload.
        table->setItem(row, c, item);
    }
}

void KxPhrasePalette::reloadEntryTable() {
    // Setting a mark reloads the same rows, so the selected row is put back. The blocker keeps
    // selectRow() from reading the phrase file again through updatePhraseChord() and keeps the new
    // check states from passing for clicks.
    const auto selected = selectedRow(o_instrumentList);
    const QSignalBlocker block(o_instrumentList);
    o_instrumentList->clearContents();
    o_instrumentList->setRowCount(int(_lists.instrumentList().size()));
    for (int r = 0; r < int(_lists.instrumentList().size()); ++r) fillEntryRow(o_instrumentList, r, _lists.instrumentList()[r]);
    if (selected && *selected < o_instrumentList->rowCount()) o_instrumentList->selectRow(*selected);
}

void KxPhrasePalette::reloadRehearsalTable() {
    const QSignalBlocker block(o_rehearsalList);
    for (int r = 0; r < KxPhrasePaletteModel::kSlotCount; ++r) fillEntryRow(o_rehearsalList, r, _lists.rehearsalList()[r]);
}

void KxPhrasePalette::updateRehearsal() {
    // Runs before the refill, because it takes the parts to silence from the slots as they stand;
    // an entry about to leave its slot would otherwise go on sounding.
    stopPhrase();
    _lists.updateRehearsal();
    reloadEntryTable();
    reloadRehearsalTable();
    o_rehearsalList->scrollToTop();
    deselect(o_rehearsalList);
    o_rehearsalDelete->setEnabled(false);
}

void KxPhrasePalette::setRehearsalMark(int row, bool on) {
    // The call was queued, so the list may have become shorter since the click.
    if (row < 0 || row >= int(_lists.instrumentList().size())) return;
    _lists.instrumentList()[std::size_t(row)]->setPlay(on);
    // Marking can push another entry out of its slot, so both tables are reloaded, not just the
    // clicked row.
    updateRehearsal();
}

void KxPhrasePalette::updatePhraseChord() {
    o_phraseChord->clear();
    const auto row = selectedRow(o_instrumentList);
    if (!row || *row >= int(_lists.instrumentList().size())) return;
    std::string error;
    // The catalog entry holds no chords, so the file is read at each selection. If that fails, the
    // field stays blank and the reason goes to the message line.
    auto phrase = readPhrase(*_lists.instrumentList()[std::size_t(*row)], &error);
    if (!phrase) {
        showMessage(tr("The phrase could not be read: %1").arg(QString::fromStdString(error)));
        return;
    }
    o_phraseChord->setText(QString::fromStdString(phrase->chordProgressionString()));
    // Shows the start of a progression that is too long for the field; setting the text leaves the
    // cursor at the end.
    o_phraseChord->setCursorPosition(0);
}

void KxPhrasePalette::updateRehearsalDelete() {
    o_rehearsalDelete->setEnabled(selectedRow(o_rehearsalList).has_value());
}

void KxPhrasePalette::clearRehearsal() {
    // Clears the marks only. The model's own clearRehearsal() would empty the slots at once, and
    // stopPhrase() in updateRehearsal() could no longer tell which parts to silence.
    for (const auto& e : _lists.phraseCatalog()) e->setPlay(false);
    updateRehearsal();
}

void KxPhrasePalette::deleteRehearsal() {
    const auto row = selectedRow(o_rehearsalList);
    if (!row) return;
    // The table has a row for each slot, so the row is a valid index. The entry stays in its slot
    // until updateRehearsal() has silenced it.
    if (const auto& e = _lists.rehearsalList()[std::size_t(*row)]) e->setPlay(false);
    updateRehearsal();
}

void KxPhrasePalette::showMessage(const QString& text, const QString& details) {
    o_message->setText(text);
    o_message->setToolTip(details);
}

// ---- Audition ----

std::shared_ptr<KxPhrase> KxPhrasePalette::readPhrase(const KxPhraseIndex& entry, std::string* error) const {
    auto read = KxPhraseLibrary::readPhraseFile(entry.path(), error);
    auto phrase = std::dynamic_pointer_cast<KxPhrase>(read);
    // When nothing was read, the reader's own message is kept; this text is for a file that was
    // read but holds another kind of phrase.
    if (read && !phrase && error) *error = "the file holds no library phrase";
    return phrase;
}

// The part of each entry comes from the entry itself: the files may have
// changed or gone since the audition started.
void KxPhrasePalette::silence(const std::vector<std::shared_ptr<KxPhraseIndex>>& entries,
                              const KxMidiInfo& info) const {
    for (const auto& e : entries) {
        // An empty phrase given only the instrument type and the rehearsal key is enough to stop a
        // part.
        KxPhrase standIn;
        standIn.setInstrumentType(e->instrumentType());
        standIn.setRehearsaltrackName(e->rehearsaltrackName());
        standIn.stopPlay(info);
    }
}

void KxPhrasePalette::playPhrase() {
    stopPhrase();
    KxSentenceProtocol* sentence = selectedSentence();
    // Held as a shared pointer and captured by the timer below, so it outlasts the pause even if
    // the editor closes meanwhile.
    auto info = sentence ? sentence->midiInfo() : nullptr;
    if (!info) return;
    std::vector<std::shared_ptr<KxPhrase>> phrases;
    std::vector<std::shared_ptr<KxPhraseIndex>> entries;
    int tempo = 0;
    QStringList failed;
    for (const auto& e : _lists.rehearsalList()) {
        if (!e) continue;
        std::string error;
        auto phrase = readPhrase(*e, &error);
        if (!phrase) {
            failed << QStringLiteral("%1: %2").arg(QString::fromStdString(e->phraseName()), QString::fromStdString(error));
            // One unreadable file does not hold back the others; its name and error are gathered
            // for a single message.
            continue;
        }
        phrase->capturePatternNotes();
        // All parts play at the highest tempo among them, so that they stay together: phrases of
        // 96 and 120 both run at 120. It is taken from the phrases just read, so a file that
        // failed has no say.
        tempo = std::max(tempo, phrase->tempo());
        phrases.push_back(std::move(phrase));
        entries.push_back(e);
    }
    if (!failed.isEmpty()) showMessage(tr("Not auditioned: %1").arg(failed.join(QStringLiteral("; "))));
    if (phrases.empty()) return;
    // Silences the parts the files name now, which may differ from those of the catalog entries
    // that stopPhrase() went by.
    for (const auto& p : phrases) p->stopPlay(*info);
    // Kept for stopPhrase(), which has to silence these parts on this MIDI info even after the
    // slots or the editor have changed.
    _auditionEntries = std::move(entries);
    _auditionInfo = info;
    _auditionPending = true;
    // The pause lets the silenced parts settle; it runs on the event loop so
    // that the window stays live meanwhile, and a stop cancels it.
    const unsigned generation = ++_auditionGeneration;
    QTimer::singleShot(kAuditionPauseMilliseconds, this, [this, generation, phrases, info, tempo] {
        // If this start holds number 7 and a stop raises the counter to 8, the numbers differ and
        // nothing plays. A new start also raises it, so at most the latest one sounds.
        if (generation != _auditionGeneration) return;
        _auditionPending = false;
        for (const auto& p : phrases) {
            p->setTempo(tempo);
            p->playPhrase(*info);
        }
    });
}

void KxPhrasePalette::stopPhrase() {
    // Raised even when nothing is playing, so that a start still waiting in its pause is
    // cancelled.
    ++_auditionGeneration;
    _auditionPending = false;
    std::vector<std::shared_ptr<KxPhraseIndex>> entries = std::move(_auditionEntries);
    // A moved-from vector has no guaranteed contents, so it is emptied explicitly.
    _auditionEntries.clear();
    // Slot entries outside the audition are silenced too; those already listed are skipped so that
    // no entry is stopped twice.
    for (const auto& e : _lists.rehearsalList())
        if (e && std::find(entries.begin(), entries.end(), e) == entries.end()) entries.push_back(e);
    std::shared_ptr<const KxMidiInfo> info = std::move(_auditionInfo);
    _auditionInfo.reset();
    // The info the audition was started with comes first, because its notes went out through it.
    // Only without one is the selected sentence asked, and with neither nothing is sent.
    if (!info)
        if (KxSentenceProtocol* sentence = selectedSentence()) info = sentence->midiInfo();
    if (info) silence(entries, *info);
}

// ---- Dragging ----

QMimeData* KxPhrasePalette::mimeDataForRows(const QTableWidget* table, const std::vector<int>& rows) const {
    // Only a single row of the entry table can be dragged; null tells startDrag() to do nothing.
    if (table != o_instrumentList || rows.size() != 1) return nullptr;
    const int row = rows.front();
    if (row < 0 || row >= int(_lists.instrumentList().size())) return nullptr;
    vd::MemoryPasteboard pasteboard;
    std::string error;
    // The drag carries the path of the file, not the phrase, so the file is not read here. A path
    // that cannot be written to the pasteboard also ends the drag without a message.
    if (!KxPhraseDrag::writePath(_lists.instrumentList()[std::size_t(row)]->path(), pasteboard, &error)) return nullptr;
    return vd::mimeDataFromPasteboard(pasteboard);
}
