/*
 * Builds small songs and phrases in memory, so that phrase tests can run without files. makePhrase
 * and patternNote fill a phrase's chord and instrument tracks, while SongFixture supplies the
 * sentence and expert track on which a phrase is then placed. A test calls makeSong before place
 * or songChord, because both use the objects it creates, and reads the outcome back with notesOf.
 * Lengths are in ticks, 3840 to a 4/4 bar and 960 to a beat; bars count from 1, beats from 0.
 */
#pragma once
// Phrases built in memory, a sentence of a fake document with an expert
// track, and phrase containers placed on it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../model/SentenceTestSupport.h"
#include "model/KxChordContainer.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "phrases/KxPhrase.h"
#include "phrases/KxPhraseContainer.h"
#include "phrases/KxPhraseRandom.h"
#include "phrases/KxRFillPhrase.h"
#include "phrases/KxRWBassPhrase.h"
#include "phrases/PhraseArchive.h"
#include "theory/KxChord.h"
#include "theory/KxNote.h"

namespace phrasetest {

using modeltest::FakeDocument;
using V = vd::ArchiveValue;

// Draws taken from a list, in order (then 0).
class ScriptedRandom : public KxPhraseRandom {
public:
    // Installs itself as the shared generator, so code drawing from there gets the list. The
    // destructor sets the shared pointer to null, not to an earlier generator, so keep one alive
    // at a time.
    explicit ScriptedRandom(std::vector<std::uint32_t> values) : KxPhraseRandom(1), values(std::move(values)) {
        setShared(this);
    }
    ~ScriptedRandom() override { setShared(nullptr); }
    // Draws past the end are counted too: with values {5, 7}, three calls return 5, 7 and 0 and
    // leave drawn at 3.
    std::uint32_t next() override { return drawn < values.size() ? values[drawn++] : (++drawn, 0); }
    std::vector<std::uint32_t> values;
    std::size_t drawn = 0;
};

// An empty degree gives a container without a chord; otherwise the degree is taken relative to the
// root key of s.
inline std::shared_ptr<KxChordContainer> chordAt(KxSentenceProtocol& s, int bar, const std::string& degree,
                                                 int duration) {
    auto c = std::make_shared<KxChordContainer>();
    c->setSentence(&s);
    if (!degree.empty()) c->setChord(std::make_shared<KxChord>(degree, s.rootKey()));
    c->setBar_noUndo(bar, 0, 0, duration);
    return c;
}

// A phrase in C major 4/4 with one chord per bar (degrees like " 0-I").
template <class P = KxPhrase>
std::shared_ptr<P> makePhrase(int bars, const std::vector<std::string>& chords, int type = 2) {
    auto p = std::make_shared<P>();
    p->setNoOfBars(bars);
    p->setPhraseDuration(bars * 3840);
    p->setInstrumentType(type);
    KxTrack& ct = *p->chordTrack();
    ct.initTrack();
    for (std::size_t i = 0; i < chords.size(); ++i) ct.addContents(chordAt(*p, int(i) + 1, chords[i], 3840));
    p->instrumentTrack()->setViewType(2);
    p->instrumentTrack()->initTrack();
    return p;
}

inline std::shared_ptr<KxNoteContainer> patternNote(KxPhrase& p, int bar, int beat, int number, int duration = 960,
                                                    int position = 0) {
    auto c = std::make_shared<KxNoteContainer>();
    c->setNote_noUndo(std::make_shared<KxNote>(number, 100, 0));
    c->setKind(KxContainer::kNote);
    c->setBar_noUndo(bar, beat, position, duration);
    c->setTrack(p.instrumentTrack());
    p.instrumentTrack()->addContents(c);
    return c;
}

// A sentence of the fake document with one chord per bar and an expert track
// on part 1.
class SongFixture : public ::testing::Test {
protected:
    void SetUp() override { registerPhraseArchiveClasses(); }

    void makeSong(const std::vector<std::string>& chords, const std::string& key = "C ") {
        sentence = std::make_shared<KxSentence>(key, 0, 4, 4, int(chords.size()));
        KxTrack& ct = *sentence->chordTrack();
        // Loops over a copy of the list, because removeContents changes the track's own list on
        // the way.
        for (const auto& c : KxTrack::ContainerList(ct.contents())) ct.removeContents(c);
        for (std::size_t i = 0; i < chords.size(); ++i)
            ct.addContents(chordAt(*sentence, int(i) + 1, chords[i], 3840));
        expert = std::make_shared<KxTrack>();
        expert->setSentence(sentence.get());
        expert->setViewType(2);
        expert->setTrackNo(1);
        expert->initTrack();
        sentence->addInstrument(expert, sentence->instruments().back());
        sentence->setDocument(&doc);
    }

    std::shared_ptr<KxPhraseContainer> place(const std::shared_ptr<KxPhrase>& phrase, int bar, int bars,
                                             bool transform = true) {
        auto c = std::make_shared<KxPhraseContainer>();
        c->setNote_noUndo(std::make_shared<KxNote>(72, 100, 0));
        c->setBar_noUndo(bar, 0, 0, bars * 3840);
        c->setTrack(expert.get());
        expert->addContents(c);
        // The flag is set before the phrase arrives, so setPhrase already finds it, along with the
        // track, bar and length.
        if (!transform) c->setNeedsTransform(false);
        c->setPhrase(phrase);
        return c;
    }

    // (bar, beat, note number) of every rendered note.
    static std::vector<std::vector<int>> notesOf(const KxPhraseContainer& c) {
        // Keeps the order of the captured contents and skips entries that are not notes.
        std::vector<std::vector<int>> out;
        for (const auto& r : c.capturedContents())
            if (r->kind() == KxContainer::kNote && r->note())
                out.push_back({r->bar(), r->beat(), r->note()->realNoteNumber()});
        return out;
    }
    std::shared_ptr<KxChord> songChord(int bar) const { return sentence->chordInBar(bar, 0, 0); }

    // Declared before the sentence that receives its address, and so destroyed after the fixture
    // lets go of that sentence.
    FakeDocument doc;
    std::shared_ptr<KxSentence> sentence;
    std::shared_ptr<KxTrack> expert;
};

}  // namespace phrasetest
