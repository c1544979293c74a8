/*
 * Asks for one tempo; the caller seeds the field through initChangeTempoSheet, and validate
 * applies the same range test that other code can call as isValidTempo.
 */
#include "editor/KxChangeTempoSheet.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QVBoxLayout>

KxChangeTempoSheet::KxChangeTempoSheet(QWidget* window) : KxSheet(window, localized("Insert Tempo")) {
    setObjectName("changeTempoSheet");
    auto* form = new QFormLayout;
    body()->addLayout(form);
    o_changeTempo = new QLineEdit(this);
    o_changeTempo->setObjectName("tempo");
    o_changeTempo->setValidator(new QIntValidator(o_changeTempo));
    o_changeTempo->setMaximumWidth(80);
    form->addRow(localized("Tempo (BPM):"), o_changeTempo);
}

void KxChangeTempoSheet::initChangeTempoSheet(int tempo) {
    o_changeTempo->setText(QString::number(tempo));
    o_changeTempo->setFocus();
    o_changeTempo->selectAll();
}

bool KxChangeTempoSheet::validate() const {
    const std::optional<int> bpm = tempo();
    // The empty case is tested first, since the value may be read only when there is one; 30 and
    // 300 still pass.
    return bpm && isValidTempo(*bpm);
}
