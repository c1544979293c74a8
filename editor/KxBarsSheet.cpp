/*
 * Asks for a number of bars and a track-only switch, for adding or deleting depending on the Kind
 * given at construction. Call initBarsSheet before each use: it resets both fields and replaces
 * the check that validate asks last.
 */
#include "editor/KxBarsSheet.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QVBoxLayout>

KxBarsSheet::KxBarsSheet(QWidget* window, Kind kind)
    : KxSheet(window, kind == Kind::Add ? localized("Add Bars") : localized("Delete Bars")), _kind(kind) {
    setObjectName(kind == Kind::Add ? "addBarsSheet" : "delBarsSheet");
    auto* form = new QFormLayout;
    body()->addLayout(form);
    o_no = new QLineEdit(this);
    o_no->setObjectName("count");
    o_no->setValidator(new QIntValidator(o_no));
    o_no->setMaximumWidth(80);
    form->addRow(kind == Kind::Add ? localized("Bars to add:") : localized("Bars to delete:"), o_no);
    o_onlySelected = new QCheckBox(localized("Only the selected track"), this);
    o_onlySelected->setObjectName("onlySelected");
    form->addRow(QString(), o_onlySelected);
}

void KxBarsSheet::initBarsSheet(std::function<bool(int)> accepts) {
    _accepts = std::move(accepts);
    o_no->setText("0");
    o_onlySelected->setChecked(false);
    o_no->setFocus();
    o_no->selectAll();
}

bool KxBarsSheet::onlySelected() const { return o_onlySelected->isChecked(); }

bool KxBarsSheet::validate() const {
    const std::optional<int> n = count();
    // No readable number and anything below 1 are refused, so the starting 0 cannot be accepted as
    // it stands.
    if (!n || *n < 1) return false;
    // The fixed limit binds adding only: 64 fails here for Add but goes on to the check for
    // Delete.
    if (_kind == Kind::Add && *n > kMaxAddBars) return false;
    return !_accepts || _accepts(*n);
}
