/*
 * Builds five rows of staff, voice and octave controls and passes their values to and from the
 * caller. Public row numbers run from 1 to 5 while the control arrays start at 0, so each accessor
 * checks the range and then subtracts one. The pop-ups carry tags as item data, and the readers
 * return that tag rather than the list index. A target can be selected once addTarget() has added
 * it, so the list is emptied, filled and then selected from, in that order.
 */
#include "editor/KxVoicingSheet.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The presets, by tag 1 to 6: for each row its voice and octave offset.
// The first is close position with the lead doubled below; the others drop
// voices an octave, the last two with the lead doubled above.
struct PresetRow {
    int voice;
    int octave;
};
constexpr PresetRow kPresets[KxVoicingSheet::kPresetCount][KxVoicingSheet::kRows] = {
    {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {1, -1}},
    {{1, 0}, {3, 0}, {4, 0}, {1, -1}, {2, -1}},
    {{1, 0}, {2, 0}, {4, 0}, {1, -1}, {3, -1}},
    {{1, 0}, {3, 0}, {1, -1}, {2, -1}, {4, -1}},
    {{1, 1}, {1, 0}, {3, 0}, {4, 0}, {2, -1}},
    {{1, 1}, {1, 0}, {3, 0}, {2, -1}, {4, -1}},
};
// Parallel to kPresets: index tag - 1 names the spread at the same index there, so the two tables
// must be reordered together.
constexpr const char* kPresetTitles[KxVoicingSheet::kPresetCount] = {
    "Close, Lead Doubled Below",     "Drop 2, Lead Doubled Below",      "Drop 3, Lead Doubled Below",
    "Drop 2 and 4, Lead Doubled Below", "Lead Doubled Above, Drop 2", "Lead Doubled Above, Drop 2 and 4",
};

}  // namespace

KxVoicingSheet::KxVoicingSheet(QWidget* window) : KxSheet(window, localized("Voicing")) {
    setObjectName("voicingSheet");
    auto* top = new QFormLayout;
    body()->addLayout(top);
    o_voicingType = new QComboBox(this);
    o_voicingType->setObjectName("voicingType");
    for (int tag = 1; tag <= kPresetCount; ++tag) o_voicingType->addItem(localized(kPresetTitles[tag - 1]), tag);
    top->addRow(localized("Preset:"), o_voicingType);
    // Only the user's choice applies a preset: filling the sheet selects one
    // without reaching back into the editor.
    connect(o_voicingType, &QComboBox::activated, this, [this](int index) {
        // The action is looked up at the moment of the choice, so it may be set after
        // construction; while it is empty a choice changes no row.
        if (_presetAction) _presetAction(o_voicingType->itemData(index).toInt());
    });

    auto* grid = new QGridLayout;
    body()->addLayout(grid);
    grid->addWidget(new QLabel(localized("Staff"), this), 0, 1);
    grid->addWidget(new QLabel(localized("Voice"), this), 0, 2);
    grid->addWidget(new QLabel(localized("Octave"), this), 0, 3);
    for (int r = 0; r < kRows; ++r) {
        grid->addWidget(new QLabel(QString::number(r + 1), this), r + 1, 0);
        auto* staff = new QComboBox(this);
        staff->setObjectName(QString("staff%1").arg(r + 1));
        staff->setMinimumWidth(180);
        auto* voice = new QComboBox(this);
        voice->setObjectName(QString("voice%1").arg(r + 1));
        for (int v = 1; v <= 4; ++v) voice->addItem(QString("V%1").arg(v), v);
        auto* oct = new QLineEdit(this);
        oct->setObjectName(QString("oct%1").arg(r + 1));
        // The validator still lets unfinished text such as "" or "-" stand in the field, so
        // validate() checks again. The field owns its validator.
        oct->setValidator(new QIntValidator(-kMaxOctaveOffset, kMaxOctaveOffset, oct));
        oct->setMaximumWidth(60);
        grid->addWidget(staff, r + 1, 1);
        grid->addWidget(voice, r + 1, 2);
        grid->addWidget(oct, r + 1, 3);
        o_staff[std::size_t(r)] = staff;
        o_voice[std::size_t(r)] = voice;
        o_oct[std::size_t(r)] = oct;
    }
    clearTargets();
}

void KxVoicingSheet::clearTargets() {
    for (QComboBox* staff : o_staff) {
        staff->clear();
        // "None" goes in right after the clearing: the first item added to an empty combo box
        // becomes the current one, so each row falls back to kNoTarget.
        staff->addItem(localized("None"), kNoTarget);
    }
}

void KxVoicingSheet::addTarget(const QString& title, int tag) {
    for (QComboBox* staff : o_staff) staff->addItem(title, tag);
}

void KxVoicingSheet::selectTarget(int row, int tag) {
    if (!inRange(row)) return;
    QComboBox* staff = o_staff[std::size_t(row - 1)];
    const int index = staff->findData(tag);
    // A tag that was not added gives index -1; passing that on would leave the pop-up with no
    // choice at all, so the old choice stays.
    if (index >= 0) staff->setCurrentIndex(index);
}

int KxVoicingSheet::targetTag(int row) const {
    if (!inRange(row)) return kNoTarget;
    const QVariant tag = o_staff[std::size_t(row - 1)]->currentData();
    // The data is invalid when no item is current, which reads like "None".
    return tag.isValid() ? tag.toInt() : kNoTarget;
}

void KxVoicingSheet::selectVoice(int row, int voice) {
    if (!inRange(row)) return;
    QComboBox* box = o_voice[std::size_t(row - 1)];
    const int index = box->findData(voice);
    if (index >= 0) box->setCurrentIndex(index);
}

int KxVoicingSheet::voiceTag(int row) const {
    if (!inRange(row)) return 0;
    const QVariant tag = o_voice[std::size_t(row - 1)]->currentData();
    return tag.isValid() ? tag.toInt() : 0;
}

void KxVoicingSheet::setOctave(int row, int octave) {
    if (inRange(row)) o_oct[std::size_t(row - 1)]->setText(QString::number(octave));
}

int KxVoicingSheet::octave(int row) const {
    if (!inRange(row)) return 0;
    // The value is not held to the offset bounds here; validate() does that.
    return intValue(o_oct[std::size_t(row - 1)]).value_or(0);
}

// Fills the voices and octaves but leaves the staff targets alone. Tag 2, for example, sets the
// voices 1, 3, 4, 1, 2 with the octaves 0, 0, 0, -1, -1. An unknown tag changes nothing.
void KxVoicingSheet::selectPreset(int tag) {
    if (tag < 1 || tag > kPresetCount) return;
    o_voicingType->setCurrentIndex(o_voicingType->findData(tag));
    for (int r = 1; r <= kRows; ++r) {
        const PresetRow& p = kPresets[tag - 1][r - 1];
        selectVoice(r, p.voice);
        setOctave(r, p.octave);
    }
}

int KxVoicingSheet::presetTag() const {
    const QVariant tag = o_voicingType->currentData();
    return tag.isValid() ? tag.toInt() : 0;
}

// Rows set to "None" are checked too, so an empty octave field there also fails. 10 and -10 pass,
// 11 does not.
bool KxVoicingSheet::validate() const {
    for (const QLineEdit* field : o_oct) {
        const std::optional<int> v = intValue(field);
        if (!v || *v < -kMaxOctaveOffset || *v > kMaxOctaveOffset) return false;
    }
    return true;
}
