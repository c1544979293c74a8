#pragma once
// The song document's file: the root dictionary of the typed archive, its
// keys, and what reading does with it. Reading is all or nothing: the data
// is decoded and every value checked before anything is handed back, so a
// file that does not decode leaves the document that asked untouched.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Archive.h"

class KxDocumentProtocol;
class KxLilyConfig;
class KxMidiInfo;
class KxPerformance;
class KxPhraseProtocol;
class KxPrintInfo;
class KxSentence;
class KxWindowInfo;

inline constexpr const char* VerdantoVersionKey = "VerdantoVersion";
inline constexpr const char* sentencesKey = "sentences";
inline constexpr const char* performanceOrderKey = "performanceOrder";
inline constexpr const char* windowInfoKey = "windowInfo";
inline constexpr const char* sentenceNoKey = "sentenceNo";
inline constexpr const char* printInfoKey = "printInfo";
inline constexpr const char* midiInfoKey = "midiInfo";
inline constexpr const char* lilyconfigKey = "lilyconfig";

class KxDocumentArchive {
public:
    // The format number written under "VerdantoVersion".
    static constexpr int kFormatVersion = 2;

    // What a document file holds. Read from a file, a value whose key was
    // absent stays null (the sentence counter 0, lists empty).
    struct Contents {
        std::vector<std::shared_ptr<KxSentence>> sentences;
        std::vector<std::shared_ptr<KxPerformance>> performanceOrder;
        std::shared_ptr<KxWindowInfo> windowInfo;
        int sentenceNo = 0;
        std::shared_ptr<KxPrintInfo> printInfo;
        std::shared_ptr<KxMidiInfo> midiInfo;
        std::vector<std::shared_ptr<KxLilyConfig>> lilyConfigs;
    };

    // The root dictionary of the file.
    static vd::ArchiveValue documentDictionary(const Contents& contents);
    // The file's bytes; empty, with why, when something cannot be archived.
    static std::vector<std::uint8_t> archivedData(const Contents& contents, std::string* error = nullptr);

    // Decodes and checks a file: the root must be a dictionary and every
    // value present of its type; "sentences" holds distinct sentences and
    // the performance order distinct entries that each refer to one of them.
    // Nothing, with why, on any failure.
    static std::optional<Contents> decode(std::span<const std::uint8_t> data, std::string& error);

    // The repairs after reading, in their order: every listed sentence
    // becomes the document's; then, track by track (the chord track left
    // out), the contents are put in time order, the per-bar index rebuilt
    // without what lies beyond the sentence's last bar, and the pattern
    // containers derived again.
    static void repair(const Contents& contents, KxDocumentProtocol* document);

    // Decodes a phrase file: its root must be a phrase.
    static std::shared_ptr<KxPhraseProtocol> decodePhrase(std::span<const std::uint8_t> data, std::string& error);
};
