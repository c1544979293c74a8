/*
 * Puts the stored preferences into the controls of a modal dialog and writes them back on OK.
 * buildLayout makes the controls, then fillControls loads them from the store's displayed values;
 * until OK, edits stay in the controls. popUpKeys and fieldKeys pair controls with store keys, and
 * both loading and storing walk these two lists, while the endpoints and the folder are handled by
 * hand. OK, Cancel and Reset end through accept or reject, which reach done, where the folder
 * chooser and the note listening are shut down. While the panel is visible, incoming MIDI notes
 * can fill the note field that has the focus.
 */
#include "app/KxPreferencesPanel.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/KxMIDIInputPopUp.h"
#include "app/KxMIDIOutputPopUp.h"
#include "app/MyPreferences.h"
#include "theory/KxNotesForAnalyze.h"
#include "platform/Beep.h"

namespace {

using P = MyPreferences;

// Index i stands for the same remote key here, in kValueKeys and in keyNames of buildLayout: 0 is
// the right arrow, 4 is Delete. Reordering one of the three alone would store an assignment under
// another key.
constexpr const char* kStatusKeys[KxPreferencesPanel::kRemoteKeyCount] = {
    P::kRightArrowAssignStatusKey, P::kLeftArrowAssignStatusKey, P::kReturnAssignStatusKey,
    P::kCkeyAssignStatusKey, P::kDeleteAssignStatusKey};
constexpr const char* kValueKeys[KxPreferencesPanel::kRemoteKeyCount] = {
    P::kRightArrowAssignValueKey, P::kLeftArrowAssignValueKey, P::kReturnAssignValueKey, P::kCkeyAssignValueKey,
    P::kDeleteAssignValueKey};

// Reads a number whichever numeric type it was stored with: a double loses its fraction (3.7 gives
// 3) and a bool gives 1 or 0. A missing key or a string gives 0, so callers cannot tell these from
// a stored 0.
std::int64_t integerOf(const P::Values& values, const char* key) {
    auto it = values.find(key);
    if (it == values.end()) return 0;
    if (auto p = std::get_if<std::int64_t>(&it->second)) return *p;
    if (auto p = std::get_if<double>(&it->second)) return std::int64_t(*p);
    if (auto p = std::get_if<bool>(&it->second)) return *p ? 1 : 0;
    return 0;
}

// Digits only, never above the maximum: anything else cannot be typed.
QValidator* rangeValidator(int maximum, QObject* parent) {
    // For 127 the alternatives cover nothing, 0 to 9, 10 to 99, 100 to 119 and 120 to 127; "07"
    // and "128" do not match. The empty alternative lets a field be cleared before a new number is
    // typed. A maximum other than 127 gets the pattern that ends at 100, so a new limit needs a
    // pattern of its own.
    const QString pattern = maximum == 127 ? "^(|[0-9]|[1-9][0-9]|1[01][0-9]|12[0-7])$"
                                           : "^(|[0-9]|[1-9][0-9]|100)$";
    return new QRegularExpressionValidator(QRegularExpression(pattern), parent);
}

// The field belongs to the parent and the validator to the field, so neither is deleted by hand. A
// key press that the validator refuses beeps.
QLineEdit* numberField(int maximum, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setValidator(rangeValidator(maximum, field));
    field->setMaximumWidth(56);
    field->setAlignment(Qt::AlignRight);
    field->setToolTip(KxPreferencesPanel::tr("0 to %1").arg(maximum));
    QObject::connect(field, &QLineEdit::inputRejected, field, [] { vd::Beep::beep(); });
    return field;
}

QComboBox* partPopUp(QWidget* parent) {
    auto* popUp = new QComboBox(parent);
    // Part 1 is item 0, and the index is what gets stored, so the stored number is one below the
    // part shown: Part 10 is kept as 9.
    for (int i = 1; i <= KxPreferencesPanel::kPartItems; ++i) popUp->addItem(KxPreferencesPanel::tr("Part %1").arg(i));
    return popUp;
}

// A stored endpoint that is not connected now: shown, selected and kept.
void addOfflineItem(QComboBox* popUp, std::uint32_t id) {
    // The id travels as the item's data, since the text is the same for whichever endpoint is
    // missing. The item is appended last, so count() - 1 selects it.
    popUp->addItem(KxPreferencesPanel::tr("Not connected (kept)"), QVariant::fromValue(id));
    popUp->setCurrentIndex(popUp->count() - 1);
}

// A text that is not a number reads as 0.
int fieldValue(const QLineEdit* field) {
    bool ok = false;
    const int value = field->text().trimmed().toInt(&ok);
    return ok ? value : 0;
}

}  // namespace

void KxPreferencesPanel::showPanel(MyPreferences& preferences) {
    // The panel lives on the stack: exec() blocks until it closes, and the controls go with it on
    // return. Without an active window the parent is null and the panel stands by itself.
    KxPreferencesPanel panel(preferences, QApplication::activeWindow());
    panel.exec();
}

KxPreferencesPanel::KxPreferencesPanel(MyPreferences& preferences, QWidget* parent) : QDialog(parent), _preferences(preferences) {
    setWindowTitle(tr("Preferences"));
    setModal(true);
    // The order matters: the control pointers are null until buildLayout has run, and fillControls
    // dereferences them. Listening starts last, when the fields that a note could fill exist.
    buildLayout();
    fillControls();
    _notesObserver = vd::ObserverToken(
        vd::NotificationCenter::defaultCenter(),
        vd::NotificationCenter::defaultCenter().addObserver(
            kCommingNotesForAnalyzeNotification, nullptr,
            [this](const vd::Notification& n) { notesComming(static_cast<const KxNotesForAnalyze*>(n.object)); }));
}

KxPreferencesPanel::~KxPreferencesPanel() = default;

void KxPreferencesPanel::buildLayout() {
    auto* root = new QVBoxLayout(this);

    auto* input = new QGroupBox(tr("MIDI Input"), this);
    auto* inputForm = new QFormLayout(input);
    inputForm->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    // Stays empty here; fillControls lists the endpoints. The minimum length keeps the pop-up
    // readable even when there are few or short names.
    o_dest = new QComboBox(input);
    o_dest->setMinimumContentsLength(18);
    inputForm->addRow(tr("Source:"), o_dest);
    root->addWidget(input);

    auto* keys = new QGroupBox(tr("Step Input Remote Keys"), this);
    auto* grid = new QGridLayout(keys);
    grid->addWidget(new QLabel(tr("Assignment"), keys), 0, 1);
    grid->addWidget(new QLabel(tr("Note / Controller"), keys), 0, 2);
    const QString keyNames[kRemoteKeyCount] = {tr("Right Arrow"), tr("Left Arrow"), tr("Return"), tr("C Key"),
                                               tr("Delete")};
    // The item's index is the stored value, from None as 0 to Control Change as 6. Inserting or
    // moving a kind would change the meaning of assignments already stored.
    const QStringList kinds = {tr("None"),    tr("MIDI Start"), tr("MIDI Continue"),   tr("MIDI Stop"),
                               tr("Note On"), tr("Pitch Bend"), tr("Control Change")};
    // Row 0 holds the column headings, so key i sits in row i + 1, and the hint below takes row 6.
    for (int i = 0; i < kRemoteKeyCount; ++i) {
        o_assignStatus[std::size_t(i)] = new QComboBox(keys);
        o_assignStatus[std::size_t(i)]->addItems(kinds);
        o_assignValue[std::size_t(i)] = numberField(kMaxNoteValue, keys);
        grid->addWidget(new QLabel(keyNames[i] + ":", keys), i + 1, 0);
        grid->addWidget(o_assignStatus[std::size_t(i)], i + 1, 1);
        grid->addWidget(o_assignValue[std::size_t(i)], i + 1, 2);
    }
    auto* hint = new QLabel(tr("With step input on, play a key to fill the field being edited."), keys);
    hint->setWordWrap(true);
    hint->setEnabled(false);
    grid->addWidget(hint, kRemoteKeyCount + 1, 0, 1, 3);
    root->addWidget(keys);

    auto* metronome = new QGroupBox(tr("Metronome"), this);
    auto* metronomeForm = new QFormLayout(metronome);
    metronomeForm->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    o_MetronomeDest = new QComboBox(metronome);
    o_MetronomeDest->setMinimumContentsLength(18);
    o_MetronomeChannel = new QComboBox(metronome);
    // Item 0 shows channel 1, so the store holds 0 to 15 for channels 1 to 16.
    for (int ch = 1; ch <= 16; ++ch) o_MetronomeChannel->addItem(QString::number(ch));
    o_MetronomeTopBeatNote = numberField(kMaxNoteValue, metronome);
    o_MetronomeOffBeatNote = numberField(kMaxNoteValue, metronome);
    metronomeForm->addRow(tr("Destination:"), o_MetronomeDest);
    metronomeForm->addRow(tr("Channel:"), o_MetronomeChannel);
    metronomeForm->addRow(tr("First beat note:"), o_MetronomeTopBeatNote);
    metronomeForm->addRow(tr("Other beats note:"), o_MetronomeOffBeatNote);
    root->addWidget(metronome);

    auto* phrases = new QGroupBox(tr("Phrase Audition Parts"), this);
    auto* phraseForm = new QFormLayout(phrases);
    o_RyhthmPlayBackTrack = partPopUp(phrases);
    o_KeyBoardPlayBackTrack = partPopUp(phrases);
    o_StringPlayBackTrack = partPopUp(phrases);
    o_BassPlayBackTrack = partPopUp(phrases);
    o_HornPlayBackTrack = partPopUp(phrases);
    phraseForm->addRow(tr("Rhythm:"), o_RyhthmPlayBackTrack);
    phraseForm->addRow(tr("Keyboard:"), o_KeyBoardPlayBackTrack);
    phraseForm->addRow(tr("Strings:"), o_StringPlayBackTrack);
    phraseForm->addRow(tr("Bass:"), o_BassPlayBackTrack);
    phraseForm->addRow(tr("Horns:"), o_HornPlayBackTrack);

    auto* notes = new QGroupBox(tr("Notes"), this);
    auto* notesForm = new QFormLayout(notes);
    o_InitialVelocity = numberField(kMaxVelocity, notes);
    o_MarcatoVelocity = numberField(kMaxVelocity, notes);
    notesForm->addRow(tr("Initial velocity:"), o_InitialVelocity);
    notesForm->addRow(tr("Marcato from velocity:"), o_MarcatoVelocity);

    auto* columns = new QHBoxLayout;
    columns->addWidget(phrases);
    columns->addWidget(notes, 0, Qt::AlignTop);
    root->addLayout(columns);

    auto* lily = new QGroupBox(tr("LilyPond Output Folder"), this);
    auto* lilyRow = new QHBoxLayout(lily);
    o_LilyDir = new QLineEdit(lily);
    o_LilyDir->setMinimumWidth(260);
    o_referDir = new QPushButton(tr("Choose…"), lily);
    o_referDir->setAutoDefault(false);
    lilyRow->addWidget(o_LilyDir, 1);
    lilyRow->addWidget(o_referDir);
    root->addWidget(lily);

    auto* buttons = new QHBoxLayout;
    o_reset = new QPushButton(tr("Reset"), this);
    o_cancel = new QPushButton(tr("Cancel"), this);
    o_ok = new QPushButton(tr("OK"), this);
    // Push buttons in a dialog are auto-default and would take over the Return key once focused.
    // Switching that off here and for the folder button leaves OK as the default.
    o_reset->setAutoDefault(false);
    o_cancel->setAutoDefault(false);
    o_ok->setDefault(true);
    buttons->addWidget(o_reset);
    buttons->addStretch(1);
    buttons->addWidget(o_cancel);
    buttons->addWidget(o_ok);
    root->addLayout(buttons);

    connect(o_ok, &QPushButton::clicked, this, [this] { okPreferences(); });
    connect(o_cancel, &QPushButton::clicked, this, [this] { cancelPreferences(); });
    connect(o_reset, &QPushButton::clicked, this, [this] { resetPreferences(); });
    connect(o_referDir, &QPushButton::clicked, this, [this] { referDir(); });
}

// The pop-ups whose stored value is the index of the selected item: five assignments, the channel
// and five parts make 11. The two endpoint pop-ups are left out because they store an endpoint id.
// The array size must match the entries, as a surplus element would hold a null pointer that the
// loops dereference.
std::array<KxPreferencesPanel::PopUpKey, 11> KxPreferencesPanel::popUpKeys() const {
    return {{{o_assignStatus[0], kStatusKeys[0]},
             {o_assignStatus[1], kStatusKeys[1]},
             {o_assignStatus[2], kStatusKeys[2]},
             {o_assignStatus[3], kStatusKeys[3]},
             {o_assignStatus[4], kStatusKeys[4]},
             {o_MetronomeChannel, P::kMetronomeChannelKey},
             {o_RyhthmPlayBackTrack, P::kRyhthmPlayBackTrack},
             {o_KeyBoardPlayBackTrack, P::kKeyBoardPlayBackTrack},
             {o_StringPlayBackTrack, P::kStringPlayBackTrack},
             {o_BassPlayBackTrack, P::kBassPlayBackTrack},
             {o_HornPlayBackTrack, P::kHornPlayBackTrack}}};
}

// The number fields with their upper limits: five remote keys, two metronome notes and two
// velocities make 9. The maximum also tells notesComming which fields take a note, so the velocity
// limit must stay different from kMaxNoteValue, or played notes would land in the velocity fields
// too.
std::array<KxPreferencesPanel::FieldKey, 9> KxPreferencesPanel::fieldKeys() const {
    return {{{o_assignValue[0], kValueKeys[0], kMaxNoteValue},
             {o_assignValue[1], kValueKeys[1], kMaxNoteValue},
             {o_assignValue[2], kValueKeys[2], kMaxNoteValue},
             {o_assignValue[3], kValueKeys[3], kMaxNoteValue},
             {o_assignValue[4], kValueKeys[4], kMaxNoteValue},
             {o_MetronomeTopBeatNote, P::kMetronomeTopBeatNoteKey, kMaxNoteValue},
             {o_MetronomeOffBeatNote, P::kMetronomeOffBeatNoteKey, kMaxNoteValue},
             {o_InitialVelocity, P::kInitialVelocity, kMaxVelocity},
             {o_MarcatoVelocity, P::kMarcatoVelocity, kMaxVelocity}}};
}

void KxPreferencesPanel::fillControls() {
    const P::Values& values = _preferences.displayedValues();
    // A stored index that no item has leaves the pop-up without a selection,
    // and OK then keeps the stored value.
    for (const PopUpKey& p : popUpKeys()) {
        // A missing key reads as 0 and so selects the first item.
        const std::int64_t index = integerOf(values, p.key);
        p.popUp->setCurrentIndex(index >= 0 && index < p.popUp->count() ? int(index) : -1);
    }
    // The stored number is shown as it is, without clamping: a stored 200 appears as 200, and
    // okPreferences then refuses it until it is changed.
    for (const FieldKey& f : fieldKeys()) f.field->setText(QString::number(integerOf(values, f.key)));
    auto lily = values.find(P::kLilyDir);
    // A folder stored as something other than a string counts as missing and leaves the field
    // empty.
    const std::string* dir = lily == values.end() ? nullptr : std::get_if<std::string>(&lily->second);
    o_LilyDir->setText(dir ? QString::fromStdString(*dir) : QString());

    // An id of 0 means that no endpoint is stored, so no offline item is added for it. For another
    // id that the pop-up builder reports as not found, the extra item keeps the choice from being
    // lost on OK.
    const auto input = std::uint32_t(integerOf(values, P::kInputEndPointKey));
    if (!KxMIDIInputPopUp::buildMIDIInputPopUp(o_dest, input) && input != 0) addOfflineItem(o_dest, input);
    const auto metronome = std::uint32_t(integerOf(values, P::kMetronomeEndPointKey));
    if (!KxMIDIOutputPopUp::buildMIDIOutputPopUp(o_MetronomeDest, metronome) && metronome != 0)
        addOfflineItem(o_MetronomeDest, metronome);
}

void KxPreferencesPanel::okPreferences() {
    // The fields are checked before anything is written, so a refused OK leaves the displayed
    // values untouched. The first bad field gets the focus with its text selected, ready to be
    // typed over.
    for (const FieldKey& f : fieldKeys()) {
        const int value = fieldValue(f.field);
        if (value < 0 || value > f.maximum) {
            vd::Beep::beep();
            f.field->setFocus();
            f.field->selectAll();
            return;
        }
    }
    P::Values& values = _preferences.displayedValues();
    // Without a selection the index is -1, and the key is passed over so that its old value
    // survives.
    for (const PopUpKey& p : popUpKeys())
        if (p.popUp->currentIndex() >= 0) values[p.key] = std::int64_t(p.popUp->currentIndex());
    // An emptied field passes the check as 0 and is stored as 0.
    for (const FieldKey& f : fieldKeys()) values[f.key] = std::int64_t(fieldValue(f.field));
    values[P::kInputEndPointKey] = std::int64_t(KxMIDIInputPopUp::selectedInputID(o_dest));
    values[P::kMetronomeEndPointKey] = std::int64_t(KxMIDIOutputPopUp::selectedOutputID(o_MetronomeDest));
    values[P::kLilyDir] = o_LilyDir->text().toStdString();

    // Listeners are told last, so they find the new values committed and saved. By then accept()
    // has gone through done and the panel no longer listens for notes.
    _preferences.commitDisplayedValues();
    _preferences.saveDefaults();
    accept();
    vd::NotificationCenter::defaultCenter().post(kPreferencesDidChangeNotification, &_preferences);
}

void KxPreferencesPanel::cancelPreferences() {
    _preferences.discardDisplayedValues();
    reject();
}

void KxPreferencesPanel::resetPreferences() {
    vd::UserDefaults& defaults = vd::UserDefaults::standard();
    // The keys must be removed first: the discard reads the displayed values again from the user
    // defaults, and would otherwise bring the old ones back. Commit and save then write the
    // defaults out. The controls are not read, so Reset works even with a number out of range in a
    // field.
    for (const auto& entry : P::defaultValues()) defaults.removeObjectForKey(entry.first);
    _preferences.discardDisplayedValues();
    _preferences.commitDisplayedValues();
    _preferences.saveDefaults();
    accept();
    vd::NotificationCenter::defaultCenter().post(kPreferencesDidChangeNotification, &_preferences);
}

void KxPreferencesPanel::referDir() {
    // One chooser at a time. It deletes itself on closing, and the QPointer then becomes null,
    // which lets the next click open a new one.
    if (o_folderChooser) return;
    auto* chooser = new QFileDialog(this, tr("Choose the LilyPond Output Folder"));
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setFileMode(QFileDialog::Directory);
    chooser->setOption(QFileDialog::ShowDirsOnly);
    chooser->setWindowModality(Qt::WindowModal);
    o_folderChooser = chooser;
    // open() returns at once, so the result arrives here later. The signal also comes on
    // cancelling, which savePanelDidEnd sorts out by the result code.
    connect(chooser, &QFileDialog::finished, this, [this, chooser](int result) {
        const QStringList chosen = chooser->selectedFiles();
        savePanelDidEnd(result, chosen.isEmpty() ? QString() : chosen.front());
    });
    chooser->open();
}

void KxPreferencesPanel::savePanelDidEnd(int returnCode, const QString& folder) {
    if (returnCode != QDialog::Accepted || folder.isEmpty()) return;
    // Doubled and trailing separators go: "/music//scores/" becomes "/music/scores". Just the
    // field changes; the store takes the folder on OK.
    o_LilyDir->setText(QDir::cleanPath(folder));
}

// Looks for the focused widget among the note fields; with the focus elsewhere the notes are
// ignored. Of a chord of three notes, the one at index 2 is taken. The text is selected
// afterwards, so that typing replaces it.
void KxPreferencesPanel::notesComming(const KxNotesForAnalyze* notes) {
    if (!notes || notes->noOfNotes() <= 0 || !isVisible()) return;
    QWidget* editing = QApplication::focusWidget();
    for (const FieldKey& f : fieldKeys()) {
        if (f.field != editing || f.maximum != kMaxNoteValue) continue;
        f.field->setText(QString::number(notes->noteNoAtIndex(notes->noOfNotes() - 1)));
        f.field->selectAll();
        return;
    }
}

void KxPreferencesPanel::windowWillClose() {
    // Ends an edit in progress without storing it.
    setFocus();
    _notesObserver.reset();
}

void KxPreferencesPanel::done(int result) {
    // OK, Cancel and Escape all pass through done, so the clean-up sits here. An open chooser is
    // rejected while the panel still exists; its finished signal reaches savePanelDidEnd with a
    // rejected result and changes nothing.
    if (o_folderChooser) o_folderChooser->reject();
    windowWillClose();
    QDialog::done(result);
}
