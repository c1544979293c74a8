#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "midi/smf/KxSMFFile.h"

// What a Standard MIDI File becomes before anything of the song model is
// made: the song split into sentences at its time- and key-signature events
// (each with its signatures, bar count and tempo), the tracks to make in each
// sentence (one per chunk, or per channel for a format-0 file), and each such
// track's contents in file order: paired notes, tempo changes, SysEx and
// other channel messages, its name and the range of keys it plays.
//
// The events the import takes are channel events, SysEx (F0) and the meta
// events track name, tempo, time and key signature; other meta events and F7
// escapes are left out. What plays before the first signature event (notes,
// other messages, SysEx, tempo) makes a first sentence from tick 0 in 4/4 and
// C major, as a file without signatures does; a lead-in with nothing that
// plays makes none. A note sounding across a sentence boundary is cut there.
// Every event keeps its time from the start of its sentence: a stretch
// between two signature changes that ends inside a bar is completed to a
// whole bar of its metre, and the song ends with the last bar that holds an
// event or its tracks' end (a writer's end of track on the last bar line).
//
// A file that would make an unreasonably large song (see the limits) is
// refused with a message, like a file that cannot be read. A few bytes can
// ask for much (a delta time for thousands of bars, a note-on for a
// container): the limits are checked on the outline, before the song is
// made.
class KxSMFImport {
public:
    static constexpr std::size_t kMaxSentences = 2000;
    static constexpr std::int64_t kMaxBars = 20000;
    static constexpr std::int64_t kMaxTicks = INT32_MAX;
    static constexpr std::int64_t kMaxTrackSlices = 200000;  // sentences x tracks made in each
    // Events that may each become a container: note-ons, other channel
    // messages, SysEx and tempo changes.
    static constexpr std::int64_t kMaxContainers = 500000;
    static constexpr int kDefaultTempo = 96;

    struct Sentence {
        // Ticks at 960 per quarter: the sentence takes the file's events at
        // start <= tick < end. Its bars may reach past end, a last partial
        // bar being completed with rests.
        std::int64_t start = 0;
        std::int64_t end = 0;
        int numerator = 4;
        int denominator = 4;
        int accidentals = 0;  // -7..7, sharps positive
        int mode = 0;         // 0 major, 1 minor
        int noOfBars = 4;
        int tempo = kDefaultTempo;  // beats of the denominator's value per minute
    };

    // One track to make in a sentence: from chunk `track`, taking channel
    // `channel` (-1: every channel); the first also takes the chunk's events
    // that have no channel.
    struct TrackPlan {
        std::size_t track = 0;
        int channel = -1;
        bool isFirst = false;
    };

    struct Item {
        enum class Kind { Note, Tempo, SysEx, Message };
        Kind kind = Kind::Note;
        std::int64_t tick = 0;  // absolute
        std::int64_t end = 0;   // Note: absolute end
        int key = 0;            // Note
        int velocity = 0;       // Note: the note-on's velocity
        int tempo = 0;          // Tempo: beats per minute in this sentence
        // SysEx (data: the body) and Message (status A0-EF and its data bytes).
        const KxSMFFile::Event* event = nullptr;
    };

    struct TrackSlice {
        int viewType = 2;  // 3 for a drum track (channel 10), else 2
        int part = 0;
        std::optional<std::string> title;  // from a track-name event in the sentence
        std::vector<Item> items;
        std::array<std::uint16_t, 128> noteCounters{};
    };

    static std::optional<KxSMFImport> make(std::span<const std::uint8_t> bytes, std::string* error);

    const KxSMFFile& file() const { return _file; }
    // The song's title: the first track name of the first chunk (the
    // sequence name of a format-0 or format-1 file); nothing when it has none.
    std::optional<std::string> title() const;
    const std::vector<Sentence>& sentences() const { return _sentences; }
    std::vector<TrackPlan> trackPlans(std::size_t sentence) const;
    // Pairs notes as it goes: a note-on closed here (at its note-off or at
    // the sentence's end) stays closed for every later slice.
    TrackSlice slice(std::size_t sentence, const TrackPlan& plan);
    // Channels with a channel event at start <= tick < end in one chunk.
    std::array<bool, 16> checkUseCh(std::size_t track, std::int64_t start, std::int64_t end) const;

    static bool isTaken(const KxSMFFile::Event& e);
    // The message of a refusal for size: what is too large, how large it
    // is and the limit.
    static std::string tooLarge(const char* what, long long value, long long limit);

private:
    struct EventState {
        std::int64_t noteEnd = -1;  // a note-on's end once closed
        int tempo = 0;
        bool hasTempo = false;
        bool isSentenceTempo = false;  // became its sentence's own tempo
    };

    explicit KxSMFImport(KxSMFFile file);
    std::string convertToSentences();
    // The sentences of the song up to songEnd; why not, when too large.
    // With lead, the first starts at tick 0, before the first signature.
    std::string outline(const std::vector<const KxSMFFile::Event*>& signatures, bool lead, std::int64_t songEnd);
    void decideTempo();
    std::pair<std::size_t, std::size_t> window(std::size_t track, std::int64_t start, std::int64_t end) const;
    Item noteItem(std::size_t track, std::int64_t onIndex) const;

    KxSMFFile _file;
    std::vector<Sentence> _sentences;
    std::vector<std::vector<EventState>> _state;  // parallel to the tracks' events
};
