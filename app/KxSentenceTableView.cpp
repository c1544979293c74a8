/*
 * Carries out the edit commands on whole sentences and keeps row selection in the undo history.
 * Keys and menu actions lead to the same methods, which work on the document of the window
 * controller and do nothing without one. Changes to the song run inside a KxSong::Command.
 * Selections made by code go through selectPossibleUndoRow and those made by the user arrive in
 * selectionChanged; both keep _shownSelection current, because by the time Qt reports a change the
 * former row is no longer selected.
 */
#include "app/KxSentenceTableView.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <cstdio>

#include "app/KxDocWindowController.h"
#include "app/KxTransport.h"
#include "app/KxTableRows.h"
#include "app/sentenceDataSource.h"
#include "model/KxDocumentArchive.h"
#include "model/KxPerformance.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "platform/Beep.h"
#include "platform/Pasteboard.h"
#include "platform/UndoManager.h"

namespace {

// The context must be the same as in the QT_TRANSLATE_NOOP marks below, or the translations are
// not found.
QString localized(const char* text) { return QCoreApplication::translate("KxSentenceTableView", text); }

}  // namespace

KxSentenceTableView::KxSentenceTableView(KxDocWindowController* controller, QWidget* parent)
    : KxDocTableView(controller, parent) {}

// The link goes both ways: the table shows the source as its model, and the source gets the table.
// The source may not be null here.
void KxSentenceTableView::setDataSource(sentenceDataSource* source) {
    _source = source;
    setModel(source);
    source->setTableView(this);
}

void KxSentenceTableView::reloadModel() {
    if (_source) _source->reloadData();
}

void KxSentenceTableView::copy() {
    MyDocument* document = docWindowController->myDocument();
    const auto rows = selectedRowNumbers();
    if (!document || rows.empty()) return;
    MyDocument::SentenceList copied;
    // Rows past the end of the sentence list are passed over.
    for (int row : rows)
        if (row < int(document->sentences().size())) copied.push_back(document->sentences()[std::size_t(row)]);
    std::string why;
    const auto bytes = KxDocumentArchive::sentencesData(copied, &why);
    if (bytes.empty()) {
        // What could not be pasted back is not put on the clipboard.
        std::fprintf(stderr, "copy: %s\n", why.c_str());
        vd::Beep::beep();
        return;
    }
    vd::Pasteboard& pasteboard = vd::Pasteboard::general();
    // Cleared only once the data exists, so a failed copy leaves the former clipboard content in
    // place.
    pasteboard.clearContents();
    pasteboard.setData(kCopyType, bytes);
}

void KxSentenceTableView::cut() {
    MyDocument* document = docWindowController->myDocument();
    if (!document || selectedRow() < 0) return;
    copy();
    KxSong::Command command(document->song());
    deleteSelected();
    // Set after deleteSelected, which names the action "Delete Sentence"; the name given last is
    // the one for the cut.
    document->undoManager()->setActionName(localized("Cut Sentence").toStdString());
}

void KxSentenceTableView::paste() {
    MyDocument* document = docWindowController->myDocument();
    if (!document) return;
    const auto bytes = vd::Pasteboard::general().dataForType(kCopyType);
    if (!bytes) return;
    // Checked and repaired as a song file's sentences are, so that whatever
    // is pasted saves and opens again.
    std::string why;
    const auto sentences = KxDocumentArchive::decodeSentences(*bytes, why);
    if (!sentences) {
        std::fprintf(stderr, "paste: %s\n", why.c_str());
        vd::Beep::beep();
        return;
    }
    // Decoded outside the lock: only adding them changes the song.
    KxSong::Command command(document->song());
    for (const auto& sentence : *sentences) {
        sentence->setDocument(document);
        // The mark tells the copy from its original: "Verse" is pasted as "Verse'", and copying
        // that one gives "Verse''".
        sentence->setSentenceName(sentence->sentenceName() + "'");
        document->addSentence(sentence, nullptr);
    }
    document->undoManager()->setActionName(localized("Paste Sentence").toStdString());
}

void KxSentenceTableView::deleteSelected() {
    MyDocument* document = docWindowController->myDocument();
    const auto rows = selectedRowNumbers();
    if (!document || rows.empty()) return;
    KxSong::Command command(document->song());
    // The sentences are collected before the first removal because row numbers shift: with rows 1
    // and 2 selected, removing row 1 would turn the old row 2 into row 1.
    MyDocument::SentenceList doomed;
    for (int row : rows)
        if (row < int(document->sentences().size())) doomed.push_back(document->sentences()[std::size_t(row)]);
    for (const auto& sentence : doomed) {
        // Gathered first, so that no entry is passed over while removing.
        MyDocument::PerformanceList entries;
        for (const auto& entry : document->performanceOrder())
            if (entry->sentence() == sentence) entries.push_back(entry);
        // The performance entries go before their sentence, so that none is left pointing to a
        // sentence the document no longer has. The current list is handed to follower for each
        // removal, so entries already removed are not considered.
        for (const auto& entry : entries)
            document->removePerformanceOrder(entry, KxTableRows::follower(document->performanceOrder(), entry));
        document->removeSentence(sentence, KxTableRows::follower(document->sentences(), sentence));
    }
    document->undoManager()->setActionName(localized("Delete Sentence").toStdString());
}

void KxSentenceTableView::moveLeft() { KxTransport::shared().moveLeft(); }

void KxSentenceTableView::moveRight() { KxTransport::shared().moveRight(); }

bool KxSentenceTableView::handlesAction(const std::string& action) const { return isEditAction(action); }

void KxSentenceTableView::performAction(const std::string& action) {
    // Checked again here, so an action that is not enabled does nothing even when called without
    // the menu, such as "delete:" with no row selected.
    if (!validateMenuItem(action)) return;
    if (action == "cut:") cut();
    else if (action == "copy:") copy();
    else if (action == "paste:") paste();
    else if (action == "delete:") deleteSelected();
    else if (action == "selectAll:") selectAll();
}

bool KxSentenceTableView::validateMenuItem(const std::string& action, QString* title) const {
    const bool selected = selectedRow() >= 0;
    // The title is filled in even when the command is disabled, and a null title is allowed.
    // "selectAll:" leaves the title alone and is always enabled; unknown actions are refused.
    auto titled = [title](const char* text, bool enabled) {
        if (title) *title = localized(text);
        return enabled;
    };
    if (action == "delete:") return titled(QT_TRANSLATE_NOOP("KxSentenceTableView", "Delete Sentence"), selected);
    if (action == "cut:") return titled(QT_TRANSLATE_NOOP("KxSentenceTableView", "Cut Sentence"), selected);
    if (action == "copy:") return titled(QT_TRANSLATE_NOOP("KxSentenceTableView", "Copy Sentence"), selected);
    if (action == "paste:")
        return titled(QT_TRANSLATE_NOOP("KxSentenceTableView", "Paste Sentence"),
                      vd::Pasteboard::general().hasType(kCopyType));
    return action == "selectAll:";
}

void KxSentenceTableView::selectRow(int row, bool extend) {
    // Selecting the current row again must not leave an undo step that changes nothing.
    if (row == selectedRow()) return;
    selectPossibleUndoRow(row, extend);
}

void KxSentenceTableView::selectPossibleUndoRow(int row, bool extend) {
    // Registered before the selection changes, while selectedRow() is still the old row. Going
    // from row 2 to row 5 registers 2; undoing calls this method with 2, which registers 5 and so
    // provides the redo.
    registerSelectionUndo(selectedRow(), extend);
    selectRowQuietly(row, extend);
    _shownSelection = selectedRow();
    if (_source) _source->tableViewSelectionDidChange();
}

void KxSentenceTableView::registerSelectionUndo(int row, bool extend) {
    MyDocument* document = docWindowController->myDocument();
    if (!document) return;
    vd::UndoManager* undo = document->undoManager();
    // The row can be -1 when nothing was selected before; undoing then asks for that state again.
    undo->registerSelectionUndo(this, [this, row, extend] { selectPossibleUndoRow(row, extend); });
    undo->setActionName(localized("Select Sentence").toStdString());
}

void KxSentenceTableView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    KxDocTableView::selectionChanged(selected, deselected);
    // A change made by code registers its own undo, so here the row is just noted.
    if (isChangingSelection()) {
        _shownSelection = selectedRow();
        return;
    }
    // A selection the user made: its undo goes back to the row shown before.
    const int row = selectedRow();
    // A change that leaves selectedRow() the same, as extending a selection can, adds no undo
    // step, but the source is still told about it below.
    if (row != _shownSelection) {
        registerSelectionUndo(_shownSelection, false);
        _shownSelection = row;
    }
    if (_source) _source->tableViewSelectionDidChange();
}

void KxSentenceTableView::keyPressEvent(QKeyEvent* event) {
    // While a cell is being edited, the keys belong to its editor: space, arrows and delete must
    // not start the player or remove sentences.
    if (state() != QAbstractItemView::EditingState) {
        if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
            KxTransport& transport = KxTransport::shared();
            transport.changeStartStopState();
            transport.startStop();
            return;
        }
        // The arrows across move the player's position, not a cell cursor.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            if (event->key() == Qt::Key_Left) return moveLeft();
            if (event->key() == Qt::Key_Right) return moveRight();
        }
        if (event->matches(QKeySequence::Copy)) return copy();
        if (event->matches(QKeySequence::Cut)) return cut();
        if (event->matches(QKeySequence::Paste)) return paste();
        if (event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Backspace) return deleteSelected();
    }
    KxDocTableView::keyPressEvent(event);
}
