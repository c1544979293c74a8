/*
 * Sets up a table whose rows, drags and drops go through one KxInstrumentDataSource, used as its
 * model. The sheet keeps no order of its own: it passes the way to the sentence on to that source
 * and asks it to reload. setSentenceSource requests no refresh itself, so reloadInstruments is a
 * separate step.
 */
#include "editor/KxOrderInstrumentsSheet.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "editor/KxInstrumentDataSource.h"

KxOrderInstrumentsSheet::KxOrderInstrumentsSheet(QWidget* window) : KxSheet(window, localized("Order Instruments")) {
    setObjectName("orderInstrumentsSheet");
    auto* heading = new QLabel(localized("Drag the instruments into their order:"), this);
    body()->addWidget(heading);
    _table = new QFrame(this);
    _table->setObjectName("instrumentsTable");
    static_cast<QFrame*>(_table)->setFrameShape(QFrame::StyledPanel);
    _table->setMinimumSize(260, 240);
    auto* layout = new QVBoxLayout(_table);
    layout->setContentsMargins(0, 0, 0, 0);
    _source = new KxInstrumentDataSource({}, this);
    o_instrumentsTable = new QTableView(_table);
    o_instrumentsTable->setObjectName("instruments");
    o_instrumentsTable->setModel(_source);
    o_instrumentsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A drag carries one block of rows.
    o_instrumentsTable->setSelectionMode(QAbstractItemView::ContiguousSelection);
    o_instrumentsTable->setDragDropMode(QAbstractItemView::DragDrop);
    // QTableView overwrites cells by default; with that off, the drop indicator can point between
    // two rows, where a reorder inserts.
    o_instrumentsTable->setDragDropOverwriteMode(false);
    // Without this, a plain drag would be carried out as a copy if the model supports copying.
    o_instrumentsTable->setDefaultDropAction(Qt::MoveAction);
    o_instrumentsTable->setDropIndicatorShown(true);
    o_instrumentsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    o_instrumentsTable->verticalHeader()->setVisible(false);
    o_instrumentsTable->verticalHeader()->setDefaultSectionSize(20);
    o_instrumentsTable->horizontalHeader()->setStretchLastSection(true);
    o_instrumentsTable->setAlternatingRowColors(true);
    _source->setView(o_instrumentsTable);
    layout->addWidget(o_instrumentsTable);
    body()->addWidget(_table, 1);
    // The table moves the tracks as they are dragged: there is nothing to
    // cancel, only to close.
    buttons()->setStandardButtons(QDialogButtonBox::Ok);
    connect(buttons()->button(QDialogButtonBox::Ok), &QAbstractButton::clicked, this, [this] { ok(); });
}

// Hands on a function, not a sentence, so the sentence is looked up whenever the source calls it.
void KxOrderInstrumentsSheet::setSentenceSource(std::function<KxSentence*()> sentence) {
    _source->setSentenceSource(std::move(sentence));
}

void KxOrderInstrumentsSheet::reloadInstruments() {
    _source->reload();
    o_instrumentsTable->clearSelection();
    // Qt keeps the current cell apart from the selection, so clearing the selection leaves it; an
    // invalid index clears it too.
    o_instrumentsTable->setCurrentIndex({});
    o_instrumentsTable->scrollToTop();
}
