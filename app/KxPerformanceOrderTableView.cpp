/*
 * Shows a document's performance order and deletes its selected entries through the document,
 * which keeps the undo steps. The main menu and the keyboard both end in deleteSelected(), the
 * menu after validateMenuItem() has agreed. The data source is the table's model and holds a
 * pointer back to the view.
 */
#include "app/KxPerformanceOrderTableView.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include "app/KxDocWindowController.h"
#include "app/KxTableRows.h"
#include "app/performanceOrderDataSource.h"
#include "platform/UndoManager.h"

namespace {
QString localized(const char* text) { return QCoreApplication::translate("KxPerformanceOrderTableView", text); }
}  // namespace

KxPerformanceOrderTableView::KxPerformanceOrderTableView(KxDocWindowController* controller, QWidget* parent)
    : KxDocTableView(controller, parent) {
    // Neither a click nor a key opens a cell for editing.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void KxPerformanceOrderTableView::setDataSource(performanceOrderDataSource* source) {
    _source = source;
    setModel(source);
    // Called after the view has taken the model; the source must not be null.
    source->setTableView(this);
}

void KxPerformanceOrderTableView::reloadModel() {
    // Before setDataSource() there is nothing to reload.
    if (_source) _source->reloadData();
}

void KxPerformanceOrderTableView::deleteSelected() {
    MyDocument* document = docWindowController->myDocument();
    const auto rows = selectedRowNumbers();
    if (!document || rows.empty()) return;
    // The command object lives until the function returns, so it spans every removal and the
    // naming of the undo step.
    KxSong::Command command(document->song());
    // The entries are collected before any is removed because row numbers shift: with rows 1 and 2
    // of A, B, C, D selected, removing B moves C to row 1, and row 2 would then be D. Rows past
    // the end of the order are left out.
    MyDocument::PerformanceList entries;
    const auto& order = document->performanceOrder();
    for (int row : rows)
        if (row < int(order.size())) entries.push_back(order[std::size_t(row)]);
    for (const auto& entry : entries) {
        // The order is fetched again on each pass, so the follower is looked up in the list as the
        // earlier removals left it, while the entry itself is still in it.
        document->removePerformanceOrder(entry, KxTableRows::follower(document->performanceOrder(), entry));
    }
    document->undoManager()->setActionName(localized("Delete Performance").toStdString());
}

bool KxPerformanceOrderTableView::handlesAction(const std::string& action) const { return isEditAction(action); }

void KxPerformanceOrderTableView::performAction(const std::string& action) {
    // Turns away unknown actions as well as a delete without a selection.
    if (!validateMenuItem(action)) return;
    if (action == "delete:") deleteSelected();
    else if (action == "selectAll:") selectAll();
}

bool KxPerformanceOrderTableView::validateMenuItem(const std::string& action, QString* title) const {
    if (action == "delete:") {
        // The title is set before the answer is known, so a disabled item is named too.
        if (title) *title = localized("Delete Performance");
        return selectedRow() >= 0;
    }
    return action == "selectAll:";
}

void KxPerformanceOrderTableView::keyPressEvent(QKeyEvent* event) {
    // Both keys delete the selection, and the event goes no further; other keys keep the base
    // table's behaviour.
    if (event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Backspace) {
        deleteSelected();
        return;
    }
    KxDocTableView::keyPressEvent(event);
}
