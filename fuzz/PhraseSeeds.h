#pragma once
// Phrases as the editor saves them, for the seeds of the phrase-file and
// document fuzzers: a chord a bar and one container a beat, the third beat
// of each bar a pattern slot, and every few beats another kind or
// articulation (a rest, a dynamics mark, a tie, a triplet, a staccato, a
// program change, a pitch bend).

#include <memory>
#include <string>

#include "model/KxChordContainer.h"
#include "model/KxPatternContainer.h"
#include "model/KxTrack.h"
#include "phrases/KxPhrase.h"
#include "theory/KxChord.h"
#include "theory/KxNote.h"

namespace fuzzseeds {

template <class P>
std::shared_ptr<KxPhrase> phrase(int bars, int type, int numerator = 4, int denominator = 4,
                                 const std::string& key = "C ", int mode = 0) {
    auto p = std::make_shared<P>();
    const int beat = 3840 / denominator;
    p->setNumeratorOfTimeSig(numerator);
    p->setDenominatorOfTimeSig(denominator);
    p->setNoOfBars(bars);
    p->setPhraseDuration(bars * numerator * beat);
    p->setInstrumentType(type);
    p->setRootKey(key, 0);
    p->setKeyMode(mode);
    p->setProgNo(33);
    p->setProgB00(1);
    p->setProgB32(2);
    p->setPhraseStyle("Rock");
    p->setPhraseName("Seed " + std::to_string(type));
    p->setRehearsaltrackName(std::string("BassPlayBackTrack"));
    const char* degrees[] = {" 0-I", " 0-V7", " 0-IIm7", " 0-IV", " 0-bVI", " 2-bVIIM7(9)"};
    p->chordTrack()->initTrack();
    p->instrumentTrack()->initTrack();
    int n = 0;
    for (int bar = 1; bar <= bars; ++bar) {
        auto c = std::make_shared<KxChordContainer>();
        c->setSentence(p.get());
        c->setChord(std::make_shared<KxChord>(degrees[(bar - 1) % 6], key));
        c->setBar_noUndo(bar, 0, 0, numerator * beat);
        p->chordTrack()->addContents(c);
        for (int b = 0; b < numerator; ++b, ++n) {
            std::shared_ptr<KxNoteContainer> note =
                b == 2 ? std::make_shared<KxPatternContainer>() : std::make_shared<KxNoteContainer>();
            note->setNote_noUndo(std::make_shared<KxNote>(40 + bar + b, 100, 0));
            switch (n % 8) {
                case 1: note->setKind(KxContainer::kRest); break;
                case 3: note->setTriplet(1); break;
                case 4: note->setAccent(1); break;
                case 5: note->setTie(1); break;
                case 6: note->setTie(3); break;
                case 7:
                    note->setPitchBendType(std::uint8_t(1 + n % 5));
                    note->setPitchBendLength(50);
                    note->setPitchBendDepth(2);
                    break;
                default: break;
            }
            note->setBar_noUndo(bar, b, 0, beat);
            note->setTrack(p->instrumentTrack());
            p->instrumentTrack()->addContents(note);
        }
    }
    auto program = std::make_shared<KxNoteContainer>();
    program->setNote_noUndo(std::make_shared<KxNote>(60, 100, 0));
    program->setKind(KxContainer::kProgramChange);
    program->setPrgChange(5, 0, 1);
    program->setBar_noUndo(1, 0, 0, 0);
    program->setTrack(p->instrumentTrack());
    p->instrumentTrack()->addContents(program);
    return p;
}

}  // namespace fuzzseeds
