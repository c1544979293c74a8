/*
 * Builds the form of an instrument's settings, fills it from a track and hands the entered values
 * back. The constructor makes the fields once; initInstSettingSheetForNew must run before each
 * showing, because it sets the values and decides which fields are enabled. After that a click on
 * a view type runs changeViewType, and the accessors read the widgets directly, with validate
 * checking the octave shift. Several values are positions in a list or button ids, so the order of
 * the entries is part of their meaning.
 */
#include "editor/KxInstrumentSettingSheet.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "theory/KxNoteRange.h"
#include "theory/KxStaff.h"

namespace {
// What a document may hold: a larger shift would make the file unreadable.
constexpr int kMaxOctShift = 10;
}  // namespace

KxInstrumentSettingSheet::KxInstrumentSettingSheet(QWidget* window) : KxSheet(window, localized("Instrument Setting")) {
    setObjectName("instrumentSettingSheet");
    auto* form = new QFormLayout;
    body()->addLayout(form);

    o_title = new QLineEdit(this);
    o_title->setObjectName("title");
    form->addRow(localized("Title:"), o_title);

    o_trackNo = new QComboBox(this);
    o_trackNo->setObjectName("trackNo");
    // The index is the part number counted from 0, the label counts from 1: part 0 reads
    // "Track-1".
    for (int part = 0; part < kParts; ++part) o_trackNo->addItem(localized("Track-%1").arg(part + 1));
    form->addRow(localized("MIDI Part:"), o_trackNo);

    o_viewType = new QButtonGroup(this);
    auto* viewRow = new QHBoxLayout;
    const char* viewNames[4] = {"Note", "Chord Notes", "Expert", "Rhythm"};
    // The tag becomes the button's id, which viewType returns: 0 Note, 1 Chord Notes, 2 Expert, 3
    // Rhythm. Reordering the names would change what a track's type means.
    for (int tag = 0; tag < 4; ++tag) {
        auto* cell = new QRadioButton(localized(viewNames[tag]), this);
        cell->setObjectName(QStringLiteral("viewType%1").arg(tag));
        o_viewType->addButton(cell, tag);
        viewRow->addWidget(cell);
    }
    form->addRow(localized("Type:"), viewRow);

    o_staffType = new QComboBox(this);
    o_staffType->setObjectName("staffType");
    // The staff type is the index plus 1: Grand Staff 1, Treble Clef 2, Bass Clef 3.
    o_staffType->addItems({localized("Grand Staff"), localized("Treble Clef"), localized("Bass Clef")});
    form->addRow(localized("Staff:"), o_staffType);

    o_transInst = new QComboBox(this);
    o_transInst->setObjectName("transInst");
    // These texts are themselves the key shift values, so they are not translated, and the
    // trailing space of "F " counts: a track holding "F" would match no entry and selectTitle
    // would add one.
    o_transInst->addItems({kNoTransposition, "Bb", "Eb", "F ", "A ", "D ", "G ", "C ", "Db", "Ab", "E ", "B ", "F#"});
    form->addRow(localized("Transposition:"), o_transInst);

    o_octaveShift = new QLineEdit(this);
    o_octaveShift->setObjectName("octaveShift");
    // Without a range this accepts any int and lets unfinished text such as a lone minus sign
    // stand while typing; validate tests the limits.
    o_octaveShift->setValidator(new QIntValidator(o_octaveShift));
    o_octaveShift->setMaximumWidth(60);
    form->addRow(localized("Octave Shift:"), o_octaveShift);

    o_noteRange = new QComboBox(this);
    o_noteRange->setObjectName("noteRange");
    form->addRow(localized("Range:"), o_noteRange);

    // idClicked follows clicks, not setChecked, so the code that fills the sheet has to set the
    // enabled states itself.
    connect(o_viewType, &QButtonGroup::idClicked, this, [this] { changeViewType(); });
}

// The cast holds because the constructor puts only radio buttons in the group. A tag outside 0 to
// 3 gives null.
QRadioButton* KxInstrumentSettingSheet::viewTypeCell(int tag) const {
    return static_cast<QRadioButton*>(o_viewType->button(tag));
}

// Shows a value the list lacks by adding it at the end, so that a track's unusual setting is
// neither lost nor replaced by another entry. The match is exact, including case and spaces.
void KxInstrumentSettingSheet::selectTitle(QComboBox* popUp, const QString& title) {
    int index = popUp->findText(title);
    if (index < 0) {
        popUp->addItem(title);
        index = popUp->count() - 1;
    }
    popUp->setCurrentIndex(index);
}

void KxInstrumentSettingSheet::setViewTypeCellsEnabled(bool enabled) {
    for (QAbstractButton* b : o_viewType->buttons()) b->setEnabled(enabled);
}

void KxInstrumentSettingSheet::initInstSettingSheetForNew(bool isNew, const KxTrack& t, const KxSentence& s) {
    // Set before changeViewType runs below, which reads it to keep the octave shift off for a new
    // track.
    _forNew = isNew;
    // Refilled each time, which also drops a range title that selectTitle added for an earlier
    // track.
    o_noteRange->clear();
    for (const auto& range : KxStaff::noteRanges()) o_noteRange->addItem(QString::fromStdString(range->rangeName()));

    if (isNew) {
        const int n = s.instrumentNo();
        setWindowTitle(localized("New Instrument"));
        o_title->setText(localized("New Instrument %1").arg(n));
        // In C++ a remainder takes the sign of the dividend: for n = 0 it is -1, and adding kParts
        // turns that into the last part. For n = kParts + 1 the count wraps to part 0.
        o_trackNo->setCurrentIndex(((n - 1) % kParts + kParts) % kParts);
        // A new track cannot be a chord-notes track.
        setViewTypeCellsEnabled(false);
        viewTypeCell(0)->setChecked(true);
        for (int tag : {0, 2, 3}) viewTypeCell(tag)->setEnabled(true);
        o_octaveShift->setText("0");
        // Transposition and range follow the proposed view type, whatever the
        // previous run of the sheet left.
        changeViewType();
    } else {
        setWindowTitle(localized("Instrument Setting"));
        o_title->setText(QString::fromStdString(t.title()));
        o_trackNo->setCurrentIndex(std::clamp(t.trackNo(), 0, kParts - 1));
        o_octaveShift->setText(QString::number(t.octShift()));
        // The type of an existing track cannot be changed, so no click will reach changeViewType
        // and the fields are set here.
        setViewTypeCellsEnabled(false);
        const int type = std::clamp(t.viewType(), 0, 3);
        viewTypeCell(type)->setChecked(true);
        // Types 0 and 2 use every field. Type 1 keeps octave shift and transposition but not staff
        // and range, and type 3 turns all four off.
        const bool staffed = type == 0 || type == 2;
        o_staffType->setEnabled(staffed);
        o_noteRange->setEnabled(staffed);
        o_octaveShift->setEnabled(type != 3);
        o_transInst->setEnabled(type != 3);
        const auto& range = t.noteRange();
        if (range) selectTitle(o_noteRange, QString::fromStdString(range->rangeName()));
        else o_noteRange->setCurrentIndex(0);
    }
    // Transposition and staff are taken from the track in both cases, so it matters which track is
    // passed for a new instrument too.
    selectTitle(o_transInst, QString::fromStdString(t.keyShift().value_or(kNoTransposition)));
    // Clamped before the shift to an index: a staff type of 0 shows as Grand Staff, one of 4 as
    // Bass Clef.
    o_staffType->setCurrentIndex(std::clamp(t.staffType(), 1, 3) - 1);
    // Typing names the instrument: without this the sheet opens on OK.
    o_title->setFocus();
    o_title->selectAll();
}

// Testing for type 3 alone is enough here, since the chord-notes button is disabled whenever the
// sheet is filled and so cannot be clicked.
void KxInstrumentSettingSheet::changeViewType() {
    const bool on = o_viewType->checkedId() != 3;
    o_staffType->setEnabled(on);
    // A new track starts unshifted: its field stays off rather than be ignored.
    o_octaveShift->setEnabled(on && !_forNew);
    o_transInst->setEnabled(on);
    o_noteRange->setEnabled(on);
}

std::string KxInstrumentSettingSheet::title() const { return o_title->text().toStdString(); }
// A combo box with nothing chosen has index -1, which becomes part 0.
int KxInstrumentSettingSheet::trackNo() const { return std::max(0, o_trackNo->currentIndex()); }
QString KxInstrumentSettingSheet::keyShiftTitle() const { return o_transInst->currentText(); }

// Returns the entry's text untrimmed, so "F " keeps its space and finds its entry when the sheet
// is filled again.
std::optional<std::string> KxInstrumentSettingSheet::keyShift() const {
    const QString t = keyShiftTitle();
    if (t == kNoTransposition) return std::nullopt;
    return t.toStdString();
}

int KxInstrumentSettingSheet::staffType() const { return o_staffType->currentIndex() + 1; }
std::optional<int> KxInstrumentSettingSheet::octShift() const { return intValue(o_octaveShift); }
// The group reports -1 while no button is checked; that counts as type 0.
int KxInstrumentSettingSheet::viewType() const { return std::max(0, o_viewType->checkedId()); }
std::string KxInstrumentSettingSheet::noteRangeName() const { return o_noteRange->currentText().toStdString(); }

// A disabled field is not tested, so its text cannot block a rhythm track or a new one. Otherwise
// both limits are included: -10 and 10 pass, 11 fails, and so does a field that yields no number.
bool KxInstrumentSettingSheet::validate() const {
    if (!o_octaveShift->isEnabled()) return true;
    const std::optional<int> shift = octShift();
    return shift && *shift >= -kMaxOctShift && *shift <= kMaxOctShift;
}
