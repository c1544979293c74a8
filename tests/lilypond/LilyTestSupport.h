#pragma once
// A sentence to write from, with helpers that place notes, chords and
// dynamics and read back one bar of a written line.

#include <cstdio>
#include <cstring>
#include <string>

#include "SentenceTestSupport.h"
#include "lilypond/LilyNoteWriter.h"
#include "model/DocumentArchive.h"
#include "model/KxChordContainer.h"
#include "model/LilyInfo.h"
#include "theory/KxChord.h"

namespace lilytest {

class LilyFixture : public modeltest::SentenceFixture {
protected:
    void SetUp() override {
        SentenceFixture::SetUp();
        registerDocumentArchiveClasses();
    }
    // A sentence of this shape in place of the default one.
    void reshape(int numerator, int denominator, int bars, const std::string& key = "C ", int mode = 0) {
        sentence = std::make_shared<KxSentence>();
        sentence->setDocument(&doc);
        modeltest::changeShape(*sentence, numerator, denominator, bars);
        sentence->setRootKey(key, 0);
        sentence->setKeyMode(mode);
        melody = sentence->instruments()[1];
        chordNotes = sentence->instruments()[0];
    }
    std::shared_ptr<LilyInfo> entryOf(int startBar = 0, int endBar = -1) {
        auto e = std::make_shared<LilyInfo>(sentence);
        e->setStartBar(startBar);
        if (endBar >= 0) e->setEndBar(endBar);
        e->setSelectedStaff(melody);
        return e;
    }
    std::shared_ptr<KxNoteContainer> note(int bar, int beat, int position, int duration, const std::string& name = "C ",
                                          int oct = 4, int kind = 0) {
        auto n = modeltest::addNote(*melody, bar, beat, position, duration, kind, name, oct);
        n->setVcoeff(60);
        return n;
    }
    void clearMelody() {
        for (const auto& c : KxTrack::ContainerList(melody->contents())) melody->removeContents(c);
    }
    std::string melodyText(LilyInfo& e, bool articulations = false, bool isLeft = false) {
        std::string text;
        writer.initClassAttribute();
        writer.writeSentenceMelody(e, text, "\t", articulations, isLeft);
        return text;
    }
    // The music of one bar: what follows the bar's comment line and indent,
    // up to the bar check.
    static std::string bar(const std::string& text, int number) {
        char comment[40];
        std::snprintf(comment, sizeof comment, "%%*** bar%3d ***\n", number);
        auto at = text.find(comment);
        if (at == std::string::npos) return "<no bar " + std::to_string(number) + ">";
        at = text.find_first_not_of('\t', at + std::strlen(comment));
        const auto end = text.find(" |\n", at);
        return text.substr(at, end - at);
    }

    LilyNoteWriter writer{90};
};

}  // namespace lilytest
