/*
 * Builds the controls for a sentence's key, time signature and bar count, fills them from a
 * sentence and reads them back. initSettingSheet() has to run before the sheet is shown, since the
 * constructor checks no mode or time signature cell. A time signature the cells cannot show is
 * held in the two kept values, which override the cells until the user clicks one. The getters
 * report the current state, and validate() judges that same state when OK is pressed.
 */
#include "editor/KxSentenceSettingSheet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "model/KxContainer.h"
#include "model/KxSentence.h"

// Both lists run from seven sharps to seven flats, so the same index gives relative keys: index 7
// is "C " here and "A " in the minor list. One-letter names are padded with a space, and every
// lookup must include it.
QStringList KxSentenceSettingSheet::majorKeys() {
    return {"C#", "F#", "B ", "E ", "A ", "D ", "G ", "C ", "F ", "Bb", "Eb", "Ab", "Db", "Gb", "Cb"};
}

QStringList KxSentenceSettingSheet::minorKeys() {
    return {"A#", "D#", "G#", "C#", "F#", "B ", "E ", "A ", "D ", "G ", "C ", "F ", "Bb", "Eb", "Ab"};
}

KxSentenceSettingSheet::KxSentenceSettingSheet(QWidget* window) : KxSheet(window, localized("Sentence Setting")) {
    setObjectName("sentenceSettingSheet");
    auto* form = new QFormLayout;
    body()->addLayout(form);

    auto* keyRow = new QHBoxLayout;
    o_rootKey = new QComboBox(this);
    o_rootKey->setObjectName("rootKey");
    keyRow->addWidget(o_rootKey);
    o_keyMode = new QButtonGroup(this);
    for (int tag : {0, 1}) {
        auto* cell = new QRadioButton(tag == 0 ? localized("Major") : localized("Minor"), this);
        cell->setObjectName(tag == 0 ? "major" : "minor");
        o_keyMode->addButton(cell, tag);
        keyRow->addWidget(cell);
    }
    keyRow->addStretch();
    form->addRow(localized("Key:"), keyRow);

    auto* timeSig = new QVBoxLayout;
    auto* numerators = new QHBoxLayout;
    o_numerator = new QButtonGroup(this);
    // Not exclusive: the sheet turns every cell off before it picks one.
    o_numerator->setExclusive(false);
    for (std::size_t column = 0; column < kNumerators.size(); ++column) {
        auto* cell = new QRadioButton(QString::number(kNumerators[column]), this);
        cell->setObjectName(QStringLiteral("numerator%1").arg(column));
        // The button id is the numerator itself, not the column, so a sentence's value finds its
        // cell directly; numeratorCell() translates from columns.
        o_numerator->addButton(cell, kNumerators[column]);
        numerators->addWidget(cell);
    }
    auto* denominators = new QHBoxLayout;
    o_denominator = new QButtonGroup(this);
    for (int tag : kDenominators) {
        auto* cell = new QRadioButton(QStringLiteral("/ %1").arg(tag), this);
        cell->setObjectName(QStringLiteral("denominator%1").arg(tag));
        o_denominator->addButton(cell, tag);
        denominators->addWidget(cell);
    }
    denominators->addStretch();
    timeSig->addLayout(numerators);
    timeSig->addLayout(denominators);
    form->addRow(localized("Time Signature:"), timeSig);

    o_noOfBars = new QLineEdit(this);
    o_noOfBars->setObjectName("noOfBars");
    // The validator sets no range and lets the field be empty; validate() does the real check on
    // OK.
    o_noOfBars->setValidator(new QIntValidator(o_noOfBars));
    o_noOfBars->setMaximumWidth(80);
    form->addRow(localized("Bars:"), o_noOfBars);

    o_withNote = new QCheckBox(localized("Transpose the notes with the key"), this);
    o_withNote->setObjectName("withNote");
    form->addRow(QString(), o_withNote);

    fillKeys(majorKeys());
    // idClicked comes from clicks only, not from setChecked(), so initSettingSheet() can set cells
    // without running these handlers and losing the kept time signature.
    connect(o_keyMode, &QButtonGroup::idClicked, this, [this] { chgMode(); });
    connect(o_denominator, &QButtonGroup::idClicked, this, [this] {
        // The kept values are dropped as a pair; clearing just one would mix the sentence's old
        // value with a clicked cell.
        _keptNumerator = _keptDenominator = 0;
        selectDenominator();
    });
    connect(o_numerator, &QButtonGroup::idClicked, this, [this](int tag) {
        _keptNumerator = _keptDenominator = 0;
        // One cell at a time; the group is not exclusive so that all may be off.
        for (QAbstractButton* b : o_numerator->buttons()) b->setChecked(o_numerator->id(b) == tag);
    });
}

QRadioButton* KxSentenceSettingSheet::numeratorCell(int column) const {
    return static_cast<QRadioButton*>(o_numerator->button(kNumerators[std::size_t(column)]));
}

QRadioButton* KxSentenceSettingSheet::denominatorCell(int tag) const {
    return static_cast<QRadioButton*>(o_denominator->button(tag));
}

void KxSentenceSettingSheet::fillKeys(const QStringList& keys) {
    // Clearing also removes a key that initSettingSheet() added from outside the lists, so
    // switching the mode gives it up.
    o_rootKey->clear();
    o_rootKey->addItems(keys);
}

void KxSentenceSettingSheet::chgMode() {
    const bool major = o_keyMode->checkedId() == 0;
    fillKeys(major ? majorKeys() : minorKeys());
    // Refilling loses the old choice, so each mode starts from its key without sharps or flats.
    // The text needs its padding, or findText() returns -1 and nothing is selected.
    o_rootKey->setCurrentIndex(o_rootKey->findText(major ? "C " : "A "));
}

// Works in columns, not numerator values: 2 allows 2/2 alone, 4 allows 2/4 to 7/4 and picks 4/4,
// and 8 allows 6/8, 9/8 and 12/8 and picks 6/8.
void KxSentenceSettingSheet::selectDenominator() {
    // Unchecking every cell works because the group is not exclusive; an exclusive one would
    // refuse to turn off its checked button.
    for (QAbstractButton* b : o_numerator->buttons()) b->setChecked(false);
    std::vector<int> enabled;
    int selected = 0;
    switch (o_denominator->checkedId()) {
        case 2: enabled = {0}; selected = 0; break;
        case 4: enabled = {0, 1, 2, 3, 4, 5}; selected = 2; break;
        default: enabled = {4, 6, 7}; selected = 4; break;
    }
    for (int column = 0; column < int(kNumerators.size()); ++column)
        numeratorCell(column)->setEnabled(std::find(enabled.begin(), enabled.end(), column) != enabled.end());
    numeratorCell(selected)->setChecked(true);
}

void KxSentenceSettingSheet::initSettingSheet(const KxSentence& s) {
    const int n = s.numeratorOfTimeSig(), d = s.denominatorOfTimeSig();
    QAbstractButton* dCell = o_denominator->button(d);
    // Cells for a time signature they cannot show keep 4/4 on screen and the
    // sentence's own value underneath.
    o_denominator->button(dCell ? d : 4)->setChecked(true);
    // Must follow the denominator's setChecked(), which it reads, and precede the isEnabled()
    // tests below, which depend on the cells it enables.
    selectDenominator();
    // Takes back the default numerator that selectDenominator() has just checked.
    for (QAbstractButton* b : o_numerator->buttons()) b->setChecked(false);
    // Without a denominator cell the numerator is not looked up either: 7/16 shows as 4/4 rather
    // than 7/4, with 7 and 16 kept.
    QAbstractButton* nCell = dCell ? o_numerator->button(n) : nullptr;
    if (nCell && nCell->isEnabled()) nCell->setChecked(true);
    else numeratorCell(2)->setChecked(true);
    const bool shown = nCell && nCell->isEnabled();
    // Zero means nothing is kept, so the getters fall through to the cells. Both values are reset
    // on each filling, which clears what an earlier run left.
    _keptNumerator = shown ? 0 : n;
    _keptDenominator = shown ? 0 : d;

    o_noOfBars->setText(QString::number(s.noOfBars()));
    o_noOfBars->setFocus();
    o_noOfBars->selectAll();
    o_keyMode->button(s.keyMode() == 0 ? 0 : 1)->setChecked(true);
    fillKeys(s.keyMode() == 0 ? majorKeys() : minorKeys());
    // The match is exact, so the sentence's key must be spelled as in the list, padding included,
    // to find its entry.
    const int keyIndex = o_rootKey->findText(QString::fromStdString(s.rootKey()));
    if (keyIndex >= 0) o_rootKey->setCurrentIndex(keyIndex);
    else {
        // A key of neither list (an imported "D#" major): offered as it is.
        o_rootKey->addItem(QString::fromStdString(s.rootKey()));
        o_rootKey->setCurrentIndex(o_rootKey->count() - 1);
    }
    o_withNote->setChecked(true);
}

int KxSentenceSettingSheet::numerator() const {
    if (_keptNumerator) return _keptNumerator;
    for (QAbstractButton* b : o_numerator->buttons())
        if (b->isChecked()) return o_numerator->id(b);
    return 0;
}

int KxSentenceSettingSheet::denominator() const {
    return _keptDenominator ? _keptDenominator : o_denominator->checkedId();
}

std::optional<int> KxSentenceSettingSheet::noOfBars() const { return intValue(o_noOfBars); }

// Returns the entry as listed, "C " with its space, which is the spelling initSettingSheet() looks
// for when it fills the sheet again.
std::string KxSentenceSettingSheet::rootKey() const { return o_rootKey->currentText().toStdString(); }

int KxSentenceSettingSheet::keyMode() const { return o_keyMode->checkedId() == 0 ? 0 : 1; }

int KxSentenceSettingSheet::withNote() const { return o_withNote->isChecked() ? 1 : 0; }

// The bar count is tested first, so an empty or unreadable field is refused before it is
// dereferenced. A kept time signature is checked together with the new bar count.
bool KxSentenceSettingSheet::validate() const {
    const std::optional<int> bars = noOfBars();
    // The sentence must stay drawable and inside the model's bar limit.
    return bars && *bars >= 1 && KxSentence::isValidShape(numerator(), denominator(), *bars);
}
