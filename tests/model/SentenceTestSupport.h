#pragma once
// A fake document for sentences (undo manager, MIDI set-up, editor), a
// fixture that holds a default sentence of that document, and the settings
// sheet's and the bar sheets' sequences of the two-step protocol.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TrackTestSupport.h"
#include "model/KxDocumentProtocol.h"
#include "model/KxPerformance.h"
#include "model/KxSentence.h"

namespace modeltest {

class FakeDocument : public KxDocumentProtocol {
public:
    vd::UndoManager* undoManager() const override { return &undo; }
    std::shared_ptr<const KxMidiInfo> midiInfo() const override { return info; }
    KxSentenceEditorProtocol* sentenceEditor() const override { return editor; }

    mutable vd::UndoManager undo;
    std::shared_ptr<KxMidiInfo> info = std::make_shared<KxMidiInfo>();
    FakeEditor* editor = nullptr;
};

// The settings sheet: time signature and bar count through both halves.
inline void changeShape(KxSentence& s, int numerator, int denominator, int bars) {
    const int n0 = s.numeratorOfTimeSig(), d0 = s.denominatorOfTimeSig(), b0 = s.noOfBars();
    s.postNotification();
    s.settingWillChangeAfterNumerator(numerator, denominator, bars);
    s.setNumeratorOfTimeSig(numerator);
    s.setDenominatorOfTimeSig(denominator);
    s.setNoOfBars(bars);
    s.setRootKey(s.rootKey(), 0);
    s.setKeyMode(s.keyMode());
    s.settingDidChangebforeNumerator(n0, d0, b0);
    s.postNotification();
}

// The editor's bar insertion: the second half alone, then every track.
inline void insertBars(KxSentence& s, int count, int before) {
    const int bars = s.noOfBars();
    s.postNotification();
    s.setNoOfBars(bars + count);
    s.settingDidChangebforeNumerator(s.numeratorOfTimeSig(), s.denominatorOfTimeSig(), bars);
    s.chordTrack()->addBars(count, before);
    for (const auto& t : KxSentence::TrackList(s.instruments())) t->addBars(count, before);
    s.postNotification();
}

inline void deleteBars(KxSentence& s, int count, int at) {
    s.chordTrack()->delBars(count, at);
    for (const auto& t : KxSentence::TrackList(s.instruments())) t->delBars(count, at);
}

class SentenceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        registerModelArchiveClasses();
        sentence = std::make_shared<KxSentence>();
        sentence->setDocument(&doc);
        melody = sentence->instruments()[1];
        chordNotes = sentence->instruments()[0];
    }

    // A new instrument track of the sentence, appended without undo.
    std::shared_ptr<KxTrack> addTrack(int viewType, int part) {
        auto t = std::make_shared<KxTrack>();
        t->setSentence(sentence.get());
        t->setViewType(viewType);
        t->setTrackNo(part);
        t->initTrack();
        sentence->addInstrument(t, sentence->instruments().back());
        return t;
    }
    // Chords replace the empty ones of the chord track, given as (bar, beat,
    // duration, chord string in C).
    struct ChordAt {
        int bar, beat, duration;
        std::string chord;
    };
    void setChords(const std::vector<ChordAt>& chords) {
        KxTrack& track = *sentence->chordTrack();
        for (const auto& c : KxTrack::ContainerList(track.contents())) track.removeContents(c);
        for (const auto& k : chords) {
            auto c = std::make_shared<KxChordContainer>();
            if (!k.chord.empty()) c->setChord(std::make_shared<KxChord>(k.chord, "C "));
            c->setBar_noUndo(k.bar, k.beat, 0, k.duration);
            c->setSentence(sentence.get());
            track.addContents(c);
        }
    }
    // Starts the case from here: nothing to undo before it.
    std::vector<std::uint8_t> settle() {
        doc.undo.removeAllActions();
        return state();
    }
    std::vector<std::uint8_t> state() const { return archive(vd::ArchiveValue(sentence)); }
    // Closes the step, undoes it and compares with the state before it.
    void expectUndoRestores(const std::vector<std::uint8_t>& before) {
        doc.undo.endUserAction();
        ASSERT_TRUE(doc.undo.canUndo());
        doc.undo.undo();
        EXPECT_EQ(state(), before) << "undo left the sentence changed";
    }

    // (bar, beat, position, duration) of each container of a track.
    static std::vector<std::vector<int>> places(const KxTrack& t) {
        std::vector<std::vector<int>> out;
        for (const auto& c : t.contents()) out.push_back({c->bar(), c->beat(), c->position(), c->noteDuration()});
        return out;
    }
    static std::string chordName(const std::shared_ptr<KxContainer>& c) {
        const auto& chord = static_cast<const KxChordContainer&>(*c).chord();
        return chord ? chord->chordNameInKey() : "-";
    }

    FakeDocument doc;
    std::shared_ptr<KxSentence> sentence;
    std::shared_ptr<KxTrack> melody, chordNotes;
};

}  // namespace modeltest
