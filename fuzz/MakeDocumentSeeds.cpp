// Writes the seed corpus of the document fuzzer: songs saved the way the
// document saves them (sentences with chords, notes, patterns and marks,
// a performance order that repeats a sentence, the window frame, print
// settings, a MIDI set-up and export configurations), one with keys left
// out, and the two pasteboard payloads.
#include <fstream>
#include <iostream>
#include <string>

#include "model/DocumentArchive.h"
#include "model/KxChordContainer.h"
#include "model/KxCopyTrackObj.h"
#include "model/KxDocumentArchive.h"
#include "model/KxLilyConfig.h"
#include "model/KxMidiInfo.h"
#include "model/KxNoteContainer.h"
#include "model/KxNoteCopyObj.h"
#include "model/KxPerformance.h"
#include "model/KxPrintInfo.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "model/KxWindowInfo.h"
#include "model/LilyInfo.h"
#include "model/LilyStaff.h"
#include "phrases/PhraseArchive.h"
#include "platform/MainThread.h"
#include "theory/KxChord.h"
#include "theory/KxNote.h"

namespace {

std::shared_ptr<KxNoteContainer> note(KxTrack& track, int bar, int beat, int duration, const char* name, int kind = 0) {
    auto c = std::make_shared<KxNoteContainer>();
    c->setNote_noUndo(std::make_shared<KxNote>(name, 4, 100, 0));
    c->setKind(kind);
    if (kind == KxContainer::kDynamics) c->setDynamic(3);
    c->setBar_noUndo(bar, beat, 0, duration);
    c->setTrack(&track);
    track.addContents(c);
    return c;
}

std::shared_ptr<KxSentence> sentence(const char* name, int bars, bool full) {
    auto s = full ? std::make_shared<KxSentence>() : std::make_shared<KxSentence>("F ", 1, 3, 4, bars);
    s->setSentenceName(name);
    static const char* chords[] = {" 0-I", " 0-IV", " 0-V7", " 0-VIm"};
    int i = 0;
    for (const auto& c : s->chordTrack()->contents())
        static_cast<KxChordContainer&>(*c).setChord(std::make_shared<KxChord>(chords[i++ % 4], s->rootKey()));
    if (full) {
        KxTrack& melody = *s->instruments()[1];
        note(melody, 1, 0, 960, "E ");
        note(melody, 1, 1, 480, "G ");
        note(melody, 2, 0, 0, "C ", KxContainer::kDynamics);
        note(melody, 3, 2, 1920, "Bb");
        note(melody, 4, 0, 960, "C ", KxContainer::kRest);
    }
    return s;
}

void write(const std::string& folder, const std::string& name, const std::vector<std::uint8_t>& data) {
    std::ofstream(folder + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: MakeDocumentSeeds <folder>\n";
        return 2;
    }
    vd::MainThread::setCurrentThreadAsMain();
    registerPhraseArchiveClasses();
    const std::string folder = argv[1];

    auto a = sentence("Verse", 8, true);
    auto b = sentence("Bridge", 2, false);
    KxDocumentArchive::Contents song;
    song.sentences = {a, b};
    song.performanceOrder = {std::make_shared<KxPerformance>(a), std::make_shared<KxPerformance>(b),
                             std::make_shared<KxPerformance>(a)};
    song.sentenceNo = 3;
    song.windowInfo = std::make_shared<KxWindowInfo>();
    song.windowInfo->setWindowFrame({20, 40, 800, 600});
    song.printInfo = std::make_shared<KxPrintInfo>();
    song.printInfo->setOrientation(KxPrintInfo::kLandscape);
    song.midiInfo = std::make_shared<KxMidiInfo>();
    song.midiInfo->setProg(33, 4);
    auto entry = std::make_shared<LilyInfo>(a);
    entry->setSelectedStaff(a->instruments()[1]);
    entry->setRepeatcount(2);
    entry->setAlternatives({std::make_shared<LilyInfo>(b)});
    auto staff = std::make_shared<LilyStaff>();
    staff->setName(std::string("Melody"));
    staff->setMelodyTrack(2);
    auto config = std::make_shared<KxLilyConfig>();
    config->setConfigName(std::string("Lead"));
    config->setLilyArray({entry});
    config->setLilyStaffArray({staff});
    song.lilyConfigs = {config};
    write(folder, "song", KxDocumentArchive::archivedData(song));

    KxDocumentArchive::Contents small;
    small.sentences = {b};
    small.performanceOrder = {std::make_shared<KxPerformance>(b)};
    write(folder, "small", KxDocumentArchive::archivedData(small));
    write(folder, "empty", KxDocumentArchive::archivedData(KxDocumentArchive::Contents{}));

    KxNoteCopyObj notes;
    notes.setNumeratorOfTimeSig(4);
    notes.setDenominatorOfTimeSig(4);
    notes.setSelectedBar(1);
    notes.setSelectedBeatCount(4);
    KxNoteCopyObj::Contents copies;
    for (const auto& c : a->instruments()[1]->contents())
        copies.push_back(std::static_pointer_cast<KxNoteContainer>(c->copy()));
    notes.setContents(std::move(copies));
    write(folder, "notes", vd::ArchiveWriter::archivedData(
                               vd::ArchiveValue(std::shared_ptr<vd::Archivable>(std::shared_ptr<void>(), &notes))));
    auto track = std::make_shared<KxCopyTrackObj>();
    track->setNumeratorOfTimeSig(3);
    track->setDenominatorOfTimeSig(4);
    track->setNoOfBars(2);
    track->setCopyTrack(b->instruments()[0]);
    write(folder, "track", vd::ArchiveWriter::archivedData(vd::ArchiveValue(track)));
    write(folder, "sentences", KxDocumentArchive::sentencesData({a, b}));
    return 0;
}
