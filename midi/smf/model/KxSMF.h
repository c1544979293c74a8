#pragma once
// Standard MIDI Files of a song: the performance order written as format-1
// track chunks at 960 ticks per quarter note, and a file read back into new
// sentences. The bytes are the byte layer's (KxSMFWriter, KxSMFImport); this
// class turns the model into events and the import's plan into sentences.
//
// Writing only reads the model: a chord-notes track's pattern notes are
// derived from the chord track as the sentence's own refill would derive
// them, without storing them, so playback may read the song meanwhile.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class KxDocumentProtocol;
class KxMidiInfo;
class KxPerformance;
class KxSentence;

class KxSMF {
public:
    using Bytes = std::vector<std::uint8_t>;
    using Performances = std::vector<std::shared_ptr<KxPerformance>>;
    using Sentences = std::vector<std::shared_ptr<KxSentence>>;

    static Bytes makeHeaderData(int numberOfTracks);
    // Track name, one marker per performance, tempo, tempo changes, time and
    // key signatures; always a chunk.
    static Bytes makeConductorTrack(const Performances& performances, const std::string& title);
    // Chord names as text events; nothing when no chord gives a name.
    static std::optional<Bytes> makeChordNameTrack(const Performances& performances);
    // The chunk of one part 0-31; nothing when none of its tracks has a note.
    static std::optional<Bytes> makeTrackData(const Performances& performances, int part, const KxMidiInfo& midiInfo);

    // What a file may make of the song beyond the byte layer's limits. Each
    // track keeps a record per bar of its sentence, and each container is
    // listed in every bar it sounds in, so a file of a few kilobytes could
    // ask for gigabytes: 3,000 one-note tracks over 9,999 bars, or 2,048
    // notes held over as many bars in each of a few tracks. Both counts
    // are refused before they are made; at these limits (and the import's
    // own, KxSMFImport) the song takes a few hundred megabytes at most.
    struct Limits {
        // Bars times tracks over all sentences, the chord and chord-notes
        // tracks counted.
        std::int64_t trackBars = 1000000;
        // Containers times the bars each sounds in.
        std::int64_t noteBars = 4000000;
    };

    // New sentences of the file in time order, each given the document;
    // nothing, with why, when the file cannot be read or would make a song
    // beyond the limits. With title, the song's title from the file (empty
    // when it names none).
    static std::optional<Sentences> SMFdecode(std::span<const std::uint8_t> data, KxDocumentProtocol* document,
                                              std::string& error, std::string* title = nullptr);
    static std::optional<Sentences> SMFdecode(std::span<const std::uint8_t> data, KxDocumentProtocol* document,
                                              std::string& error, std::string* title, const Limits& limits);

    // Makes these the document's Standard MIDI File conversion.
    static void install();
};
