#pragma once
// The Standard MIDI File conversion of a document's model: turning a file
// into sentences and the performance order into a header and track chunks. The MIDI
// files layer, which sits above the model, installs it; until it does, a
// document neither imports nor exports Standard MIDI Files.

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

class KxSMFConversion {
public:
    using Bytes = std::vector<std::uint8_t>;
    using Performances = std::vector<std::shared_ptr<KxPerformance>>;
    using Sentences = std::vector<std::shared_ptr<KxSentence>>;

    virtual ~KxSMFConversion() = default;

    // The sentences of a file, made for the document, one per section of the
    // file; nothing, with why, when it is no valid Standard MIDI File. The
    // song's title from the file goes to title (empty when it names none).
    virtual std::optional<Sentences> SMFdecode(std::span<const std::uint8_t> data, KxDocumentProtocol* document,
                                               std::string& error, std::string& title) = 0;
    // The file's header chunk: format 1 with that many tracks.
    virtual Bytes makeHeaderData(int numberOfTracks) = 0;
    // Whole track chunks of the performance order: the conductor track, the
    // chord-name track (nothing when there are no chords) and the track of
    // one part (nothing when the part plays nothing).
    virtual Bytes makeConductorTrack(const Performances& performances, const std::string& title) = 0;
    virtual std::optional<Bytes> makeChordNameTrack(const Performances& performances) = 0;
    virtual std::optional<Bytes> makeTrackData(const Performances& performances, int part,
                                               const KxMidiInfo& midiInfo) = 0;

    // The installed conversion (not owned), or null.
    static KxSMFConversion* shared();
    static void setShared(KxSMFConversion* conversion);
};
