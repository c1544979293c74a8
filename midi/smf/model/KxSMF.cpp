/*
 * Converts in both directions between the song's sentences and Standard MIDI File data. For
 * writing, each chunk function fills one KxSMFWriter while walking the performance order on a
 * running tick offset, and chunkOf then closes it at the song's length. For reading, SMFdecode has
 * KxSMFImport parse the bytes, fits every sentence to a Shape the song can hold, measures the
 * result against the limits, and only then builds containers, tracks and sentences. The two
 * directions share conventions that must stay matched, above all how velocities and 14-bit values
 * are split and joined. Conversion exposes the static functions through the KxSMFConversion
 * interface once install has run.
 */
#include "midi/smf/model/KxSMF.h"

#include <algorithm>

#include "midi/smf/KxSMFImport.h"
#include "midi/smf/KxSMFWriter.h"
#include "model/KxChordContainer.h"
#include "model/KxMidiInfo.h"
#include "model/KxNoteContainer.h"
#include "model/KxPatternContainer.h"
#include "model/KxPerformance.h"
#include "model/KxSMFConversion.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "theory/KxChord.h"
#include "theory/KxMidiStsInfo.h"
#include "theory/KxNote.h"
#include "theory/KxStaff.h"

namespace {

using Bytes = KxSMF::Bytes;

// The length in ticks, widened to 64 bits before multiplying. Four beats of 960 ticks over 8 bars
// give 30720.
std::int64_t lengthOf(const KxSentence& s) {
    return std::int64_t(s.numeratorOfTimeSig()) * s.beatDuration() * s.noOfBars();
}

// Every chunk ends at the song's last bar line: a reader takes the song to
// end at its last event otherwise, and a silent last section would come
// back shorter.
Bytes chunkOf(KxSMFWriter& writer, const KxSMF::Performances& performances) {
    std::int64_t end = 0;
    // A null entry or one without a sentence adds nothing, just as forEachPerformance skips it.
    // The two must agree, or the end of track would not match the offsets of the events.
    for (const auto& p : performances)
        if (const auto s = p ? p->sentence() : nullptr) end += lengthOf(*s);
    const auto body = writer.createTrackData(end);
    // An empty result means that nothing was pending; the callers test for it to choose a fallback
    // chunk or no chunk.
    return body ? KxSMFWriter::makeTrackChunk(*body) : Bytes{};
}

// The walk over the performance order: each entry's sentence on one time
// line, starting where the previous one ended.
template <class F>
void forEachPerformance(const KxSMF::Performances& performances, F&& f) {
    std::int64_t offset = 0;
    for (const auto& p : performances) {
        const auto s = p ? p->sentence() : nullptr;
        if (!s) continue;
        // The offset passed is the tick of the sentence's first bar in the whole song, so a
        // sentence performed twice is written twice, at two offsets.
        f(*s, offset);
        offset += lengthOf(*s);
    }
}

// Relative to the start of the sentence; callers add the performance's offset.
std::int64_t tickOf(const KxSentence& s, const KxContainer& c) {
    return s.convertFrombar(c.bar(), c.beat(), c.position());
}

// Puts nothing when the tempo or denominator is refused. With denominator 8 a beat is 480 ticks,
// so tempo 120 gives 500000 x 2 = 1000000 microseconds per quarter.
void putTempo(KxSMFWriter& w, int tempo, int denominator, std::int64_t at) {
    if (auto us = KxSMFWriter::microsecondsPerQuarter(float(tempo), denominator)) w.putTempo(*us, at);
}

// The class check is what makes the cast valid, as pattern containers derive from note containers.
// The pointer does not own anything and lasts only as long as the container it came from.
const KxNoteContainer* asNote(const std::shared_ptr<KxContainer>& c) {
    if (!c || (c->containerClass() != KxContainerClass::Note && c->containerClass() != KxContainerClass::Pattern))
        return nullptr;
    return static_cast<const KxNoteContainer*>(c.get());
}

// The sounding part of the written duration, truncated. For 960 ticks, accent 1 gives 480 whatever
// the slur, accent 0 without a slur gives 864, and other combinations keep 960.
int gatedDuration(const KxNoteContainer& c) {
    const int d = c.noteDuration();
    if (c.accent() == 1) return int(d * 0.5);
    if (c.accent() == 0 && c.slur() == 0) return int(d * 0.9);
    return d;
}

// Writes one part's chunk. A single instance must serve the whole performance order, because the
// name, the note flag and the last expression value carry over from sentence to sentence.
struct PartWriter {
    KxSMFWriter& w;
    int channel;
    bool named = false;
    bool noteMet = false;
    int lastExpression = 0;

    void writeTrack(const KxSentence& s, KxTrack& track, std::int64_t offset) {
        // The walk stops at the first null entry or container past the last bar, so it relies on
        // the list being in bar order.
        for (const auto& content : track.captureContents(track.contents())) {
            if (!content || content->bar() > s.noOfBars()) break;
            const KxNoteContainer* c = asNote(content);
            if (!c) continue;
            const std::int64_t t = offset + tickOf(s, *c);
            // A note ends with its sentence at the latest: an event written
            // past the end would lengthen the song by as many bars.
            const int room = int(offset + lengthOf(s) - t);
            // A container 480 ticks before the sentence's end with a gated length of 864 is cut to
            // 480. At or past the end the result is 0 or less, which suppresses the note-on and
            // the bend.
            const int gated = std::min(gatedDuration(*c), room);
            switch (c->kind()) {
            case KxContainer::kNote: writeNotes(s, track, *c, t, gated, room); break;
            case KxContainer::kProgramChange:
                w.putBank00(c->bank00(), channel, t);
                w.putBank32(c->bank32(), channel, t);
                w.putProgram(c->prgChange(), channel, t);
                break;
            case KxContainer::kSysEx:
                if (c->sysExData()) w.putSysEx(*c->sysExData(), t);
                break;
            default:
                if (c->kind() >= 6 && c->kind() <= 400) writeMessage(track, *c, t);
                break;
            }
        }
        // Expression can be put after the notes although it may fall earlier, since the writer
        // sorts the pending events by time.
        writeExpression(s, track, offset);
    }

    // Takes the notes from the first source that has them: those derived from the chord, then the
    // pattern's own, then the container's single note. A derived list wins even when it is empty.
    void writeNotes(const KxSentence& s, const KxTrack& track, const KxNoteContainer& c, std::int64_t t, int gated,
                    int room) {
        KxTrack::NoteList notes;
        if (auto derived = s.chordNotesForPattern(track, c))
            notes = std::move(*derived);
        else if (c.containerClass() == KxContainerClass::Pattern)
            notes = static_cast<const KxPatternContainer&>(c).notes();
        else if (c.note())
            notes.push_back(c.note());
        for (const auto& n : notes) {
            if (!n) continue;
            const int key = n->realNoteNumber() + 12 * track.octShift();
            // Integer arithmetic that truncates: coefficient 80 on velocity 127 gives 101.
            // coefficientOf inverts this formula for reading, so the two must change together.
            const int velocity = c.vcoeff() * n->velocity() / 100;
            // Tie 0 writes both on and off, tie 1 only the on, tie 3 only the off, and other
            // values neither. A note begun with tie 1 therefore sounds until a container with tie
            // 3 and the same key ends it.
            if ((c.tie() == 0 || c.tie() == 1) && gated > 0) w.putnoteOn(key, velocity, channel, t);
            if (c.tie() == 0 || c.tie() == 3) w.putnoteOff(key, channel, t + gated);
            // Without this flag makeTrackData discards the part, however many controller events it
            // holds.
            noteMet = true;
            // The chunk is named after the first track that plays in it: an
            // empty track of the same part (a sentence's own chord-notes
            // track) must not take the name.
            if (!named) {
                w.putTrackName(track.title(), 0);
                named = true;
            }
        }
        if (c.pitchBendType() != 0 && gated > 0) {
            // A note that starts a tie has its bend spread over the track's real duration for it,
            // not the gated length of this container alone, but still no further than the
            // sentence's end.
            const int duration = c.tie() == 1 ? std::min(track.getRealDuration(c), room) : gated;
            w.putPitchBend(c.pitchBendType(), c.pitchBendLength(), c.pitchBendDepth(), duration, channel, t);
        }
    }

    // Builds a channel message from the table row of the container's kind. A kind without a row
    // writes nothing.
    void writeMessage(const KxTrack& track, const KxNoteContainer& c, std::int64_t t) {
        const KxMidiStsInfo* row = KxStaff::getMidiStsInfo(c.kind());
        if (!row) return;
        const int key = c.note() ? c.note()->realNoteNumber() + 12 * track.octShift() : 0;
        // A row's data entry is either a marker, replaced here by the key or the value, or a
        // literal data byte used as it stands. A 14-bit value goes low seven bits first: 8300
        // becomes 108, then 64.
        auto field = [&](int f, bool first) -> int {
            switch (f) {
            case KxMidiStsInfo::kNoteNumber: return key;
            case KxMidiStsInfo::kValue: return c.dynamic();
            case KxMidiStsInfo::kValue14: return first ? c.dynamic() & 0x7F : (c.dynamic() >> 7) & 0x7F;
            default: return f;
            }
        };
        // The channel fills the low four bits of the status, and data bytes are masked to seven
        // bits because a set top bar bit would read as a status byte.
        std::uint8_t bytes[3] = {std::uint8_t(row->status() | (channel & 0x0F)),
                                 std::uint8_t(field(row->data1(), true) & 0x7F), 0};
        const bool two = row->data2() == KxMidiStsInfo::kNone;
        if (!two) bytes[2] = std::uint8_t(field(row->data2(), false) & 0x7F);
        w.putSimpleMIDIMessage(bytes, two ? 2 : 3, t);
    }

    // Writes only changes: 100, 100, 80 gives two events. Bars count from 1 and beats from 0, and
    // the comparison continues from the previous sentence's last value.
    void writeExpression(const KxSentence& s, KxTrack& track, std::int64_t offset) {
        for (int bar = 1; bar <= s.noOfBars(); ++bar)
            for (int beat = 0; beat < s.numeratorOfTimeSig(); ++beat)
                for (const auto& e : track.dynamicsInBar(bar, beat)) {
                    if (!e) continue;
                    const int value = e->dynamicValue();
                    if (value == lastExpression) continue;
                    w.putDynamics(value, channel, offset + s.convertFrombar(bar, beat, e->position()));
                    lastExpression = value;
                }
    }
};

// ---- Reading ----

// The coefficient that plays a note of velocity 127 at this velocity: of the
// two nearest, the one the writer turns back into the same velocity when
// there is one, else the lower (the velocity x 100 / 127, truncated).
int coefficientOf(int velocity) {
    // For velocity 64, lower is 50, which plays as 63, while 51 plays as 64, so 51 is returned.
    // Velocity 4 has no exact match, as 3 plays as 3 and 4 as 5, so it stays at 3. Velocity 127
    // gives 100, and upper is ruled out by the limit of 100.
    const int lower = velocity * 100 / 127;
    const int upper = lower + 1;
    return upper <= 100 && upper * 127 / 100 == velocity && lower * 127 / 100 != velocity ? upper : lower;
}

// The length of an item's container at a tick of a sentence of a length. The
// sentence may hold fewer bars than the file's span (its bar count is
// bounded): a note ends with it at the latest.
int durationOf(const KxSMFImport::Item& item, std::int64_t at, std::int64_t length) {
    // Both arguments of the minimum count from the item's own tick, so a note 480 ticks before the
    // end lasts at most 480.
    switch (item.kind) {
    case KxSMFImport::Item::Kind::Note: return int(std::min(item.end - item.tick, length - at));
    case KxSMFImport::Item::Kind::Tempo: return 240;
    default: return 0;
    }
}

// Turns one item into a container placed by bar, beat and position within its sentence. Null means
// that the item has no counterpart here, such as a message without a table row; makeTrack skips
// it.
std::shared_ptr<KxNoteContainer> containerOf(const KxSMFImport& import, const KxSMFImport::Item& item,
                                             const KxSentence& s, std::int64_t start) {
    auto c = std::make_shared<KxNoteContainer>();
    int bar = 0, beat = 0, position = 0;
    s.convertDuration(int(item.tick - start), bar, beat, position);
    const int duration = durationOf(item, item.tick - start, lengthOf(s));
    switch (item.kind) {
    case KxSMFImport::Item::Kind::Note:
        c->setKind(KxContainer::kNote);
        // The note gets the fixed velocity 127 and the file's velocity goes into the coefficient.
        // Another base here would break the match with coefficientOf.
        c->setNote_noUndo(std::make_shared<KxNote>(item.key, 127, 0));
        c->setVcoeff(coefficientOf(item.velocity));
        break;
    case KxSMFImport::Item::Kind::Tempo:
        c->setKind(KxContainer::kTempo);
        // makeConductorTrack reads the tempo back from this same dynamic value.
        c->setDynamic(item.tempo);
        c->setNote_noUndo(std::make_shared<KxNote>("C ", 7, 127, 0));
        break;
    case KxSMFImport::Item::Kind::SysEx: {
        if (!item.event) return nullptr;
        c->setKind(KxContainer::kSysEx);
        c->setDynamic(64);
        const auto body = import.file().data(*item.event);
        // The container gets its own copy of the bytes, since the import lives only until
        // SMFdecode returns.
        c->setSysExData(Bytes(body.begin(), body.end()));
        break;
    }
    case KxSMFImport::Item::Kind::Message: {
        if (!item.event) return nullptr;
        const KxSMFFile& f = import.file();
        const std::uint8_t d1 = f.dataByte(*item.event, 0), d2 = f.dataByte(*item.event, 1);
        // The lookup drops the channel and uses the message type with the first data byte. On
        // writing, the channel comes from the part instead.
        const KxMidiStsInfo* row = KxStaff::searchMidiStsInfoBy(item.event->status & 0xF0, d1);
        if (!row) return nullptr;
        c->setKind(row->kind());
        int value = 0;
        if (row->data1() == KxMidiStsInfo::kNoteNumber)
            c->setNote_noUndo(std::make_shared<KxNote>(int(d1), 127, 0));
        else if (row->data1() == KxMidiStsInfo::kValue || row->data1() == KxMidiStsInfo::kValue14)
            value = d1;
        // Rejoins what writeMessage splits: 108 and 64 give 108 + 64 x 128 = 8300. If the row
        // names no value in either byte, the dynamic stays 0.
        if (row->data2() == KxMidiStsInfo::kValue)
            value = d2;
        else if (row->data2() == KxMidiStsInfo::kValue14)
            value += d2 * 128;
        c->setDynamic(value);
        break;
    }
    }
    c->setBar_noUndo(bar, beat, position, duration);
    return c;
}

// Builds a track for one slice, or returns null when the slice is empty or none of its items
// became a container. The caller has to add the track to the sentence.
std::shared_ptr<KxTrack> makeTrack(const KxSMFImport& import, const KxSMFImport::TrackSlice& slice, KxSentence& s,
                                   std::int64_t start) {
    if (slice.items.empty()) return nullptr;
    auto t = std::make_shared<KxTrack>();
    t->setSentence(&s);
    t->setKeyShift(std::string("C "));
    t->setNoteDisp(false);
    // The fallback title takes its number from the sentence, which SMFdecode updates after adding
    // each track.
    t->setTitle(slice.title.value_or("Instrument " + std::to_string(s.instrumentNo())));
    t->setViewType(slice.viewType);
    t->setTrackNo(slice.part);
    // The new track's list is made whole and indexed once: adding each
    // container would search the list for it and take time growing with
    // the square of a track's length.
    KxTrack::ContainerList contents;
    contents.reserve(slice.items.size());
    for (const auto& item : slice.items) {
        auto c = containerOf(import, item, s, start);
        if (!c) continue;
        c->setTrack(t.get());
        contents.push_back(std::move(c));
    }
    if (contents.empty()) return nullptr;
    // A stable sort keeps containers that compare equal in the file's order. The casts hold
    // because containerOf makes only note containers.
    std::stable_sort(contents.begin(), contents.end(), [](const auto& a, const auto& b) {
        return static_cast<const KxNoteContainer&>(*a).positionCompare(static_cast<const KxNoteContainer*>(b.get())) <
               0;
    });
    t->setContents(std::move(contents));
    t->initTrack();
    t->repairBarInfo();
    t->staffOptimizeing(slice.noteCounters);
    return t;
}

// A sentence as the song makes it of one of the import's.
struct Shape {
    std::string key;
    int mode = 0;
    int numerator = 4;
    int denominator = 4;
    int bars = 1;

    // 6/8 gives 6 x 480 = 2880. The denominator must not be 0, so shapeOf checks the time
    // signature before it calls this.
    std::int64_t barTicks() const { return std::int64_t(numerator) * (3840 / denominator); }
};

// Every sentence has a chord track and a chord-notes track beside those
// made from the file.
constexpr std::int64_t kTracksOfEverySentence = 2;

Shape shapeOf(const KxSMFImport::Sentence& o) {
    Shape shape{KxStaff::keyFromAccidental(o.accidentals, o.mode).value_or("C "), o.mode, o.numerator, o.denominator,
                o.noOfBars};
    if (!KxSentence::isValidTimeSignature(shape.numerator, shape.denominator)) {
        // A metre the song cannot hold: 4/4 over the same ticks, a last
        // partial bar completed.
        shape.numerator = shape.denominator = 4;
        // Rounds up to whole bars: 10000 ticks need (10000 + 3839) / 3840 = 3 bars. A span of no
        // ticks still gets one.
        shape.bars = int(std::clamp<std::int64_t>((o.end - o.start + 3839) / 3840, 1, KxSMFImport::kMaxBars));
    }
    // A sentence holds at most so many bars: an event that starts beyond
    // refuses the file (see SMFdecode); a note that only ends beyond is cut.
    shape.bars = int(std::clamp<std::int64_t>(
        shape.bars, 1, std::min<std::int64_t>(KxContainer::kMaxBar, KxSentence::kMaxSentenceTicks / shape.barTicks())));
    return shape;
}

// The first event of a slice that starts past the bars of its sentence, as
// the bar it would need; 0 when the sentence holds every one.
std::int64_t barBeyond(const KxSMFImport::TrackSlice& slice, const Shape& shape, std::int64_t start) {
    const std::int64_t length = shape.barTicks() * shape.bars;
    // An event exactly at the end already counts as beyond. With 4 bars of 3840 ticks, one at tick
    // 16000 gives 16000 / 3840 + 1 = bar 5.
    for (const auto& item : slice.items)
        if (item.tick - start >= length) return (item.tick - start) / shape.barTicks() + 1;
    return 0;
}

// The bars of the sentence's index that the slice's containers will be
// listed in (at least one each, as a container past the last bar still
// takes its memory until the track puts it aside).
std::int64_t barsSoundedIn(const KxSMFImport::TrackSlice& slice, const Shape& shape, std::int64_t start) {
    const std::int64_t bar = shape.barTicks();
    const std::int64_t length = bar * shape.bars;
    std::int64_t count = 0;
    for (const auto& item : slice.items) {
        const std::int64_t at = item.tick - start;
        const std::int64_t duration = durationOf(item, at, length);
        // Counts from the bar of the first tick to the bar of the last sounding one. A note at
        // 3600 lasting 480 touches 2 bars; lasting 240 it ends on the bar line and touches 1.
        // Raising the duration to 1 makes an event without length count once.
        count += std::max<std::int64_t>(1, (at + std::max<std::int64_t>(duration, 1) - 1) / bar - at / bar + 1);
    }
    return count;
}

// Holds no state: each override forwards to the static KxSMF function of the same name.
class Conversion final : public KxSMFConversion {
public:
    std::optional<Sentences> SMFdecode(std::span<const std::uint8_t> data, KxDocumentProtocol* document,
                                       std::string& error, std::string& title) override {
        return KxSMF::SMFdecode(data, document, error, &title);
    }
    Bytes makeHeaderData(int numberOfTracks) override { return KxSMF::makeHeaderData(numberOfTracks); }
    Bytes makeConductorTrack(const Performances& performances, const std::string& title) override {
        return KxSMF::makeConductorTrack(performances, title);
    }
    std::optional<Bytes> makeChordNameTrack(const Performances& performances) override {
        return KxSMF::makeChordNameTrack(performances);
    }
    std::optional<Bytes> makeTrackData(const Performances& performances, int part,
                                       const KxMidiInfo& midiInfo) override {
        return KxSMF::makeTrackData(performances, part, midiInfo);
    }
};

}  // namespace

KxSMF::Bytes KxSMF::makeHeaderData(int numberOfTracks) { return KxSMFWriter::makeHeaderData(numberOfTracks); }

// Gathers what applies to the whole song: markers, tempos, metres and keys. Tempo containers are
// collected from every instrument track, whatever its part.
KxSMF::Bytes KxSMF::makeConductorTrack(const Performances& performances, const std::string& title) {
    KxSMFWriter w;
    w.putTrackName(title, 0);
    forEachPerformance(performances, [&w](const KxSentence& s, std::int64_t offset) {
        const int denominator = s.denominatorOfTimeSig();
        w.putMarker(s.sentenceName(), offset);
        // The sentence's own tempo goes in before the tempo containers, so that a container on the
        // first tick follows it in the file and takes effect.
        putTempo(w, s.tempo(), denominator, offset);
        for (const auto& track : s.instruments())
            for (const auto& content : track->contents()) {
                if (content->bar() > s.noOfBars()) break;
                const KxNoteContainer* c = asNote(content);
                if (c && c->kind() == KxContainer::kTempo)
                    putTempo(w, c->dynamic(), denominator, offset + tickOf(s, *c));
            }
        w.putTimeSignatureNumerator(s.numeratorOfTimeSig(), denominator, offset);
        w.putKeySignature(KxStaff::noOfAccidentalIn(s.rootKey(), s.keyMode()).value_or(0), s.keyMode(), offset);
    });
    Bytes chunk = chunkOf(w, performances);
    // With nothing pending, the chunk holds just a delta time of 0 and the end of track event, so
    // the conductor track is still present.
    return chunk.empty() ? KxSMFWriter::makeTrackChunk(Bytes{0x00, 0xFF, 0x2F, 0x00}) : chunk;
}

// Writes chord names as text events at their ticks. A song without any named chord gives nothing
// rather than an empty track.
std::optional<KxSMF::Bytes> KxSMF::makeChordNameTrack(const Performances& performances) {
    KxSMFWriter w;
    forEachPerformance(performances, [&w](const KxSentence& s, std::int64_t offset) {
        const KxTrack* chords = s.chordTrack();
        if (!chords) return;
        for (const auto& c : chords->contents()) {
            if (c->containerClass() != KxContainerClass::Chord) continue;
            const auto& chord = static_cast<const KxChordContainer&>(*c).chord();
            if (!chord) continue;
            const std::string name = chord->chordNameInKey();
            if (!name.empty()) w.putText(name, offset + tickOf(s, *c));
        }
    });
    Bytes chunk = chunkOf(w, performances);
    if (chunk.empty()) return std::nullopt;
    return chunk;
}

// Puts the part's channel setup at tick 0, then the contents of its tracks over the whole
// performance order.
std::optional<KxSMF::Bytes> KxSMF::makeTrackData(const Performances& performances, int part,
                                                 const KxMidiInfo& midiInfo) {
    KxSMFWriter w;
    const int c = midiInfo.channel(part) & 0x0F;
    // The bank selects come before the program because a program change picks from the bank
    // selected at that moment.
    w.putBank00(midiInfo.bank00(part), c, 0);
    w.putBank32(midiInfo.bank32(part), c, 0);
    w.putProgram(midiInfo.prog(part), c, 0);
    w.putVolume(midiInfo.control(0, part), c, 0);
    w.putReverb(midiInfo.control(1, part), c, 0);
    w.putChorus(midiInfo.control(2, part), c, 0);
    w.putPan(midiInfo.control(3, part), c, 0);
    // Pitch bend values carry no unit of their own, so the receiver is told the range in semitones
    // before any curve.
    w.putPicthBendRenge(12, c, 0);
    PartWriter writer{w, c};
    forEachPerformance(performances, [&](const KxSentence& s, std::int64_t offset) {
        // Several tracks of a sentence may share the part and end up in one chunk; those not
        // expanded are left out. The loop runs over its own copy of the track list.
        for (const auto& track : KxSentence::TrackList(s.instruments()))
            if (track && track->trackNo() == part && track->isExpand()) writer.writeTrack(s, *track, offset);
    });
    Bytes chunk = chunkOf(w, performances);
    // The setup events alone would make a chunk, so only noteMet can tell that the part plays
    // nothing.
    if (!writer.noteMet || chunk.empty()) return std::nullopt;
    return chunk;
}

std::optional<KxSMF::Sentences> KxSMF::SMFdecode(std::span<const std::uint8_t> data, KxDocumentProtocol* document,
                                                 std::string& error, std::string* title) {
    return SMFdecode(data, document, error, title, Limits());
}

// Works in two passes: the first measures every sentence, the second builds them. A refusal in
// either returns nothing and leaves the reason in error, so no partial song comes back.
std::optional<KxSMF::Sentences> KxSMF::SMFdecode(std::span<const std::uint8_t> data, KxDocumentProtocol* document,
                                                 std::string& error, std::string* title, const Limits& limits) {
    auto import = KxSMFImport::make(data, &error);
    if (!import) return std::nullopt;
    const auto& outline = import->sentences();
    std::vector<Shape> shapes;
    std::vector<std::vector<KxSMFImport::TrackPlan>> plans;
    std::int64_t trackBars = 0;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        shapes.push_back(shapeOf(outline[i]));
        plans.push_back(import->trackPlans(i));
        // Counts the tracks the sentence itself brings as well: 100 bars with 3 planned tracks add
        // 100 x 5 = 500.
        trackBars += std::int64_t(shapes.back().bars) * std::int64_t(plans.back().size() + kTracksOfEverySentence);
    }
    // Checked before any sentence is created, so an oversized file is refused while only its
    // outline is in memory.
    if (trackBars > limits.trackBars) {
        error = KxSMFImport::tooLarge("bars times tracks", trackBars, limits.trackBars);
        return std::nullopt;
    }
    // Set before the second pass, so the caller's title may have changed even when the file is
    // then refused.
    if (title) *title = import->title().value_or(std::string());
    Sentences out;
    std::int64_t noteBars = 0;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const Shape& shape = shapes[i];
        auto s = std::make_shared<KxSentence>(shape.key, shape.mode, shape.numerator, shape.denominator, shape.bars);
        s->setTempo(outline[i].tempo);
        // Built without the document, so that making the tracks leaves
        // nothing on its undo stack.
        for (const auto& plan : plans[i]) {
            // Slices are cut one plan at a time and dropped after use, which keeps just one in
            // memory.
            const auto slice = import->slice(i, plan);
            if (const std::int64_t bar = barBeyond(slice, shape, outline[i].start)) {
                // Left out, the events would be lost without a word.
                error = KxSMFImport::tooLarge("bars of one sentence", bar, shape.bars);
                return std::nullopt;
            }
            // The total runs across all sentences and is checked before makeTrack, so the
            // containers over the limit are never allocated.
            noteBars += barsSoundedIn(slice, shape, outline[i].start);
            if (noteBars > limits.noteBars) {
                error = KxSMFImport::tooLarge("notes times the bars they sound in", noteBars, limits.noteBars);
                return std::nullopt;
            }
            auto track = makeTrack(*import, slice, *s, outline[i].start);
            if (!track) continue;
            auto tracks = s->instruments();
            tracks.push_back(track);
            s->setInstruments(std::move(tracks));
            s->updateInstrumentNo();
        }
        // Attached only once all tracks are in place; moving this up would let their construction
        // reach the undo stack.
        s->setDocument(document);
        out.push_back(std::move(s));
    }
    return out;
}

// The shared pointer stays valid because the object is static. Calling this again installs the
// same object.
void KxSMF::install() {
    static Conversion conversion;
    KxSMFConversion::setShared(&conversion);
}
