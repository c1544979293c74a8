// libFuzzer target for a Standard MIDI File opened as a song: any bytes must
// be refused with a message or give sentences whose tracks hold their
// contents in their bars, and those sentences, written back as the song's
// Standard MIDI File, must read again into as many sentences of the same
// metres; never a crash, leak or hang.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "midi/smf/model/KxSMF.h"
#include "model/KxContainer.h"
#include "model/KxMidiInfo.h"
#include "model/KxPerformance.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "model/ModelArchive.h"
#include "platform/MainThread.h"

namespace {

// Small songs only: the fuzzer meets the same refusals at these limits as
// the program at its own, and an input whose import stays this small runs
// in a few milliseconds under the sanitizers, so that a run of minutes
// tries hundreds of thousands of inputs and inputs of several kilobytes.
// A large song is no other path through the import, only a longer one (the
// tests read one of 64 tracks over 1,000 bars, and refuse the largest).
KxSMF::Limits fuzzLimits() {
    KxSMF::Limits limits;
    limits.trackBars = 400;
    limits.noteBars = 2000;
    return limits;
}

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void checkSentences(const KxSMF::Sentences& sentences) {
    for (const auto& s : sentences) {
        if (!s) broken("a null sentence");
        if (s->noOfBars() < 1) broken("a sentence without bars");
        for (const auto& t : s->instruments()) {
            if (t->sentence() != s.get()) broken("a track does not point at its sentence");
            if (t->barInfoArray().size() != std::size_t(s->noOfBars())) broken("the bar index has the wrong size");
            for (const auto& c : t->contents())
                if (c->bar() < 1) broken("a container before the first bar");
        }
    }
}

KxSMF::Bytes writeBack(const KxSMF::Performances& order, const KxMidiInfo& info) {
    KxSMF::Bytes tracks = KxSMF::makeConductorTrack(order, "Song");
    int count = 1;
    auto add = [&](const std::optional<KxSMF::Bytes>& chunk) {
        if (!chunk) return;
        tracks.insert(tracks.end(), chunk->begin(), chunk->end());
        ++count;
    };
    add(KxSMF::makeChordNameTrack(order));
    for (int part = 0; part < KxMidiInfo::kPartCount; ++part) add(KxSMF::makeTrackData(order, part, info));
    KxSMF::Bytes file = KxSMF::makeHeaderData(count);
    file.insert(file.end(), tracks.begin(), tracks.end());
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        vd::MainThread::setCurrentThreadAsMain();
        registerModelArchiveClasses();
        return true;
    }();
    (void)ready;

    std::string error, title;
    auto sentences = KxSMF::SMFdecode(std::span(data, size), nullptr, error, &title, fuzzLimits());
    if (!sentences) {
        if (error.empty()) broken("a refused file without a message");
        return 0;
    }
    checkSentences(*sentences);

    KxSMF::Performances order;
    for (const auto& s : *sentences) order.push_back(std::make_shared<KxPerformance>(s));
    const KxMidiInfo info;
    const KxSMF::Bytes written = writeBack(order, info);
    // At the import's own limits: the song written may have more tracks
    // than the file (a conductor track beside a format-0 file's parts).
    auto again = KxSMF::SMFdecode(written, nullptr, error);
    if (!again) {
        std::fprintf(stderr, "%s\n", error.c_str());
        broken("a song read from a file cannot be read again once written");
    }
    checkSentences(*again);
    if (again->size() != sentences->size()) broken("the written song reads back as another number of sentences");
    for (std::size_t i = 0; i < again->size(); ++i) {
        const KxSentence& a = *(*sentences)[i];
        const KxSentence& b = *(*again)[i];
        if (a.numeratorOfTimeSig() != b.numeratorOfTimeSig() || a.denominatorOfTimeSig() != b.denominatorOfTimeSig())
            broken("a sentence's metre changed on the way back");
        // The last sentence ends at its last event, which may lie before its last bar.
        if (i + 1 < again->size() && a.noOfBars() != b.noOfBars()) broken("a sentence's bar count changed");
    }
    return 0;
}
