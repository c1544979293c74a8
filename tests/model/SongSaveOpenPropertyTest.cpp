// Songs built by random edits and pastes, with their window frame, print
// settings and MIDI set-up, save, and whatever was saved opens again holding
// all it held. Seeded, so a failure names its seed and repeats.
#include <gtest/gtest.h>

#include <algorithm>

#include "SongRoundTrip.h"
#include "model/DocumentArchive.h"

namespace {

using modeltest::FakeDocument;

// Grows a song by random edits. The draws come from the one generator in the base class, so
// adding, removing or reordering a pick shifts the draws that follow and gives a known seed a
// different song.
class SongBuilder : modeltest::SeededPicks {
public:
    explicit SongBuilder(unsigned seed) : SeededPicks(seed) {}

    KxDocumentArchive::Contents build(int edits) {
        // One sentence must exist before the first edit: edit() draws from the list, and a draw
        // from an empty list would ask for a number between 0 and -1.
        add(std::make_shared<KxSentence>());
        for (int i = 0; i < edits; ++i) {
            edit();
            _doc.undo.endUserAction();
        }
        KxDocumentArchive::Contents c;
        c.sentences = _sentences;
        c.performanceOrder = _order;
        c.sentenceNo = int(_sentences.size()) + 1;
        c.lilyConfigs = _configs;
        // Each of the three is absent now and then, as in a song never shown,
        // printed or played.
        if (pick(0, 3) != 0) c.windowInfo = window();
        // Draws of 1, 2 and 3 set the part and 0 leaves it out, so each is absent in about one
        // song of four, independently of the others.
        if (pick(0, 3) != 0) c.printInfo = print();
        if (pick(0, 3) != 0) c.midiInfo = midi();
        return c;
    }
    FakeDocument& document() { return _doc; }

private:
    void add(const std::shared_ptr<KxSentence>& s) {
        s->setDocument(&_doc);
        _sentences.push_back(s);
    }
    // Null when the sentence has no instruments, since any() needs a list that is not empty.
    // Callers that use the track test for null first.
    std::shared_ptr<KxTrack> anyInstrument(KxSentence& s) {
        return s.instruments().empty() ? nullptr : any(s.instruments());
    }

    void edit() {
        // The reference is to the sentence itself, not to its slot in the list, so it stays valid
        // when paste() adds sentences and the list moves its storage.
        KxSentence& s = *any(_sentences);
        const int bars = s.noOfBars(), beats = s.numeratorOfTimeSig(), beat = s.beatDuration();
        // Sixteen equally likely draws. Adding a note and pasting own two numbers each, so they
        // come up twice as often as the other edits.
        switch (pick(0, 15)) {
        case 0:
            modeltest::changeShape(s, pick(1, 7), std::vector<int>{2, 4, 8}[std::size_t(pick(0, 2))], pick(1, 12));
            break;
        case 1:
            modeltest::insertBars(s, pick(1, 3), pick(1, bars));
            break;
        case 2:
            // Skipped at one bar, where the range for the draw would be 1 to 0.
            if (bars > 1) modeltest::deleteBars(s, pick(1, bars - 1), 1);
            break;
        case 3:
        case 4:
            if (auto t = anyInstrument(s)) {
                // A note is listed twice, so half the draws give a note and a quarter each a rest
                // or a dynamics mark.
                const int kinds[] = {KxContainer::kNote, KxContainer::kNote, KxContainer::kRest,
                                     KxContainer::kDynamics};
                // Position is the start of the beat or its middle, and the length one to four half
                // beats. With a beat of 960 that is position 0 or 480 and length 480 to 1920, so a
                // length starting on the last beat can reach past the bar line.
                auto n = modeltest::addNote(*t, pick(1, bars), pick(0, beats - 1), pick(0, 1) * beat / 2,
                                            pick(1, 4) * beat / 2, kinds[pick(0, 3)],
                                            std::vector<std::string>{"C ", "D#", "Gb", "A "}[std::size_t(pick(0, 3))],
                                            pick(2, 6));
                if (n->kind() == KxContainer::kDynamics) n->setDynamic(pick(0, 7));
            }
            break;
        case 5:
            // The list is tested before the draw because any() cannot pick from an empty one.
            if (auto t = anyInstrument(s); t && !t->contents().empty()) t->removeContents(any(t->contents()));
            break;
        case 6: {
            auto& chords = s.chordTrack()->contents();
            if (chords.empty()) break;
            auto c = std::static_pointer_cast<KxChordContainer>(any(chords));
            // The new chord is built with the sentence's present root key, which an earlier edit
            // may have changed.
            c->setChord(std::make_shared<KxChord>(
                std::vector<std::string>{" 0-I", " 0-IVM7", " 0-V7", " 0-VIm"}[std::size_t(pick(0, 3))], s.rootKey()));
            break;
        }
        case 7:
            s.setRootKey(std::vector<std::string>{"C ", "D ", "Eb", "F#", "Bb"}[std::size_t(pick(0, 4))], pick(0, 1));
            break;
        case 8: {
            auto t = std::make_shared<KxTrack>();
            t->setSentence(&s);
            t->setViewType(pick(0, 1) ? 0 : 2);
            t->setTrackNo(pick(0, 31));
            // Characters outside ASCII take several bytes in UTF-8, so a title damaged by saving
            // or opening shows up in the comparison.
            t->setTitle("Track \u00e9\u266f");
            t->initTrack();
            s.addInstrument(t, anyInstrument(s));
            break;
        }
        case 9:
            // This edit leaves a sentence's last instrument in place.
            if (s.instruments().size() > 1) s.removeInstrument(any(s.instruments()), nullptr);
            break;
        case 10:
            if (auto t = anyInstrument(s)) {
                // Ticks count from the start of the sentence to its last tick: 8 bars of 4 beats
                // of 960 give 0 to 30719.
                const int tick = pick(0, bars * beats * beat - 1);
                if (pick(0, 1)) t->insertTempo(pick(30, 240), tick);
                else t->insertProgChange(pick(0, 127), pick(0, 127), pick(0, 127), tick);
            }
            break;
        case 11:
        case 12:
            paste(s);
            break;
        case 13:
            // With a list that is not empty, one draw in three removes an entry and the others
            // append one, so the order tends to grow. A sentence may appear in it several times or
            // not at all.
            if (pick(0, 2) == 0 && !_order.empty()) _order.erase(_order.begin() + pick(0, int(_order.size()) - 1));
            else _order.push_back(std::make_shared<KxPerformance>(any(_sentences)));
            break;
        case 14:
            exportConfiguration();
            break;
        case 15:
            // The header's buttons: collapsed, piano roll, the kind of new
            // entries.
            if (auto t = anyInstrument(s)) {
                t->setExpand(pick(0, 1));
                t->setNoteDisp(pick(0, 1));
                // The picked value is a reference into a temporary list that lives until this
                // statement ends, so it has to be used within the call.
                t->setCreateKindStatus(any(std::vector<int>{KxContainer::kNote, KxContainer::kRest,
                                                            KxContainer::kDynamics, KxContainer::kTempo}));
            }
            break;
        }
        // About one edit in thirteen is followed by an undo, if there is something to undo. The
        // draw comes first in the condition, so it is used up either way.
        if (pick(0, 12) == 0 && _doc.undo.canUndo()) _doc.undo.undo();
        // Runs after the undo, so the chosen sentence ends with a fresh tempo even when the edit
        // itself did nothing.
        s.setTempo(pick(40, 200));
    }

    // A copy through the clipboard payload; now and then the payload is
    // spoiled first as another program might: a chord and a note beyond the
    // last bar, the contents out of order.
    void paste(const KxSentence& source) {
        auto copy = source.copy();
        // A failed assertion leaves only paste(); build() carries on, and the test looks for the
        // fatal failure once the song is returned.
        ASSERT_TRUE(copy);
        if (pick(0, 2) == 0) {
            auto chord = std::make_shared<KxChordContainer>();
            // Bars count from 1, so in a copy of 8 bars the chord lands in bar 9, 10 or 11.
            chord->setBar_noUndo(copy->noOfBars() + pick(1, 3), 0, 0, 960);
            chord->setSentence(copy.get());
            auto chords = copy->chordTrack()->contents();
            chords.push_back(chord);
            copy->chordTrack()->setContents(chords);
            if (auto t = anyInstrument(*copy)) {
                auto contents = t->contents();
                // Inserting at the front and then reversing puts the late note last and the rest
                // backwards: bars 1, 2, 3 become 9, 1, 2, 3 and then 3, 2, 1, 9.
                contents.insert(contents.begin(),
                                modeltest::makeNote(*t, copy->noOfBars() + 1, 0, 0, 960));
                std::reverse(contents.begin(), contents.end());
                t->setContents(contents);
            }
        }
        // The song receives what was decoded, not the copy, and add() gives each pasted sentence
        // this document.
        for (const auto& s : modeltest::throughClipboard({copy})) add(s);
    }

    // Fractions no decimal rounding keeps.
    double fraction(double whole) { return whole + pick(0, 999) / 7.0; }
    std::shared_ptr<KxWindowInfo> window() {
        auto w = std::make_shared<KxWindowInfo>();
        w->setWindowFrame({fraction(pick(-2000, 2000)), fraction(pick(-2000, 2000)), fraction(pick(0, 3000)),
                           fraction(pick(0, 2000))});
        return w;
    }
    std::shared_ptr<KxPrintInfo> print() {
        auto p = std::make_shared<KxPrintInfo>();
        p->setPaperName(any(std::vector<std::string>{"A4", "Letter", "B5 \u00e9", ""}));
        p->setPaperSize({fraction(pick(400, 900)), fraction(pick(400, 900))});
        p->setOrientation(pick(0, 1));
        p->setLeftMargin(fraction(pick(0, 60)));
        p->setRightMargin(fraction(pick(0, 60)));
        p->setTopMargin(fraction(pick(0, 60)));
        p->setBottomMargin(fraction(pick(0, 60)));
        p->setScalingFactor(pick(1, 999) / 100.0);
        return p;
    }
    // Parts below 16 open on a present destination, so only the others get
    // one of their own.
    std::shared_ptr<KxMidiInfo> midi() {
        auto m = std::make_shared<KxMidiInfo>();
        // Up to eight rounds, each on a drawn part. A part drawn twice keeps the later values, and
        // parts not drawn stay as KxMidiInfo sets them up.
        for (int i = pick(1, 8); i > 0; --i) {
            const int part = pick(0, KxMidiInfo::kPartCount - 1);
            if (part >= 16) m->setDestId(pick(1, 1 << 20), part);
            m->setChannel(pick(0, 15), part);
            m->setProg(pick(0, 127), part);
            m->setBank00(pick(0, 127), part);
            m->setBank32(pick(0, 127), part);
            for (int kind : {KxMidiInfo::kVolume, KxMidiInfo::kPan, KxMidiInfo::kReverb, KxMidiInfo::kChorus})
                m->setControl(pick(0, 127), kind, part);
        }
        return m;
    }

    void exportConfiguration() {
        auto config = std::make_shared<KxLilyConfig>();
        config->setTitle(std::string("Song \u00fc"));
        std::vector<std::shared_ptr<LilyInfo>> entries;
        // Each top entry may carry up to three levels of alternatives below it.
        for (int i = pick(1, 3); i > 0; --i) entries.push_back(entry(pick(0, 3)));
        config->setLilyArray(entries);
        auto staff = std::make_shared<LilyStaff>();
        config->setLilyStaffArray({staff});
        _configs.push_back(config);
    }
    // Builds an entry and, below it, one or two alternatives per level, each one level shallower,
    // so the recursion ends at 0. Three levels give at most 1 + 2 + 4 + 8 = 15 entries. Each
    // alternative draws its own sentence, which may differ from its parent's.
    std::shared_ptr<LilyInfo> entry(int alternativeLevels) {
        const auto& s = any(_sentences);
        auto e = std::make_shared<LilyInfo>(s);
        // Bars count from 0 here, unlike in the containers: 8 bars allow a start of 0 to 7, and
        // the end is 7. The limits are those of the sentence now; a later edit may still shorten
        // it.
        e->setStartBar(pick(0, s->noOfBars() - 1));
        e->setEndBar(std::max(e->startBar(), s->noOfBars() - 1));
        e->setRepeatcount(pick(1, 4));
        e->setSegno(pick(0, s->noOfBars()));
        if (alternativeLevels > 0) {
            std::vector<std::shared_ptr<LilyInfo>> alternatives;
            for (int i = pick(1, 2); i > 0; --i) alternatives.push_back(entry(alternativeLevels - 1));
            e->setAlternatives(alternatives);
        }
        return e;
    }

    // Declared first and so destroyed last: the sentences below were given its address.
    FakeDocument _doc;
    std::vector<std::shared_ptr<KxSentence>> _sentences;
    std::vector<std::shared_ptr<KxPerformance>> _order;
    std::vector<std::shared_ptr<KxLilyConfig>> _configs;
};

TEST(SongSaveOpenProperty, WhateverIsSavedOpensAgainAsItWasSaved) {
    // Has to come before build(), because pasting already writes and reads an archive.
    registerDocumentArchiveClasses();
    constexpr unsigned kSongs = 200;
    for (unsigned seed = 1; seed <= kSongs; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // The builder owns the document its sentences point to, so it must outlive the song;
        // declared first, it does.
        SongBuilder builder(seed);
        // Gives 5 to 34 edits: seed 1 makes 6, seed 29 makes 34 and seed 30 makes 5.
        const auto song = builder.build(int(seed % 30) + 5);
        if (::testing::Test::HasFatalFailure()) return;
        modeltest::expectSavesAndOpensAsItWas(song);
        // Also catches the non-fatal failures raised while pasting, which the check above lets
        // through. The run stops at the first failing seed.
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
