/*
 * Gives the setting sheets their shared frame: a body for controls above OK and Cancel, and one
 * way to finish. A subclass fills body() and overrides validate(), which ok() asks before it ends
 * the dialog.
 */
#include "editor/KxSheet.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

#include "platform/Beep.h"

KxSheet::KxSheet(QWidget* window, const QString& title) : QDialog(window) {
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    _body = new QVBoxLayout;
    layout->addLayout(_body);
    _buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(_buttons);
    // OK checks first; a refused OK must not close the sheet.
    connect(_buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, [this] { ok(); });
    connect(_buttons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, [this] { cancel(); });
    _buttons->button(QDialogButtonBox::Ok)->setDefault(true);
}

QString KxSheet::localized(const char* text) { return QCoreApplication::translate("KxSentenceEditor", text); }

// open() returns at once, so callers must wait for finished() to get the result.
void KxSheet::begin() { open(); }

void KxSheet::ok() {
    if (validate()) done(1);
    else vd::Beep::beep();
}

// Surrounding blanks are ignored: " 12 " gives 12, while an empty field, "4.5" or a number too
// large for int gives nullopt.
std::optional<int> KxSheet::intValue(const QLineEdit* field) {
    bool ok = false;
    const int v = field->text().trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return v;
}
