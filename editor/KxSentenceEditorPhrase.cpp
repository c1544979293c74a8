// The sentence editor's phrase commands: saving the selected bars of an
// expert or rhythm row as a phrase file of the library, and turning the
// selected phrase containers of such a row into the notes they play.

#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QMainWindow>
#include <QMessageBox>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "editor/KxPhraseSaveAccessory.h"
#include "editor/KxSentenceEditor.h"
#include "midi/output/KxMIDIManager.h"
#include "model/KxContainer.h"
#include "model/KxPhraseLibrary.h"
#include "model/KxPhraseWriter.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "platform/Beep.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "views/KxExpertTrackView.h"
#include "views/KxTrackView.h"

namespace {

using RowClass = KxTrackView::RowClass;

QString tr(const char* text) { return QCoreApplication::translate("KxSentenceEditor", text); }

constexpr int kPhraseTypes = 6;

bool isPhraseRow(const KxTrackView* row) {
    return row && (row->rowClass() == RowClass::Expert || row->rowClass() == RowClass::Rhythm);
}

bool holdsPhraseContainer(const KxTrackView& row) {
    const auto& selected = row.selectedContainers();
    return std::any_of(selected.begin(), selected.end(), [](const std::shared_ptr<KxContainer>& c) {
        return c && c->containerClass() == KxContainerClass::Phrase;
    });
}

}  // namespace

int KxSentenceEditor::registPhraseTag(const vd::Command& command) {
    // The menus name the tag after the selector ("registPhrase:3"); a
    // command already split carries it as its tag.
    static const std::string selector = "registPhrase:";
    if (command.action.rfind(selector, 0) != 0) return -1;
    const std::string digits = command.action.substr(selector.size());
    if (digits.empty()) return command.tag;
    if (digits.size() != 1 || digits[0] < '0' || digits[0] > '9') return -1;
    return digits[0] - '0';
}

KxTrackView* KxSentenceEditor::phraseRow() const {
    // While the dialog shows, the row it was opened from: the dialog holds
    // the keyboard focus, and the editor's window cannot be used meanwhile.
    KxTrackView* row = _phraseSourceRow;
    if (row && row->instrument() && isWindowLoaded() &&
        row->window() == static_cast<QWidget*>(const_cast<KxSentenceEditor*>(this)->window()))
        return row;
    return focusedRow();
}

bool KxSentenceEditor::canRegistPhrase(int tag) const {
    if (tag < 0 || tag >= kPhraseTypes || !shownSentence()) return false;
    KxTrackView* row = focusedRow();
    return isPhraseRow(row) && row->selectedBars().location != 0 && !holdsPhraseContainer(*row);
}

bool KxSentenceEditor::canCapturePhrase() const {
    if (!shownSentence()) return false;
    KxTrackView* row = focusedRow();
    return isPhraseRow(row) && row->instrument()->isWriteEnabled() && holdsPhraseContainer(*row);
}

KxPhraseSaveAccessory* KxSentenceEditor::phraseSaveAccessory() {
    if (!o_saveAccessoryWin) o_saveAccessoryWin = std::make_unique<QWidget>();
    if (!o_saveAccessoryView) {
        o_saveAccessoryView = new KxPhraseSaveAccessory(o_saveAccessoryWin.get());
        auto* holder = new QVBoxLayout(o_saveAccessoryWin.get());
        holder->addWidget(o_saveAccessoryView);
    }
    return o_saveAccessoryView;
}

QFileDialog* KxSentenceEditor::phraseSavePanel() const { return _phraseSavePanel; }

void KxSentenceEditor::returnSaveAccessory() {
    if (!o_saveAccessoryView || !o_saveAccessoryWin || o_saveAccessoryView->parentWidget() == o_saveAccessoryWin.get())
        return;
    o_saveAccessoryView->setParent(o_saveAccessoryWin.get());
    if (auto* holder = o_saveAccessoryWin->layout()) holder->addWidget(o_saveAccessoryView);
}

void KxSentenceEditor::registPhrase(int tag) {
    if (!isWindowLoaded() || _closed || !canRegistPhrase(tag)) {
        vd::Beep::beep();
        return;
    }
    if (_phraseSavePanel) {
        _phraseSavePanel->raise();
        return;
    }
    _phraseSourceRow = focusedRow();

    const std::filesystem::path folder = KxPhraseLibrary::libraryFolder();
    std::error_code ec;
    // Without the folder the dialog starts where it can; a file that cannot
    // be written there is reported when it is saved.
    std::filesystem::create_directories(folder, ec);

    KxPhraseSaveAccessory* accessory = phraseSaveAccessory();
    accessory->prepare(tag);

    const QString extension = QString::fromLatin1(KxPhraseWriter::kExtensions[tag]);
    auto* panel = new QFileDialog(window(), tr("Save Phrase"));
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setNameFilter(tr("Phrase (*.%1)").arg(extension));
    panel->setDefaultSuffix(extension);
    panel->setDirectory(QString::fromStdString(folder.string()));
    panel->selectFile(QString());
    panel->setWindowModality(Qt::WindowModal);
    if (auto* grid = qobject_cast<QGridLayout*>(panel->layout()))
        grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
    else
        panel->layout()->addWidget(accessory);
    _phraseSavePanel = panel;
    // The holder goes with the editor, and the connection with it: a dialog
    // that outlives its editor ends without reaching it.
    QObject::connect(panel, &QDialog::finished, o_saveAccessoryWin.get(), [this, panel](int result) {
        const QStringList files = panel->selectedFiles();
        const std::string path = files.isEmpty() ? std::string() : files.front().toStdString();
        const QPointer<KxTrackView> row = _phraseSourceRow;
        savePhraseDidEnd(result == QDialog::Accepted ? 1 : 0, path);
        _phraseSavePanel = nullptr;
        panel->deleteLater();
        // The editor is key again, with the row that was saved from in focus.
        if (_closed || !isWindowLoaded()) return;
        window()->activateWindow();
        if (row && row->window() == window()) row->setFocus();
    });
    panel->open();
}

void KxSentenceEditor::savePhraseDidEnd(int returnCode, const std::string& path) {
    KxTrackView* row = phraseRow();
    _phraseSourceRow = nullptr;
    KxPhraseSaveAccessory* accessory = phraseSaveAccessory();
    struct GiveBack {
        KxSentenceEditor* editor;
        ~GiveBack() { editor->returnSaveAccessory(); }
    } giveBack{this};
    if (returnCode != 1 || _closed) return;

    KxSentence* sentence = shownSentence();
    const vd::Range bars = row ? row->selectedBars() : vd::Range{};
    if (!sentence || !isPhraseRow(row) || bars.location == 0 || bars.length <= 0) {
        vd::Beep::beep();
        return;
    }
    KxPhraseWriter::Settings settings;
    settings.phraseType = accessory->phraseType();
    settings.style = accessory->style();
    settings.instrumentType = KxPhraseWriter::instrumentTypeForPath(path);
    settings.program = settings.instrumentType > 1 ? accessory->programIndex()
                                                   : KxMIDIManager::drmPatchNoFromIndex(accessory->programIndex());
    settings.bank00 = accessory->bank00();
    settings.bank32 = accessory->bank32();
    settings.rehearsalKey = accessory->rehearsalKey();

    std::string error;
    KxPhraseWriter* writer = KxPhraseWriter::shared();
    const bool written = writer ? writer->writePhraseFile(*sentence, *row->instrument(), int(bars.location),
                                                          int(bars.length), settings, path, error)
                                : (error = "The phrase library is not available.", false);
    if (!written) {
        // Saving is the user's explicit request: a phrase that did not reach
        // the disk must not pass for saved.
        auto* box = new QMessageBox(QMessageBox::Warning, tr("Save Phrase"),
                                    tr("The phrase could not be saved as \"%1\".")
                                        .arg(QString::fromStdString(std::filesystem::path(path).filename().string())),
                                    QMessageBox::Ok, isWindowLoaded() ? window() : nullptr);
        box->setInformativeText(QString::fromStdString(error));
        box->setWindowModality(Qt::WindowModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    vd::NotificationCenter::defaultCenter().post(kPhraseDidSaveNotification);
}

void KxSentenceEditor::capturePhrase() {
    if (!canCapturePhrase()) {
        vd::Beep::beep();
        return;
    }
    auto* row = dynamic_cast<KxExpertTrackView*>(focusedRow());
    if (!row) return;
    row->capturePhrase();
    if (vd::UndoManager* undo = undoManager()) undo->setActionName(tr("Capture Phrase").toStdString());
}
