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

    // New sentences of the file in time order, each given the document;
    // nothing, with why, when the file cannot be read. With title, the
    // song's title from the file (empty when it names none).
    static std::optional<Sentences> SMFdecode(std::span<const std::uint8_t> data, KxDocumentProtocol* document,
                                              std::string& error, std::string* title = nullptr);

    // Makes these the document's Standard MIDI File conversion.
    static void install();
};
