// The sentence editor's voicing sheet: a melody copied to the note clipboard
// is spread over up to five staves as chord voices. Each target row first
// loses what it holds in the copied beats (dynamics marks stay), then takes
// one voice of the chord under every melody note. Notation rows get the
// notes as written, expert rows performance notes. The whole is one command
// of the song and one undo step.

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QMainWindow>
#include <algorithm>

#include "editor/KxSentenceEditor.h"
#include "editor/KxSentenceEditorSheets.h"
#include "editor/KxSheet.h"
#include "editor/KxVoicingSheet.h"
#include "model/KxContainer.h"
#include "model/KxNoteContainer.h"
#include "model/KxNoteCopyObj.h"
#include "model/KxSentence.h"
#include "model/KxSong.h"
#include "model/KxTrack.h"
#include "platform/Beep.h"
#include "platform/Pasteboard.h"
#include "platform/UndoManager.h"
#include "views/KxNoteTrackView.h"

namespace {

constexpr const char* kNoteType = "Note";

QString tr(const char* text) { return QCoreApplication::translate("KxSentenceEditor", text); }

bool isListed(const KxSentence& s, const KxTrack* track) {
    if (!track) return false;
    return std::any_of(s.instruments().begin(), s.instruments().end(),
                       [track](const auto& t) { return t.get() == track; });
}

using Melody = std::vector<std::shared_ptr<KxNoteContainer>>;

// The melody of a clipboard payload for the shown sentence, in time order
// and given the source track; nullopt for data that does not belong to
// this sentence (another metre, a place outside its bars, a negative span).
// Containers other than plain notes, rests and marks, and those starting
// after the sentence's end, are left out.
std::optional<Melody> melodyOf(const KxNoteCopyObj& payload, const KxSentence& s, KxTrack* sourceTrack) {
    if (payload.numeratorOfTimeSig() != s.numeratorOfTimeSig() ||
        payload.denominatorOfTimeSig() != s.denominatorOfTimeSig())
        return std::nullopt;
    if (payload.selectedBar() < 1 || payload.selectedBar() > s.noOfBars() || payload.selectedBeat() < 0 ||
        payload.selectedBeat() >= s.numeratorOfTimeSig() || payload.selectedBeatCount() < 0)
        return std::nullopt;
    const long long end = s.convertFrombar(s.noOfBars() + 1, 0, 0);
    Melody melody;
    for (const auto& c : payload.contents()) {
        if (!c || c->containerClass() != KxContainerClass::Note || c->kind() > KxContainer::kDynamics) continue;
        if (c->bar() < 1 || c->beat() < 0 || c->position() < 0 || c->noteDuration() < 0) continue;
        const long long start = s.convertFrombar(c->bar(), c->beat(), c->position());
        if (start < 0 || start >= end) continue;
        c->setTrack(sourceTrack);
        melody.push_back(c);
    }
    std::stable_sort(melody.begin(), melody.end(),
                     [](const auto& a, const auto& b) { return a->positionCompare(b.get()) < 0; });
    return melody;
}

// Whether a track may take voices from a source of a view type: a note or
// expert staff in piano roll, editable, creating notes.
bool isVoicingEligible(const KxTrack& track, int sourceViewType) {
    const int viewType = track.viewType();
    if (viewType != 0 && viewType != 2) return false;
    // Performance notes are not written back into notation.
    if (viewType == 0 && sourceViewType == 2) return false;
    return !track.isNoteDisp() && track.isWriteEnabled() && track.createKindString() == kNoteType;
}

}  // namespace

KxVoicingSheet* KxSentenceEditor::voicingSheet() const { return _voicingSheet; }
KxNoteTrackView* KxSentenceEditor::voicingSourceView() const { return _voicingSourceView; }

// ---- Opening and filling ----

void KxSentenceEditor::showVoicingSheet(KxTrackView* source) {
    auto* row = qobject_cast<KxNoteTrackView*>(source);
    KxSentence* s = shownSentence();
    const bool sheetOpen = (_voicingSheet && _voicingSheet->isVisible()) || (_sheets && _sheets->openSheet());
    if (!row || !s || _closed || !isWindowLoaded() || sheetOpen || !isListed(*s, row->instrument()))
        return vd::Beep::beep();
    if (!_voicingSheet) {
        auto* sheet = new KxVoicingSheet(window());
        _voicingSheet = sheet;
        // The sheet lives in the window, which may outlive the editor: it
        // goes with the editor, so that it never ends into a handler that
        // is gone.
        _voicingSheetOwner = std::shared_ptr<void>(nullptr, [sheet = QPointer<KxVoicingSheet>(sheet)](void*) {
            delete sheet.data();
        });
        sheet->setPresetAction([this](int tag) { performCommand({"selectVoicingType:", tag}); });
        QObject::connect(sheet, &QDialog::finished, sheet, [this](int code) { voicingSettingDidEnd(code); });
    }
    _voicingSourceView = row;
    _voicingSentence = s;
    initVoicingSheet();
    _voicingSheet->begin();
}

void KxSentenceEditor::initVoicingSheet() {
    KxVoicingSheet* sheet = _voicingSheet;
    if (!sheet) return;
    sheet->clearTargets();
    const KxSentence* s = shownSentence();
    const KxTrack* source = _voicingSourceView ? _voicingSourceView->instrument() : nullptr;
    if (s && source) {
        const auto& tracks = s->instruments();
        for (std::size_t i = 0; i < tracks.size(); ++i)
            if (tracks[i] && isVoicingEligible(*tracks[i], source->viewType()))
                sheet->addTarget(QString::fromStdString(tracks[i]->title()), int(i));
    }
    for (int r = 1; r <= KxVoicingSheet::kRows; ++r) sheet->selectTarget(r, KxVoicingSheet::kNoTarget);
    sheet->o_voicingType->setCurrentIndex(0);
    selectVoicingType(sheet->presetTag());
}

void KxSentenceEditor::selectVoicingType(int tag) {
    if (!_voicingSheet) return;
    _voicingSheet->selectPreset(tag ? tag : _voicingSheet->presetTag());
}

// ---- The rows of the sheet ----

KxNoteTrackView* KxSentenceEditor::voicingTargetViewAtIndex(int row) const {
    if (!_voicingSheet || row < 1 || row > KxVoicingSheet::kRows) return nullptr;
    const int tag = _voicingSheet->targetTag(row);
    const KxSentence* s = shownSentence();
    const KxTrack* source = _voicingSourceView ? _voicingSourceView->instrument() : nullptr;
    if (tag < 0 || !s || !source || std::size_t(tag) >= s->instruments().size()) return nullptr;
    const KxTrack* track = s->instruments()[std::size_t(tag)].get();
    // Asked again when the voices are written: a track that has since
    // closed its edit lock or left the piano roll takes nothing.
    if (!track || !isVoicingEligible(*track, source->viewType())) return nullptr;
    for (KxTrackView* view : rows())
        if (view->instrument() == track) return qobject_cast<KxNoteTrackView*>(view);
    return nullptr;
}

int KxSentenceEditor::voicingKindAtIndex(int row) const {
    return _voicingSheet ? _voicingSheet->voiceTag(row) : 0;
}

int KxSentenceEditor::voicingOctAtIndex(int row) const {
    return _voicingSheet ? _voicingSheet->octave(row) : 0;
}

// ---- Applying ----

void KxSentenceEditor::voicingSettingDidEnd(int returnCode) {
    KxSentence* s = shownSentence();
    KxNoteTrackView* source = _voicingSourceView;
    const bool sameSentence = s && s == _voicingSentence && source && isListed(*s, source->instrument());
    if (returnCode == 1 && sameSentence && vd::Pasteboard::general().hasType(kNoteType)) {
        // The clipboard may come from any program: data that does not
        // decode or does not fit this sentence changes nothing.
        const auto payload = KxNoteTrackView::noteClipboardPayload(kNoteType);
        const auto melody = payload ? melodyOf(*payload, *s, source->instrument()) : std::nullopt;
        if (!melody) {
            vd::Beep::beep();
        } else {
            KxSong::Command command(s->song());
            clearVoicingTarget(*payload);
            execVoicing(*melody);
            if (vd::UndoManager* undo = s->undoManager()) undo->setActionName(tr("Voicing Setting").toStdString());
        }
    }
    if (isWindowLoaded() && !_closed) window()->activateWindow();
    if (source && sameSentence) source->setFocus(Qt::OtherFocusReason);
    _voicingSourceView = nullptr;
    _voicingSentence = nullptr;
}

void KxSentenceEditor::clearVoicingTarget(const KxNoteCopyObj& payload) {
    const KxSentence* s = shownSentence();
    const int beatTicks = s && s->denominatorOfTimeSig() > 0 ? 3840 / s->denominatorOfTimeSig() : 960;
    const long long span = (long long)std::max(payload.selectedBeatCount(), 0) * beatTicks;
    const int duration = int(std::min<long long>(span, KxContainer::kMaxDuration));
    for (int r = 1; r <= KxVoicingSheet::kRows; ++r) {
        KxNoteTrackView* target = voicingTargetViewAtIndex(r);
        if (!target) continue;
        // The target's own rectangle: a grand staff is taller than a single
        // one, and its upper staff must be cleared as well.
        const vd::Rect rect = target->convertFrombar(payload.selectedBar(), payload.selectedBeat(), 0, duration);
        target->clearSelection();
        for (const auto& c : target->containersIntersectingRect(rect))
            if (c->kind() != KxContainer::kDynamics && c->containerClass() != KxContainerClass::Chord)
                target->selectContainer(c);
        if (!target->selectedContainers().empty()) target->deleteSelection();
    }
}

void KxSentenceEditor::execVoicing(std::vector<std::shared_ptr<KxNoteContainer>> melody) {
    KxNoteTrackView* source = _voicingSourceView;
    KxTrack* track = source ? source->instrument() : nullptr;
    if (!track) return;
    source->checkSlur(melody, true);
    source->checkTie(melody, true);
    source->checkTripet(melody, true);

    KxTrackView::NoteList performance;
    for (const auto& c : melody) performance.push_back(std::static_pointer_cast<KxNoteContainer>(c->copy()));
    source->modifyNotesForExpert(performance);

    struct Target {
        KxNoteTrackView* row;
        int kind, oct;
    };
    std::vector<Target> targets;
    for (int r = 1; r <= KxVoicingSheet::kRows; ++r)
        if (KxNoteTrackView* row = voicingTargetViewAtIndex(r))
            targets.push_back({row, voicingKindAtIndex(r), voicingOctAtIndex(r)});

    // Notation rows take the notes as written, expert rows as performed.
    auto write = [&](const KxTrackView::NoteList& notes, bool expertRows) {
        for (std::size_t i = 0; i < notes.size(); ++i) {
            const KxNoteContainer& m = *notes[i];
            if (m.kind() != KxContainer::kNote && m.kind() != KxContainer::kRest) continue;
            const auto voices = track->voicingNotesFromSource(notes, int(i));
            for (const Target& t : targets) {
                const KxTrack* target = t.row->instrument();
                if (target && (target->viewType() >= 2) == expertRows)
                    t.row->addVoicingNoteFromSource(m, voices, t.kind, t.oct);
            }
        }
    };
    write(melody, false);
    write(performance, true);
}
