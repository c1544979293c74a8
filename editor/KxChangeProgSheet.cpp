/*
 * Collects a program and two bank numbers in three like fields, which initChangeProgSheet resets
 * and validate checks together.
 */
#include "editor/KxChangeProgSheet.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
QLineEdit* intField(QWidget* parent, const char* name) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    // The validator has no range, so it admits integers such as -5 or 300; the limits are kept in
    // validate. Parent and validator share the field's lifetime through Qt ownership.
    field->setValidator(new QIntValidator(field));
    field->setMaximumWidth(80);
    return field;
}
}  // namespace

KxChangeProgSheet::KxChangeProgSheet(QWidget* window) : KxSheet(window, localized("Insert Program Change")) {
    setObjectName("changeProgSheet");
    auto* form = new QFormLayout;
    body()->addLayout(form);
    o_changeProg_no = intField(this, "program");
    o_changeProg_b00 = intField(this, "bank00");
    o_changeProg_b32 = intField(this, "bank32");
    form->addRow(localized("Program:"), o_changeProg_no);
    form->addRow(localized("Bank Select MSB:"), o_changeProg_b00);
    form->addRow(localized("Bank Select LSB:"), o_changeProg_b32);
}

void KxChangeProgSheet::initChangeProgSheet() {
    for (QLineEdit* f : {o_changeProg_no, o_changeProg_b00, o_changeProg_b32}) f->setText("0");
    o_changeProg_no->setFocus();
    o_changeProg_no->selectAll();
}

bool KxChangeProgSheet::validate() const {
    // One missing or out-of-range value refuses the whole sheet: 0 and 127 pass, 128 does not.
    for (const std::optional<int>& v : {program(), bank00(), bank32()})
        if (!v || *v < 0 || *v > 127) return false;
    return true;
}
