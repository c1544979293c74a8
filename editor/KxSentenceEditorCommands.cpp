// The sentence editor's commands on the shown sentence and its chord strip,
// the note-attribute commands it passes to the focused row, the staff
// clipboard, the tool windows and the player, and the routing of MIDI step
// input. Each model change runs as one command of the song and is one undo
// step under its own name.

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <map>

#include "app/KxDocumentController.h"
#include "app/KxTransport.h"
#include "app/MyDocument.h"
#include "editor/InhibitScrollWheelScrollView.h"
#include "editor/KxChordTrackView.h"
#include "editor/KxClefView.h"
#include "editor/KxSentenceEditor.h"
#include "editor/KxSentenceEditorView.h"
#include "model/KxChordContainer.h"
#include "model/KxContainer.h"
#include "model/KxCopyTrackObj.h"
#include "model/KxPerformance.h"
#include "model/KxSentence.h"
#include "model/KxSong.h"
#include "model/KxTrack.h"
#include "model/ModelNotifications.h"
#include "palette/ui/KxChordPalette.h"
#include "platform/Archive.h"
#include "platform/Beep.h"
#include "platform/NotificationCenter.h"
#include "platform/Pasteboard.h"
#include "platform/UndoManager.h"
#include "model/DocumentArchive.h"
#include "theory/KxChord.h"
#include "theory/KxNotesForAnalyze.h"
#include "views/KxNoteInspectorInterface.h"
#include "views/KxTrackView.h"
#include "platform/qt/CommandFocus.h"
#include "platform/qt/ToolWindows.h"

namespace {

using RowClass = KxTrackView::RowClass;

QString tr(const char* text) { return QCoreApplication::translate("KxSentenceEditor", text); }

// Function-local statics hold this query and the toggle map below, so each is built on first use
// and shared by all editors.
std::function<bool()>& relativeVelocityQuery() {
    static std::function<bool()> query;
    return query;
}

std::map<std::string, KxSentenceEditor::WindowToggle>& windowToggles() {
    static std::map<std::string, KxSentenceEditor::WindowToggle> toggles;
    return toggles;
}

// The staff clipboard is read with the classes a copied track can hold and
// nothing else: the record, the track with its containers and bar index, and
// the sentence it was copied from (its chords and other tracks come along).
// Document-level records, performances and MIDI set-ups fail the decode.
const vd::ArchiveRegistry& staffClipboardRegistry() {
    // Built on the first call and kept for the life of the program. The document classes are
    // registered first, because each entry is then copied from the shared registry by name.
    static const vd::ArchiveRegistry* registry = [] {
        registerDocumentArchiveClasses();
        const vd::ArchiveRegistry& shared = vd::ArchiveRegistry::shared();
        auto* r = new vd::ArchiveRegistry;
        for (const char* name : {"KxCopyTrackObj", "KxSentence", "KxTrack", "KxBarInfo", "KxChordContainer",
                                 "KxNoteContainer", "KxPatternContainer", "KxPhraseContainer", "KxPhrase",
                                 "KxRWBassPhrase", "KxRFillPhrase", "KxChord", "KxNote", "KxNoteRange",
                                 "KxPercussionInfo"}) {
            // Phrases are known only where the phrase library is linked.
            if (!shared.isRegistered(name)) continue;
            // The entry keeps the shared version, factory, superclass and object size, so an
            // allowed class decodes just as it does through the shared registry.
            r->registerClass(name, shared.version(name), shared.factory(name), shared.superclass(name),
                             shared.objectSize(name));
        }
        return r;
    }();
    return *registry;
}

// A container's place exists in a sentence of n beats of 3840 / d ticks.
bool placeExists(const KxContainer& c, int n, int d) {
    // Beats count from 0 and a beat is 3840 / d ticks long: 3/4 takes beats 0 to 2 and positions 0
    // to 959, 6/8 takes beats 0 to 5 and positions 0 to 479.
    return c.beat() >= 0 && c.beat() < n && c.position() >= 0 && c.position() < 3840 / d;
}

}  // namespace

// ---- The focused row ----

KxTrackView* KxSentenceEditor::focusedRow() const {
    // Returns null unless the command focus of this editor's window is a row of one of the four
    // classes below that also has an instrument, so callers may use instrument() after the null
    // check alone.
    if (!isWindowLoaded() || _closed) return nullptr;
    auto* row = qobject_cast<KxTrackView*>(vd::commandFocusWidget(const_cast<KxSentenceEditor*>(this)->window()));
    if (!row) return nullptr;
    switch (row->rowClass()) {
        case RowClass::Note:
        case RowClass::ChordNote:
        case RowClass::Expert:
        case RowClass::Rhythm: return row->instrument() ? row : nullptr;
        default: return nullptr;
    }
}

// Compares with the strip itself. The strip is not one of the rows focusedRow() accepts, so
// commands that serve both ask the two separately.
bool KxSentenceEditor::chordStripFocused() const {
    return isWindowLoaded() && !_closed && o_chordTrackView &&
           vd::commandFocusWidget(const_cast<KxSentenceEditor*>(this)->window()) == o_chordTrackView;
}

// ---- Chord strip ----

namespace {
void postContainerDidChange(KxChordTrackView* strip) {
    // The sender is posted as the protocol base. With several base classes that address can differ
    // from the strip's own, so an observer that filters by sender has to register the same
    // converted pointer.
    vd::NotificationCenter::defaultCenter().post(kContainerDidChangeNotification,
                                                 static_cast<KxChordTrackViewProtocol*>(strip));
}

// Finds a container by identity, not by equal values. The result -1 tells the chord commands that
// a selected container is not in the shown sentence's chord track.
int indexIn(const KxTrack& track, const KxContainer* c) {
    const auto& list = track.contents();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == c) return int(i);
    return -1;
}
}  // namespace

// Splits the one selected chord in two: the container itself is shortened to the first part and a
// new one with a copy of the chord takes the rest. A selection of any other size is ignored
// without a beep.
void KxSentenceEditor::chordDivide() {
    KxSentence* s = shownSentence();
    KxTrack* track = s ? s->chordTrack() : nullptr;
    if (!track || !o_chordTrackView) return;
    const auto selection = o_chordTrackView->selectedContainer();
    if (selection.size() != 1 || indexIn(*track, selection[0].get()) < 0) return;
    const auto& c = selection[0];
    const int t = s->beatDuration();
    // Half a beat is the grid for the cut. The lower bound of 1 keeps the division below from
    // dividing by zero.
    const int h = std::max(1, t / 2);
    const int d = c->noteDuration();
    // Half the duration is rounded down to the grid and the first part takes the remainder, so no
    // ticks are lost. With a beat of 960 and a duration of 3360, half is 1680, second becomes 3 *
    // 480 = 1440 and first 1920.
    const int second = h * ((d / 2) / h);
    // Since second is at most half of d, first is never the shorter part, and testing second alone
    // covers both. With a beat of 960, a duration of 1440 gives second = 480 and is refused.
    const int first = d - second;
    // Both halves must stay at least a beat long.
    if (second < t) {
        vd::Beep::beep();
        return;
    }
    {
        KxSong::Command command(s->song());
        // The start stays the same and only the duration changes, so the place computed for the
        // new container below can still be read from c.
        c->setBar(c->bar(), c->beat(), c->position(), first);
        auto added = std::make_shared<KxChordContainer>();
        added->setSentence(c->sentence() ? c->sentence() : s);
        // Each container gets its own chord object, so a later edit of one half does not alter the
        // other.
        if (c->chord()) added->setChord(c->chord()->copy());
        int bar = 0, beat = 0, position = 0;
        // The start is turned into ticks, moved on by the first part and turned back into bar,
        // beat and position, which carries the new start over a bar line where needed.
        s->convertDuration(s->convertFrombar(c->bar(), c->beat(), c->position()) + first, bar, beat, position);
        // The new container is not in the track yet, so its placing needs no undo record of its
        // own; adding it to the track is the change to be undone.
        added->setBar_noUndo(bar, beat, position, second);
        track->addContents(added);
    }
    if (vd::UndoManager* undo = undoManager()) undo->setActionName(tr("Divide Chord").toStdString());
    o_chordTrackView->update();
    postContainerDidChange(o_chordTrackView);
}

// Merges two neighbouring chords into the earlier container, which keeps its place and takes the
// summed duration, and removes the later one.
void KxSentenceEditor::chordJoin() {
    KxSentence* s = shownSentence();
    KxTrack* track = s ? s->chordTrack() : nullptr;
    if (!track || !o_chordTrackView) return;
    const auto selection = o_chordTrackView->selectedContainer();
    if (selection.size() != 2) return;
    const auto& a = selection[0];
    const auto& b = selection[1];
    // Neighbours are judged by index in the track, not by the order of selection: indexes 4 and 3
    // are accepted, 3 and 5 are not.
    const int ia = indexIn(*track, a.get()), ib = indexIn(*track, b.get());
    if (ia < 0 || ib < 0 || std::abs(ia - ib) != 1) return;
    const auto& early = ia < ib ? a : b;
    const auto& late = ia < ib ? b : a;
    const int sum = early->noteDuration() + late->noteDuration();
    // A joined chord may fill one whole bar at most. In 4/4 with a beat of 960 the limit is 3840,
    // so 1920 + 1920 passes and 2880 + 1920 beeps.
    if (sum > s->numeratorOfTimeSig() * s->beatDuration()) {
        vd::Beep::beep();
        return;
    }
    const auto keep = late;  // the selection lets go of it below
    {
        KxSong::Command command(s->song());
        early->setBar(early->bar(), early->beat(), early->position(), sum);
        // The chord of the one selected first, whichever of the two it is.
        if (early != a) early->setChord(a->chord() ? a->chord()->copy() : nullptr);
        // Removal comes last, because the chord may have been copied from this container just
        // above.
        track->removeContents(keep);
    }
    if (vd::UndoManager* undo = undoManager()) undo->setActionName(tr("Join Chord").toStdString());
    // The removed container must leave the strip's selection too, or the next command would find a
    // selected container that is no longer in the track.
    o_chordTrackView->deselectContainer(keep);
    o_chordTrackView->update();
    postContainerDidChange(o_chordTrackView);
}

void KxSentenceEditor::swapChord() {
    KxSentence* s = shownSentence();
    KxTrack* track = s ? s->chordTrack() : nullptr;
    if (!track || !o_chordTrackView) return;
    const auto selection = o_chordTrackView->selectedContainer();
    // With more than two selected, the first two in selection order are exchanged and the rest are
    // left alone.
    if (selection.size() < 2) return;
    const auto& a = selection[0];
    const auto& b = selection[1];
    if (indexIn(*track, a.get()) < 0 || indexIn(*track, b.get()) < 0) return;
    {
        KxSong::Command command(s->song());
        // Both chords are held before either is set, since the first setChord replaces the chord
        // the second one needs. The objects change places without being copied, and a missing
        // chord moves like any other.
        auto chordA = a->chord();
        auto chordB = b->chord();
        a->setChord(chordB);
        b->setChord(chordA);
    }
    if (vd::UndoManager* undo = undoManager()) undo->setActionName(tr("Swap Chord").toStdString());
    o_chordTrackView->update();
    postContainerDidChange(o_chordTrackView);
}

// ---- Commands passed to the focused row ----

void KxSentenceEditor::setRelativeVelocityQuery(std::function<bool()> query) {
    // An empty function removes the installed answer, and the notes inspector's switch decides
    // again.
    relativeVelocityQuery() = std::move(query);
}

// Maps a menu or control action to the matching method of the focused row. The value is used only
// by the actions that take one; an unknown action, or no focused row, does nothing.
void KxSentenceEditor::forwardToFocusedRow(const std::string& a, int value) {
    KxTrackView* row = focusedRow();
    if (!row) return;
    // Values outside a byte are held at its ends instead of wrapping: 300 becomes 255, where a
    // plain cast would give 44, and -5 becomes 0.
    auto byte = [](int v) { return std::uint8_t(std::clamp(v, 0, 255)); };
    if (a == "noteAccentChange:") row->noteAccentChange(value);
    else if (a == "slurNotes:") row->slurNotes();
    else if (a == "tieNotes:") row->tieNotes();
    else if (a == "tripretNotes:") row->tripletNotes();
    else if (a == "swingNotes:") row->swingNotes();
    else if (a == "changeRest:") row->changeRest();
    else if (a == "changePart:") row->changePart();
    else if (a == "reverseStroke:") row->reverseStroke();
    else if (a == "changeVelocity:") {
        // The notes inspector's switch unless another answer was installed.
        const KxNoteInspectorInterface* inspector = KxNoteInspectorInterface::shared();
        // An installed query takes precedence over the inspector. With neither present the change
        // is absolute.
        const bool relative = relativeVelocityQuery() ? relativeVelocityQuery()()
                                                      : inspector && inspector->isRelativeVelocity();
        if (relative) row->relativeChangeVelocity(value);
        else row->changeVelocity(value);
    } else if (a == "changeVelocityMenu:") row->changeVelocity(value);
    else if (a == "changePitchBendType:" || a == "changePitchBendTypeMenu:") row->changePitchBendType(byte(value));
    else if (a == "changePitchBendLength:") row->changePitchBendLength(byte(value));
    else if (a == "changePitchBendDepth:") row->changePitchBendDepth(byte(value));
}

// ---- Collapsing and expanding every track ----

void KxSentenceEditor::allStuffMute(int tag) {
    // Tag 0 collapses every instrument track and any other tag expands them, all in one command
    // and so one undo step.
    KxSentence* s = shownSentence();
    if (!s || s->instruments().empty()) return;
    {
        KxSong::Command command(s->song());
        // The list is copied, so the loop does not depend on the sentence's own list staying
        // unchanged while the tracks are set.
        const auto tracks = s->instruments();
        for (const auto& t : tracks) t->setExpand(tag != 0);
    }
    if (vd::UndoManager* undo = undoManager())
        undo->setActionName(tr(tag == 0 ? "Mute all" : "Expand all").toStdString());
    // The top of the stack, keeping the horizontal place.
    if (isWindowLoaded()) {
        // The clefs scroll in a view of their own, so both bars are moved to keep each clef beside
        // its row.
        _sentenceScroll->verticalScrollBar()->setValue(0);
        _clefScroll->verticalScrollBar()->setValue(0);
    }
}

// ---- The staff clipboard ----

void KxSentenceEditor::staffCopy() {
    KxSentence* s = shownSentence();
    KxTrackView* row = focusedRow();
    if (!s || !row) return;
    std::shared_ptr<KxTrack> track;
    // The row gives only a plain pointer; the sentence's list supplies the shared pointer the
    // record needs. A row whose track is not in the shown sentence copies nothing.
    for (const auto& t : s->instruments())
        if (t.get() == row->instrument()) track = t;
    if (!track) return;
    KxCopyTrackObj record;
    // The time signature and bar count travel with the track, because staffPaste hands them to the
    // track when it fits it to the target sentence.
    record.setNumeratorOfTimeSig(s->numeratorOfTimeSig());
    record.setDenominatorOfTimeSig(s->denominatorOfTimeSig());
    record.setNoOfBars(s->noOfBars());
    record.setCopyTrack(track);
    std::string why;
    if (!record.writeToPasteboard(vd::Pasteboard::general(), kStaffCopyType, &why)) {
        std::fprintf(stderr, "copy staff: %s\n", why.c_str());
        vd::Beep::beep();
    }
}

bool KxSentenceEditor::canPasteStaff() const {
    // Tests only that the data type is present. The contents are decoded and checked in
    // staffPaste, so an enabled command can still end in a refusal.
    return shownSentence() && vd::Pasteboard::general().hasType(kStaffCopyType);
}

void KxSentenceEditor::staffPaste() {
    KxSentence* s = shownSentence();
    if (!s) return;
    const auto bytes = vd::Pasteboard::general().dataForType(kStaffCopyType);
    if (!bytes) return;
    // What is on the clipboard comes from outside: decoded with the classes
    // of a copied track only and checked whole before anything changes.
    auto result = vd::ArchiveReader::unarchive(*bytes, staffClipboardRegistry());
    std::shared_ptr<KxCopyTrackObj> record;
    if (result.ok()) {
        // The root must carry the record's own archive class name as well as pass the cast; any
        // other allowed class at the root leaves record null and is refused below.
        const auto* root = result.root.object();
        if (root && *root && (*root)->archiveClassName() == KxCopyTrackObj::kClassName)
            record = std::dynamic_pointer_cast<KxCopyTrackObj>(*root);
    }
    // An empty text means the paste may go on. Every check writes its reason here, so all refusals
    // leave through one exit before the song is touched.
    std::string refused;
    if (!result.ok()) refused = result.error;
    else if (!record || !record->copyTrack()) refused = "the clipboard holds no copied staff";
    std::shared_ptr<KxTrack> pasted = record ? record->copyTrack() : nullptr;
    if (refused.empty()) {
        // The pasted track keeps its bar, beat and position values; a place
        // that does not exist in this time signature (beat 4 of 4/4 in 3/4, a
        // 6/8 position in 4/4) would be a note nowhere, so such a paste is
        // refused. Contents in bars the sentence drops do not count.
        const int n = s->numeratorOfTimeSig(), d = s->denominatorOfTimeSig(), bars = s->noOfBars();
        // Bars count from 1, so a bar below 1 is always refused. In a target of 8 bars in 3/4, a
        // note in bar 8 on beat 3 stops the paste, while the same note in bar 9 is passed over.
        for (const auto& c : pasted->contents())
            if (c->bar() < 1 || (c->bar() <= bars && !placeExists(*c, n, d))) {
                refused = "a copied note lies on a beat or position this time signature does not have";
                break;
            }
        if (pasted->viewType() < 0 || pasted->viewType() > 3) refused = "the copied staff has no known view type";
    }
    if (!refused.empty()) {
        std::fprintf(stderr, "paste staff: %s\n", refused.c_str());
        vd::Beep::beep();
        return;
    }
    // Names the track of the focused row as the one to insert after. It stays null when no row has
    // the focus.
    std::shared_ptr<KxTrack> after;
    if (KxTrackView* row = focusedRow())
        for (const auto& t : s->instruments())
            if (t.get() == row->instrument()) after = t;
    {
        KxSong::Command command(s->song());
        pasted->setSentence(s);
        s->addInstrument(pasted, after);
        // These are the values of the sentence copied from, not of this one. The call comes after
        // setSentence, so the track already refers to its new sentence.
        pasted->updatebforeNumerator(record->numeratorOfTimeSig(), record->denominatorOfTimeSig(),
                                     record->noOfBars());
        if (pasted->viewType() == 2) pasted->recapturePatternContainer();
    }
    if (vd::UndoManager* undo = undoManager()) undo->setActionName(tr("Paste Staff").toStdString());
    // The rows are set up again once the command has closed and the track list is final.
    setUpView(true);
}

// Opens no command itself: staffDelete and staffCut each hold one around the call, so they can
// give the step their own name. Returns true only when a track was removed.
bool KxSentenceEditor::staffDeleteUnlocked() {
    KxSentence* s = shownSentence();
    KxTrackView* row = focusedRow();
    if (!s || !row) return false;
    std::shared_ptr<KxTrack> track, before;
    for (const auto& t : s->instruments()) {
        if (t.get() == row->instrument()) {
            track = t;
            break;
        }
        // Ends as the track just ahead of the one removed, or null when that is the first.
        // removeInstrument receives it along with the track.
        before = t;
    }
    if (!track) return false;
    // The chord-notes track belongs to the sentence for good.
    if (track->viewType() == 1) {
        vd::Beep::beep();
        return false;
    }
    // The row goes back to its pool in the layout: it gives up the focus first.
    row->clearFocus();
    s->removeInstrument(track, before);
    return true;
}

void KxSentenceEditor::staffDelete() {
    KxSentence* s = shownSentence();
    if (!s) return;
    bool removed = false;
    {
        KxSong::Command command(s->song());
        removed = staffDeleteUnlocked();
    }
    // When nothing was removed, the undo name is left alone, so an earlier step does not get the
    // name of a deletion.
    if (!removed) return;
    if (vd::UndoManager* undo = undoManager()) undo->setActionName(tr("Delete Staff").toStdString());
    setUpView(true);
}

void KxSentenceEditor::staffCut() {
    KxSentence* s = shownSentence();
    if (!s || !focusedRow()) return;
    // The copy has to come first, since it needs the focused row and its track, and the removal
    // takes both away. A chord-notes staff is copied but stays in the sentence.
    staffCopy();
    bool removed = false;
    {
        KxSong::Command command(s->song());
        removed = staffDeleteUnlocked();
    }
    if (!removed) return;
    if (vd::UndoManager* undo = undoManager()) undo->setActionName(tr("Cut Staff").toStdString());
    setUpView(true);
}

// ---- Tool windows and the player ----

void KxSentenceEditor::setWindowToggle(const std::string& action, WindowToggle toggle) {
    // An empty function erases the entry, so handlesWindowToggle() reports true only for actions
    // that have something to run.
    if (toggle) windowToggles()[action] = std::move(toggle);
    else windowToggles().erase(action);
}

void KxSentenceEditor::showChordPalette() {
    KxChordPalette& palette = KxChordPalette::sharedChordPalette();
    // The helper picks one of the three actions by the palette's state: show it, bring it to the
    // front or close it.
    vd::showOrBringToFrontOrClose(
        &palette,
        [&palette] {
            palette.show();
            palette.raise();
        },
        [&palette] { palette.raise(); }, [&palette] { palette.close(); });
}


void KxSentenceEditor::showPlayer() {
    KxTransport& transport = KxTransport::shared();
    // The command is a toggle: a visible player is hidden, and nothing else changes.
    if (transport.isWindowVisible()) {
        transport.hideWindow();
        return;
    }
    transport.showWindow();
    // A running performance is left as it is; the shown sentence is loaded only into an idle
    // player.
    if (transport.isPlaying()) return;
    auto document = std::dynamic_pointer_cast<MyDocument>(
        KxDocumentController::sharedDocumentController().sharedDocument(myDocument()));
    // The sentence is held weakly and may be gone. The player window then stays open without a new
    // performance.
    auto sentence = _selectedSentenceRef.lock();
    if (!document || !sentence) return;
    transport.setPlayPerformances(document, {std::make_shared<KxPerformance>(sentence)}, this, false);
}

void KxSentenceEditor::sentencePlay() {
    auto document = std::dynamic_pointer_cast<MyDocument>(
        KxDocumentController::sharedDocumentController().sharedDocument(myDocument()));
    auto sentence = _selectedSentenceRef.lock();
    if (!document || !sentence) return;
    KxTransport& transport = KxTransport::shared();
    // Differs from showPlayer in passing true as the last argument, in replacing the performances
    // even during playback, and in opening the window only if there is a document and a sentence.
    transport.setPlayPerformances(document, {std::make_shared<KxPerformance>(sentence)}, this, true);
    transport.showWindow();
}

bool KxSentenceEditor::keyDown(int key, const QString& text) {
    // The space bar is tested before the strip and the closed state, so it reaches the player even
    // when the arrow keys have nothing to move.
    if (text == QStringLiteral(" ")) {
        KxTransport& transport = KxTransport::shared();
        transport.changeStartStopState();
        transport.startStop();
        return true;
    }
    if (!o_chordTrackView || _closed) return false;
    if (key == Qt::Key_Left) o_chordTrackView->moveLeft();
    else if (key == Qt::Key_Right) o_chordTrackView->moveRight();
    else return false;
    // True tells the caller the key was used; false leaves it for other handling.
    return true;
}

// ---- MIDI step input ----

void KxSentenceEditor::notesComming(const KxNotesForAnalyze& notes) {
    // A copy: the input's object lives only while it is delivered.
    _notesForAnalyze = std::make_shared<const KxNotesForAnalyze>(notes);
    if (_closed || !isWindowLoaded()) return;
    KxTrackView* row = focusedRow();
    // With the strip or a chord-notes row in focus, input belongs to the chord palette. It ends
    // here even when the palette is hidden, so these notes are never entered in the row.
    if (chordStripFocused() || (row && row->rowClass() == RowClass::ChordNote)) {
        KxChordPalette& palette = KxChordPalette::sharedChordPalette();
        if (palette.isVisible()) palette.analyzeChord(*_notesForAnalyze);
        return;
    }
    if (!row || notes.noOfNotes() <= 0) return;
    const KxTrack* track = row->instrument();
    // Input is ignored for a track that shows note display, is not write-enabled or is collapsed.
    if (!track || track->isNoteDisp() || !track->isWriteEnabled() || !track->isExpand()) return;
    // The count is held to the capacity of the note object, which keeps the indexes below within
    // its range.
    const int count = std::min(notes.noOfNotes(), KxNotesForAnalyze::kCapacity);
    bool repeated = false;
    // One note marked as double is enough to make the whole group count as repeated.
    for (int i = 0; i < count; ++i) repeated = repeated || notes.isDoubleAtIndex(i);
    // A repeated group is written as notes. Otherwise only the entry note moves, to the last note
    // of the group: with three notes that is index 2.
    if (repeated) row->createNotesFromMIDIInput(*_notesForAnalyze);
    else row->moveEntryNoteByMIDIInput(notes.noteNoAtIndex(count - 1));
}

void KxSentenceEditor::decideMIDIInput() {
    if (_closed || !isWindowLoaded()) return;
    KxTrackView* row = focusedRow();
    // Confirms a chord under the same focus rule as notesComming, so what the palette analyzed
    // goes on to a container. For other rows, or with the palette hidden, nothing happens.
    if (!chordStripFocused() && !(row && row->rowClass() == RowClass::ChordNote)) return;
    KxChordPalette& palette = KxChordPalette::sharedChordPalette();
    if (palette.isVisible()) palette.sendChordToContainer();
}

bool KxSentenceEditor::handlesWindowToggle(const std::string& action) { return windowToggles().count(action) > 0; }

void KxSentenceEditor::toggleWindow(const std::string& action) {
    // An action without an installed toggle is ignored; find() is used because operator[] would
    // add an empty entry and make handlesWindowToggle() report it.
    auto it = windowToggles().find(action);
    if (it != windowToggles().end() && it->second) it->second();
}
