// Writes the seed corpus of the document fuzzer: songs saved the way the
// document saves them, in both archive formats, whose sentences (of
// several metres, keys and modes) hold every class the song archives and
// every container kind: chords, notes with each mark, rests, dynamics,
// program changes, tempo marks, every message of the MIDI status table,
// SysEx, pattern slots and phrase containers holding each kind of phrase,
// on tracks of each view and staff type with their drum sets and ranges; a
// performance order that repeats a sentence, the window frame, print
// settings, a MIDI set-up and export configurations with every mark. Then a
// song with keys left out, the three pasteboard payloads, and the earlier
// versions of the classes that have them (tracks, note containers, notes,
// phrase containers, the MIDI set-up and the export configuration). Each must
// read back, into what writes the same bytes unless it is an earlier version.
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

#include "fuzz/PhraseSeeds.h"
#include "fuzz/SeedFile.h"
#include "model/DocumentArchive.h"
#include "model/KxChordContainer.h"
#include "model/KxCopyTrackObj.h"
#include "model/KxDocumentArchive.h"
#include "model/KxLilyConfig.h"
#include "model/KxMidiInfo.h"
#include "model/KxNoteContainer.h"
#include "model/KxNoteCopyObj.h"
#include "model/KxPerformance.h"
#include "model/KxPrintInfo.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "model/KxWindowInfo.h"
#include "model/LilyInfo.h"
#include "model/LilyStaff.h"
#include "phrases/KxPhraseContainer.h"
#include "phrases/KxRFillPhrase.h"
#include "phrases/KxRWBassPhrase.h"
#include "phrases/PhraseArchive.h"
#include "platform/MainThread.h"
#include "tests/support/StoredRecords.h"
#include "theory/KxChord.h"
#include "theory/KxMidiStsInfo.h"
#include "theory/KxNote.h"
#include "theory/KxStaff.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::shared_ptr<KxNoteContainer> place(KxTrack& track, std::shared_ptr<KxNoteContainer> c, int bar, int beat,
                                       int position, int duration) {
    c->setBar_noUndo(bar, beat, position, duration);
    c->setTrack(&track);
    track.addContents(c);
    return c;
}

std::shared_ptr<KxNoteContainer> note(KxTrack& track, int bar, int beat, int duration, const char* name,
                                      int kind = KxContainer::kNote) {
    auto c = std::make_shared<KxNoteContainer>();
    c->setNote_noUndo(std::make_shared<KxNote>(name, 4, 100, 0));
    c->setKind(kind);
    return place(track, c, bar, beat, 0, duration);
}

std::shared_ptr<KxTrack> track(KxSentence& s, const char* title, int part, int viewType, int staffType) {
    auto t = std::make_shared<KxTrack>();
    t->setSentence(&s);
    t->setTitle(title);
    t->setTrackNo(part);
    t->setViewType(viewType);
    t->setStaffType(staffType, false);
    t->initTrack();
    s.addInstrument(t, s.instruments().back());
    return t;
}

void chords(KxSentence& s, std::vector<const char*> names) {
    int i = 0;
    for (const auto& c : s.chordTrack()->contents())
        static_cast<KxChordContainer&>(*c).setChord(
            std::make_shared<KxChord>(names[std::size_t(i++) % names.size()], s.rootKey()));
}

// Notes with each mark, and each kind that is not a note.
void melody(KxTrack& t) {
    note(t, 1, 0, 960, "E ")->setTie(1);
    note(t, 1, 1, 480, "E ")->setTie(3);
    note(t, 1, 1, 480, "G ")->setSlur(1);
    auto staccato = note(t, 1, 2, 320, "A ");
    staccato->setAccent(1);
    staccato->setTriplet(1);
    auto accent = note(t, 1, 2, 320, "Bb");
    accent->setAccent(2);
    accent->setReverse(true);
    accent->setSwing(true);
    accent->setPart(1);
    auto soft = note(t, 1, 3, 960, "C#");
    soft->setVcoeff(30);
    soft->setPitchBendType(3);
    soft->setPitchBendLength(40);
    soft->setPitchBendDepth(1);
    note(t, 2, 0, 960, "C ", KxContainer::kRest);
    note(t, 2, 0, 0, "C ", KxContainer::kDynamics)->setDynamic(3);
    note(t, 2, 1, 0, "C ", KxContainer::kProgramChange)->setPrgChange(41, 1, 2);
    note(t, 2, 2, 240, "C ", KxContainer::kTempo)->setDynamic(132);
    note(t, 2, 3, 0, "C ", KxContainer::kSysEx)->setSysExData(Bytes{0x43, 0x10, 0x4C});
    // One container for each message of the status table, over bars 3 to 8.
    int i = 0;
    for (const auto& row : KxStaff::midiStatusTable()) {
        auto m = std::make_shared<KxNoteContainer>();
        m->setNote_noUndo(std::make_shared<KxNote>("D ", 4, 100, 0));
        m->setKind(row.kind());
        m->setDynamic(64);
        place(t, m, 3 + i % 24 / 4, i % 4, i / 24 * 120, 0);
        ++i;
    }
}

std::shared_ptr<KxPhraseContainer> phraseContainer(KxTrack& t, std::shared_ptr<KxPhrase> phrase, int bar, int bars) {
    auto c = std::make_shared<KxPhraseContainer>();
    c->setNote_noUndo(std::make_shared<KxNote>(48, 100, 0));
    place(t, c, bar, 0, 0, bars * 3840);
    c->setNeedsProgChange(true);
    c->setPhrase(std::move(phrase));
    c->captureContents();
    return c;
}

// A sentence in 4/4 with a melody, drums, a bass of phrases and a pattern
// track besides its chord-notes track.
std::shared_ptr<KxSentence> verse() {
    auto s = std::make_shared<KxSentence>("Eb", 0, 4, 4, 8);
    s->setSentenceName("Verse");
    s->setTempo(112);
    chords(*s, {" 0-I", " 0-IIm7", " 0-V7", " 0-bVI", " 2-bVIIM7(9)", " 0-VIm", " 0-IV", " 0-V"});
    auto lead = track(*s, "Lead", 1, 0, 1);
    lead->setKeyShift(std::string("Bb"));
    lead->setOctShift(1);
    lead->setNoteRange(KxStaff::noteRanges().at(2));
    melody(*lead);
    auto drums = track(*s, "Drums", 9, 3, 3);
    drums->setDrumsetMap(KxStaff::defalutDrumSet());
    for (int beat = 0; beat < 4; ++beat) note(*drums, 1, beat, 240, beat % 2 ? "D " : "C ");
    auto bass = track(*s, "Bass", 2, 2, 2);
    bass->setOctShift(-1);
    bass->setClefDiverging(80, 2);
    bass->setExpand(false);
    phraseContainer(*bass, fuzzseeds::phrase<KxRWBassPhrase>(4, 4), 1, 4);
    phraseContainer(*bass, fuzzseeds::phrase<KxRFillPhrase>(1, 1), 5, 1);
    phraseContainer(*bass, fuzzseeds::phrase<KxPhrase>(2, 2), 6, 2);
    KxTrack& chordNotes = *s->instruments().front();
    for (int beat = 0; beat < 4; ++beat)
        place(chordNotes, std::make_shared<KxPatternContainer>(), 1, beat, 0, 960)
            ->setNote_noUndo(std::make_shared<KxNote>(60 + beat, 90, 0));
    return s;
}

std::shared_ptr<KxSentence> bridge() {
    auto s = std::make_shared<KxSentence>("F#", 1, 3, 4, 2);
    s->setSentenceName("Bridge");
    chords(*s, {" 0-Im", " 0-V7"});
    auto t = track(*s, "Strings", 3, 0, 2);
    note(*t, 1, 0, 2880, "F#");
    note(*t, 2, 1, 480, "C#")->setTriplet(1);
    return s;
}

std::shared_ptr<KxSentence> coda() {
    auto s = std::make_shared<KxSentence>("C ", 0, 6, 8, 1);
    s->setSentenceName("Coda");
    return s;
}

std::shared_ptr<KxLilyConfig> exportConfig(const std::shared_ptr<KxSentence>& a, const std::shared_ptr<KxSentence>& b) {
    auto entry = std::make_shared<LilyInfo>(a);
    entry->setSelectedStaff(a->instruments()[1]);
    entry->setStartBar(1);
    entry->setEndBar(8);
    entry->setAuftakt(1);
    entry->setRepeatcount(2);
    entry->setSegno(2);
    entry->setDS(7);
    entry->setToCoda(6);
    entry->setCoda(8);
    entry->setFine(4);
    entry->setDC(5);
    entry->setEndBarLine(8);
    entry->setBreakLine(4);
    entry->setBreakPage(8);
    entry->setRepeatID(std::string("A"));
    entry->setNeedsRepeatTie(true);
    entry->setAlternatives({std::make_shared<LilyInfo>(b), std::make_shared<LilyInfo>(b)});
    std::vector<std::shared_ptr<LilyStaff>> staves;
    for (int type : {LilyStaff::kMelody, LilyStaff::kChordName, LilyStaff::kChordCompornent}) {
        auto staff = std::make_shared<LilyStaff>(type, "Staff " + std::to_string(type));
        staff->setInstrumentName(std::string("Sax"));
        staff->setMelodyTrack(2);
        staff->setLeftHandTrack(3);
        staff->setWithDynamics(true);
        staff->setWithArticulations(true);
        staff->setOctShift(-1);
        staves.push_back(staff);
    }
    auto config = std::make_shared<KxLilyConfig>();
    config->setConfigName(std::string("Lead"));
    config->setPluginName(std::string("LilyPond"));
    config->setTitle(std::string("Song"));
    config->setSubTitle(std::string("for two"));
    config->setComposer(std::string("Someone"));
    config->setNeedsInstName(true);
    config->setPapersize(std::string("a4"));
    config->setLandscape(true);
    config->setSmallPrint(true);
    config->setNeedsC(true);
    config->setNeedsBb(true);
    config->setNeedsEb(true);
    config->setOctBb(1);
    config->setOctEb(0);
    config->setLilyArray({entry});
    config->setLilyStaffArray(staves);
    return config;
}

KxDocumentArchive::Contents song() {
    auto a = verse();
    auto b = bridge();
    auto c = coda();
    KxDocumentArchive::Contents song;
    song.sentences = {a, b, c};
    song.performanceOrder = {std::make_shared<KxPerformance>(a), std::make_shared<KxPerformance>(b),
                             std::make_shared<KxPerformance>(a), std::make_shared<KxPerformance>(c)};
    song.sentenceNo = 4;
    song.windowInfo = std::make_shared<KxWindowInfo>();
    song.windowInfo->setWindowFrame({20, 40, 800, 600});
    song.printInfo = std::make_shared<KxPrintInfo>();
    song.printInfo->setOrientation(KxPrintInfo::kLandscape);
    song.printInfo->setPaperName("Letter");
    song.printInfo->setPaperSize({612, 792});
    song.printInfo->setLeftMargin(36);
    song.printInfo->setTopMargin(18);
    song.printInfo->setScalingFactor(0.8);
    song.midiInfo = std::make_shared<KxMidiInfo>();
    for (int part = 0; part < KxMidiInfo::kPartCount; part += 3) {
        song.midiInfo->setProg(part * 3, part);
        song.midiInfo->setChannel(part % 16, part);
        song.midiInfo->setBank00(part, part);
        song.midiInfo->setBank32(127 - part, part);
        song.midiInfo->setControl(100 - part, KxMidiInfo::kPan, part);
    }
    song.lilyConfigs = {exportConfig(a, b), std::make_shared<KxLilyConfig>()};
    return song;
}

// What a seed's bytes read back into, written again; nothing when the
// reader refuses them.
using ReadBack = std::function<std::optional<Bytes>(const Bytes&)>;

std::optional<Bytes> asSong(const Bytes& data, int format) {
    std::string error;
    auto contents = KxDocumentArchive::decode(data, error);
    if (!contents) return std::nullopt;
    return vd::ArchiveWriter::archivedData(KxDocumentArchive::documentDictionary(*contents), &error,
                                           vd::ArchiveRegistry::shared(), {}, format);
}
std::optional<Bytes> asSentences(const Bytes& data) {
    std::string error;
    auto sentences = KxDocumentArchive::decodeSentences(data, error);
    if (!sentences) return std::nullopt;
    return KxDocumentArchive::sentencesData(*sentences, &error);
}
template <class T>
std::optional<Bytes> asRecord(const Bytes& data) {
    auto record = T::fromData(data);
    if (!record) return std::nullopt;
    return vd::ArchiveWriter::archivedData(vd::ArchiveValue(record));
}
const ReadBack kSong = [](const Bytes& d) { return asSong(d, vd::kCurrentArchiveFormat); };
const ReadBack kSongFormat1 = [](const Bytes& d) { return asSong(d, vd::kArchiveFormat1); };

// Writes a seed that must read back, into what writes the same bytes unless
// it is an earlier version (which is written in the current one): a seed
// the reader refuses or alters would not reach what it is meant to reach.
bool write(const std::string& folder, const std::string& name, const Bytes& data, const std::string& error,
           const ReadBack& readBack, bool earlier = false) {
    std::string why = error;
    if (why.empty()) {
        auto again = readBack(data);
        if (!again)
            why = "does not read back";
        else if (!earlier && *again != data)
            why = "does not read back into the same bytes";
    }
    if (data.empty() || !why.empty()) {
        std::cerr << name << ": " << why << "\n";
        return false;
    }
    return fuzzseeds::writeSeed(folder, name, data);
}

// The earlier versions, each in a root the document target reads.
bool writeOlder(const std::string& folder) {
    using namespace modeltest;
    std::string error;
    // Copied tracks: a track of each version holding note containers of
    // another version, one of them a phrase container of version 1 with a
    // phrase of version 1.
    const std::pair<int, int> trackAndNotes[] = {{0, 1}, {1, 3}, {2, 5}, {0, 4}, {1, 2}};
    for (const auto& [trackVersion, noteVersion] : trackAndNotes) {
        std::vector<std::shared_ptr<StoredFields>> notes;
        for (int beat = 0; beat < 3; ++beat) {
            StoredNote n;
            n.beat = beat;
            n.kind = beat == 2 ? KxContainer::kProgramChange : KxContainer::kNote;
            notes.push_back(stored("KxNoteContainer", n.fields(noteVersion)));
        }
        const auto track = stored("KxTrack", trackFields(trackVersion, V::listOf(notes)));
        const auto copied = stored("KxCopyTrackObj", {i32(4), i32(4), i32(2), obj(V(track))});
        const std::string name = "older-track" + std::to_string(trackVersion) + "-notes" + std::to_string(noteVersion);
        const auto data = storedArchive(
            V(copied), versions({{"KxTrack", trackVersion}, {"KxNoteContainer", noteVersion}, {"KxCopyTrackObj", 0}}),
            &error);
        if (!write(folder, name, data, error, asRecord<KxCopyTrackObj>, true)) return false;
    }
    const auto phrase = storedPhraseContainer(1, storedPhrase("KxPhrase", 1, "Rock", "beat", 1));
    const auto phraseTrack = stored("KxTrack", trackFields(2, V::listOf(std::vector{phrase})));
    auto phraseVersionsOf = phraseVersions(1, 1);
    phraseVersionsOf["KxCopyTrackObj"] = 0;
    const auto withPhrase = storedArchive(V(stored("KxCopyTrackObj", {i32(4), i32(4), i32(2), obj(V(phraseTrack))})),
                                          phraseVersionsOf, &error);
    if (!write(folder, "older-phrase-container", withPhrase, error, asRecord<KxCopyTrackObj>, true)) return false;

    // A note of version 1, whose velocity reads as 127.
    const auto plain = stored("KxNoteContainer", StoredNote().fields(6));
    const auto noteTrack = stored("KxTrack", trackFields(2, V::listOf(std::vector{plain})));
    const auto oldNote = storedArchive(V(stored("KxCopyTrackObj", {i32(4), i32(4), i32(1), obj(V(noteTrack))})),
                                       versions({{"KxNote", 1}, {"KxCopyTrackObj", 0}}), &error);
    if (!write(folder, "older-note", oldNote, error, asRecord<KxCopyTrackObj>, true)) return false;

    // Songs holding the MIDI set-up of versions 0 (16 parts without banks)
    // and 1 (16 parts), and an export configuration of version 1 (no
    // subtitle).
    for (int version : {0, 1}) {
        Fields parts;
        for (int part = 0; part < 16; ++part) {
            for (int v : {0, part, part * 2, 100, 64, 40, 0}) parts.push_back(i32(v));
            if (version > 0) parts.insert(parts.end(), {i32(part), i32(0)});
        }
        V::Dict root{{VerdantoVersionKey, V("1")}, {midiInfoKey, V(stored("KxMidiInfo", parts))}};
        if (!write(folder, "older-midi-setup" + std::to_string(version),
                   storedArchive(V(root), {{"KxMidiInfo", version}}, &error), error, kSong, true))
            return false;
    }
    Fields config = {obj(V("Lead")), obj(V()), obj(V("Song")), obj(V()), i8(1), obj(V("a4")),
                     obj(V(V::List{})), obj(V(V::List{})), i8(0), i8(1), i8(1), i8(0), i8(1), i32(0), i32(1)};
    V::Dict root{{VerdantoVersionKey, V("1")}, {lilyconfigKey, V(V::List{V(stored("KxLilyConfig", config))})}};
    return write(folder, "older-export-config", storedArchive(V(root), {{"KxLilyConfig", 1}}, &error), error, kSong,
                 true);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: MakeDocumentSeeds <folder>\n";
        return 2;
    }
    vd::MainThread::setCurrentThreadAsMain();
    registerPhraseArchiveClasses();
    const std::string folder = argv[1];

    const auto full = song();
    std::string error;
    if (!write(folder, "song", KxDocumentArchive::archivedData(full, &error), error, kSong)) return 1;
    if (!write(folder, "song-format1",
               vd::ArchiveWriter::archivedData(KxDocumentArchive::documentDictionary(full), &error,
                                               vd::ArchiveRegistry::shared(), {}, vd::kArchiveFormat1),
               error, kSongFormat1))
        return 1;

    KxDocumentArchive::Contents small;
    small.sentences = {full.sentences[1]};
    small.performanceOrder = {std::make_shared<KxPerformance>(full.sentences[1])};
    if (!write(folder, "small", KxDocumentArchive::archivedData(small, &error), error, kSong)) return 1;
    if (!write(folder, "empty", KxDocumentArchive::archivedData(KxDocumentArchive::Contents{}, &error), error, kSong))
        return 1;

    const auto& a = full.sentences[0];
    KxNoteCopyObj notes;
    notes.setNumeratorOfTimeSig(4);
    notes.setDenominatorOfTimeSig(4);
    notes.setSelectedBar(1);
    notes.setSelectedBeatCount(4);
    KxNoteCopyObj::Contents copies;
    for (const auto& c : a->instruments()[1]->contents())
        copies.push_back(std::static_pointer_cast<KxNoteContainer>(c->copy()));
    notes.setContents(std::move(copies));
    if (!write(folder, "notes",
               vd::ArchiveWriter::archivedData(
                   vd::ArchiveValue(std::shared_ptr<vd::Archivable>(std::shared_ptr<void>(), &notes)), &error),
               error, asRecord<KxNoteCopyObj>))
        return 1;
    auto copiedTrack = std::make_shared<KxCopyTrackObj>();
    copiedTrack->setNumeratorOfTimeSig(3);
    copiedTrack->setDenominatorOfTimeSig(4);
    copiedTrack->setNoOfBars(2);
    copiedTrack->setCopyTrack(full.sentences[1]->instruments()[1]);
    if (!write(folder, "track", vd::ArchiveWriter::archivedData(vd::ArchiveValue(copiedTrack), &error), error,
               asRecord<KxCopyTrackObj>))
        return 1;
    // Copied sentences are repaired as they are read: the seed is what the
    // repair leaves.
    const auto copied = asSentences(KxDocumentArchive::sentencesData({full.sentences[0], full.sentences[1]}, &error));
    if (!write(folder, "sentences", copied.value_or(Bytes{}), error, asSentences)) return 1;
    return writeOlder(folder) ? 0 : 1;
}
