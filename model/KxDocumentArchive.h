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
    // The file's bytes; empty, with why, when something cannot be archived
    // or the bytes would not read back (what the reader refuses is never
    // written).
    static std::vector<std::uint8_t> archivedData(const Contents& contents, std::string* error = nullptr);

    // Decodes and checks a file: the root must be a dictionary and every
    // value present of its type, the export configurations' objects each
    // owned once. What can be mended is mended, each with a log line: a
    // sentence or performance entry listed again is dropped, and so is an
    // entry whose sentence the song does not hold. Nothing, with why, on
    // any other failure.
    static std::optional<Contents> decode(std::span<const std::uint8_t> data, std::string& error);

    // What a repair took out of a sentence: a container past its last bar,
    // on the chord track (an empty track name) or an instrument track.
    struct Removal {
        std::string sentence;
        std::string track;
        int bar = 0;
        bool operator==(const Removal&) const = default;
    };
    using Removals = std::vector<Removal>;

    // The repairs after reading: every sentence is repaired
    // (repairSentence), then becomes the document's. What was taken out is
    // added to removed when given, for the user to see.
    static void repair(const Contents& contents, KxDocumentProtocol* document, Removals* removed = nullptr);

    // The repairs that every sentence from outside (a song file, the
    // clipboard) goes through before a document takes it, in their order:
    // chords beyond the last bar are dropped; then, track by track, the
    // index gets one entry per bar, what lies beyond the last bar is
    // dropped, the contents are put in time order, the index is rebuilt
    // and the pattern containers derived again. Each dropped container
    // leaves a log line. Run before the sentence has a document, it
    // registers no undo.
    static void repairSentence(KxSentence& sentence, Removals* removed = nullptr);

    // The clipboard payload of copied sentences: a list of sentences. Empty,
    // with why, when it cannot be archived or would not read back.
    static std::vector<std::uint8_t> sentencesData(const std::vector<std::shared_ptr<KxSentence>>& sentences,
                                                   std::string* error = nullptr);
    // Decodes such a payload, which comes from outside: one or more distinct
    // sentences, checked as a song file's sentences are and repaired
    // (repairSentence). Nothing, with why, on any failure.
    static std::optional<std::vector<std::shared_ptr<KxSentence>>> decodeSentences(
        std::span<const std::uint8_t> data, std::string& error);

    // Decodes a phrase file: its root must be a phrase.
    static std::shared_ptr<KxPhraseProtocol> decodePhrase(std::span<const std::uint8_t> data, std::string& error);
};
