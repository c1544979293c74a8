/*
 * Builds a form of combo and spin boxes and reads their state back through small getters; the
 * widgets are the only store of the choices. prepare() resets them all for an instrument type, and
 * the constructor runs it once so that the getters have values from the start. The kind and
 * audition part lists carry item data, which their getters return in place of the shown text.
 */
#include "editor/KxPhraseSaveAccessory.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QSpinBox>
#include <algorithm>
#include <iterator>

#include "midi/output/KxMIDIManager.h"
#include "model/KxPhraseWriter.h"

namespace {

// The styles a phrase can be filed under; the phrase palette offers the ones
// its catalog holds.
constexpr const char* kStyles[] = {"Pops",  "Rock",   "Ballad",  "Jazz",   "Blues", "Funk",
                                   "Latin", "Bossa Nova", "Country", "R&B", "Reggae", "Waltz"};

// The names, as the preferences show them, of the parts an audition can use
// by instrument type 1 to 5; the phrase stores the part's user-defaults key.
constexpr const char* kRehearsalPartTitles[] = {
    QT_TRANSLATE_NOOP("KxSentenceEditor", "Rhythm"), QT_TRANSLATE_NOOP("KxSentenceEditor", "Keyboard"),
    QT_TRANSLATE_NOOP("KxSentenceEditor", "Strings"), QT_TRANSLATE_NOOP("KxSentenceEditor", "Bass"),
    QT_TRANSLATE_NOOP("KxSentenceEditor", "Horns")};
// The constructor reads both arrays with one index, so a title without a key would read past the
// end of the keys; unequal lengths stop the build.
static_assert(std::size(kRehearsalPartTitles) == std::size(KxPhraseWriter::kRehearsalKeys));

// Bank select travels in MIDI controllers 0 and 32, whose values have seven bits, hence 0 to 127.
QSpinBox* bankBox(QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setRange(0, 127);
    return box;
}

}  // namespace

KxPhraseSaveAccessory::KxPhraseSaveAccessory(QWidget* parent) : QWidget(parent) {
    o_phraseStyle = new QComboBox(this);
    // Left untranslated because style() returns the shown text: a translated name would come back
    // in the user's language.
    for (const char* style : kStyles) o_phraseStyle->addItem(QString::fromUtf8(style));

    o_phraseType = new QComboBox(this);
    o_phraseType->addItem(tr("Normal"), 0);
    o_phraseType->addItem(tr("Walking Bass"), 1);
    o_phraseType->addItem(tr("Fill"), 2);

    o_phraseProg_no = new QComboBox(this);
    o_phraseProg_no->setMaxVisibleItems(20);
    o_phraseProg_b00 = bankBox(this);
    o_phraseProg_b32 = bankBox(this);
    auto* banks = new QHBoxLayout;
    banks->addWidget(o_phraseProg_b00);
    banks->addWidget(o_phraseProg_b32);
    banks->addStretch();

    o_phraseTrack = new QComboBox(this);
    for (std::size_t i = 0; i < std::size(kRehearsalPartTitles); ++i)
        o_phraseTrack->addItem(QCoreApplication::translate("KxSentenceEditor", kRehearsalPartTitles[i]),
                               QString::fromLatin1(KxPhraseWriter::kRehearsalKeys[i]));

    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 6, 0, 0);
    form->addRow(tr("Style:"), o_phraseStyle);
    form->addRow(tr("Phrase Type:"), o_phraseType);
    form->addRow(tr("Program:"), o_phraseProg_no);
    form->addRow(tr("Bank (0 / 32):"), banks);
    form->addRow(tr("Audition Part:"), o_phraseTrack);
    // Has to come last, since prepare() touches every control made above.
    prepare(0);
}

// Whatever the previous dialog left is overwritten. The part's item is type - 1, held within the
// list: type 3 selects item 2, Strings, while types 0 and 1 both select item 0, Rhythm.
void KxPhraseSaveAccessory::prepare(int type) {
    o_phraseProg_no->clear();
    const auto& names = type > 1 ? KxMIDIManager::gmPatch() : KxMIDIManager::drmPatch();
    for (const auto& name : names) o_phraseProg_no->addItem(QString::fromStdString(name));
    // If the name list were empty, the index would stay -1, which programIndex() turns into 0.
    o_phraseProg_no->setCurrentIndex(0);
    o_phraseProg_b00->setValue(0);
    o_phraseProg_b32->setValue(0);
    // Type 0 has no part of its own; the first keeps the key from being empty.
    o_phraseTrack->setCurrentIndex(std::clamp(type - 1, 0, o_phraseTrack->count() - 1));
    o_phraseStyle->setCurrentIndex(0);
    o_phraseType->setCurrentIndex(0);
}

std::string KxPhraseSaveAccessory::style() const { return o_phraseStyle->currentText().toStdString(); }

int KxPhraseSaveAccessory::phraseType() const { return o_phraseType->currentData().toInt(); }

int KxPhraseSaveAccessory::programIndex() const { return std::max(0, o_phraseProg_no->currentIndex()); }

int KxPhraseSaveAccessory::bank00() const { return o_phraseProg_b00->value(); }

int KxPhraseSaveAccessory::bank32() const { return o_phraseProg_b32->value(); }

std::string KxPhraseSaveAccessory::rehearsalKey() const { return o_phraseTrack->currentData().toString().toStdString(); }
