/*
 * Runs the sentence editor's modal setting sheets and its tempo field and stepper, and turns what
 * the user confirms into undoable changes of the shown sentence. An action notes the focused row,
 * fills its sheet and passes it to begin(), which records the sentence and connects one end
 * handler. That handler reads the sheet, makes its change through runCommand() and finishes with
 * endSheet(). The shared state is _row and _sheetSentence: both are set around opening, read again
 * at the end because the shown sentence or its tracks may have changed meanwhile, and cleared
 * last. The tempo controls skip the sheets and edit the sentence directly.
 */
#include "editor/KxSentenceEditorSheets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QSignalBlocker>
#include <QSpinBox>
#include <array>

#include "editor/KxBarsSheet.h"
#include "editor/KxChangeProgSheet.h"
#include "editor/KxChangeTempoSheet.h"
#include "editor/KxInstrumentSettingSheet.h"
#include "editor/KxOrderInstrumentsSheet.h"
#include "editor/KxRhythmSettingSheet.h"
#include "editor/KxSentenceEditor.h"
#include "editor/KxSentenceSettingSheet.h"
#include "model/KxSentence.h"
#include "model/KxSong.h"
#include "model/KxTrack.h"
#include "platform/Beep.h"
#include "platform/UndoManager.h"
#include "theory/KxStaff.h"
#include "views/KxTrackView.h"
#include "platform/qt/CommandFocus.h"

namespace {

// Looks strings up in the "KxSentenceEditor" translation context, so the undo names passed to
// runCommand() must be listed under that context to appear translated.
QString tr(const char* text) { return QCoreApplication::translate("KxSentenceEditor", text); }

// The strings must match those compared in canPerform() and perform() exactly, trailing colon
// included. A new action needs an entry here and a branch in perform().
constexpr std::array<const char*, 8> kActions{"sentenceSetting:", "instrumentSetting:", "newInstrument:",
                                              "orderInstrument:", "addBars:",           "delBars:",
                                              "changeProg:",      "changeTempo:"};

// Rows of other classes can hold the keyboard too, but the sheets don't act on them.
bool isTrackRow(const KxTrackView* row) {
    switch (row->rowClass()) {
        case KxTrackView::RowClass::Note:
        case KxTrackView::RowClass::ChordNote:
        case KxTrackView::RowClass::Expert:
        case KxTrackView::RowClass::Rhythm: return true;
        default: return false;
    }
}

// Finds the shared owner of a raw track pointer. It compares addresses without reading through the
// given pointer, so a track that has left the sentence simply gives null.
std::shared_ptr<KxTrack> listed(const KxSentence& s, const KxTrack* track) {
    if (!track) return nullptr;
    for (const auto& t : s.instruments())
        if (t.get() == track) return t;
    return nullptr;
}

}  // namespace

KxSentenceEditorSheets::KxSentenceEditorSheets(KxSentenceEditor& editor) : _editor(editor) {}

// The slots are QPointers, so a sheet already destroyed elsewhere reads as null here and deleting
// it does nothing.
KxSentenceEditorSheets::~KxSentenceEditorSheets() {
    // No sheet may end into a handler that is gone.
    for (KxSheet* s : std::initializer_list<KxSheet*>{_setting, _instSetting, _rhythmSetting, _orderInstruments,
                                                      _addBars, _delBars, _changeProg, _changeTempo})
        delete s;
    // These connections have the widget as their context, not this object, so Qt would not cut
    // them by itself, and their lambdas hold this.
    for (const auto& connection : _tempoConnections) QObject::disconnect(connection);
}

// Null until the editor's window is loaded. made() then creates no sheet and mayOpen() refuses, so
// an action gets past its check only with a window.
QWidget* KxSentenceEditorSheets::window() const {
    return _editor.isWindowLoaded() ? _editor.window() : nullptr;
}

// ---- The sheets ----

template <class Sheet, class... Args>
static Sheet* made(QPointer<Sheet>& slot, QWidget* window, Args... args) {
    // The sheet is kept and reused after it closes. Should it be destroyed, the QPointer turns
    // null and the next call makes a new one. The extra arguments count only at creation.
    if (!slot && window) slot = new Sheet(window, args...);
    return slot;
}

KxSentenceSettingSheet* KxSentenceEditorSheets::settingSheet() { return made(_setting, window()); }
KxInstrumentSettingSheet* KxSentenceEditorSheets::instSettingSheet() { return made(_instSetting, window()); }
KxRhythmSettingSheet* KxSentenceEditorSheets::rhythmSettingSheet() { return made(_rhythmSetting, window()); }
KxOrderInstrumentsSheet* KxSentenceEditorSheets::orderInstrumentsSheet() {
    return made(_orderInstruments, window());
}
KxBarsSheet* KxSentenceEditorSheets::addBarsSheet() { return made(_addBars, window(), KxBarsSheet::Kind::Add); }
KxBarsSheet* KxSentenceEditorSheets::delBarsSheet() { return made(_delBars, window(), KxBarsSheet::Kind::Delete); }
KxChangeProgSheet* KxSentenceEditorSheets::changeProgSheet() { return made(_changeProg, window()); }
KxChangeTempoSheet* KxSentenceEditorSheets::changeTempoSheet() { return made(_changeTempo, window()); }

// Goes by visibility, since a slot keeps its sheet after the sheet has ended.
KxSheet* KxSentenceEditorSheets::openSheet() const {
    for (KxSheet* s : std::initializer_list<KxSheet*>{_setting, _instSetting, _rhythmSetting, _orderInstruments,
                                                      _addBars, _delBars, _changeProg, _changeTempo})
        if (s && s->isVisible()) return s;
    return nullptr;
}

// ---- What the rows answer ----

int KxSentenceEditorSheets::selectedBar(const KxTrackView& row, const KxSentence& s) {
    // Answers with a 1-based bar number, so 0 is free to mean that no bar is selected.
    const std::set<int>& beats = row.selectedBeats();
    const int n = s.numeratorOfTimeSig();
    // Several selected beats name no single bar, and the check of n keeps the modulo and division
    // below from dividing by zero.
    if (beats.size() != 1 || n <= 0) return 0;
    const int beat = *beats.begin();
    // Only a bar's first beat counts. With 4 beats to the bar, beat 8 gives 8 % 4 = 0 and bar 8 /
    // 4 + 1 = 3, while beat 9 gives 0.
    if (beat < 0 || beat % n != 0) return 0;
    const int bar = beat / n + 1;
    // A beat past the end, such as one from a row still showing a longer sentence, selects no bar.
    return bar <= s.noOfBars() ? bar : 0;
}

// Accepts any beat inside the sentence, not just the first of a bar as selectedBar() does. The
// answer is -1 on failure because tick 0 is a valid position.
int KxSentenceEditorSheets::selectedBeatPosition(const KxTrackView& row, const KxSentence& s) {
    const std::set<int>& beats = row.selectedBeats();
    if (beats.size() != 1) return -1;
    // Widened so that the product is formed in 64 bits, as it is computed before the range check.
    const long long beat = *beats.begin();
    const long long tick = beat * s.beatDuration();
    // Beats count from 0: 4 bars of 3 beats allow 0 to 11, and beat 12 is refused.
    if (beat < 0 || beat >= static_cast<long long>(s.noOfBars()) * s.numeratorOfTimeSig()) return -1;
    return int(tick);
}

// ---- Focus ----

KxTrackView* KxSentenceEditorSheets::focusedRow() const {
    // Takes the row from the window's command focus at this moment. It must be asked before a
    // sheet opens, because the sheet then has the keyboard.
    QWidget* w = window();
    auto* row = qobject_cast<KxTrackView*>(vd::commandFocusWidget(w));
    if (!row || !isTrackRow(row)) return nullptr;
    const KxSentence* s = _editor.shownSentence();
    // A row whose track is null or not among the shown sentence's instruments does not count, so
    // callers may dereference instrument() on the result.
    return s && listed(*s, row->instrument()) ? row : nullptr;
}

KxTrackView* KxSentenceEditorSheets::sheetRow() const {
    const KxSentence* s = _editor.shownSentence();
    // _row turns null by itself when the view is destroyed. The track is looked up again because a
    // surviving row may by now show another sentence's track.
    if (!_row || !s || !listed(*s, _row->instrument())) return nullptr;
    return _row;
}

// Returns shared ownership, so an end handler can keep the track alive while its change runs. A
// row from sheetRow() implies a shown sentence, hence the unchecked dereference.
std::shared_ptr<KxTrack> KxSentenceEditorSheets::sheetTrack() const {
    KxTrackView* row = sheetRow();
    return row ? listed(*_editor.shownSentence(), row->instrument()) : nullptr;
}

// ---- Running a sheet ----

bool KxSentenceEditorSheets::mayOpen() const { return window() && _editor.shownSentence() && !openSheet(); }

// The caller must have filled _row and checked mayOpen() first. The sentence is recorded before
// the sheet shows, so runCommand() can later tell whether it is still the shown one.
void KxSentenceEditorSheets::begin(KxSheet* sheet, void (KxSentenceEditorSheets::*didEnd)(int)) {
    _sheetSentence = _editor.shownSentence();
    // Single shot because sheets are reused: a lasting connection would run the handlers of
    // earlier openings again. The instrument sheet even serves two handlers, one for editing and
    // one for a new track.
    QObject::connect(
        sheet, &QDialog::finished, sheet, [this, didEnd](int code) { (this->*didEnd)(code); },
        Qt::SingleShotConnection);
    sheet->begin();
}

void KxSentenceEditorSheets::runCommand(const char* actionName, const std::function<void(KxSentence&)>& change) {
    KxSentence* s = _editor.shownSentence();
    if (!s || s != _sheetSentence) return;
    // The command stays open until this function returns, so the change and the naming of its undo
    // step both fall inside it.
    KxSong::Command command(s->song());
    change(*s);
    if (vd::UndoManager* undo = s->undoManager()) undo->setActionName(tr(actionName).toStdString());
}

// Handlers call this after their change, since clearing _row and _sheetSentence makes sheetTrack()
// give null and runCommand() do nothing. It runs on cancel as well, so the keyboard goes back
// either way.
void KxSentenceEditorSheets::endSheet() {
    if (QWidget* w = window()) w->activateWindow();
    if (KxTrackView* row = sheetRow()) row->setFocus(Qt::OtherFocusReason);
    _row = nullptr;
    _sheetSentence = nullptr;
}

bool KxSentenceEditorSheets::handles(const std::string& action) {
    for (const char* a : kActions)
        if (action == a) return true;
    return false;
}

bool KxSentenceEditorSheets::canPerform(const std::string& action) const {
    const KxSentence* s = _editor.shownSentence();
    if (!s || openSheet()) return false;
    // These two concern the whole sentence and need no focused row.
    if (action == "sentenceSetting:" || action == "orderInstrument:") return true;
    KxTrackView* row = focusedRow();
    if (!row) return false;
    // Bars are added or deleted at a bar, so the one selected beat must start one.
    if (action == "addBars:" || action == "delBars:") return selectedBar(*row, *s) > 0;
    if (action == "changeProg:") return selectedBeatPosition(*row, *s) >= 0;
    // Tempo marks are not offered on chord-note rows, though program changes are.
    if (action == "changeTempo:")
        return row->rowClass() != KxTrackView::RowClass::ChordNote && selectedBeatPosition(*row, *s) >= 0;
    // Reached by the instrument setting and new instrument actions, which need a focused row but
    // no selected beat.
    return true;
}

// Checks again, so an action sent without asking canPerform() beeps instead of opening a sheet.
void KxSentenceEditorSheets::perform(const std::string& action) {
    if (!canPerform(action)) {
        vd::Beep::beep();
        return;
    }
    if (action == "sentenceSetting:") sentenceSetting();
    else if (action == "instrumentSetting:") instrumentSetting();
    else if (action == "newInstrument:") newInstrument();
    else if (action == "orderInstrument:") orderInstrument();
    else if (action == "addBars:") addBars();
    else if (action == "delBars:") delBars();
    else if (action == "changeProg:") changeProg();
    else if (action == "changeTempo:") changeTempo();
}

// ---- Sentence setting ----

void KxSentenceEditorSheets::sentenceSetting() {
    if (!mayOpen()) return vd::Beep::beep();
    // May be null. The row is kept here just so that endSheet() can give it the focus back.
    _row = focusedRow();
    KxSentenceSettingSheet* sheet = settingSheet();
    sheet->initSettingSheet(*_editor.shownSentence());
    begin(sheet, &KxSentenceEditorSheets::settingDidEnd);
}

void KxSentenceEditorSheets::settingDidEnd(int code) {
    KxSentenceSettingSheet* sheet = _setting;
    // 1 is QDialog's Accepted code. A bar field without a number leaves the sentence as it is,
    // even on OK.
    if (code == 1 && sheet && sheet->noOfBars()) {
        const SentenceSetting setting{sheet->numerator(), sheet->denominator(), *sheet->noOfBars(),
                                      sheet->rootKey(),   sheet->keyMode(),     sheet->withNote()};
        runCommand("Sentence Setting", [&](KxSentence& s) { applySentenceSetting(s, setting); });
    }
    endSheet();
}

void KxSentenceEditorSheets::applySentenceSetting(KxSentence& s, const SentenceSetting& setting) {
    const int n = s.numeratorOfTimeSig(), d = s.denominatorOfTimeSig(), b = s.noOfBars();
    const int n2 = setting.numerator, d2 = setting.denominator, b2 = setting.bars;
    const bool reshaped = n2 != n || d2 != d || b2 != b;
    // Posted before and after the change, as in setTempo(), so that undo also ends with a
    // notification.
    s.postNotification();
    // Must run while the sentence still has its old shape, and is told the new one. Its
    // counterpart below runs after the setters and is told the old one. Going from 4/4 to 3/4 with
    // 8 bars, this gets 3, 4, 8 and the later call 4, 4, 8. A change of key alone skips both.
    if (reshaped) s.settingWillChangeAfterNumerator(n2, d2, b2);
    s.setNumeratorOfTimeSig(n2);
    s.setDenominatorOfTimeSig(d2);
    s.setNoOfBars(b2);
    s.setRootKey(setting.rootKey, setting.withNote);
    s.setKeyMode(setting.keyMode);
    if (reshaped) s.settingDidChangebforeNumerator(n, d, b);
    s.postNotification();
}

// ---- Tempo field and stepper ----

void KxSentenceEditorSheets::attachTempoControls() {
    QLineEdit* field = _editor.tempoText();
    QSpinBox* stepper = _editor.tempoStepper();
    // Without both controls nothing is connected. Call this once per window, as each call adds
    // another pair of connections.
    if (!field || !stepper) return;
    field->setReadOnly(false);
    // Set before the handlers are connected: narrowing the range can move the stepper's value and
    // emit valueChanged, which would otherwise change the sentence's tempo.
    stepper->setRange(KxChangeTempoSheet::kMinTempo, KxChangeTempoSheet::kMaxTempo);
    stepper->setEnabled(true);
    _tempoConnections.push_back(
        QObject::connect(field, &QLineEdit::editingFinished, field, [this] { chgBPMFromField(); }));
    _tempoConnections.push_back(
        QObject::connect(stepper, &QSpinBox::valueChanged, stepper, [this] { chgBPMFromStepper(); }));
}

namespace {

// The tracks a bar edit reaches: the focused one alone, or every track and
// the chord track.
std::vector<KxTrack*> barEditTracks(KxSentence& s, bool only, KxTrack* focused) {
    // The focused pointer must not be null here. applyBarsSheet() ensures that by requiring a
    // selected bar, which needs a valid row.
    if (only) return {focused};
    std::vector<KxTrack*> tracks;
    // Walks a copy of the list. The raw pointers collected rely on the sentence keeping its tracks
    // during the edit.
    for (const auto& t : KxSentence::TrackList(s.instruments())) tracks.push_back(t.get());
    if (KxTrack* chords = s.chordTrack()) tracks.push_back(chords);
    return tracks;
}

}  // namespace

namespace {
void setTempo(KxSentence& s, int bpm) {
    // Avoids an empty undo step. This matters for the field, whose editingFinished comes on Enter
    // and can come again when the focus leaves.
    if (bpm == s.tempo()) return;
    KxSong::Command command(s.song());
    // Posted around the change so that an undo shows the old tempo again.
    s.postNotification();
    s.setTempo(bpm);
    s.postNotification();
}
}  // namespace

void KxSentenceEditorSheets::chgBPMFromField() {
    QLineEdit* field = _editor.tempoText();
    QSpinBox* stepper = _editor.tempoStepper();
    KxSentence* s = _editor.shownSentence();
    if (!field || !stepper || !s) return;
    const std::optional<int> bpm = KxSheet::intValue(field);
    // There is no beep when the text already equals the kept tempo, which can happen if that tempo
    // itself lies outside the valid range.
    if (!bpm || !KxChangeTempoSheet::isValidTempo(*bpm)) {
        // Refused: the field shows the tempo the sentence keeps.
        if (field->text() != QString::number(s->tempo())) vd::Beep::beep();
        field->setText(QString::number(s->tempo()));
        return;
    }
    {
        // Otherwise setValue() would emit valueChanged and enter chgBPMFromStepper(), which would
        // rewrite the field and set the tempo from there.
        const QSignalBlocker quiet(stepper);
        stepper->setValue(*bpm);
    }
    setTempo(*s, *bpm);
}

void KxSentenceEditorSheets::chgBPMFromStepper() {
    QLineEdit* field = _editor.tempoText();
    QSpinBox* stepper = _editor.tempoStepper();
    KxSentence* s = _editor.shownSentence();
    if (!field || !stepper || !s) return;
    // Needs no range check, as attachTempoControls() limited the stepper. setText() does not emit
    // editingFinished, so the field's handler is not triggered.
    field->setText(QString::number(stepper->value()));
    setTempo(*s, stepper->value());
}

// ---- Instrument setting and new instrument ----

void KxSentenceEditorSheets::instrumentSetting() {
    KxTrackView* row = focusedRow();
    if (!mayOpen() || !row) return vd::Beep::beep();
    _row = row;
    KxTrack& t = *row->instrument();
    // View type 3 gets the drum sheet and its own end handler; the other types share the
    // instrument sheet.
    if (t.viewType() == 3) {
        KxRhythmSettingSheet* sheet = rhythmSettingSheet();
        {
            // Counting the notes per drum writes into the track's map.
            KxSong::Command command(_editor.shownSentence()->song());
            sheet->initRhythmSettingSheet(t);
        }
        // ---- drum tables: a click sounds the drum on the edited track's part ----
        sheet->setPreviewTrack([this] { return sheetTrack().get(); });
        begin(sheet, &KxSentenceEditorSheets::rhythmSettingDidEnd);
    } else {
        KxInstrumentSettingSheet* sheet = instSettingSheet();
        // The first argument tells editing (false) from creating (true) on the same sheet, so it
        // must be filled anew at each opening.
        sheet->initInstSettingSheetForNew(false, t, *_editor.shownSentence());
        begin(sheet, &KxSentenceEditorSheets::instSettingDidEnd);
    }
}

void KxSentenceEditorSheets::instSettingDidEnd(int code) {
    KxInstrumentSettingSheet* sheet = _instSetting;
    // Null when the row's track has left the shown sentence, in which case an OK changes nothing.
    const std::shared_ptr<KxTrack> t = sheetTrack();
    if (code == 1 && sheet && t) {
        const InstrumentSetting setting{
            sheet->title(),
            sheet->trackNo(),
            sheet->keyShift(),
            sheet->o_staffType->isEnabled() ? std::optional<int>(sheet->staffType()) : std::nullopt,
            sheet->octShift(),
            sheet->noteRangeName()};
        runCommand("Instrument Setting", [&](KxSentence& s) { applyInstrumentSetting(s, *t, setting); });
    }
    endSheet();
}

void KxSentenceEditorSheets::applyInstrumentSetting(KxSentence& s, KxTrack& t, const InstrumentSetting& setting) {
    t.setTitle(setting.title);
    t.setTrackNo(setting.trackNo);
    // Compared as the pop-up shows them, so that a blank shift is no change.
    auto shown = [](const std::optional<std::string>& shift) {
        // Makes nullopt and the explicit "no transposition" entry compare equal.
        return shift.value_or(KxInstrumentSettingSheet::kNoTransposition);
    };
    if (shown(setting.keyShift) != shown(t.keyShift())) {
        t.setKeyShift(setting.keyShift);
        // The chord symbols follow the chord-notes track's transposition.
        if (t.viewType() == 1 && s.chordTrack()) s.chordTrack()->setKeyShift(setting.keyShift);
    }
    // Staff type and octave shift are written only when they differ, so confirming an untouched
    // sheet does not set them again.
    if (setting.staffType && *setting.staffType != t.staffType()) t.setStaffType(*setting.staffType, true);
    if (setting.octShift && *setting.octShift != t.octShift()) t.setOctShift(*setting.octShift);
    t.setNoteRange(KxStaff::noteRangeByName(setting.noteRangeName));
}

void KxSentenceEditorSheets::newInstrument() {
    KxTrackView* row = focusedRow();
    if (!mayOpen() || !row) return vd::Beep::beep();
    _row = row;
    KxInstrumentSettingSheet* sheet = instSettingSheet();
    sheet->initInstSettingSheetForNew(true, *row->instrument(), *_editor.shownSentence());
    begin(sheet, &KxSentenceEditorSheets::newInsturmentDidEnd);
}

void KxSentenceEditorSheets::newInsturmentDidEnd(int code) {
    if (code == 1 && _instSetting) {
        // Held by a shared pointer from the start: if runCommand() refuses because another
        // sentence is shown, the unused track is simply released.
        auto track = std::make_shared<KxTrack>();
        runCommand("New Instrument", [&](KxSentence& s) { insertInstrument(track, s); });
    }
    endSheet();
}

void KxSentenceEditorSheets::insertInstrument(const std::shared_ptr<KxTrack>& p, KxSentence& s) {
    KxInstrumentSettingSheet* sheet = _instSetting;
    // The new track is filled before anyone sees it: only its insertion is
    // undone, which takes all of it away.
    vd::UndoManager* undo = s.undoManager();
    // Must be paired with the enable call below, and that call must come before addInstrument(),
    // or the insertion itself would not be recorded for undo.
    if (undo) undo->disableUndoRegistration();
    p->setSentence(&s);
    p->setTitle(sheet->title());
    p->setTrackNo(sheet->trackNo());
    p->initTrack();
    const int type = sheet->viewType();
    p->setViewType(type);
    // A track of type 3 starts with the default drum set; its map can be edited later through the
    // drum sheet.
    if (type == 3) p->setDrumsetMap(KxStaff::defalutDrumSet());
    if (type == 2 || type == 3) p->setNoteDisp(false);
    p->setKeyShift(sheet->keyShift());
    // While the staff field is disabled its value is ignored and the track keeps the staff type it
    // already has.
    if (sheet->o_staffType->isEnabled()) p->setStaffType(sheet->staffType(), false);
    p->setNoteRange(KxStaff::noteRangeByName(sheet->noteRangeName()));
    if (undo) undo->enableUndoRegistration();
    // Recorded for undo, unlike the setup above. It is given the track of the row that was focused
    // when the sheet opened, and the renumbering follows once the new track is in the list.
    s.addInstrument(p, sheetTrack());
    s.updateInstrumentNo();
}

// ---- Drum set ----

void KxSentenceEditorSheets::rhythmSettingDidEnd(int code) {
    KxRhythmSettingSheet* sheet = _rhythmSetting;
    const std::shared_ptr<KxTrack> t = sheetTrack();
    if (code == 1 && sheet && t) {
        runCommand("Instrument Setting", [&](KxSentence&) {
            t->setTitle(sheet->title());
            t->setTrackNo(sheet->trackNo());
            t->setDrumsetMap(sheet->drumsetMap());
        });
    }
    // Done on cancel too, and after the command, which still reads the map from the sheet.
    if (sheet) sheet->clearDrumsetMap();
    endSheet();
}

// ---- Instrument order ----

void KxSentenceEditorSheets::orderInstrument() {
    if (!mayOpen()) return vd::Beep::beep();
    _row = focusedRow();
    KxOrderInstrumentsSheet* sheet = orderInstrumentsSheet();
    // Must come before the sentence source is set and the table loaded: the source compares with
    // _sheetSentence, which begin() records, and would answer null before that.
    begin(sheet, &KxSentenceEditorSheets::orderInstrumentDidEnd);
    // ---- instrument table: the tracks of the sentence the sheet opened on ----
    sheet->setSentenceSource([this]() -> KxSentence* {
        KxSentence* s = _editor.shownSentence();
        return s && s == _sheetSentence ? s : nullptr;
    });
    sheet->reloadInstruments();
}

// The return code is ignored, as this handler makes no change to the model. endSheet() comes first
// because it clears _sheetSentence, which makes the source answer null and the reload empty the
// table.
void KxSentenceEditorSheets::orderInstrumentDidEnd(int) {
    endSheet();
    // ---- instrument table: nothing to show once the sheet is closed ----
    if (_orderInstruments) _orderInstruments->reloadInstruments();
}

// ---- Add and delete bars ----

void KxSentenceEditorSheets::addBars() {
    KxTrackView* row = focusedRow();
    if (!mayOpen() || !row) return vd::Beep::beep();
    _row = row;
    KxBarsSheet* sheet = addBarsSheet();
    // The sheet calls this with a proposed count. Row and sentence are read afresh each time; with
    // 8 bars and a count of 4, a shape of 12 bars is tested.
    sheet->initBarsSheet([this](int n) {
        const KxSentence* s = _editor.shownSentence();
        KxTrackView* r = sheetRow();
        // The sentence must stay inside the bar and tick limits.
        return s && r && selectedBar(*r, *s) > 0 &&
               KxSentence::isValidShape(s->numeratorOfTimeSig(), s->denominatorOfTimeSig(), s->noOfBars() + n);
    });
    begin(sheet, &KxSentenceEditorSheets::addBarsDidEnd);
}

void KxSentenceEditorSheets::addBarsDidEnd(int code) {
    // Adding has no end to run past, so the fit test accepts everything; the length limit is
    // tested in the check given to the sheet by addBars().
    applyBarsSheet(_addBars, code, "Add Bars", [](KxSentence&, int, int) { return true; },
                   [](KxSentence& s, int n, int b, const std::vector<KxTrack*>& tracks) {
                       // The old count must be read before setNoOfBars(), since the later call
                       // needs it. Adding 2 to 8 bars sets 10, reports 8 as the former count, and
                       // then has each reached track add 2 at bar b.
                       const int bars = s.noOfBars();
                       s.postNotification();
                       s.setNoOfBars(bars + n);
                       s.settingDidChangebforeNumerator(s.numeratorOfTimeSig(), s.denominatorOfTimeSig(), bars);
                       for (KxTrack* t : tracks) t->addBars(n, b);
                   });
}

void KxSentenceEditorSheets::delBars() {
    KxTrackView* row = focusedRow();
    if (!mayOpen() || !row) return vd::Beep::beep();
    _row = row;
    KxBarsSheet* sheet = delBarsSheet();
    sheet->initBarsSheet([this](int n) {
        const KxSentence* s = _editor.shownSentence();
        KxTrackView* r = sheetRow();
        const int b = s && r ? selectedBar(*r, *s) : 0;
        // b + n - 1 is the last bar to go. In 8 bars from bar 7, a count of 2 ends at 8 and
        // passes, while 3 ends at 9 and is refused.
        return b > 0 && b + n - 1 <= s->noOfBars();
    });
    begin(sheet, &KxSentenceEditorSheets::delBarsDidEnd);
}

void KxSentenceEditorSheets::delBarsDidEnd(int code) {
    // Tests the range again at the end, as the sentence may have become shorter since the sheet's
    // own check. The change goes through the tracks and does not set the sentence's bar count
    // here.
    applyBarsSheet(_delBars, code, "Delete Bars",
                   [](KxSentence& s, int n, int b) { return b + n - 1 <= s.noOfBars(); },
                   [](KxSentence&, int n, int b, const std::vector<KxTrack*>& tracks) {
                       for (KxTrack* t : tracks) t->delBars(n, b);
                   });
}

// An OK of the add or delete bars sheet: the count at the focused row's
// selected bar, on the focused track alone or on all, as one step.
void KxSentenceEditorSheets::applyBarsSheet(
    KxBarsSheet* sheet, int code, const char* actionName, const std::function<bool(KxSentence&, int, int)>& fits,
    const std::function<void(KxSentence&, int, int, const std::vector<KxTrack*>&)>& change) {
    KxTrackView* row = sheetRow();
    KxSentence* shown = _editor.shownSentence();
    // b above 0 implies a row and a shown sentence, which is why the condition below may
    // dereference both after testing it.
    const int b = row && shown ? selectedBar(*row, *shown) : 0;
    if (code == 1 && sheet && sheet->count() && b > 0 && fits(*shown, *sheet->count(), b)) {
        const int n = *sheet->count();
        const bool only = sheet->onlySelected();
        const std::shared_ptr<KxTrack> focused = sheetTrack();
        // The bar, count and track are already taken, so the edit no longer depends on the row's
        // selection. Emptying it first keeps the row from holding selected containers that the
        // edit may remove.
        row->setSelectedContainers({});
        runCommand(actionName, [&](KxSentence& s) {
            change(s, n, b, barEditTracks(s, only, focused.get()));
            s.postNotification();
        });
    }
    endSheet();
}

// ---- Program change and tempo marks ----

void KxSentenceEditorSheets::changeProg() {
    KxTrackView* row = focusedRow();
    if (!mayOpen() || !row) return vd::Beep::beep();
    _row = row;
    // Filled before begin() shows it. Both calls return the same sheet, as it is made once and
    // kept.
    changeProgSheet()->initChangeProgSheet();
    begin(changeProgSheet(), &KxSentenceEditorSheets::changeProgDidEnd);
}

void KxSentenceEditorSheets::changeProgDidEnd(int code) {
    KxChangeProgSheet* sheet = _changeProg;
    KxTrackView* row = sheetRow();
    const KxSentence* shown = _editor.shownSentence();
    // Read again from the row's selection at the end; -1 covers a lost row, a lost sentence and a
    // selection that is no longer a single beat.
    const int tick = row && shown ? selectedBeatPosition(*row, *shown) : -1;
    if (code == 1 && sheet && tick >= 0) {
        const std::shared_ptr<KxTrack> focused = sheetTrack();
        row->setSelectedContainers({});
        runCommand("Insert ProgChange", [&](KxSentence&) {
            // Relies on the sheet ending with 1 only when all three numbers are present. The tick
            // was fixed before the selection was emptied.
            focused->insertProgChange(*sheet->program(), *sheet->bank00(), *sheet->bank32(), tick);
        });
    }
    endSheet();
}

void KxSentenceEditorSheets::changeTempo() {
    KxTrackView* row = focusedRow();
    if (!mayOpen() || !row) return vd::Beep::beep();
    _row = row;
    // Starts from the sentence's current tempo, so the user edits a valid starting point rather
    // than the value left from the last opening.
    changeTempoSheet()->initChangeTempoSheet(_editor.shownSentence()->tempo());
    begin(changeTempoSheet(), &KxSentenceEditorSheets::changeTempoDidEnd);
}

void KxSentenceEditorSheets::changeTempoDidEnd(int code) {
    KxChangeTempoSheet* sheet = _changeTempo;
    KxTrackView* row = sheetRow();
    const KxSentence* shown = _editor.shownSentence();
    const int tick = row && shown ? selectedBeatPosition(*row, *shown) : -1;
    if (code == 1 && sheet && tick >= 0) {
        const std::shared_ptr<KxTrack> focused = sheetTrack();
        row->setSelectedContainers({});
        // Puts a mark at the tick on the focused track, whereas the tempo field and stepper set
        // the tempo of the sentence itself.
        runCommand("Insert Tempo", [&](KxSentence&) { focused->insertTempo(*sheet->tempo(), tick); });
    }
    endSheet();
}
