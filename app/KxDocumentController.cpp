/*
 * Keeps the application's open documents and takes them through creating, opening, saving,
 * reverting and closing, with the dialogs each step needs. New and opened documents both enter
 * through addDocument, and all three ways of saving end in saveToFile. Closing is split in two:
 * mayClose only asks the user, finishClosing only carries it out. _documents owns what is open,
 * and _closed holds closed windows and documents a little longer, until releaseClosed lets them
 * go. Most methods take raw pointers and turn to sharedDocument to learn whether a document is
 * still open.
 */
#include "app/KxDocumentController.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "app/KxDocumentBase.h"
#include "app/KxDocumentTypes.h"
#include "app/KxWindowController.h"
#include "platform/AtomicFile.h"
#include "platform/UserDefaults.h"
#include "platform/UserFolders.h"

namespace {

// Looks texts up under the fixed context "KxDocumentController"; translations filed under another
// context are not found.
QString tr(const char* text) { return QCoreApplication::translate("KxDocumentController", text); }

QString quoted(const std::string& name) { return QStringLiteral("\u201C%1\u201D").arg(QString::fromStdString(name)); }

QStringList toFilters(const std::vector<std::string>& filters) {
    QStringList list;
    for (const auto& f : filters) list << QString::fromStdString(f);
    return list;
}

// Made on first use and ended by the program (endShared) before the
// services its documents observe, never by a static destructor.
KxDocumentController* gShared = nullptr;

}  // namespace

KxDocumentController& KxDocumentController::sharedDocumentController() {
    if (!gShared) gShared = new KxDocumentController;
    return *gShared;
}

// The documents are discarded while gShared is still set, so code that asks for the shared
// controller during closing gets this one and not a fresh one. The pointer is null before the
// destructor runs. A later call to sharedDocumentController would make a new controller.
void KxDocumentController::endShared() {
    if (!gShared) return;
    gShared->discardAllDocuments();
    delete std::exchange(gShared, nullptr);
}

// _idle serves as the context object of the timer in keepUntilIdle: once it is destroyed, a
// pending call no longer fires, so the captured this is not used after the controller is gone.
KxDocumentController::KxDocumentController() : _idle(std::make_unique<QObject>()) {}

// A pending timer call dies with _idle, so whatever still waits in _closed is released here.
// Documents still open are not closed in any orderly way by this; endShared does that first.
KxDocumentController::~KxDocumentController() { releaseClosed(); }

// A window closed from inside its own close event must not be destroyed under
// it: what closes is let go when the event loop is back. The posted call
// holds nothing, so no document or window can be left inside an event that
// the application deletes at its end.
void KxDocumentController::keepUntilIdle(std::shared_ptr<void> object) {
    _closed.push_back(std::move(object));
    // A size of 1 means the list was empty before, so one call is posted for a whole batch.
    // Closing a document with two windows keeps three objects but posts a single timer. If the
    // list was emptied in the meantime, the call finds nothing to do.
    if (_closed.size() == 1) QTimer::singleShot(0, _idle.get(), [this] { releaseClosed(); });
}

void KxDocumentController::releaseClosed() {
    // In the order closed; a release may close (and keep) more.
    while (!_closed.empty()) {
        // The object leaves the list before it is destroyed. Its destructor may call
        // keepUntilIdle, which grows the vector, so neither an iterator nor a reference into it
        // may be held at that moment.
        std::shared_ptr<void> first = std::move(_closed.front());
        _closed.erase(_closed.begin());
        first.reset();
    }
}

// Closes everything without asking, so unsaved changes are dropped. It loops over a copy because
// finishClosing erases from _documents, and it releases at once since the event loop may not run
// again.
void KxDocumentController::discardAllDocuments() {
    for (const auto& doc : std::vector(_documents)) finishClosing(doc.get());
    releaseClosed();
}

// Tries the active window's document, then the one last made main, then the one added last. The
// steps after the first matter when a dialog or another window without a document is active. Null
// when none of them gives a document.
KxDocumentBase* KxDocumentController::currentDocument() const {
    if (auto* wc = windowControllerForWindow(QApplication::activeWindow()); wc && wc->document())
        return wc->document();
    if (auto main = _mainDocument.lock()) return main.get();
    return _documents.empty() ? nullptr : _documents.back().get();
}

// Compares canonical paths, so a symbolic link and its target count as the same document, as do
// "a/../b" and "b".
KxDocumentBase* KxDocumentController::documentForFileName(const QString& path) const {
    const QString wanted = QFileInfo(path).canonicalFilePath();
    // The canonical path of a missing file is empty. Without this return it would match an open
    // document whose own file has been deleted, since that one's path is empty too.
    if (wanted.isEmpty()) return nullptr;
    for (const auto& doc : _documents)
        if (!doc->fileName().empty() &&
            QFileInfo(QString::fromStdString(doc->fileName())).canonicalFilePath() == wanted)
            return doc.get();
    return nullptr;
}

// Only controllers still attached to an open document are found; for any other window the result
// is null.
KxWindowController* KxDocumentController::windowControllerForWindow(const QWidget* window) const {
    if (!window) return nullptr;
    for (const auto& doc : _documents)
        for (const auto& wc : doc->windowControllers())
            if (wc->isWindowLoaded() && wc->window() == window) return wc.get();
    return nullptr;
}

// The pointer is only compared, not dereferenced, so it may point to a document that is already
// gone. Null therefore means "not open", and callers also use the result to keep the document
// alive while they work.
std::shared_ptr<KxDocumentBase> KxDocumentController::sharedDocument(KxDocumentBase* document) const {
    for (const auto& doc : _documents)
        if (doc.get() == document) return doc;
    return nullptr;
}

// A controller without an open document leaves the previous main document in place.
void KxDocumentController::windowDidBecomeMain(KxWindowController* controller) {
    if (auto doc = sharedDocument(controller->document())) _mainDocument = doc;
}

// The document must be fully read and named before it comes here. markSaved at the end of the
// setup wipes an earlier markEdited, so anything that should leave the document edited has to
// follow this call.
void KxDocumentController::addDocument(const std::shared_ptr<KxDocumentBase>& document) {
    KxDocumentBase* raw = document.get();
    // The handler is stored in the document itself, so it captures a raw pointer; a shared one
    // would keep the document alive for good. finishClosing removes the handler again.
    raw->setEditedHandler([this, raw] {
        for (const auto& wc : raw->windowControllers()) wc->synchronizeWindowTitleWithDocumentName();
    });
    _documents.push_back(document);
    _mainDocument = document;
    document->makeWindowControllers();
    // Nothing done while the document was being read or set up is an edit.
    document->undoManager()->removeAllActions();
    document->markSaved();
    // Loops over a copy, so that the loop holds even if showing a window adds or removes a
    // controller.
    for (const auto& wc : std::vector(document->windowControllers())) wc->showWindow();
}

KxDocumentBase* KxDocumentController::newDocument() {
    if (!_factory) return nullptr;
    auto doc = _factory();
    if (!doc) return nullptr;
    doc->setFileType(KxDocumentTypes::kNativeType);
    // The count goes up only once a document exists, so a failed factory uses up no number. It is
    // shared with files opened as untitled and does not go down when a document closes: after
    // "Untitled 2" is closed the next one is "Untitled 3".
    doc->setUntitledNumber(++_untitledCount);
    addDocument(doc);
    return doc.get();
}

void KxDocumentController::openDocument() {
    QFileDialog dialog(QApplication::activeWindow(), tr("Open"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(toFilters(KxDocumentTypes::openNameFilters()));
    dialog.setDirectory(dialogFolder());
    if (dialog.exec() != QDialog::Accepted) return;
    if (!dialog.selectedFiles().isEmpty()) noteDialogFolder(dialog.selectedFiles().front());
    // Each file is opened on its own: one that fails shows its message, and the rest still open.
    for (const QString& path : dialog.selectedFiles()) openDocumentWithContentsOfFile(path);
}

// The remembered folder is used only while it still exists; after it come the documents folder and
// at last the home folder.
QString KxDocumentController::dialogFolder() {
    const QString last = QString::fromStdString(vd::UserDefaults::standard().stringForKey(kLastFolderKey));
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    const QString documents = QString::fromStdString(vd::UserFolders::documents());
    if (QFileInfo(documents).isDir()) return documents;
    return QString::fromStdString(vd::UserFolders::home());
}

void KxDocumentController::noteDialogFolder(const QString& file) {
    const QString folder = QFileInfo(file).absolutePath();
    if (folder.isEmpty()) return;
    vd::UserDefaults::standard().setString(kLastFolderKey, folder.toStdString());
}

// Fills data only on success; on failure it returns false with a reason for the user in error and
// leaves data alone.
bool KxDocumentController::readFile(const QString& path, std::vector<std::uint8_t>& data, QString& error) {
    QFileInfo info(path);
    if (!info.exists()) {
        error = tr("The file does not exist.");
        return false;
    }
    if (!info.isFile()) {
        error = tr("It is not a file.");
        return false;
    }
    // Turns away an oversized file before any of it is read into memory.
    if (info.size() > kMaxFileSize) {
        error = tr("The file is too large to be a Verdanto document.");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    // Read no more than the limit, whatever the file grew to since.
    QByteArray bytes = file.read(kMaxFileSize + 1);
    // A failed read can still return some bytes or none, so the error is checked before the bytes
    // are taken for the whole file.
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    // The read asked for one byte more than the limit. A file of exactly the limit therefore
    // passes, while a longer one yields limit + 1 bytes and is caught here.
    if (bytes.size() > kMaxFileSize) {
        error = tr("The file is too large to be a Verdanto document.");
        return false;
    }
    data.assign(bytes.begin(), bytes.end());
    return true;
}

// Returns the document now open for the path, or null. The new document joins _documents only
// after its data was read, so a failure on the way simply drops it and leaves the open documents,
// the recent list and the untitled count unchanged.
KxDocumentBase* KxDocumentController::openDocumentWithContentsOfFile(const QString& path) {
    // A file that is already open gets its windows shown again; a second document on the same file
    // could overwrite the first one's changes.
    if (auto* open = documentForFileName(path)) {
        for (const auto& wc : open->windowControllers()) wc->showWindow();
        return open;
    }
    const std::string name = QFileInfo(path).fileName().toStdString();
    const QString failed = tr("The document %1 could not be opened.").arg(quoted(name));
    const KxDocumentType* type = KxDocumentTypes::typeForFileName(path.toStdString());
    if (!type) {
        presentError(nullptr, failed, tr("Verdanto cannot open files of this type."));
        return nullptr;
    }
    std::vector<std::uint8_t> data;
    QString readError;
    if (!readFile(path, data, readError)) {
        presentError(nullptr, failed, readError);
        return nullptr;
    }
    if (!_factory) return nullptr;
    auto doc = _factory();
    if (!doc) return nullptr;
    std::string error;
    if (!doc->readFromData(data, type->name, error)) {
        presentError(nullptr, failed, QString::fromStdString(error));
        return nullptr;
    }
    // Only a native file gives its name to the document. With no file name, the first Save of any
    // other type goes through Save As.
    if (type->name == KxDocumentTypes::kNativeType) {
        doc->setFileName(QFileInfo(path).absoluteFilePath().toStdString());
        doc->setFileType(type->name);
    } else {
        // Other types open as a new native document, so that saving never
        // writes a song over the file it came from.
        doc->setFileType(KxDocumentTypes::kNativeType);
        doc->setUntitledNumber(++_untitledCount);
    }
    noteNewRecentDocumentPath(path);
    addDocument(doc);
    // Comes after addDocument for two reasons: addDocument marks the document saved, which would
    // undo the markEdited in here, and the message can then belong to the document's window.
    presentReadNotice(doc.get());
    return doc.get();
}

// Must run after markSaved, both on opening and on reverting. Taking the notice also clears it, so
// the message appears once.
void KxDocumentController::presentReadNotice(KxDocumentBase* document) const {
    const std::string notice = document->takeReadNotice();
    if (notice.empty()) return;
    // Saving the mended song is the user's decision, not a formality.
    document->markEdited();
    presentError(document, tr("The document %1 was damaged and has been mended.").arg(quoted(document->displayName())),
                 QString::fromStdString(notice));
}

// False means nothing was saved, be it through an error or a cancelled dialog; mayClose relies on
// this to keep the document open.
bool KxDocumentController::saveDocument(KxDocumentBase* document) {
    if (!document) return false;
    if (document->fileName().empty()) return saveDocumentAs(document);
    return saveToFile(document, QString::fromStdString(document->fileName()), document->fileType(),
                      SaveOperation::Save);
}

bool KxDocumentController::saveDocumentAs(KxDocumentBase* document) {
    if (!document) return false;
    // Dereferenced below without a check, so the type table must contain the native type.
    const KxDocumentType* native = KxDocumentTypes::typeNamed(KxDocumentTypes::kNativeType);
    QFileDialog dialog(sheetParent(document), tr("Save As"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QString::fromStdString(KxDocumentTypes::nameFilter(*native)));
    dialog.setDefaultSuffix(KxDocumentTypes::kNativeExtension);
    // A saved song is offered in its own folder.
    if (!document->fileName().empty()) {
        dialog.selectFile(QString::fromStdString(document->fileName()));
    } else {
        dialog.setDirectory(dialogFolder());
        dialog.selectFile(QString::fromStdString(document->displayName()) + "." + KxDocumentTypes::kNativeExtension);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    noteDialogFolder(dialog.selectedFiles().front());
    return saveToFile(document, dialog.selectedFiles().front(), KxDocumentTypes::kNativeType, SaveOperation::SaveAs);
}

// Writes a copy: the document keeps its file name, its type and its edited state, and the copy
// does not enter the recent list.
bool KxDocumentController::saveDocumentTo(KxDocumentBase* document) {
    if (!document) return false;
    std::vector<const KxDocumentType*> writable;
    QStringList filters;
    for (const auto& t : KxDocumentTypes::all())
        if (t.writable) {
            // Both lists grow together, so index i in filters names the type at index i in
            // writable. The lookup by chosen filter below depends on it.
            writable.push_back(&t);
            filters << QString::fromStdString(KxDocumentTypes::nameFilter(t));
        }
    QFileDialog dialog(sheetParent(document), tr("Save To"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    dialog.setDirectory(dialogFolder());
    dialog.selectFile(QString::fromStdString(document->displayName()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    QString path = dialog.selectedFiles().front();
    noteDialogFolder(path);
    // The name's own extension decides when it names a writable type;
    // otherwise the chosen filter's type and extension are used.
    const KxDocumentType* type = KxDocumentTypes::typeForFileName(path.toStdString());
    if (!type || !type->writable) {
        // The first writable type stands in when no filter matches the chosen one, so at least one
        // type must be writable. The extension is appended, not swapped: if no type claims the
        // ending of "Song 1.5", the name keeps it and gains the type's extension after it.
        type = writable.front();
        for (int i = 0; i < filters.size(); ++i)
            if (filters[i] == dialog.selectedNameFilter()) type = writable[std::size_t(i)];
        path += "." + QString::fromStdString(type->extensions.front());
    }
    return saveToFile(document, path, type->name, SaveOperation::SaveTo);
}

// The bytes are made in full before the disk is touched, and the document's own state changes only
// after the write succeeded. A failure at either step thus leaves its name, type and edited state
// as they were.
bool KxDocumentController::saveToFile(KxDocumentBase* document, const QString& path, const std::string& typeName,
                                      SaveOperation op) {
    if (!document) return false;
    // Both names go in with one call of arg, so a "%2" inside the document's name is not taken for
    // a placeholder.
    const QString failed = tr("The document %1 could not be saved as %2.")
                               .arg(quoted(document->displayName()), quoted(QFileInfo(path).fileName().toStdString()));
    std::vector<std::uint8_t> data;
    std::string error;
    if (!document->dataOfType(typeName, data, error)) {
        presentError(document, failed, QString::fromStdString(error));
        return false;
    }
    // The bytes go to a temporary file in the same folder, renamed over the
    // target only once they are all written and synced; a symbolic link
    // stays and its target is replaced.
    std::string why;
    if (!vd::AtomicFile::write(QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString(), data, why)) {
        presentError(document, failed, QString::fromStdString(why));
        return false;
    }
    // Told for every kind of save, a copy included; only the lines below are limited to saves that
    // the document itself moves to.
    document->didWriteType(typeName);
    if (op != SaveOperation::SaveTo) {
        document->setFileName(QFileInfo(path).absoluteFilePath().toStdString());
        document->setFileType(typeName);
        document->markSaved();
        noteNewRecentDocumentPath(path);
    }
    return true;
}

bool KxDocumentController::revertDocumentToSaved(KxDocumentBase* document) {
    if (!document || document->fileName().empty()) return false;
    QMessageBox box(QMessageBox::Warning, tr("Revert"),
                    tr("Do you want to revert to the most recently saved version of the document %1?")
                        .arg(quoted(document->displayName())),
                    QMessageBox::NoButton, sheetParent(document));
    box.setInformativeText(tr("Your current changes will be lost."));
    QPushButton* revert = box.addButton(tr("Revert"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    // Cancel answers both Return and Escape, so losing the changes takes a deliberate click.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() != revert) return false;

    const QString path = QString::fromStdString(document->fileName());
    const QString failed = tr("The document %1 could not be reverted.").arg(quoted(document->displayName()));
    std::vector<std::uint8_t> data;
    QString readError;
    if (!readFile(path, data, readError)) {
        presentError(document, failed, readError);
        return false;
    }
    std::string error;
    // Relies on readFromData leaving the document untouched when it fails; the undo steps are
    // still there then, and the user can go on working.
    if (!document->readFromData(data, document->fileType(), error)) {
        presentError(document, failed, QString::fromStdString(error));
        return false;
    }
    // The old steps belong to data that has been replaced. They go before markSaved, which takes
    // the current undo count as the saved state.
    document->undoManager()->removeAllActions();
    document->markSaved();
    presentReadNotice(document);
    // The windows are told last, when data, undo stack and edited state are all settled.
    for (const auto& wc : std::vector(document->windowControllers())) wc->documentDidRevert();
    return true;
}

// The shared pointer keeps the document alive while mayClose shows its dialogs. A document that is
// null or no longer open gives false.
bool KxDocumentController::closeDocument(KxDocumentBase* document) {
    auto keep = sharedDocument(document);
    if (!keep || !mayClose(document)) return false;
    finishClosing(document);
    return true;
}

// Asks, and saves if told to, but closes nothing. The document must not be null. Unedited
// documents pass without a question.
bool KxDocumentController::mayClose(KxDocumentBase* document) {
    if (document->isDocumentEdited()) {
        QMessageBox box(QMessageBox::Warning, tr("Close"),
                        tr("Do you want to save the changes you made in the document %1?")
                            .arg(quoted(document->displayName())),
                        QMessageBox::NoButton, sheetParent(document));
        box.setInformativeText(tr("Your changes will be lost if you don't save them."));
        QPushButton* save = box.addButton(QMessageBox::Save);
        QPushButton* discard = box.addButton(tr("Don't Save"), QMessageBox::DestructiveRole);
        QPushButton* cancel = box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(save);
        box.setEscapeButton(cancel);
        box.exec();
        if (box.clickedButton() == save) {
            // A failed save or a cancelled Save As also stops the closing, so choosing Save cannot
            // lose the changes.
            if (!saveDocument(document)) return false;
        } else if (box.clickedButton() != discard) {
            return false;
        }
    }
    return true;
}

void KxDocumentController::finishClosing(KxDocumentBase* document) {
    auto keep = sharedDocument(document);
    if (!keep) return;
    // Taken off the list first: if closing a window leads back here for the same document,
    // sharedDocument finds nothing and the second call returns.
    std::erase(_documents, keep);
    // The document may live on after closing, and the handler holds a pointer to this controller.
    keep->setEditedHandler(nullptr);
    for (const auto& wc : std::vector(keep->windowControllers())) {
        // Kept before it is removed, because removal drops the document's own reference to the
        // controller. The loop runs over a copy since each removal shortens the list.
        keepUntilIdle(wc);
        wc->close();
        keep->removeWindowController(wc.get());
    }
    keep->documentDidClose();
    // Queued after its window controllers, and releaseClosed goes in order, so this list lets go
    // of the windows before the document they belonged to.
    keepUntilIdle(keep);
}

// The window can refuse first. With two windows, closing one closes just that window, without a
// question about changes, unless its controller asks for the document to close; closing the last
// one closes the document.
bool KxDocumentController::closeWindowController(KxWindowController* controller) {
    if (!controller || !controller->windowShouldClose()) return false;
    KxDocumentBase* doc = controller->document();
    if (!doc) {
        controller->close();
        return true;
    }
    if (controller->shouldCloseDocument() || doc->windowControllers().size() <= 1) return closeDocument(doc);
    // Finds the shared pointer behind the raw one, so that the controller outlives its removal
    // below even when the call came from its own window.
    for (const auto& wc : doc->windowControllers())
        if (wc.get() == controller) keepUntilIdle(wc);
    controller->close();
    doc->removeWindowController(controller);
    return true;
}

bool KxDocumentController::closeAllDocuments() {
    // Every question first: a Cancel at any of them leaves every document
    // and window as it was.
    const auto all = _documents;
    // A document may have been closed while an earlier question was on screen; it is then skipped.
    // The copy in all keeps it alive for the check.
    for (const auto& doc : all)
        if (sharedDocument(doc.get()) && !mayClose(doc.get())) return false;
    for (const auto& doc : all) finishClosing(doc.get());
    return true;
}

QStringList KxDocumentController::recentDocumentPaths() const {
    const std::string stored = vd::UserDefaults::standard().stringForKey(kRecentDocumentsKey);
    // Skipping empty parts turns an empty setting into an empty list instead of a list with one
    // empty path.
    QStringList paths = QString::fromStdString(stored).split('\n', Qt::SkipEmptyParts);
    while (paths.size() > kMaxRecentDocuments) paths.removeLast();
    return paths;
}

void KxDocumentController::noteNewRecentDocumentPath(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // One path a line: a name with a line break is not remembered.
    if (absolute.contains('\n')) return;
    QStringList paths = recentDocumentPaths();
    // Removed before it is put in front, so a path appears once: noting C in the list A, B, C
    // gives C, A, B.
    paths.removeAll(absolute);
    paths.prepend(absolute);
    while (paths.size() > kMaxRecentDocuments) paths.removeLast();
    auto& defaults = vd::UserDefaults::standard();
    defaults.setString(kRecentDocumentsKey, paths.join('\n').toStdString());
    defaults.synchronize();
}

void KxDocumentController::clearRecentDocuments() {
    auto& defaults = vd::UserDefaults::standard();
    defaults.removeObjectForKey(kRecentDocumentsKey);
    defaults.synchronize();
}

// Creating, opening and clearing the recent list do not depend on a document; everything else is
// off without one. Revert needs a file to return to and changes to give up, besides the document's
// own consent.
bool KxDocumentController::validateAction(const std::string& action) const {
    KxDocumentBase* doc = currentDocument();
    if (action == "newDocument:" || action == "openDocument:") return true;
    if (action == "clearRecentDocuments:") return !recentDocumentPaths().isEmpty();
    if (!doc) return false;
    if (action == "revertDocumentToSaved:")
        return !doc->fileName().empty() && doc->isDocumentEdited() && doc->validateAction(action);
    return doc->validateAction(action);
}

// Falls back to the active window when there is no document or its window is not loaded yet. The
// result may be null, and the dialog then has no parent.
QWidget* KxDocumentController::sheetParent(KxDocumentBase* document) const {
    if (document)
        if (auto* wc = document->windowControllerForSheet(); wc && wc->isWindowLoaded()) return wc->window();
    return QApplication::activeWindow();
}

void KxDocumentController::presentError(KxDocumentBase* document, const QString& text, const QString& reason) const {
    QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), text, QMessageBox::Ok,
                    sheetParent(document));
    box.setInformativeText(reason);
    // Blocks the caller until the user answers but keeps handling events meanwhile, so other code
    // can run before this returns.
    box.exec();
}
