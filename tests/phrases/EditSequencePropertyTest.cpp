// Random sequences of the editor's edits on random songs: notes entered on
// the rows from the MIDI keyboard, and up to the ends of the MIDI range as an
// import makes them; the rows' marks and values as their commands and the
// notes inspector give them (some values out of range), moves and
// quantising; the track header's buttons (collapse, notation or piano roll,
// locked, the kind of new entries); transposition, the settings sheet (time
// signature and length too, notes entered from the keys and from MIDI right
// after it) and the instrument sheet as they apply on OK, phrases dropped
// and fitted, pastes, bar edits, undo and redo. After each sequence the song
// saves and opens holding all it held. Seeded, so a failure names its seed
// and repeats.
//
// Left out: the recording button and channel, which the song does not keep,
// and the drum sheet, whose tracks (view type 3) these songs do not have.
#include <algorithm>
#include <map>

#include "../model/SongRoundTrip.h"
#include "../support/RowHost.h"
#include "PhraseTestSupport.h"
#include "editor/KxSentenceEditorSheets.h"
#include "model/DocumentArchive.h"
#include "model/KxDocumentArchive.h"
#include "theory/KxNotesForAnalyze.h"
#include "views/KxClefTrackView.h"
#include "views/KxExpertTrackView.h"
#include "views/KxSentenceEditorInterface.h"

namespace {

using namespace phrasetest;

class EditSequence : modeltest::SeededPicks {
public:
    explicit EditSequence(unsigned seed) : SeededPicks(seed) {
        const char* keys[] = {"C ", "G ", "F#", "Bb", "Db"};
        add(std::make_shared<KxSentence>(keys[pick(0, 4)], pick(0, 1), 4, 4, pick(2, 6)));
    }
    ~EditSequence() { showSentence(nullptr); }

    KxDocumentArchive::Contents run(int edits) {
        for (int i = 0; i < edits; ++i) {
            edit();
            _doc.undo.endUserAction();
            layOut();
        }
        showSentence(nullptr);
        KxDocumentArchive::Contents c;
        c.sentences = _sentences;
        c.sentenceNo = int(_sentences.size()) + 1;
        return c;
    }

private:
    // Pitches crowd the ends of the range, where the faults live.
    int pitch() {
        switch (pick(0, 3)) {
        case 0: return pick(0, 4);
        case 1: return pick(120, 127);
        default: return pick(0, 127);
        }
    }
    void add(const std::shared_ptr<KxSentence>& s) {
        s->setDocument(&_doc);
        KxTrack& chords = *s->chordTrack();
        for (const auto& c : KxTrack::ContainerList(chords.contents())) chords.removeContents(c);
        for (int bar = 1; bar <= s->noOfBars(); ++bar) chords.addContents(chordAt(*s, bar, degree(), 3840));
        auto expert = std::make_shared<KxTrack>();
        expert->setSentence(s.get());
        expert->setViewType(2);
        expert->setTrackNo(pick(0, 31));
        expert->initTrack();
        s->addInstrument(expert, s->instruments().back());
        _sentences.push_back(s);
    }
    std::string degree() {
        return std::vector<std::string>{" 0-I", " 0-IV", " 0-V7", " 0-VIm", " 0-bVII", " 1-IIm7"}[std::size_t(
            pick(0, 5))];
    }

    // The editor shows one sentence, with a row on each of its tracks of
    // notes, made as the editor makes them, and a header on each track.
    void showSentence(KxSentence* s) {
        if (_editor.shown == s) return;
        for (auto& entry : _rows) entry.second->releaseInstrument();
        _rows.clear();
        for (auto& entry : _headers)
            if (auto held = entry.second.track.lock()) held->setClefView(nullptr);
        _headers.clear();
        _editor.shown = s;
    }
    // As the editor lays out after an edit: the rows and headers of tracks
    // the shown sentence no longer lists go (such a track may be freed
    // already: only the row and the header's own record is read).
    void layOut() {
        auto listed = [this](const KxTrack* t) {
            return _editor.shown && std::any_of(_editor.shown->instruments().begin(),
                                                _editor.shown->instruments().end(),
                                                [t](const auto& i) { return i.get() == t; });
        };
        std::erase_if(_rows, [&](auto& entry) {
            if (listed(entry.first)) return false;
            entry.second->releaseInstrument();
            return true;
        });
        std::erase_if(_headers, [&](auto& entry) {
            if (listed(entry.first)) return false;
            if (auto track = entry.second.track.lock(); track && track->clefView() == entry.second.view.get())
                track->setClefView(nullptr);
            return true;
        });
    }
    KxClefTrackView& headerOf(KxSentence& s, KxTrack& t) {
        showSentence(&s);
        auto& header = _headers[&t];
        if (!header.view) {
            header.view = std::make_unique<KxClefTrackView>();
            header.view->setSentenceEdtior(&_editor);
            header.view->setInstrument(&t);
            header.track = t.weak_from_this();
            t.setClefView(header.view.get());
        }
        return *header.view;
    }
    KxNoteTrackView* rowOf(KxSentence& s, KxTrack& t) {
        if (t.viewType() != 0 && t.viewType() != 2) return nullptr;
        showSentence(&s);
        auto& row = _rows[&t];
        if (!row) {
            row = t.viewType() == 2 ? std::make_unique<KxExpertTrackView>() : std::make_unique<KxNoteTrackView>();
            row->setSentenceEdtior(&_editor);
            row->setInstrument(&t);
            t.setNoteView(row.get());
            row->initEntryContainer();
            row->resize(KxTrackGeometry::sentenceWidth(1, s.numeratorOfTimeSig(), s.denominatorOfTimeSig(),
                                                       s.noOfBars()),
                        int(row->height()));
        }
        return row.get();
    }
    // A note (or phrase) and up to five after it in time in its voice and
    // staff half, as a drag selects them.
    std::vector<std::shared_ptr<KxContainer>> selection(const KxTrack& t) {
        std::vector<std::shared_ptr<KxContainer>> notes;
        for (const auto& c : t.contents())
            if ((c->containerClass() == KxContainerClass::Note || c->containerClass() == KxContainerClass::Phrase) &&
                (c->kind() == KxContainer::kNote || c->kind() == KxContainer::kRest))
                notes.push_back(c);
        if (notes.empty()) return notes;
        const auto first = any(notes);
        std::erase_if(notes, [&](const auto& c) {
            return c->part() != first->part() || c->inGclef() != first->inGclef() || c->startsBefore(*first);
        });
        std::stable_sort(notes.begin(), notes.end(), [](const auto& a, const auto& b) { return a->startsBefore(*b); });
        notes.resize(std::min(notes.size(), std::size_t(pick(1, 6))));
        return notes;
    }

    void edit() {
        KxSentence& s = *any(_sentences);
        const int bars = s.noOfBars();
        KxTrack& t = *any(s.instruments());
        switch (pick(0, 14)) {
        case 0:
        case 1:
            enter(s, t);
            break;
        case 14:
            headerButton(s, t);
            break;
        case 2:
        case 3:
        case 13:
            if (auto* row = rowOf(s, t)) {
                row->setSelectedContainers(selection(t));
                command(*row);
            }
            break;
        case 4: {  // transposition of one track
            const char* keys[] = {"C ", "D ", "Eb", "E ", "F#", "Ab", "B ", "Cb", "C#"};
            const std::string to = keys[pick(0, 8)];
            int from = 0, target = 0, accidental = 0, height = 0;
            KxNote::numberFromName(s.rootKey(), 4, from, accidental, height);
            from += accidental;
            KxNote::numberFromName(to, 4, target, accidental, height);
            target += accidental;
            t.transpose(target - from, s.rootKey(), to);
            break;
        }
        case 5:
            // Clicked somewhere before the sheet opens, the entry note is
            // where the next notes go after it.
            if (KxNoteTrackView* row = rowOf(s, t)) clickEntry(s, *row);
            settingSheet(s);
            if (pick(0, 2) != 0) enter(s, t, false);
            break;
        case 6:
            instrumentSheet(s, t);
            break;
        case 7: {  // a phrase dropped and fitted to the chords
            auto phrase = makePhrase(1, {degree()});
            for (int beat = 0; beat < 4; ++beat) patternNote(*phrase, 1, beat, pitch());
            auto c = std::make_shared<KxPhraseContainer>();
            c->setNote_noUndo(std::make_shared<KxNote>(72, 100, 0));
            const int bar = pick(1, bars);
            c->setBar_noUndo(bar, 0, 0, pick(1, bars - bar + 1) * s.numeratorOfTimeSig() * s.beatDuration());
            c->setTrack(&t);
            t.addContents(c);
            c->setNeedsTransform(pick(0, 3) != 0);
            c->setPhrase(phrase);
            break;
        }
        case 8:
            for (const auto& p : modeltest::throughClipboard({s.copy()})) {
                p->setDocument(&_doc);
                _sentences.push_back(p);
            }
            break;
        case 9:
            modeltest::insertBars(s, pick(1, 2), pick(1, bars));
            break;
        case 10:
            if (bars > 1) modeltest::deleteBars(s, pick(1, bars - 1), 1);
            break;
        case 11:
            if (_doc.undo.canUndo()) _doc.undo.undo();
            break;
        case 12:
            if (_doc.undo.canRedo()) _doc.undo.redo();
            break;
        }
    }

    // Keys pressed on the MIDI keyboard, or Return with Caps Lock, one step
    // after another from the entry note (clicked somewhere in the sentence
    // now and then): runs for the marks. A row shows no note off its staff:
    // those come as a MIDI file's import makes them, at any pitch.
    void enter(KxSentence& s, KxTrack& t, bool click = true) {
        KxNoteTrackView* row = rowOf(s, t);
        if (row) {
            // Keys enter notes on an editable piano roll: the user switches
            // to it first.
            KxClefTrackView& header = headerOf(s, t);
            if (t.isNoteDisp()) header.viewchange(false);
            if (!t.isWriteEnabled()) header.opechange(true);
        }
        if (!row || (click && pick(0, 4) == 0)) {
            auto c = modeltest::makeNote(t, pick(1, s.noOfBars()), pick(0, s.numeratorOfTimeSig() - 1), 0,
                                         pick(1, 4) * 240);
            c->setNote_noUndo(std::make_shared<KxNote>(pitch(), 100, 0));
            t.addContents(c);
            return;
        }
        if (click && pick(0, 2) == 0) clickEntry(s, *row);
        for (int step = pick(1, 4); step > 0; --step) {
            if (pick(0, 2) == 0) {
                row->createNoteWithShiftKey(false);
                continue;
            }
            KxNotesForAnalyze keys;
            for (int i = pick(0, 3) == 0 ? 1 : 0; i >= 0; --i)
                keys.setNotesInf(std::uint8_t(pick(55, 84)), pick(1, 127), 480, false, i);
            row->createNotesFromMIDIInput(keys);
        }
    }

    // The entry note clicked to a place of the sentence.
    void clickEntry(const KxSentence& s, KxNoteTrackView& row) {
        row.entryNoteContainer()->setBar_noUndo(pick(1, s.noOfBars()), pick(0, s.numeratorOfTimeSig() - 1),
                                                pick(0, s.beatDuration() / 240 - 1) * 240, pick(1, 4) * 240);
    }

    // A command of the row on its selection, as the menus, the keys and the
    // notes inspector give them.
    void command(KxNoteTrackView& row) {
        // The marks, which need runs, come more often.
        switch (pick(0, 20)) {
        case 0:
        case 15: row.tieNotes(); break;
        case 1:
        case 16: row.slurNotes(); break;
        case 2:
        case 17:
        case 18: row.tripletNotes(); break;
        case 3: row.swingNotes(); break;
        case 4: row.noteAccentChange(pick(0, 2)); break;
        case 5: row.changeRest(); break;
        case 6: row.changePart(); break;
        case 7: row.reverseStroke(); break;
        case 8: row.changeVelocity(pick(-2, 130)); break;
        case 9: row.relativeChangeVelocity(pick(-150, 150)); break;
        case 10: row.changePitchBendType(std::uint8_t(pick(0, 255))); break;
        case 11: row.changePitchBendLength(std::uint8_t(pick(0, 255))); break;
        case 12: row.changePitchBendDepth(std::uint8_t(pick(0, 255))); break;
        case 13: row.changePositionDuration(pick(0, 1), pick(-10, 2000)); break;
        case 14: row.quantise(any(std::vector<int>{120, 240, 320, 480})); break;
        case 19: row.setPhraseSensitiveChord(pick(0, 1)); break;
        case 20: row.setPhraseNeedsProgChange(pick(0, 1)); break;
        }
    }

    // A button of the track's header, pressed to either state.
    void headerButton(KxSentence& s, KxTrack& t) {
        KxClefTrackView& header = headerOf(s, t);
        switch (pick(0, 3)) {
        case 0: header.expand(pick(0, 1)); break;
        case 1: header.viewchange(pick(0, 1)); break;
        case 2: header.opechange(pick(0, 1)); break;
        case 3: header.kindchange(); break;
        }
    }

    // The settings sheet's OK on the key and mode, with or without the
    // notes, and now and then a time signature its cells offer or another
    // length.
    void settingSheet(KxSentence& s) {
        const char* keys[] = {"C ", "D ", "Eb", "E ", "F#", "Ab", "B ", "Cb", "C#", "Gb"};
        static const std::pair<int, int> signatures[] = {{2, 2}, {2, 4}, {3, 4}, {4, 4}, {5, 4},
                                                          {6, 4}, {7, 4}, {6, 8}, {9, 8}, {12, 8}};
        auto [n, d] = std::pair{s.numeratorOfTimeSig(), s.denominatorOfTimeSig()};
        if (pick(0, 1) == 0) std::tie(n, d) = signatures[pick(0, 9)];
        const int bars = pick(0, 1) == 0 ? pick(1, 8) : s.noOfBars();
        KxSentenceEditorSheets::applySentenceSetting(s, {n, d, bars, keys[pick(0, 9)], pick(0, 1), pick(0, 1)});
    }

    // The instrument sheet's OK, with what its fields offer: a staff type
    // only where the field is enabled, an octave shift only where typed.
    void instrumentSheet(KxSentence& s, KxTrack& t) {
        const std::optional<std::string> shifts[] = {std::nullopt, "C ", "Bb", "Eb", "F ", "A "};
        KxSentenceEditorSheets::InstrumentSetting setting;
        setting.title = any(std::vector<std::string>{"Lead", "Bass \u266d", ""});
        setting.trackNo = pick(0, 31);
        setting.keyShift = shifts[pick(0, 5)];
        if (pick(0, 3) != 0) setting.staffType = pick(1, 3);
        if (pick(0, 3) != 0) setting.octShift = pick(-2, 2);
        setting.noteRangeName = any(std::vector<std::string>{"SopranoSax", "Voice:Alto", "None"});
        KxSentenceEditorSheets::applyInstrumentSetting(s, t, setting);
    }

    FakeDocument _doc;
    RowHost _editor;
    std::map<KxTrack*, std::unique_ptr<KxNoteTrackView>> _rows;
    struct Header {
        std::weak_ptr<KxTrack> track;
        std::unique_ptr<KxClefTrackView> view;
    };
    std::map<KxTrack*, Header> _headers;
    std::vector<std::shared_ptr<KxSentence>> _sentences;
};

// A phrase container's phrase, field by field.
void describePhrase(modeltest::SongText& text, const KxContainer& c) {
    const auto* container = dynamic_cast<const KxPhraseContainer*>(&c);
    if (!container) return;
    text.nested([&] {
        const std::vector<int> index = container->capturedContentsIndex();
        text.line("captured " + std::to_string(container->capturedContents().size()) + " at");
        for (int i : index) text.out() << " " << i;
        for (const auto& n : container->capturedContents()) text.container(*n);
        const auto& p = container->kxPhrase();
        if (!p) return;
        text.line("phrase " + p->phraseStyle() + "|" + p->phrasePath() + "|" + p->rootKey());
        text.out() << " type " << p->instrumentType() << " mode " << p->keyMode() << " " << p->numeratorOfTimeSig()
                   << "/" << p->denominatorOfTimeSig() << " at " << p->tempo() << " x" << p->noOfBars() << " /"
                   << p->phraseDuration() << " program " << p->progNo() << " " << p->progB00() << " "
                   << p->progB32() << " rehearsal " << p->rehearsaltrackName().value_or("-");
        if (p->chordTrack()) text.track(*p->chordTrack(), "chords");
        for (const auto& t : p->instruments()) text.track(*t, "track");
    });
}

TEST(EditSequenceProperty, EverySongTheEditsMakeSavesAndOpensAsItWas) {
    registerPhraseArchiveClasses();
    registerDocumentArchiveClasses();
    constexpr unsigned kSequences = 300;
    for (unsigned seed = 1; seed <= kSequences; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        EditSequence sequence(seed);
        const auto song = sequence.run(int(seed % 20) + 10);
        if (::testing::Test::HasFatalFailure()) return;
        modeltest::expectSavesAndOpensAsItWas(song, describePhrase);
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
