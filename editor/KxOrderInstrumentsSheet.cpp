#include "editor/KxOrderInstrumentsSheet.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

KxOrderInstrumentsSheet::KxOrderInstrumentsSheet(QWidget* window) : KxSheet(window, localized("Order Instruments")) {
    setObjectName("orderInstrumentsSheet");
    auto* heading = new QLabel(localized("Drag the instruments into their order:"), this);
    body()->addWidget(heading);
    _table = new QFrame(this);
    _table->setObjectName("instrumentsTable");
    static_cast<QFrame*>(_table)->setFrameShape(QFrame::StyledPanel);
    _table->setMinimumSize(260, 240);
    new QVBoxLayout(_table);
    body()->addWidget(_table, 1);
    // The table moves the tracks as they are dragged: there is nothing to
    // cancel, only to close.
    buttons()->setStandardButtons(QDialogButtonBox::Ok);
    connect(buttons()->button(QDialogButtonBox::Ok), &QAbstractButton::clicked, this, [this] { ok(); });
}
