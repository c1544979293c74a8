/*
 * Turns selected bars of one track into a phrase file. The phrase is built, given its settings,
 * encoded in memory and decoded again as a test. The disk is touched only when all of that
 * succeeds; otherwise the caller gets false and a message.
 */
#include "phrases/KxPhraseFileWriter.h"

#include <cstring>

#include "model/KxTrack.h"
#include "phrases/KxPhrase.h"
#include "phrases/KxRFillPhrase.h"
#include "phrases/KxRWBassPhrase.h"
#include "platform/Archive.h"
#include "platform/AtomicFile.h"

namespace {

// Types 1 and 2 pick the special classes; any other value gives a plain phrase.
std::shared_ptr<KxPhrase> makePhrase(int phraseType, const KxSentenceProtocol& sentence, const KxTrack& track,
                                     int first, int count) {
    switch (phraseType) {
        case 1: return KxRWBassPhrase::convertToPhraseFrom(sentence, track, first, count);
        case 2: return KxRFillPhrase::convertToPhraseFrom(sentence, track, first, count);
        default: return KxPhrase::convertToPhraseFrom(sentence, track, first, count);
    }
}

}  // namespace

bool KxPhraseFileWriter::writePhraseFile(const KxSentenceProtocol& sentence, const KxTrack& track, int firstBar,
                                         int barCount, const Settings& settings, const std::string& path,
                                         std::string& error) {
    if (path.empty()) {
        error = "No file name was given.";
        return false;
    }
    // In an 8-bar sentence, first bar 5 with count 4 ends at bar 8 and passes; count 5 would end
    // at 9 and is refused.
    if (firstBar < 1 || barCount < 1 || firstBar + barCount - 1 > sentence.noOfBars()) {
        error = "The selected bars are not bars of the sentence.";
        return false;
    }
    auto phrase = makePhrase(settings.phraseType, sentence, track, firstBar, barCount);
    phrase->setPhraseStyle(settings.style);
    phrase->setInstrumentType(settings.instrumentType);
    phrase->setProgNo(settings.program);
    phrase->setProgB00(settings.bank00);
    phrase->setProgB32(settings.bank32);
    phrase->setRehearsaltrackName(settings.rehearsalKey);

    const vd::ArchiveWriter::Written written = vd::ArchiveWriter::write(vd::ArchiveValue(phrase));
    if (!written.error.empty() || !written.objectFault.empty()) {
        error = "The phrase could not be encoded: " + (written.error.empty() ? written.objectFault : written.error);
        return false;
    }
    // Decoding applies the same field checks as opening the file later, so settings a reader would
    // refuse are reported here, before an existing file at the path is replaced.
    const vd::ArchiveReader::Result check = vd::ArchiveReader::unarchive(written.data);
    if (!check.ok()) {
        error = "The phrase would not read back: " + check.error;
        return false;
    }
    return vd::AtomicFile::write(path, written.data, error);
}

KxPhraseFileWriter& KxPhraseFileWriter::shared() {
    static KxPhraseFileWriter writer;
    return writer;
}
