/*
 * Builds a whole export in one go: the constructor runs build(), which fills the sentences first,
 * then the entries that play them, then the staves, and leaves the result in two public members.
 * The texts passed in go into sentence names, the instrument name and, if given, one chord. Small
 * static helpers place the contents by bar, beat and tick, with 960 ticks to a quarter note. Bars
 * count from 1 and beats from 0.
 */
#pragma once
// A small song that uses what the writer knows: a repeated verse with two
// endings (the second starting with repeat ties and a rest straight after),
// triplets, swing, articulations, a left hand on a bass staff, dynamics side
// by side and a hairpin, every mark, chords with tensions, inversions, add9
// and a sharp degree, and a second sentence in 5/8 with a note across the
// whole bar. The texts that reach the score are the caller's.

#include <memory>
#include <string>

#include "SentenceTestSupport.h"
#include "model/KxChordContainer.h"
#include "model/KxLilyConfig.h"
#include "model/KxSentence.h"
#include "model/LilyInfo.h"
#include "model/LilyStaff.h"
#include "theory/KxChord.h"

namespace lilytest {

struct SongTexts {
    std::string verseName = "Verse";
    std::string endingName = "Ending";
    std::string instrumentName = "Alto Sax";
    std::string chordName;  // a roman name given to one chord, when not empty
};

class SongFixture {
public:
    // Only the verse takes this length; the ending has one bar and the coda two. The verse runs
    // through four bar patterns, so fewer than 4 bars leave some of them out.
    explicit SongFixture(const SongTexts& texts = {}, int bars = 4) { build(texts, bars); }

    std::shared_ptr<KxLilyConfig> config;
    // Tracks and chords are given a bare pointer to their sentence, and this list keeps those
    // sentences alive as long as the fixture.
    std::vector<std::shared_ptr<KxSentence>> sentences;

private:
    // Sentence, part and staff type are set before initTrack() runs. The sentence must already
    // hold a track, since the new one is placed relative to the last.
    static std::shared_ptr<KxTrack> trackOf(const std::shared_ptr<KxSentence>& s, int part, int staffType) {
        auto t = std::make_shared<KxTrack>();
        t->setSentence(s.get());
        t->setTrackNo(part);
        t->setStaffType(staffType, false);
        t->initTrack();
        s->addInstrument(t, s->instruments().back());
        return t;
    }
    static std::shared_ptr<KxNoteContainer> add(KxTrack& t, int bar, int beat, int pos, int dur,
                                                const std::string& name = "C ", int oct = 4, int kind = 0) {
        auto n = modeltest::addNote(t, bar, beat, pos, dur, kind, name, oct);
        n->setVcoeff(60);
        return n;
    }
    static void chords(KxSentence& s, const std::vector<std::tuple<int, int, int, std::string>>& list) {
        KxTrack& track = *s.chordTrack();
        // Loops over a copy, because removing changes the list being walked.
        for (const auto& c : KxTrack::ContainerList(track.contents())) track.removeContents(c);
        for (const auto& [bar, beat, duration, chord] : list) {
            auto c = std::make_shared<KxChordContainer>();
            if (!chord.empty()) c->setChord(std::make_shared<KxChord>(chord, "C "));
            c->setBar_noUndo(bar, beat, 0, duration);
            c->setSentence(&s);
            track.addContents(c);
        }
    }

    void build(const SongTexts& texts, int bars) {
        registerModelArchiveClasses();
        auto verse = std::make_shared<KxSentence>();
        modeltest::changeShape(*verse, 4, 4, bars);
        verse->setSentenceName(texts.verseName);
        auto melody = verse->instruments()[1];  // part 1, treble
        auto bass = trackOf(verse, 2, 3);
        for (int bar = 1; bar <= bars; ++bar) {
            // Bars 1 to 4 give 1, 2, 3 and 0, and bar 5 starts over.
            const int kind = bar % 4;
            if (kind == 1) {
                add(*melody, bar, 0, 0, 960, "E ", 5)->setAccent(1);
                add(*melody, bar, 0, 0, 960, "G ", 4);
                // Three notes of 320 ticks fill one quarter; each carries its place, 1 to 3, in
                // the triplet.
                for (int i = 0; i < 3; ++i) add(*melody, bar, 1, 320 * i, 320, i == 1 ? "F#" : "G ")->setTriplet(i + 1);
                // Tie 1 opens here, and tie 3 on the A of the next bar closes it.
                add(*melody, bar, 2, 0, 1920, "A ")->setTie(1);
            } else if (kind == 2) {
                add(*melody, bar, 0, 0, 960, "A ")->setTie(3);
                // The swung pair splits its beat two to one, 640 and 320 ticks.
                auto s1 = add(*melody, bar, 1, 0, 640, "Bb");
                s1->setSwing(true);
                s1->setSlur(1);
                auto s2 = add(*melody, bar, 1, 640, 320, "C ", 5);
                s2->setSwing(true);
                s2->setSlur(3);
                add(*melody, bar, 2, 0, 960, "C ", 4, 1);
                add(*melody, bar, 3, 0, 960, "D ", 5)->setVcoeff(100);
            } else if (kind == 3) {
                // Starts at tick 1440, so 2400 ticks reach the bar's end at 3840. The gap before
                // it has no rest placed, and no single note value lasts 2400 ticks.
                add(*melody, bar, 1, 480, 2400, "Eb", 5);
            } else {
                add(*melody, bar, 0, 0, 3840, "C ", 5);
            }
            add(*bass, bar, 0, 0, 1920, "C ", 3);
            add(*bass, bar, 2, 0, 1920, "G ", 2);
            if (kind == 1) {
                modeltest::addDynamics(*melody, bar, 0, 2)->setBar_noUndo(bar, 0, 0, 960);
                modeltest::addDynamics(*melody, bar, 1, 5)->setBar_noUndo(bar, 1, 0, 960);
                modeltest::addDynamics(*melody, bar, 2, 8)->setBar_noUndo(bar, 2, 0, 960);
            }
        }
        std::vector<std::tuple<int, int, int, std::string>> list;
        const char* names[] = {" 0-I", " 0-IIm7(b5)", " 0-V7(b9.13)", " 0-Iadd9", " 0-VImadd9", " 0-#IVm7(b5)",
                               " 0-IVM7", " 0-bVII7(#11)"};
        for (int bar = 1; bar <= bars; ++bar) {
            // Two chords a bar walk through the eight names: bar 1 takes 0 and 1, bar 4 takes 6
            // and 7, and bar 5 starts again.
            list.push_back({bar, 0, 1920, names[(2 * bar - 2) % 8]});
            list.push_back({bar, 2, 1920, names[(2 * bar - 1) % 8]});
        }
        chords(*verse, list);
        // An inversion with its bass after the slash.
        auto& first = static_cast<KxChordContainer&>(*verse->chordTrack()->contents()[0]);
        auto inverted = first.chord()->copy();
        inverted->setInversion(1);
        first.setChord(inverted);
        // The second chord is the one replaced, so the inversion on the first stays.
        if (!texts.chordName.empty())
            static_cast<KxChordContainer&>(*verse->chordTrack()->contents()[1])
                .setChord(std::make_shared<KxChord>(" 0-" + texts.chordName, "C "));

        auto ending = std::make_shared<KxSentence>();
        modeltest::changeShape(*ending, 4, 4, 1);
        ending->setSentenceName(texts.endingName);
        auto endMelody = ending->instruments()[1];
        // A closing tie with no opening note in this sentence.
        add(*endMelody, 1, 0, 0, 960, "A ")->setTie(3);
        add(*endMelody, 1, 1, 0, 960, "C ", 4, 1);  // a rest right after the repeat tie
        add(*endMelody, 1, 2, 0, 1920, "G ");
        // The left hand staff reads part 2, so the ending has that track too, left without notes.
        trackOf(ending, 2, 3);
        chords(*ending, {{1, 0, 3840, " 0-V7"}});

        auto coda = std::make_shared<KxSentence>();
        modeltest::changeShape(*coda, 5, 8, 2);
        coda->setRootKey("Bb", 0);
        coda->setSentenceName("Coda");
        add(*coda->instruments()[1], 1, 0, 0, 2400, "D ", 5);
        trackOf(coda, 2, 3);
        chords(*coda, {{1, 0, 2400, " 0-I"}, {2, 0, 2400, " 0-V7sus4"}});

        auto entry = std::make_shared<LilyInfo>(verse);
        entry->setRepeatcount(2);
        entry->setSegno(1);
        entry->setBreakLine(2);
        auto first1 = std::make_shared<LilyInfo>(ending);
        // Both endings play the same sentence but need an entry each, so that the D.S. lands on
        // the second alone.
        auto second = std::make_shared<LilyInfo>(ending);
        second->setDS(1);
        entry->setAlternatives({first1, second});
        auto codaEntry = std::make_shared<LilyInfo>(coda);
        codaEntry->setCoda(1);
        codaEntry->setFine(1);
        codaEntry->setDC(2);
        codaEntry->setToCoda(2);
        codaEntry->setEndBarLine(2);

        auto melodyStaff = std::make_shared<LilyStaff>(LilyStaff::kMelody, "staff-01");
        // Track numbers here are the part plus one: 2 is part 1 and 3 is part 2.
        melodyStaff->setMelodyTrack(2);
        melodyStaff->setLeftHandTrack(3);
        melodyStaff->setWithDynamics(true);
        melodyStaff->setWithArticulations(true);
        melodyStaff->setInstrumentName(texts.instrumentName);
        auto chordStaff = LilyStaff::templates()[1]->copy();
        auto componentStaff = LilyStaff::templates()[2]->copy();
        componentStaff->setMelodyTrack(2);
        componentStaff->setInstrumentName(texts.instrumentName);

        config = std::make_shared<KxLilyConfig>();
        config->setPluginName(std::string(KxLilyConfig::kLeadSheetPluginName));
        config->setConfigName(std::string("Lead sheet"));
        // The ending is reached through the verse's alternatives, so it is not listed as an entry
        // of its own.
        config->setLilyArray({entry, codaEntry});
        config->setLilyStaffArray({melodyStaff, chordStaff, componentStaff});
        sentences = {verse, ending, coda};
    }
};

}  // namespace lilytest
