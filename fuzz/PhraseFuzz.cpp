// libFuzzer target for phrase files, which users share: any bytes, opened as
// the program opens a phrase file, must be refused with a message or give a
// phrase that renders over a sentence, transposes, copies, saves and reads
// back into a phrase that saves the same bytes, never crash, leak or hang.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "model/KxChordContainer.h"
#include "model/KxDocumentArchive.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "phrases/KxPhrase.h"
#include "phrases/KxPhraseContainer.h"
#include "phrases/KxPhraseRandom.h"
#include "phrases/PhraseArchive.h"
#include "platform/MainThread.h"
#include "theory/KxChord.h"
#include "theory/KxNote.h"

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// Renders the phrase for four bars over a sentence with moving chords.
void render(const std::shared_ptr<KxPhrase>& phrase) {
    auto s = std::make_shared<KxSentence>("C ", 0, 4, 4, 4);
    KxTrack& chords = *s->chordTrack();
    const char* degrees[] = {" 0-I", " 0-IV", " 0-V7", " 0-VIm"};
    for (std::size_t i = 0; i < chords.contents().size() && i < 4; ++i)
        static_cast<KxChordContainer&>(*chords.contents()[i]).setChord(std::make_shared<KxChord>(degrees[i], "C "));
    auto track = std::make_shared<KxTrack>();
    track->setSentence(s.get());
    track->setViewType(2);
    track->initTrack();
    s->addInstrument(track, s->instruments().back());
    auto c = std::make_shared<KxPhraseContainer>();
    c->setNote_noUndo(std::make_shared<KxNote>(72, 100, 0));
    c->setBar_noUndo(1, 1, 120, 4 * 3840 - 960);
    c->setTrack(track.get());
    track->addContents(c);
    c->setNeedsProgChange(true);
    c->setPhrase(phrase);
    for (int bar = 0; bar <= 5; ++bar)
        for (int beat = 0; beat < 4; ++beat) (void)c->contentsInBar(bar, beat, 960);
    track->transpose(3, "C ", "Eb");
    c->setNeedsTransform(false);
    track->removeContents(c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        vd::MainThread::setCurrentThreadAsMain();
        registerPhraseArchiveClasses();
        KxPhraseRandom::shared().seed(1);
        return true;
    }();
    (void)ready;
    // Read as the program opens a phrase file.
    std::string error;
    auto read = KxDocumentArchive::decodePhrase(std::span<const std::uint8_t>(data, size), error);
    if (!read) {
        if (error.empty()) broken("a refused phrase without a message");
        return 0;
    }
    auto phrase = std::dynamic_pointer_cast<KxPhrase>(read);
    if (!phrase) broken("a phrase file holds a phrase of another class");
    (void)phrase->chordProgressionString();
    phrase->capturePatternNotes();
    render(phrase);
    auto copy = phrase->copy();
    copy->setRootKey("F#", 1);
    render(copy);
    auto again = vd::ArchiveWriter::archivedData(vd::ArchiveValue(phrase), &error);
    if (!error.empty()) broken("a decoded phrase does not save");
    auto back = vd::ArchiveReader::unarchive(again);
    if (!back.ok() || !back.root.objectAs<KxPhrase>()) broken("a saved phrase does not read back");
    if (vd::ArchiveWriter::archivedData(back.root, &error) != again) broken("a saved phrase reads back changed");
    return 0;
}
