// Random sequences of the editor's edits on random songs: note entry with
// pitches up to the ends of the MIDI range, mark and value edits (some out
// of range), transposition, key changes, phrases dropped and fitted, pastes,
// bar edits, undo and redo. After each sequence the song saves, opens again
// and holds what it held. Seeded, so a failure names its seed and repeats.
#include <random>

#include "../model/SongFingerprint.h"
#include "PhraseTestSupport.h"
#include "model/DocumentArchive.h"
#include "model/KxDocumentArchive.h"

namespace {

using namespace phrasetest;
using Bytes = std::vector<std::uint8_t>;

class EditSequence {
public:
    explicit EditSequence(unsigned seed) : _random(seed) {
        const char* keys[] = {"C ", "G ", "F#", "Bb", "Db"};
        add(std::make_shared<KxSentence>(keys[pick(0, 4)], 0, 4, 4, pick(2, 6)));
    }

    KxDocumentArchive::Contents run(int edits) {
        for (int i = 0; i < edits; ++i) {
            edit();
            _doc.undo.endUserAction();
        }
        KxDocumentArchive::Contents c;
        c.sentences = _sentences;
        c.sentenceNo = int(_sentences.size()) + 1;
        return c;
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(_random); }
    template <class T>
    const T& any(const std::vector<T>& list) {
        return list[std::size_t(pick(0, int(list.size()) - 1))];
    }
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
    std::shared_ptr<KxNoteContainer> anyNote(KxSentence& s) {
        std::vector<std::shared_ptr<KxNoteContainer>> notes;
        for (const auto& t : s.instruments())
            for (const auto& c : t->contents())
                if (c->containerClass() == KxContainerClass::Note)
                    notes.push_back(std::static_pointer_cast<KxNoteContainer>(c));
        return notes.empty() ? nullptr : any(notes);
    }

    void edit() {
        KxSentence& s = *any(_sentences);
        const int bars = s.noOfBars();
        KxTrack& t = *any(s.instruments());
        switch (pick(0, 10)) {
        case 0:
        case 1: {  // entry
            auto c = modeltest::makeNote(t, pick(1, bars), pick(0, 3), 0, pick(1, 4) * 240);
            c->setNote_noUndo(std::make_shared<KxNote>(pitch(), 100, 0));
            t.addContents(c);
            break;
        }
        case 2:  // the inspector's and the marks' values, some out of range
            if (auto n = anyNote(s)) {
                const int v = pick(-2, 5);
                switch (pick(0, 6)) {
                case 0: n->setAccent(v); break;
                case 1: n->setTie(v); break;
                case 2: n->setSlur(v); break;
                case 3: n->setPart(v); break;
                case 4: n->setTriplet(v); break;
                case 5: n->setVcoeff(pick(0, 130)); break;
                case 6: n->setPitchBendLength(std::uint8_t(pick(0, 255))); break;
                }
            }
            break;
        case 3: {  // transposition of one track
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
        case 4: {  // the settings sheet's key change, with or without the notes
            const char* keys[] = {"C ", "D ", "Eb", "E ", "F#", "Ab", "B ", "Cb", "C#", "Gb"};
            s.setRootKey(keys[pick(0, 9)], pick(0, 1));
            break;
        }
        case 5: {  // a phrase dropped and fitted to the chords
            auto phrase = makePhrase(1, {degree()});
            for (int beat = 0; beat < 4; ++beat) patternNote(*phrase, 1, beat, pitch());
            auto c = std::make_shared<KxPhraseContainer>();
            c->setNote_noUndo(std::make_shared<KxNote>(72, 100, 0));
            const int bar = pick(1, bars);
            c->setBar_noUndo(bar, 0, 0, pick(1, bars - bar + 1) * 3840);
            c->setTrack(&t);
            t.addContents(c);
            c->setNeedsTransform(pick(0, 3) != 0);
            c->setPhrase(phrase);
            break;
        }
        case 6:
            paste(s);
            break;
        case 7:
            modeltest::insertBars(s, pick(1, 2), pick(1, bars));
            break;
        case 8:
            if (bars > 1) modeltest::deleteBars(s, pick(1, bars - 1), 1);
            break;
        case 9:
            if (_doc.undo.canUndo()) _doc.undo.undo();
            break;
        case 10:
            if (_doc.undo.canRedo()) _doc.undo.redo();
            break;
        }
    }

    // A copy through the clipboard payload, as the document's paste takes it.
    void paste(const KxSentence& source) {
        auto copy = source.copy();
        ASSERT_TRUE(copy);
        std::string why;
        const Bytes payload = vd::ArchiveWriter::archivedData(
            vd::ArchiveValue::listOf(std::vector<std::shared_ptr<KxSentence>>{copy}), &why);
        ASSERT_EQ(why, "");
        auto pasted = KxDocumentArchive::decodeSentences(payload, why);
        ASSERT_TRUE(pasted) << why;
        for (const auto& s : *pasted) {
            s->setSentenceName(s->sentenceName() + "'");
            s->setDocument(&_doc);
            _sentences.push_back(s);
        }
    }

    std::mt19937 _random;
    FakeDocument _doc;
    std::vector<std::shared_ptr<KxSentence>> _sentences;
};

TEST(EditSequenceProperty, EverySongTheEditsMakeSavesAndOpensAsItWas) {
    registerPhraseArchiveClasses();
    registerDocumentArchiveClasses();
    constexpr unsigned kSequences = 300;
    for (unsigned seed = 1; seed <= kSequences; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        EditSequence sequence(seed);
        const auto song = sequence.run(int(seed % 20) + 10);
        if (::testing::Test::HasFatalFailure()) return;

        std::string why;
        const Bytes saved = KxDocumentArchive::archivedData(song, &why);
        ASSERT_FALSE(saved.empty()) << why;
        auto opened = KxDocumentArchive::decode(saved, why);
        ASSERT_TRUE(opened) << why;
        FakeDocument other;
        KxDocumentArchive::repair(*opened, &other);
        EXPECT_EQ(modeltest::fingerprint(*opened), modeltest::fingerprint(song));
    }
}

}  // namespace
