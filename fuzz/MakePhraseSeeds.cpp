// Writes the seed corpus of the phrase-file fuzzer: a plain loop, a walking
// bass and a fill, each with chords and notes, the way the editor saves them.
#include <fstream>
#include <iostream>
#include <string>

#include "model/KxChordContainer.h"
#include "model/KxPatternContainer.h"
#include "model/KxTrack.h"
#include "phrases/KxPhrase.h"
#include "phrases/KxRFillPhrase.h"
#include "phrases/KxRWBassPhrase.h"
#include "phrases/PhraseArchive.h"
#include "platform/MainThread.h"
#include "theory/KxChord.h"
#include "theory/KxNote.h"

namespace {

template <class P>
std::shared_ptr<KxPhrase> phrase(int bars, int type) {
    auto p = std::make_shared<P>();
    p->setNoOfBars(bars);
    p->setPhraseDuration(bars * 3840);
    p->setInstrumentType(type);
    p->setProgNo(33);
    p->setRehearsaltrackName(std::string("BassPlayBackTrack"));
    const char* degrees[] = {" 0-I", " 0-V7", " 0-IIm", " 0-IV"};
    p->chordTrack()->initTrack();
    p->instrumentTrack()->initTrack();
    for (int bar = 1; bar <= bars; ++bar) {
        auto c = std::make_shared<KxChordContainer>();
        c->setSentence(p.get());
        c->setChord(std::make_shared<KxChord>(degrees[(bar - 1) % 4], "C "));
        c->setBar_noUndo(bar, 0, 0, 3840);
        p->chordTrack()->addContents(c);
        for (int beat = 0; beat < 4; ++beat) {
            std::shared_ptr<KxNoteContainer> n =
                beat == 2 ? std::make_shared<KxPatternContainer>() : std::make_shared<KxNoteContainer>();
            n->setNote_noUndo(std::make_shared<KxNote>(40 + bar + beat, 100, 0));
            n->setBar_noUndo(bar, beat, 0, 960);
            n->setTrack(p->instrumentTrack());
            p->instrumentTrack()->addContents(n);
        }
    }
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_phrase_seeds FOLDER\n";
        return 2;
    }
    vd::MainThread::setCurrentThreadAsMain();
    registerPhraseArchiveClasses();
    const std::pair<const char*, std::shared_ptr<KxPhrase>> seeds[] = {
        {"loop.vrdz2", phrase<KxPhrase>(2, 2)},
        {"walk.vrdz4", phrase<KxRWBassPhrase>(4, 4)},
        {"fill.vrdz1", phrase<KxRFillPhrase>(3, 1)},
    };
    for (const auto& [name, p] : seeds) {
        std::string error;
        auto data = vd::ArchiveWriter::archivedData(vd::ArchiveValue(p), &error);
        if (!error.empty()) {
            std::cerr << name << ": " << error << "\n";
            return 1;
        }
        std::ofstream(std::string(argv[1]) + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    }
    return 0;
}
