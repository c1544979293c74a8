#pragma once
// The phrase library's answer to the sentence editor's save dialog: the
// phrase of the chosen class made from the selected bars, given the dialog's
// settings and written as a phrase file.

#include "model/KxPhraseWriter.h"

class KxPhraseFileWriter final : public KxPhraseWriter {
public:
    // Only bytes that read back as the same kind of phrase reach the disk, so
    // the library never holds a file its catalog would have to skip.
    bool writePhraseFile(const KxSentenceProtocol& sentence, const KxTrack& track, int firstBar, int barCount,
                         const Settings& settings, const std::string& path, std::string& error) override;

    // The writer of the program, installed by registerPhraseArchiveClasses().
    static KxPhraseFileWriter& shared();
};
