// libFuzzer target for whole song documents and the pasteboard payloads:
// any bytes must be refused with a message or give a document that repairs,
// saves and reads back into a document that saves the same bytes, never
// crash, leak or hang.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "model/DocumentArchive.h"
#include "model/KxContainer.h"
#include "model/KxCopyTrackObj.h"
#include "model/KxDocumentArchive.h"
#include "model/KxNoteCopyObj.h"
#include "model/KxPerformance.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "phrases/PhraseArchive.h"
#include "platform/MainThread.h"

namespace {

// Printing before the abort puts the broken rule next to the crash that libFuzzer reports. As it
// never returns, callers can go on to use what they have just checked.
[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// Reads the contents without changing them, so it must run after the repair. Pasted contents have
// an empty performance order and pass straight to the sentences.
void checkRepaired(const KxDocumentArchive::Contents& contents) {
    for (const auto& p : contents.performanceOrder)
        if (!p->sentence()) broken("a performance entry lost its sentence");
    for (const auto& s : contents.sentences) {
        for (const auto& t : s->instruments()) {
            if (t->sentence() != s.get()) broken("a track does not point at its sentence");
            if (t->barInfoArray().size() != std::size_t(s->noOfBars())) broken("the bar index has the wrong size");
            // Starts below zero so that a first container at tick 0 passes. Equal ticks pass too,
            // as in a chord: 0, 960, 960 is in order, while 960, 480 is not.
            int last = -1;
            for (const auto& c : t->contents()) {
                // The last bar itself is allowed: in a sentence of 8 bars, bar 8 passes and bar 9
                // fails.
                if (c->bar() > s->noOfBars()) broken("a container beyond the last bar survived the repair");
                const int tick = s->convertFrombar(c->bar(), c->beat(), c->position());
                if (tick < last) broken("contents out of time order after the repair");
                last = tick;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // libFuzzer calls this function many times in one process, so the static runs the set-up once,
    // before the first decode.
    static const bool ready = [] {
        vd::MainThread::setCurrentThreadAsMain();
        registerPhraseArchiveClasses();
        return true;
    }();
    (void)ready;
    const std::span<const std::uint8_t> bytes(data, size);

    std::string error;
    auto contents = KxDocumentArchive::decode(bytes, error);
    if (!contents) {
        if (error.empty()) broken("a refused document without a message");
    } else {
        KxDocumentArchive::repair(*contents, nullptr);
        checkRepaired(*contents);
        std::string why;
        auto again = KxDocumentArchive::archivedData(*contents, &why);
        // Bytes that come with a message count as a failure too.
        if (again.empty() || !why.empty()) broken("a document that was read cannot be saved");
        auto reopened = KxDocumentArchive::decode(again, error);
        if (!reopened) {
            std::fprintf(stderr, "%s\n", error.c_str());
            broken("a saved document does not read back");
        }
        // The reopened document gets the same repair as the first, so the comparison is between
        // two repaired documents.
        KxDocumentArchive::repair(*reopened, nullptr);
        if (KxDocumentArchive::archivedData(*reopened, &why) != again) broken("a saved document reads back changed");
    }

    // The same bytes as pasteboard data: copied sentences are repaired like
    // a file's and must then save into a song that opens.
    error.clear();
    // There is no repair call in this branch: decodeSentences itself must hand back sentences that
    // pass the check.
    if (auto sentences = KxDocumentArchive::decodeSentences(bytes, error)) {
        KxDocumentArchive::Contents pasted;
        pasted.sentences = *sentences;
        checkRepaired(pasted);
        std::string why;
        if (KxDocumentArchive::archivedData(pasted, &why).empty()) {
            std::fprintf(stderr, "%s\n", why.c_str());
            broken("pasted sentences cannot be saved");
        }
    } else if (error.empty()) {
        broken("copied sentences refused without a message");
    }
    // Cleared before each decoder, since a message left by an earlier refusal would hide one that
    // gives none.
    error.clear();
    if (!KxNoteCopyObj::fromData(bytes, &error) && error.empty()) broken("copied notes refused without a message");
    error.clear();
    if (!KxCopyTrackObj::fromData(bytes, &error) && error.empty()) broken("a copied track refused without a message");
    return 0;
}
