/*
 * Runs the export panel from opening to finished PDF. Opening copies the document's
 * configurations; the fields and tables edit these copies, and closing the panel hands them back
 * if something changed. What is selected is held as raw pointers into the copied lists, which have
 * to be reset when the object they name goes. An export writes its files first, then runs LilyPond
 * on a worker thread, which reports back through queued calls, so that the worker itself touches
 * no widget.
 */
#include "lilypond/ui/KxLeadSheet.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QUrl>
#include <algorithm>
#include <utility>
#include <filesystem>

#include "app/KxResources.h"
#include "app/KxWindowController.h"
#include "app/MyDocument.h"
#include "app/MyPreferences.h"
#include "lilypond/ui/LilyExportPanel.h"
#include "lilypond/ui/LilyTableView.h"
#include "model/KxLilyConfig.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "model/LilyInfo.h"
#include "model/LilyStaff.h"
#include "platform/Beep.h"
#include "platform/PosixProcessRunner.h"
#include "platform/UndoManager.h"

namespace {

constexpr const char* kConfigDrag = "configDragIdentifier";
constexpr const char* kSentenceDrag = "sentenceDragIdentifier";
constexpr const char* kLilyDrag = "lilyDragIdentifier";
constexpr const char* kInfoDrag = "infoDragIdentifier";
constexpr const char* kTemplateDrag = "templateDragIdentifier";
constexpr const char* kStaffDrag = "staffDragIdentifier";

// Ties a column of the entry tables to its getter and setter in LilyInfo, so that fillEntryRow and
// editEntry handle all the marks with one piece of code. A new mark needs a row in kMarks and a
// column with the same header text.
struct Mark {
    const char* column;
    int (LilyInfo::*get)() const;
    void (LilyInfo::*set)(int);
};
// A mark's value is its position in a pop-up whose first item is " - ": 0 means no mark and 3
// means bar 3. This differs from the start and end bars, which count from 0.
const Mark kMarks[] = {
    {"dc", &LilyInfo::dc, &LilyInfo::setDC},
    {"segno", &LilyInfo::segno, &LilyInfo::setSegno},
    {"ds", &LilyInfo::ds, &LilyInfo::setDS},
    {"toCoda", &LilyInfo::toCoda, &LilyInfo::setToCoda},
    {"coda", &LilyInfo::coda, &LilyInfo::setCoda},
    {"fine", &LilyInfo::fine, &LilyInfo::setFine},
    {"endBarLine", &LilyInfo::endBarLine, &LilyInfo::setEndBarLine},
    {"breakLine", &LilyInfo::breakLine, &LilyInfo::setBreakLine},
    {"breakPage", &LilyInfo::breakPage, &LilyInfo::setBreakPage},
};

// The header text serves as the column's identifier, so changing a header's wording breaks the
// lookup. An unknown identifier gives -1.
int columnOf(const QTableWidget* table, const QString& id) {
    for (int c = 0; c < table->columnCount(); ++c)
        if (table->horizontalHeaderItem(c)->text() == id) return c;
    return -1;
}

// The item belongs to nobody until it is passed to setItem, which gives it to the table. Cells are
// read-only unless asked otherwise, but can be selected and dragged.
QTableWidgetItem* textItem(const QString& text, bool editable = false) {
    auto* item = new QTableWidgetItem(text);
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
    if (editable) flags |= Qt::ItemIsEditable;
    item->setFlags(flags);
    return item;
}

// With the " - " item in front, an item's index equals its bar number; without it the index is one
// less, so "  3" has index 2. The callers store the index as it is, so the flag decides how the
// value counts.
QStringList barItems(int bars, bool withNone) {
    QStringList items;
    if (withNone) items << " - ";
    for (int b = 1; b <= bars; ++b) items << QString::asprintf("%3d", b);
    return items;
}

// The index is the staff's track number: 0 is "--" for no track, and "tr-05" has index 5.
// setStaffValue accepts the same range of 0 to 32.
QStringList partItems() {
    QStringList items{"--"};
    for (int p = 1; p <= 32; ++p) items << QString::asprintf("tr-%02d", p);
    return items;
}

QString staffTypeName(int type) {
    switch (type) {
        case LilyStaff::kMelody: return "Melody";
        case LilyStaff::kChordName: return "ChordName";
        case LilyStaff::kChordCompornent: return "ChordCompornent";
        default: return "???";
    }
}

// Moves the run before the object at `row` (to the end below the last row),
// keeping its order.
template <class T>
void reOrder(std::vector<std::shared_ptr<T>>& list, const KxTableRows::Run& run, int row) {
    // The target is remembered as an object, because erasing the run shifts the row numbers.
    // Moving A and B of A, B, C, D to row 3 remembers D, leaves C, D and then inserts A and B in
    // turn before D, giving C, A, B, D. A row past the end has no target, and the run is appended.
    std::shared_ptr<T> destination = row < int(list.size()) ? list[std::size_t(row)] : nullptr;
    std::vector<std::shared_ptr<T>> moved(list.begin() + run.first, list.begin() + run.first + run.count);
    list.erase(list.begin() + run.first, list.begin() + run.first + run.count);
    for (const auto& object : moved) {
        auto at = destination ? std::find(list.begin(), list.end(), destination) : list.end();
        list.insert(at, object);
    }
}

// Reads a missing string as an empty one. Comparisons made through it treat the two as equal, so
// leaving an unset name blank does not count as an edit.
std::string text(const std::optional<std::string>& s) { return s.value_or(std::string()); }

}  // namespace

namespace {
// Made at launch; the program ends it with its windows, while the
// application exists (its panel is a window).
KxLeadSheet* gShared = nullptr;
}  // namespace

KxLeadSheet& KxLeadSheet::sharedInstance() {
    if (!gShared) gShared = new KxLeadSheet;
    return *gShared;
}

// The pointer is cleared before the destructor runs, and a second call returns at once. A plain
// static object would be destroyed only after main has ended, too late for an object that owns a
// window.
void KxLeadSheet::endShared() {
    if (!gShared) return;
    // An export still running stops here.
    if (gShared->_panel) gShared->_panel->hide();
    delete std::exchange(gShared, nullptr);
}

// The panel must exist before the two calls at the end, since both work on its widgets. The panel
// is made without a parent, so the destructor has to delete it.
KxLeadSheet::KxLeadSheet(QObject* parent) : QObject(parent), _decoder(QStringDecoder::Utf8) {
    // The template is read once, here, and used by every later export. If it cannot be read,
    // _lily_main_text is left as it was.
    auto tmpl = LilyScoreWriter::loadTemplate((KxResources::resourcePath() + "/lily_main.txt").toStdString());
    if (tmpl) _lily_main_text = *tmpl;
    _panel = new LilyExportPanel;
    connectPanel();
    reloadTemplates();
}

KxLeadSheet::~KxLeadSheet() {
    // The flag comes before the join, so a running export is told to stop instead of being waited
    // out. The join must finish before any member goes, because the worker uses this object, and
    // destroying a std::thread that is still joinable ends the program.
    _cancel = true;
    joinWorker();
    delete _panel;
}

// Wires the panel's widgets to the methods here. The table handlers do nothing while _reloading is
// set, because filling a table emits the same signals as a user's edit or selection.
void KxLeadSheet::connectPanel() {
    LilyExportPanel* p = _panel;
    connect(p->newButton, &QPushButton::clicked, this, [this] { newConfig(); });
    connect(p->duplicateButton, &QPushButton::clicked, this, [this] { duplicateConfig(); });
    connect(p->exec, &QPushButton::clicked, this, [this] { exec(); });
    connect(p->stop, &QPushButton::clicked, this, [this] { stopRun(); });
    connect(p->returnButton, &QPushButton::clicked, this, [this] { cancel(); });
    connect(p->print, &QPushButton::clicked, this, [this] { printPreview(); });
    connect(p->sendName, &QPushButton::clicked, this, [this] { sendName(); });
    // The panel's close box is the Return button, never a way round it.
    connect(p, &QDialog::rejected, this, [this] {
        // By the time rejected is emitted the dialog has hidden itself, so during a run it has to
        // be shown again. Otherwise closing takes the same way as the Return button, saving
        // included.
        if (_running) {
            _panel->show();
            return;
        }
        cancel();
    });
    // textEdited, clicked, activated and idClicked come from the user's actions, not from setText,
    // setChecked or setCurrentIndex. setupUI can therefore fill these fields without each one
    // being taken for an edit.
    for (auto* edit : {p->title, p->subTitle, p->composer})
        connect(edit, &QLineEdit::textEdited, this, [this] { didChangeConfiguration(); });
    for (auto* box : {p->instName, p->landscape, p->small, p->scoreC, p->scoreBb, p->scoreEb})
        connect(box, &QCheckBox::clicked, this, [this] { didChangeConfiguration(); });
    connect(p->papersize, &QComboBox::activated, this, [this] { didChangeConfiguration(); });
    connect(p->bbOct, &QButtonGroup::idClicked, this, [this] { didChangeConfiguration(); });
    connect(p->ebOct, &QButtonGroup::idClicked, this, [this] { didChangeConfiguration(); });
    // The count is taken from the item's data, not from its position or label.
    connect(p->repeatcount, &QComboBox::activated, this,
            [this](int index) { setRepeatcont(_panel->repeatcount->itemData(index).toInt()); });

    connect(p->configTable, &QTableWidget::itemSelectionChanged, this, [this] {
        if (!_reloading) selectConfigRow(_panel->configTable->currentRow());
    });
    connect(p->configTable, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!_reloading) setConfigName(item->row(), item->text());
    });
    // A Qt table keeps its current row after the selection is cleared, so currentRow alone would
    // name an entry that is no longer selected. Passing -1 closes the entry's details.
    connect(p->lilyDataTable, &QTableWidget::itemSelectionChanged, this, [this] {
        if (!_reloading) selectEntryRow(_panel->lilyDataTable->selectionModel()->hasSelection()
                                            ? _panel->lilyDataTable->currentRow()
                                            : -1);
    });
    // In this table repeatID is the one cell with editable text. The pop-ups report through their
    // own signals, set up in fillEntryRow.
    connect(p->lilyInfoTable, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!_reloading && item->column() == columnOf(_panel->lilyInfoTable, "repeatID"))
            setRepeatID(item->row(), item->text());
    });
    connect(p->staffTable, &QTableWidget::itemSelectionChanged, this, [this] {
        if (_reloading) return;
        const int row = _panel->staffTable->selectionModel()->hasSelection() ? _panel->staffTable->currentRow() : -1;
        // Points at the staff object itself, not at its row, so whatever replaces or removes
        // staves must reset it before the next updateVerify.
        _verifyStaff = _lilyConfig && row >= 0 && row < int(_lilyConfig->lilyStaffArray().size())
                           ? _lilyConfig->lilyStaffArray()[std::size_t(row)].get()
                           : nullptr;
        updateVerify();
    });
    connect(p->staffTable, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!_reloading && item->column() == columnOf(_panel->staffTable, "instrument"))
            setStaffInstrument(item->row(), item->text());
    });
    connect(p->verifyTable, &QTableWidget::itemSelectionChanged, this, [this] {
        if (!_reloading) updateVerify();
    });

    for (LilyTableView* table :
         {p->configTable, p->lilyDataTable, p->lilyInfoTable, p->staffTable, p->sentenceTable, p->templateStaffTable}) {
        // With perform false dropOn only answers whether the drop would be accepted; with true it
        // carries it out.
        table->setDropHandler([this, table](const std::string& type, const KxTableRows::Run& run, int row,
                                            bool perform) { return dropOn(table, type, run, row, perform); });
        // Gives the number of rows the drag can come from. Sentences and templates are counted in
        // their lists, since they are dropped on tables other than their own; the remaining drags
        // stay within one table, whose own row count applies.
        table->setSourceRows([this, table](const std::string& type) -> int {
            if (type == kSentenceDrag) return _document ? int(_document->sentences().size()) : 0;
            if (type == kTemplateDrag) return int(LilyStaff::templates().size());
            return table->rowCount();
        });
    }
    // Only these four tables delete their rows.
    for (LilyTableView* table : {p->configTable, p->lilyDataTable, p->lilyInfoTable, p->staffTable})
        table->setDeleteHandler([this, table] { deleteSelected(table); });
}

// ---- Opening ----

void KxLeadSheet::exportDocument(MyDocument& document) {
    // Opening again during a run would throw away the configurations being shown and turn off the
    // Stop button while the worker is still busy.
    if (_running) {
        vd::Beep::beep();
        return;
    }
    KxWindowController* controller = document.docWindowController();
    setMainWindow(controller ? static_cast<QWidget*>(controller->window()) : nullptr, &document);
    showPanel();
}

// Neither pointer is owned, so the document has to stay alive while it is set here. Passing no
// document also drops the window and empties the sentence list.
void KxLeadSheet::setMainWindow(QWidget* window, MyDocument* document) {
    _mainWindow = document ? window : nullptr;
    _document = document;
    reloadSentences();
}

// Starts a fresh session on copies of the document's configurations. The document's own objects
// stay untouched until memorize hands the copies over, and no configuration is open until a row is
// selected.
void KxLeadSheet::showPanel() {
    _lilyConfigs.clear();
    if (_document)
        for (const auto& c : _document->lilyConfigs()) _lilyConfigs.push_back(c->copy());
    // These pointers led into the list that was just cleared, so they are reset before
    // reloadConfigs compares _lilyConfig with the new rows.
    _lilyConfig = nullptr;
    _selectedLilySentence = nullptr;
    _verifyStaff = nullptr;
    reloadConfigs();
    _panel->configTable->clearSelection();
    _panel->duplicateButton->setEnabled(false);
    _panel->lilyConfigBox->setVisible(false);
    _panel->returnButton->setEnabled(true);
    _panel->exec->setEnabled(false);
    _panel->stop->setEnabled(false);
    _panel->print->setEnabled(false);
    _panel->logView->clear();
    _panel->status->clear();
    // A session that ends without an edit must leave the document alone, and cancel decides that
    // by this flag.
    _didChange = false;
    QPalette palette = _panel->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.55f, 0.64f, 0.76f, 1.0f));
    _panel->setPalette(palette);
    _panel->setAutoFillBackground(true);
    // Keeps input away from the program's other windows, so the user cannot edit the document
    // there while the panel works on its sentences and copies.
    _panel->setWindowModality(Qt::ApplicationModal);
    _panel->show();
    _panel->raise();
}

// ---- Configurations ----

QString KxLeadSheet::configTitle(int row) const {
    // The row must exist, as at throws for one that does not. Configurations of another plug-in
    // are listed under a fixed word instead of their name; they stay in the list and are therefore
    // written back with the rest.
    const auto& c = _lilyConfigs.at(std::size_t(row));
    if (!c->isApplicableTo(KxLilyConfig::kLeadSheetPluginName)) return "inapplicable";
    return QString::fromStdString(text(c->configName()));
}

// The new configuration goes to the end and is not opened. didChangeConfiguration then marks the
// session as changed and stores the fields in the configuration that was already open, if there is
// one.
void KxLeadSheet::newConfig() {
    auto c = std::make_shared<KxLilyConfig>();
    c->setPluginName(std::string(KxLilyConfig::kLeadSheetPluginName));
    c->setConfigName(std::string("newConfiguration"));
    _lilyConfigs.push_back(c);
    reloadConfigs();
    didChangeConfiguration();
}

// Appends a copy whose name gets an apostrophe, so "Ballad" becomes "Ballad'". The source row
// stays selected, and later edits still go to the source, not to the copy.
void KxLeadSheet::duplicateConfig() {
    const int row = _panel->configTable->currentRow();
    if (!_panel->configTable->selectionModel()->hasSelection() || row < 0 || row >= int(_lilyConfigs.size())) return;
    // This is a reference into the vector, so it must not be used after push_back, which may move
    // the elements.
    const auto& source = _lilyConfigs[std::size_t(row)];
    if (!source->isApplicableTo(KxLilyConfig::kLeadSheetPluginName)) {
        vd::Beep::beep();
        return;
    }
    auto c = source->copy();
    c->setPluginName(std::string(KxLilyConfig::kLeadSheetPluginName));
    c->setConfigName(text(source->configName()) + "'");
    _lilyConfigs.push_back(c);
    reloadConfigs();
    _panel->configTable->selectRow(row);
    didChangeConfiguration();
}

// Returns false for a bad row or a refused edit; an unchanged name returns true without marking a
// change. For a configuration of another plug-in the cell text "inapplicable" is the only one let
// through.
bool KxLeadSheet::setConfigName(int row, const QString& name) {
    if (row < 0 || row >= int(_lilyConfigs.size())) return false;
    auto& c = _lilyConfigs[std::size_t(row)];
    if (!c->isApplicableTo(KxLilyConfig::kLeadSheetPluginName)) {
        if (name != "inapplicable") {
            vd::Beep::beep();
            // The call comes from the signal of the very item being edited, and reloading replaces
            // that item, so the reload waits until the signal has been dealt with.
            later([this] { reloadConfigs(); });
            return false;
        }
        return true;
    }
    if (name.toStdString() != text(c->configName())) {
        c->setConfigName(name.toStdString());
        didChangeConfiguration();
    }
    return true;
}

// Everything is closed first, so each early return leaves no configuration open. A row of -1 is
// the way to close the current one; a configuration of another plug-in cannot be opened at all.
void KxLeadSheet::selectConfigRow(int row) {
    _lilyConfig = nullptr;
    _selectedLilySentence = nullptr;
    _verifyStaff = nullptr;
    _panel->lilyConfigBox->setVisible(false);
    _panel->duplicateButton->setEnabled(false);
    _panel->exec->setEnabled(false);
    if (row < 0 || row >= int(_lilyConfigs.size()) || !_panel->configTable->selectionModel()->hasSelection()) return;
    auto& c = _lilyConfigs[std::size_t(row)];
    if (!c->isApplicableTo(KxLilyConfig::kLeadSheetPluginName)) return;
    // Must be set before setupUI, which dereferences it. The object stays owned by _lilyConfigs.
    _lilyConfig = c.get();
    setupUI();
    _panel->lilyConfigBox->setVisible(true);
    _panel->duplicateButton->setEnabled(true);
}

void KxLeadSheet::setupUI() {
    LilyExportPanel* p = _panel;
    KxLilyConfig& c = *_lilyConfig;
    p->configTab->setCurrentIndex(0);
    // Only a title that was never set falls back to the document's name. One stored as empty text
    // is shown empty.
    p->title->setText(QString::fromStdString(c.title() ? *c.title() : (_document ? _document->displayName() : "")));
    p->subTitle->setText(QString::fromStdString(c.subTitle() ? *c.subTitle() : text(c.configName())));
    p->composer->setText(QString::fromStdString(text(c.composer())));
    p->instName->setChecked(c.needsInstName());
    p->landscape->setChecked(c.isLandscape());
    p->small->setChecked(c.isSmallPrint());
    p->scoreC->setChecked(c.needsC());
    p->scoreBb->setChecked(c.needsBb());
    p->scoreEb->setChecked(c.needsEb());
    if (c.papersize()) {
        const int i = p->papersize->findText(QString::fromStdString(*c.papersize()));
        if (i >= 0) p->papersize->setCurrentIndex(i);
    }
    // The groups have two choices, 0 and 1, so a stored octave outside that range selects the
    // nearer one: 3 selects 1.
    if (auto* b = p->bbOct->button(std::clamp(c.octBb(), 0, 1))) b->setChecked(true);
    if (auto* b = p->ebOct->button(std::clamp(c.octEb(), 0, 1))) b->setChecked(true);
    p->sendName->setEnabled(false);
    if (!_running) {
        p->logView->clear();
        p->exec->setEnabled(true);
        p->print->setEnabled(false);
    }
    // Comes after all the fields are filled. If it finds a change it calls didChangeConfiguration,
    // which copies the fields into the configuration; run earlier, it would store the title and
    // options of the configuration shown before.
    updateLilyConfig();
    // The update may have removed entries, so no entry stays selected when the tables are rebuilt.
    _selectedLilySentence = nullptr;
    p->lilyInfoBox->setVisible(false);
    reloadEntries();
    reloadInfos();
    reloadStaves();
    reloadVerify();
}

// Brings the entries in line with the document's present sentences, working on a copy of the list
// that is set back at the end. Without a document there is nothing to compare with, and the
// entries stay as they are.
void KxLeadSheet::updateLilyConfig() {
    if (!_lilyConfig || !_document) return;
    auto entries = _lilyConfig->lilyArray();
    bool changed = false;
    std::vector<std::string> dropped;
    for (auto it = entries.begin(); it != entries.end();) {
        const int r = (*it)->updateBySourceSentenses(_document->sentences(), &dropped);
        if (r != 0) changed = true;
        // A result of -1 removes the entry, 0 means it was unchanged, and any other value means it
        // changed but stays. erase returns the following element, so the iterator moves on by
        // itself in that case.
        it = r == -1 ? entries.erase(it) : it + 1;
    }
    _lilyConfig->setLilyArray(std::move(entries));
    if (changed) didChangeConfiguration();
    // The configuration lost part of its music: the user hears of it before
    // exporting it.
    if (!dropped.empty()) {
        QStringList lines;
        for (const auto& line : dropped) lines << QString::fromStdString(line);
        openAlert(tr("Endings removed"), lines.join('\n'));
    }
}

// Called after every accepted edit. It copies all the panel's fields, not just the one touched, so
// the fields must belong to _lilyConfig at that moment. With no configuration open, as after a
// deletion, it only marks the session as changed.
void KxLeadSheet::didChangeConfiguration() {
    _didChange = true;
    if (!_lilyConfig) return;
    LilyExportPanel* p = _panel;
    KxLilyConfig& c = *_lilyConfig;
    c.setTitle(p->title->text().toStdString());
    c.setSubTitle(p->subTitle->text().toStdString());
    c.setComposer(p->composer->text().toStdString());
    c.setPapersize(p->papersize->currentText().toStdString());
    c.setLandscape(p->landscape->isChecked());
    c.setSmallPrint(p->small->isChecked());
    c.setNeedsInstName(p->instName->isChecked());
    c.setNeedsC(p->scoreC->isChecked());
    c.setNeedsBb(p->scoreBb->isChecked());
    c.setNeedsEb(p->scoreEb->isChecked());
    // checkedId is -1 when no button of the group is checked, and this is stored as 0.
    c.setOctBb(std::max(0, p->bbOct->checkedId()));
    c.setOctEb(std::max(0, p->ebOct->checkedId()));
}

// Hands over the whole working list, deletions and new order included. Without a document the
// edits are dropped.
void KxLeadSheet::memorize() {
    if (!_document) return;
    _document->setLilyConfigs(_lilyConfigs);
    _document->undoManager()->setActionName(tr("save Lilypond Configuration").toStdString());
}

// Closes the session and, despite its name, keeps the edits: a changed list goes to the document
// first. The list is cleared only after that, and the pointers into it are reset. It does nothing
// during a run.
void KxLeadSheet::cancel() {
    if (_running) return;
    if (_didChange) memorize();
    _didChange = false;
    _lilyConfig = nullptr;
    _selectedLilySentence = nullptr;
    _verifyStaff = nullptr;
    _lilyConfigs.clear();
    _panel->hide();
}

// ---- Entries ----

void KxLeadSheet::selectEntryRow(int row) {
    // Shows the details of one entry, or hides them for a row of -1. The pointer is reset first,
    // so a row out of range ends with no selection and an empty table of alternatives.
    _selectedLilySentence = nullptr;
    _panel->lilyInfoBox->setVisible(false);
    if (_lilyConfig && row >= 0 && row < int(_lilyConfig->lilyArray().size())) {
        _selectedLilySentence = _lilyConfig->lilyArray()[std::size_t(row)].get();
        const int count = _selectedLilySentence->repeatcount();
        const int item = _panel->repeatcount->findData(count);
        // findData gives -1 for a count the pop-up does not offer, and the first item is shown
        // then.
        _panel->repeatcount->setCurrentIndex(std::max(0, item));
        _panel->lilyInfoBox->setVisible(true);
        _panel->repeatBox->setVisible(count > 1);
    }
    reloadInfos();
}

// Checks and applies one pop-up value for an entry or an alternative, as both are LilyInfo
// objects. An entry without a source sentence counts as having no bars: start and end are then
// refused, and the marks accept only 0.
bool KxLeadSheet::editEntry(LilyInfo& entry, const QString& column, int value) {
    const int bars = entry.sourceSentence() ? entry.sourceSentence()->noOfBars() : 0;
    auto refuse = [] {
        vd::Beep::beep();
        return false;
    };
    if (column == "start") {
        // Bars count from 0 and the start may equal the end, which gives a single bar. With 8 bars
        // and an end of 5, a start of 0 to 5 is accepted and 6 is refused.
        if (value < 0 || value >= bars || value > entry.endBar()) return refuse();
        entry.setStartBar(value);
    } else if (column == "end") {
        if (value < 0 || value >= bars || value < entry.startBar()) return refuse();
        entry.setEndBar(value);
    } else if (column == "auftakt") {
        entry.setAuftakt(value ? 1 : 0);
    } else {
        const Mark* mark = nullptr;
        for (const auto& m : kMarks)
            if (column == m.column) mark = &m;
        // Marks count bars from 1 and keep 0 for none, so unlike start and end they may equal the
        // number of bars.
        if (!mark || value < 0 || value > bars) return refuse();
        (entry.*mark->set)(value);
    }
    didChangeConfiguration();
    return true;
}

bool KxLeadSheet::setLilyDataValue(int row, const QString& column, int value) {
    if (!_lilyConfig || row < 0 || row >= int(_lilyConfig->lilyArray().size())) return false;
    const bool ok = editEntry(*_lilyConfig->lilyArray()[std::size_t(row)], column, value);
    // Reloads after a refusal too: the pop-up already shows the refused choice and has to go back
    // to the stored value.
    reloadEntries();
    return ok;
}

bool KxLeadSheet::setLilyInfoValue(int row, const QString& column, int value) {
    if (!_selectedLilySentence || row < 0 || row >= int(_selectedLilySentence->alternatives().size())) return false;
    const bool ok = editEntry(*_selectedLilySentence->alternatives()[std::size_t(row)], column, value);
    // As in setLilyDataValue, a refused choice is undone by rebuilding the rows from the stored
    // values.
    reloadInfos();
    return ok;
}

// The label is stored as typed. No reload is needed, since the cell already shows the new text.
bool KxLeadSheet::setRepeatID(int row, const QString& label) {
    if (!_selectedLilySentence || row < 0 || row >= int(_selectedLilySentence->alternatives().size())) return false;
    auto& alternative = *_selectedLilySentence->alternatives()[std::size_t(row)];
    if (label.toStdString() != text(alternative.repeatID())) {
        alternative.setRepeatID(label.toStdString());
        didChangeConfiguration();
    }
    return true;
}

// Sets how often the selected entry is played, held between 1 and kMaxRepeatCount, and then moves
// the pop-up to the count the entry really has. Both tables are rebuilt, because the entry's
// "repeat" column depends on the count.
void KxLeadSheet::setRepeatcont(int count) {
    if (!_selectedLilySentence) return;
    _selectedLilySentence->setRepeatcount(std::clamp(count, 1, LilyInfo::kMaxRepeatCount));
    const int item = _panel->repeatcount->findData(_selectedLilySentence->repeatcount());
    if (item >= 0) _panel->repeatcount->setCurrentIndex(item);
    _panel->repeatBox->setVisible(count >= 2);
    reloadEntries();
    reloadInfos();
    didChangeConfiguration();
}

// ---- Staves ----

bool KxLeadSheet::setStaffValue(int row, const QString& column, int value) {
    // Which columns may be changed depends on the staff's type: tracks, dynamics and articulations
    // on a melody staff, the shift on a ChordCompornent staff. Anything else, an unknown column
    // included, is refused.
    if (!_lilyConfig || row < 0 || row >= int(_lilyConfig->lilyStaffArray().size())) return false;
    LilyStaff& staff = *_lilyConfig->lilyStaffArray()[std::size_t(row)];
    // Rebuilding the table puts the pop-up or check box back to the stored value, since it has
    // already moved to the refused one.
    auto refuse = [this] {
        vd::Beep::beep();
        reloadStaves();
        return false;
    };
    const bool melody = staff.type() == LilyStaff::kMelody;
    if (column == "melody" || column == "left") {
        if (!melody || value < 0 || value > 32) return refuse();
        if (column == "melody") staff.setMelodyTrack(value);
        else staff.setLeftHandTrack(value);
        reloadStaves();
        didChangeConfiguration();
        // The names in the verify table are looked up by the staff's tracks, so a new track
        // changes them, and with them whether a name can be sent.
        updateVerify();
        return true;
    }
    if (column == "dynamics" || column == "articulations") {
        if (!melody) return refuse();
        if (column == "dynamics") staff.setWithDynamics(value != 0);
        else staff.setWithArticulations(value != 0);
    } else if (column == "shift") {
        if (staff.type() != LilyStaff::kChordCompornent || value < 0 || value > 2) return refuse();
        // The pop-up offers -1, 0 and 1 at the indexes 0 to 2, so index 2 is stored as a shift of
        // 1. reloadStaves adds the 1 back.
        staff.setOctShift(value - 1);
    } else {
        return refuse();
    }
    reloadStaves();
    didChangeConfiguration();
    return true;
}

bool KxLeadSheet::setStaffInstrument(int row, const QString& name) {
    if (!_lilyConfig || row < 0 || row >= int(_lilyConfig->lilyStaffArray().size())) return false;
    LilyStaff& staff = *_lilyConfig->lilyStaffArray()[std::size_t(row)];
    if (name.toStdString() != text(staff.instrumentName())) {
        staff.setInstrumentName(name.toStdString());
        didChangeConfiguration();
    }
    return true;
}

// Takes a track number counted from 0. The callers pass the staff's number less one, so a staff
// without a track arrives as -1 and gives nothing, as do a missing track and one whose view type
// is not 0.
std::optional<std::string> KxLeadSheet::trackNameAtNumber(int part, const KxSentence& sentence) {
    if (part < 0) return std::nullopt;
    const KxTrack* track = sentence.instrumentByTrackNumber(part);
    if (!track || track->viewType() != 0) return std::nullopt;
    return track->title();
}

// Lists the source sentences of the open configuration once each, in order of first use: entry A
// with the alternatives C and B, followed by entry B, gives A, C, B. Rows of the verify table are
// indexes into this list, so the methods that read a row have to build it the same way.
std::vector<KxSentence*> KxLeadSheet::verifySentences() const {
    std::vector<KxSentence*> list;
    if (!_lilyConfig) return list;
    auto add = [&](const LilyInfo& e) {
        KxSentence* s = e.sourceSentence().get();
        if (s && std::find(list.begin(), list.end(), s) == list.end()) list.push_back(s);
    };
    for (const auto& entry : _lilyConfig->lilyArray()) {
        add(*entry);
        for (const auto& alternative : entry->alternatives()) add(*alternative);
    }
    return list;
}

// The table is rebuilt before its row is read, because the number of rows may have changed. A name
// can be sent only when a staff and a sentence are selected and the melody track has a name there;
// the left hand plays no part.
void KxLeadSheet::updateVerify() {
    reloadVerify();
    const int row = _panel->verifyTable->selectionModel()->hasSelection() ? _panel->verifyTable->currentRow() : -1;
    const auto sentences = verifySentences();
    bool enable = _verifyStaff && row >= 0 && row < int(sentences.size()) &&
                  trackNameAtNumber(_verifyStaff->melodyTrack() - 1, *sentences[std::size_t(row)]).has_value();
    _panel->sendName->setEnabled(enable);
}

// Copies the melody track's title from the selected sentence to the selected staff as its
// instrument name. The conditions of updateVerify are tested again, so a call that does not come
// from the button does no harm.
void KxLeadSheet::sendName() {
    const int row = _panel->verifyTable->selectionModel()->hasSelection() ? _panel->verifyTable->currentRow() : -1;
    const auto sentences = verifySentences();
    if (!_verifyStaff || row < 0 || row >= int(sentences.size())) return;
    auto name = trackNameAtNumber(_verifyStaff->melodyTrack() - 1, *sentences[std::size_t(row)]);
    if (!name) return;
    _verifyStaff->setInstrumentName(*name);
    reloadStaves();
    didChangeConfiguration();
}

// ---- Drops and deletes ----

bool KxLeadSheet::dropOn(LilyTableView* table, const std::string& type, const KxTableRows::Run& run, int row,
                         bool perform) {
    // Answers whether a drop is allowed and, with perform set, carries it out. There are three
    // kinds: rows moved within their own table, sentences dropped as entries or alternatives, and
    // staff templates dropped as new staves. Other combinations of table and drag type are
    // refused.
    LilyExportPanel* p = _panel;
    const bool own = (table == p->configTable && type == kConfigDrag) ||
                     (table == p->lilyDataTable && type == kLilyDrag) ||
                     (table == p->lilyInfoTable && type == kInfoDrag) || (table == p->staffTable && type == kStaffDrag);
    // A row equal to the row count is valid and means below the last row.
    if (row < 0 || row > table->rowCount()) return false;
    if (own) {
        if (!KxTableRows::dropMovesRun(run, row) || run.first + run.count > table->rowCount()) return false;
        // Everything up to here only tests, so asking whether a drop is possible changes nothing.
        // The other kinds of drop keep the same order.
        if (!perform) return true;
        if (table == p->configTable) {
            reOrder(_lilyConfigs, run, row);
            // A move closes the open configuration, so didChangeConfiguration below only marks the
            // change and copies no fields.
            _lilyConfig = nullptr;
            p->lilyConfigBox->setVisible(false);
            p->duplicateButton->setEnabled(false);
            reloadConfigs();
        } else if (table == p->lilyDataTable) {
            auto list = _lilyConfig->lilyArray();
            reOrder(list, run, row);
            _lilyConfig->setLilyArray(std::move(list));
            // After the move the selected row number may belong to another entry, so the details
            // are closed instead of showing an entry that is no longer highlighted.
            _selectedLilySentence = nullptr;
            p->lilyInfoBox->setVisible(false);
            reloadEntries();
            reloadInfos();
            reloadVerify();
        } else if (table == p->lilyInfoTable) {
            auto list = _selectedLilySentence->alternatives();
            reOrder(list, run, row);
            _selectedLilySentence->setAlternatives(std::move(list));
            reloadInfos();
            reloadVerify();
        } else {
            auto list = _lilyConfig->lilyStaffArray();
            reOrder(list, run, row);
            _lilyConfig->setLilyStaffArray(std::move(list));
            _verifyStaff = nullptr;
            reloadStaves();
            updateVerify();
        }
        table->clearSelection();
        didChangeConfiguration();
        return true;
    }

    if (type == kSentenceDrag && (table == p->lilyDataTable || table == p->lilyInfoTable)) {
        if (!_document || !_lilyConfig) return false;
        // The run counts rows of the document's sentence list, so it is checked against that list
        // and not against the table it lands on.
        const auto& sentences = _document->sentences();
        if (run.first + run.count > int(sentences.size())) return false;
        if (table == p->lilyInfoTable) {
            // The whole drop must fit under the repeat count (none without a repeat).
            if (!_selectedLilySentence || _selectedLilySentence->repeatcount() < 2 ||
                int(_selectedLilySentence->alternatives().size()) + run.count > _selectedLilySentence->repeatcount())
                return false;
        }
        // The limit tested above is the repeat count: with a count of 3 and two alternatives
        // present, one more sentence fits, and a run of two is refused as a whole.
        if (!perform) return true;
        for (int i = run.first; i < run.first + run.count; ++i) {
            auto entry = std::make_shared<LilyInfo>(sentences[std::size_t(i)]);
            if (table == p->lilyDataTable) {
                auto list = _lilyConfig->lilyArray();
                list.insert(row < int(list.size()) ? list.begin() + row : list.end(), entry);
                _lilyConfig->setLilyArray(std::move(list));
            } else {
                auto list = _selectedLilySentence->alternatives();
                list.insert(row < int(list.size()) ? list.begin() + row : list.end(), entry);
                _selectedLilySentence->setAlternatives(std::move(list));
            }
            didChangeConfiguration();
        }
        if (table == p->lilyDataTable) {
            // The entry table is about to be rebuilt, and no entry stays selected across the
            // insertion. A drop on the alternatives keeps the selected entry, as it belongs to it.
            _selectedLilySentence = nullptr;
            p->lilyInfoBox->setVisible(false);
            reloadEntries();
        }
        table->clearSelection();
        reloadInfos();
        reloadVerify();
        return true;
    }

    if (type == kTemplateDrag && table == p->staffTable) {
        if (!_lilyConfig || run.first + run.count > int(LilyStaff::templates().size())) return false;
        if (!perform) return true;
        for (int i = run.first; i < run.first + run.count; ++i) {
            auto staffs = _lilyConfig->lilyStaffArray();
            // The number is taken from the count before the insertion: the third staff is named
            // "staff-03" and, as a melody staff, gets the instrument "inst-03", wherever it is
            // dropped.
            const int number = int(staffs.size()) + 1;
            // Only the type is taken from the template. The new staff is an object of its own, so
            // editing it leaves the template as it was.
            auto staff = std::make_shared<LilyStaff>(LilyStaff::templates()[std::size_t(i)]->type(),
                                                     QString::asprintf("staff-%02d", number).toStdString());
            if (staff->type() == LilyStaff::kMelody) {
                staff->setInstrumentName(QString::asprintf("inst-%02d", number).toStdString());
                staff->setWithDynamics(true);
                staff->setWithArticulations(true);
            } else if (staff->type() == LilyStaff::kChordCompornent) {
                staff->setInstrumentName(std::string("Chord"));
            }
            staffs.insert(row < int(staffs.size()) ? staffs.begin() + row : staffs.end(), staff);
            _lilyConfig->setLilyStaffArray(std::move(staffs));
            didChangeConfiguration();
        }
        // Reset before updateVerify, so the verify table shows no track names until a staff is
        // selected again.
        _verifyStaff = nullptr;
        table->clearSelection();
        reloadStaves();
        updateVerify();
        return true;
    }
    return false;
}

// Removes the current row from the list behind the table, then rebuilds the table. A change is
// marked at the end, unless nothing is selected or the object owning the list is not there.
void KxLeadSheet::deleteSelected(LilyTableView* table) {
    LilyExportPanel* p = _panel;
    if (!table->selectionModel()->hasSelection()) return;
    const int row = table->currentRow();
    // Takes the list by value, so the setters receive an edited copy and the original is not
    // changed halfway. A row out of range gives the list back as it was.
    auto removeAt = [row](auto list) {
        if (row >= 0 && row < int(list.size())) list.erase(list.begin() + row);
        return list;
    };
    if (table == p->configTable) {
        if (row < 0 || row >= int(_lilyConfigs.size())) return;
        _lilyConfigs.erase(_lilyConfigs.begin() + row);
        reloadConfigs();
        table->clearSelection();
        // Has to run before didChangeConfiguration: _lilyConfig may still point to the erased
        // configuration, and the fields would be written into it.
        selectConfigRow(-1);
    } else if (table == p->lilyDataTable && _lilyConfig) {
        _lilyConfig->setLilyArray(removeAt(_lilyConfig->lilyArray()));
        reloadEntries();
        table->clearSelection();
        // Drops the pointer to the entry that was just removed and empties the table of its
        // alternatives.
        selectEntryRow(-1);
        reloadVerify();
    } else if (table == p->lilyInfoTable && _selectedLilySentence) {
        _selectedLilySentence->setAlternatives(removeAt(_selectedLilySentence->alternatives()));
        reloadInfos();
        table->clearSelection();
        reloadVerify();
    } else if (table == p->staffTable && _lilyConfig) {
        _lilyConfig->setLilyStaffArray(removeAt(_lilyConfig->lilyStaffArray()));
        // The pointer may name the removed staff, and updateVerify reads its tracks, so it is
        // reset first.
        _verifyStaff = nullptr;
        reloadStaves();
        table->clearSelection();
        updateVerify();
    } else {
        return;
    }
    didChangeConfiguration();
}

// ---- Tables ----

void KxLeadSheet::later(std::function<void()> fn) {
    // Runs the function from the event loop, after the current signal has returned. Edits come
    // from widgets inside table cells, and the reload that follows deletes those widgets; done
    // directly, a combo box would be destroyed while still emitting. Qt drops the call if this
    // object is gone by then.
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

// Like the other reload methods, it sets _reloading while it fills the table, so its own changes
// are not taken for edits. The flag is not counted, so one reload must not call another: the inner
// one would clear it too early.
void KxLeadSheet::reloadConfigs() {
    _reloading = true;
    auto* t = _panel->configTable;
    t->clearSelection();
    t->setRowCount(int(_lilyConfigs.size()));
    for (int r = 0; r < int(_lilyConfigs.size()); ++r) {
        auto* item = textItem(configTitle(r), true);
        item->setForeground(Qt::blue);
        t->setItem(r, 0, item);
    }
    // The configuration being edited stays the selected row.
    for (int r = 0; r < int(_lilyConfigs.size()); ++r)
        if (_lilyConfigs[std::size_t(r)].get() == _lilyConfig) t->selectRow(r);
    _reloading = false;
}

void KxLeadSheet::reloadSentences() {
    _reloading = true;
    auto* t = _panel->sentenceTable;
    // Without a document the table is emptied, which is how setMainWindow clears it.
    const auto count = _document ? _document->sentences().size() : 0;
    t->setRowCount(int(count));
    for (std::size_t r = 0; r < count; ++r)
        t->setItem(int(r), 0, textItem(QString::fromStdString(_document->sentences()[r]->sentenceName())));
    _reloading = false;
}

// Needs no _reloading guard, as connectPanel connects no selection or edit handler to this table.
// The templates are fixed, so one call from the constructor is enough.
void KxLeadSheet::reloadTemplates() {
    auto* t = _panel->templateStaffTable;
    const auto& templates = LilyStaff::templates();
    t->setRowCount(int(templates.size()));
    for (std::size_t r = 0; r < templates.size(); ++r)
        t->setItem(int(r), 0, textItem(QString::fromStdString(text(templates[r]->name()))));
}

// Fills a row of either entry table. Both share the sentence, staff, start, end and mark columns;
// an alternative adds its repeatID, a main entry the auftakt and repeat columns. isAlternative
// also decides which setter receives an edit.
void KxLeadSheet::fillEntryRow(QTableWidget* t, int row, LilyInfo& entry, bool isAlternative) {
    const int bars = entry.sourceSentence() ? entry.sourceSentence()->noOfBars() : 0;
    auto cell = [&](const char* id) { return columnOf(t, id); };
    auto popUp = [&](const char* id, const QStringList& items, int value) {
        auto* box = new QComboBox;
        box->setFont(QFont("Times", 11));
        box->addItems(items);
        box->setCurrentIndex(value);
        const QString column = id;
        // Captures the row and column instead of the entry, because the call is delayed and the
        // entry could be gone by then. The setters check the row again.
        connect(box, &QComboBox::activated, this, [this, row, column, isAlternative](int index) {
            later([=, this] {
                if (isAlternative) setLilyInfoValue(row, column, index);
                else setLilyDataValue(row, column, index);
            });
        });
        t->setCellWidget(row, cell(id), box);
        // The blank item under the widget gives the cell the usual flags: it can be selected and
        // dragged but not typed into.
        t->setItem(row, cell(id), textItem(QString()));
    };
    const KxSentence* s = entry.sourceSentence().get();
    t->setItem(row, cell("sentence"), textItem(s ? QString::fromStdString(s->sentenceName()) : QString()));
    t->setItem(row, cell("staff"),
               textItem(entry.selectedStaff() ? QString::fromStdString(entry.selectedStaff()->title()) : QString()));
    popUp("start", barItems(bars, false), entry.startBar());
    popUp("end", barItems(bars, false), entry.endBar());
    for (const auto& m : kMarks) popUp(m.column, barItems(bars, true), (entry.*m.get)());
    if (isAlternative) {
        t->setItem(row, cell("repeatID"), textItem(QString::fromStdString(text(entry.repeatID())), true));
        return;
    }
    auto* check = new QCheckBox;
    check->setChecked(entry.auftakt() != 0);
    connect(check, &QCheckBox::clicked, this,
            [this, row](bool on) { later([=, this] { setLilyDataValue(row, "auftakt", on ? 1 : 0); }); });
    t->setCellWidget(row, cell("auftakt"), check);
    t->setItem(row, cell("auftakt"), textItem(QString()));
    t->setItem(row, cell("repeat"), textItem(entry.repeatcount() >= 2 ? "YES" : ""));
}

void KxLeadSheet::reloadEntries() {
    _reloading = true;
    auto* t = _panel->lilyDataTable;
    // Read before the rows are removed, as that clears the selection. The row is selected again
    // only if it still holds the selected entry, so after a move or deletion the highlight does
    // not jump to another one.
    const int selected = t->selectionModel()->hasSelection() ? t->currentRow() : -1;
    // Going through zero rows deletes all the old cell widgets with their connections, whose
    // captured row numbers may no longer be right.
    t->setRowCount(0);
    if (_lilyConfig) {
        const auto& list = _lilyConfig->lilyArray();
        t->setRowCount(int(list.size()));
        for (int r = 0; r < int(list.size()); ++r) fillEntryRow(t, r, *list[std::size_t(r)], false);
        if (selected >= 0 && selected < int(list.size()) && _selectedLilySentence == list[std::size_t(selected)].get())
            t->selectRow(selected);
    }
    _reloading = false;
}

// Shows the alternatives of the selected entry, or an empty table when none is selected. The row
// selection is not restored.
void KxLeadSheet::reloadInfos() {
    _reloading = true;
    auto* t = _panel->lilyInfoTable;
    t->setRowCount(0);
    if (_selectedLilySentence) {
        const auto& list = _selectedLilySentence->alternatives();
        t->setRowCount(int(list.size()));
        for (int r = 0; r < int(list.size()); ++r) fillEntryRow(t, r, *list[std::size_t(r)], true);
    }
    _reloading = false;
}

// Rebuilds the rows from the stored staves, which also undoes a refused pop-up choice. The
// selected row returns only if it still holds _verifyStaff.
void KxLeadSheet::reloadStaves() {
    _reloading = true;
    auto* t = _panel->staffTable;
    const int selected = t->selectionModel()->hasSelection() ? t->currentRow() : -1;
    t->setRowCount(0);
    if (_lilyConfig) {
        const auto& list = _lilyConfig->lilyStaffArray();
        t->setRowCount(int(list.size()));
        for (int r = 0; r < int(list.size()); ++r) {
            const LilyStaff& s = *list[std::size_t(r)];
            auto cell = [&](const char* id) { return columnOf(t, id); };
            t->setItem(r, cell("name"), textItem(QString::fromStdString(text(s.name()))));
            t->setItem(r, cell("type"), textItem(staffTypeName(s.type())));
            auto* instrument = textItem(QString::fromStdString(text(s.instrumentName())), true);
            instrument->setForeground(Qt::blue);
            t->setItem(r, cell("instrument"), instrument);
            auto popUp = [&](const char* id, const QStringList& items, int value) {
                auto* box = new QComboBox;
                box->setFont(QFont("Times", 11));
                box->addItems(items);
                box->setCurrentIndex(value);
                const QString column = id;
                // The delayed call carries the row and column, and setStaffValue checks both again
                // when it runs.
                connect(box, &QComboBox::activated, this,
                        [this, r, column](int index) { later([=, this] { setStaffValue(r, column, index); }); });
                t->setCellWidget(r, cell(id), box);
                t->setItem(r, cell(id), textItem(QString()));
            };
            popUp("melody", partItems(), s.melodyTrack());
            popUp("left", partItems(), s.leftHandTrack());
            // The shift runs from -1 to 1 and pop-up indexes from 0, so a shift of 0 selects index
            // 1.
            popUp("shift", {QString::asprintf("%2d", -1), QString::asprintf("%2d", 0), QString::asprintf("%2d", 1)},
                  s.octShift() + 1);
            auto check = [&](const char* id, bool on) {
                auto* box = new QCheckBox;
                box->setChecked(on);
                const QString column = id;
                connect(box, &QCheckBox::clicked, this,
                        [this, r, column](bool v) { later([=, this] { setStaffValue(r, column, v ? 1 : 0); }); });
                t->setCellWidget(r, cell(id), box);
                t->setItem(r, cell(id), textItem(QString()));
            };
            check("dynamics", s.withDynamics());
            check("articulations", s.withArticulations());
        }
        if (selected >= 0 && selected < int(list.size()) && _verifyStaff == list[std::size_t(selected)].get())
            t->selectRow(selected);
    }
    _reloading = false;
}

// Shows for each sentence which tracks the selected staff would take there. The selection is kept
// by row number.
void KxLeadSheet::reloadVerify() {
    _reloading = true;
    auto* t = _panel->verifyTable;
    const int selected = t->selectionModel()->hasSelection() ? t->currentRow() : -1;
    const auto sentences = verifySentences();
    t->setRowCount(int(sentences.size()));
    // "---" stands for no selected staff, no track chosen on it, or no usable track with that
    // number in the sentence.
    auto name = [this](int track, const KxSentence& s) {
        auto n = _verifyStaff ? trackNameAtNumber(track - 1, s) : std::nullopt;
        return n ? QString::fromStdString(*n) : QString("---");
    };
    for (int r = 0; r < int(sentences.size()); ++r) {
        const KxSentence& s = *sentences[std::size_t(r)];
        t->setItem(r, 0, textItem(QString::fromStdString(s.sentenceName())));
        t->setItem(r, 1, textItem(name(_verifyStaff ? _verifyStaff->melodyTrack() : 0, s)));
        t->setItem(r, 2, textItem(name(_verifyStaff ? _verifyStaff->leftHandTrack() : 0, s)));
    }
    if (selected >= 0 && selected < int(sentences.size())) t->selectRow(selected);
    _reloading = false;
}

// ---- The export ----

void KxLeadSheet::setRunButtons(bool running) {
    // Export also needs an open configuration. The print button is left alone, since it depends on
    // the result of the run and not on its state.
    _panel->exec->setEnabled(!running && _lilyConfig);
    _panel->returnButton->setEnabled(!running);
    _panel->stop->setEnabled(running);
}

// Takes the export from the button to the running worker: it asks for a folder, writes the
// LilyPond files, looks for the tools and starts the thread. Each way out before the thread calls
// setRunButtons(false), because the buttons are turned off first. A failed write or missing tools
// also emits runFinished(false); a cancelled folder choice emits nothing.
void KxLeadSheet::exec() {
    if (_running || !_lilyConfig) return;
    LilyExportPanel* p = _panel;
    p->exec->setEnabled(false);
    p->returnButton->setEnabled(false);
    p->print->setEnabled(false);
    const QString name = QString::fromStdString(LilyExportRun::proposedFolderName(
        p->title->text().toStdString(), text(_lilyConfig->configName())));
    QString start = QString::fromStdString(MyPreferences::sharedInstance().stringForKey(MyPreferences::kLilyDir));
    if (start.isEmpty()) start = QDir::homePath();
    std::optional<std::string> chosen;
    // A chooser that has been set takes the place of the file dialog, so the export can run
    // without a user.
    if (_chooser) {
        chosen = _chooser(start, name);
    } else {
        const QString path = QFileDialog::getSaveFileName(p, tr("Export"), start + "/" + name, QString(), nullptr,
                                                          QFileDialog::ShowDirsOnly);
        if (!path.isEmpty()) chosen = path.toStdString();
    }
    if (!chosen) {
        setRunButtons(false);
        return;
    }
    // Kept for printPreview, which starts in the folder of the latest export.
    _dirname = *chosen;

    std::string error;
    // The values come from the configuration, not from the panel, which works because
    // didChangeConfiguration has already copied each edit there.
    const auto values = LilyScoreWriter::valuesFor(*_lilyConfig, _document ? _document->displayName() : "");
    const LilyExportRun::Scores scores{_lilyConfig->needsC(), _lilyConfig->needsBb(), _lilyConfig->needsEb()};
    p->logView->clear();
    if (!_run.writeFiles(*_lilyConfig, values, scores, _lily_main_text, _dirname, &error)) {
        _lastOutcome = {};
        _lastOutcome.failures.push_back(error);
        p->status->setText(QString::fromStdString(_lastOutcome.summary()));
        setRunButtons(false);
        emit runFinished(false);
        return;
    }
    // Looked up only after the files are written, so they are in the folder even when LilyPond is
    // not installed.
    const auto tools = LilyExportRun::findTools(_toolPath);
    if (!tools) {
        appendLog(LilyExportRun::kStartMarker);
        appendLog(LilyExportRun::kEndMarker);
        _lastOutcome = {};
        _lastOutcome.failures.push_back("LilyPond is not installed");
        p->status->setText(QString::fromStdString(_lastOutcome.summary()));
        setRunButtons(false);
        openAlert(tr("launch LilyPond"), QString("%1 %2").arg(LilyExportRun::kLilypond, tr("can't launch")));
        emit runFinished(false);
        return;
    }

    // Both flags are set before the thread starts. Clearing _cancel later could wipe out a stop
    // request made in between, and one left set from the last run would end this one.
    _running = true;
    _cancel = false;
    // A fresh decoder forgets a character left incomplete at the end of the previous run's output.
    _decoder = QStringDecoder(QStringDecoder::Utf8);
    p->status->setText(tr("LilyPond is running…"));
    setRunButtons(true);
    auto runner = _runner ? _runner : std::make_shared<vd::PosixProcessRunner>();
    // Assigning to a std::thread that is still joinable ends the program, so any earlier worker is
    // joined first.
    joinWorker();
    _logTail.clear();
    // The runner, tools, time limit and _run are captured as copies, so the worker does not depend
    // on later changes to them. It shares _cancel and _logTail with the main thread through this
    // object, which therefore has to outlive it.
    _worker = std::thread([this, runner, tools = *tools, limit = _timeLimit, run = _run] {
        // Output only wakes the main thread when it has taken the last: a
        // tool printing faster than the log is drawn never queues more than
        // the tail.
        auto outcome = run.launchLilypond(*runner, tools, limit, &_cancel, [this](const std::string& piece) {
            if (_logTail.add(piece))
                QMetaObject::invokeMethod(this, [this] { showNewOutput(); }, Qt::QueuedConnection);
        });
        // Queued after the output calls, so finishRun comes after them and on the main thread,
        // where it may touch widgets.
        QMetaObject::invokeMethod(
            this, [this, outcome] { finishRun(outcome); }, Qt::QueuedConnection);
    });
}

// Closes an alert that is still up, so that two never stand together. open returns at once, so the
// caller goes on while the alert is shown, and the box deletes itself when closed.
void KxLeadSheet::openAlert(const QString& title, const QString& text) {
    if (_alert) _alert->close();
    _alert = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, _panel);
    _alert->setAttribute(Qt::WA_DeleteOnClose);
    _alert->setWindowModality(Qt::WindowModal);
    _alert->open();
}

void KxLeadSheet::appendLog(const QString& piece) {
    QPlainTextEdit* log = _panel->logView;
    // A separate cursor is used, so the text lands at the end wherever the user has placed the
    // view's own cursor.
    QTextCursor cursor(log->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(piece);
    log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum());
}

// Moves what has gathered in _logTail to the log, on the main thread. The text is either added to
// what is shown or, when older output was cut, replaces it. A call that finds nothing new does
// nothing.
void KxLeadSheet::showNewOutput() {
    auto taken = _logTail.take();
    const QByteArray bytes(taken.text.data(), qsizetype(taken.text.size()));
    if (!taken.replace) {
        // The decoder remembers an incomplete character: if a piece ends after the first byte of a
        // two-byte character, the character appears with the next piece.
        if (!bytes.isEmpty()) appendLog(_decoder.decode(bytes));
        return;
    }
    // The tail begins where a character does; a character split at its end
    // is finished by the output that follows.
    _decoder = QStringDecoder(QStringDecoder::Utf8);
    QPlainTextEdit* log = _panel->logView;
    // The log starts with a note on how much was cut, followed by the part that was kept.
    log->setPlainText(QString::fromStdString(LilyLogTail::cutNote(taken.cutBytes)) + _decoder.decode(bytes));
    log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum());
}

// Ends a run on the main thread. The worker queued this call as its last act, so the join hardly
// waits, and after it nothing more is added to the tail.
void KxLeadSheet::finishRun(LilyExportRun::Outcome outcome) {
    joinWorker();
    // What the worker added after its last wake-up.
    showNewOutput();
    _running = false;
    _lastOutcome = std::move(outcome);
    _panel->status->setText(QString::fromStdString(_lastOutcome.summary()));
    setRunButtons(false);
    // Enabled only when the run produced a PDF, even if it failed in other respects.
    _panel->print->setEnabled(!_lastOutcome.pdfs.empty());
    // Emitted last, so a listener finds the outcome, the status text and the buttons already up to
    // date.
    emit runFinished(_lastOutcome.succeeded);
}

// Does nothing when there is no thread to join. Waiting here cannot lock up, because the worker
// only queues calls to the main thread and never waits for their result.
void KxLeadSheet::joinWorker() {
    if (_worker.joinable()) _worker.join();
}

// Only asks the worker to stop. The panel stays in its running state until finishRun arrives with
// the outcome.
void KxLeadSheet::stopRun() {
    if (_running) _cancel = true;
}

// Lets the user pick a PDF, starting in the last export's folder, and opens it with the desktop's
// viewer; printing is left to that program. Before a first export there is no folder, and nothing
// happens.
void KxLeadSheet::printPreview() {
    if (_dirname.empty()) return;
    const QString folder = QString::fromStdString(_dirname);
    std::optional<QString> file;
    if (_pdfChooser) {
        file = _pdfChooser(folder);
    } else {
        const QString chosen = QFileDialog::getOpenFileName(_panel, tr("Open PDF"), folder, tr("PDF (*.pdf)"));
        if (!chosen.isEmpty()) file = chosen;
    }
    if (!file) return;
    if (_pdfOpener) _pdfOpener(*file);
    else QDesktopServices::openUrl(QUrl::fromLocalFile(*file));
}
