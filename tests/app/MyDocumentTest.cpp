/*
 * Exercises a song document as a whole: its sentence list and performance order with undo,
 * joining, MIDI output, playback, the native file and the imported file types. The fixture puts a
 * fake MIDI backend with two destinations under the real MIDI manager, so tests can read back the
 * exact messages sent. Songs are built by the helpers at the top, saved to bytes and read into a
 * second document for comparison. Conversions, the MIDI backend and the host clock are
 * process-wide, so a test that replaces one must put it back or leave that to the fixture. Work
 * queued for the main thread runs only when drain() is called or a Qt event loop spins.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <tuple>
#include <sys/mount.h>

#include "ShellTestSupport.h"
#include "app/MyDocument.h"
#include "midi/KxPlayer.h"
#include "midi/output/KxMIDIManager.h"
#include "midi/smf/KxSMFReader.h"
#include "midi/smf/model/KxSMF.h"
#include "midi/smf/KxSMFWriter.h"
#include "midi/ui/KxMidiEngineServices.h"
#include "model/KxChordContainer.h"
#include "model/KxDocumentArchive.h"
#include "model/KxLilyConfig.h"
#include "model/KxNoteContainer.h"
#include "model/KxPerformance.h"
#include "model/KxPhraseConversion.h"
#include "model/KxPhraseProtocol.h"
#include "phrases/PhraseArchive.h"
#include "model/KxPrintInfo.h"
#include "model/KxSMFConversion.h"
#include "model/KxSentence.h"
#include "tests/support/FakeSentenceEditor.h"
#include "model/KxTrack.h"
#include "model/KxWindowInfo.h"
#include "model/LilyInfo.h"
#include "model/ModelNotifications.h"
#include "platform/FakeMidiBackend.h"
#include "platform/HostClock.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "theory/KxChord.h"
#include "theory/KxNote.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using V = vd::ArchiveValue;

KxDocumentController& dc() { return KxDocumentController::sharedDocumentController(); }

// Bars count from 1 and beats from 0; the duration is in ticks, 960 to a quarter note. The
// container is filled and linked to its track before it is added, and none of this leaves an undo
// step. It is returned so that a test can reorder the track's contents later.
std::shared_ptr<KxNoteContainer> addNote(KxTrack& track, int bar, int beat, int duration, const std::string& name) {
    auto c = std::make_shared<KxNoteContainer>();
    c->setNote_noUndo(std::make_shared<KxNote>(name, 4, 100, 0));
    c->setBar_noUndo(bar, beat, 0, duration);
    c->setTrack(&track);
    track.addContents(c);
    return c;
}

// A sentence of the given bars, one chord per bar, and a melody on part 1.
std::shared_ptr<KxSentence> makeSentence(const std::string& name, int bars, const std::vector<std::string>& chords,
                                         const std::string& key = "C ", int mode = 0, int numerator = 4) {
    // Key and note names take two characters, padded with a space, as in "C " or "F#".
    auto s = std::make_shared<KxSentence>(key, mode, numerator, 4, bars);
    s->setSentenceName(name);
    // Chords beyond the last bar are ignored, and bars beyond the end of the list keep what the
    // constructor gave them. The cast relies on the chord track holding nothing but chord
    // containers.
    for (std::size_t i = 0; i < chords.size() && i < s->chordTrack()->contents().size(); ++i)
        static_cast<KxChordContainer&>(*s->chordTrack()->contents()[i])
            .setChord(std::make_shared<KxChord>(chords[i], key));
    // The melody goes in after the last existing instrument. A new sentence already has one, so
    // tests find the melody at instruments()[1].
    auto melody = std::make_shared<KxTrack>();
    melody->setSentence(s.get());
    melody->setTitle("Melody");
    melody->setTrackNo(1);
    melody->setStaffType(2, false);
    melody->initTrack();
    s->addInstrument(melody, s->instruments().back());
    return s;
}

// Gives "bar:name", for instance "5:Dm", with "-" for a chord box that holds no chord.
std::vector<std::string> chordNames(const KxTrack& track) {
    std::vector<std::string> out;
    for (const auto& c : track.contents()) {
        const auto& chord = static_cast<const KxChordContainer&>(*c).chord();
        out.push_back(std::to_string(c->bar()) + ":" + (chord ? chord->chordNameInKey() : "-"));
    }
    return out;
}

// Gives "bar.beat name", for instance "4.2 G ", where the trailing space belongs to the note name.
// The note is dereferenced unchecked, so the track may hold nothing but note containers with a
// note in them.
std::vector<std::string> notePlaces(const KxTrack& track) {
    std::vector<std::string> out;
    for (const auto& c : track.contents())
        out.push_back(std::to_string(c->bar()) + "." + std::to_string(c->beat()) + " " +
                      static_cast<const KxNoteContainer&>(*c).note()->noteName());
    return out;
}

using FakeEditor = FakeSentenceEditor;

class FakeEditorWindow : public KxWindowController {
public:
    // Counts instead of closing, so a test can tell one close request from none or from two.
    void windowWillClose() override { ++closes; }
    int closes = 0;
};

// A Standard MIDI File conversion that reads "MThd" followed by the number
// of sections, and writes labelled chunks.
class FakeSMF : public KxSMFConversion {
public:
    // Installed as the shared conversion for as long as the object lives. The destructor leaves
    // none installed rather than restoring an earlier one, so two of these must not overlap.
    FakeSMF() { setShared(this); }
    ~FakeSMF() override { setShared(nullptr); }
    std::optional<Sentences> SMFdecode(std::span<const std::uint8_t> data, KxDocumentProtocol*,
                                       std::string& error, std::string& title) override {
        title = fileTitle;
        // Exactly five bytes are accepted: {'M','T','h','d',3} gives three sentences, and any
        // other length or tag fails with an error text the test can look for.
        if (data.size() != 5 || std::string(data.begin(), data.begin() + 4) != "MThd") {
            error = "no header chunk";
            return std::nullopt;
        }
        Sentences out;
        for (int i = 0; i < data[4]; ++i) out.push_back(makeSentence("from file", 2, {}));
        return out;
    }
    // The real writer makes the header, so the export test compares genuine header bytes in front
    // of the labelled chunks.
    Bytes makeHeaderData(int numberOfTracks) override { return KxSMFWriter::makeHeaderData(numberOfTracks); }
    Bytes makeConductorTrack(const Performances& p, const std::string& title) override {
        // Kept so that a test can see which title the document passed on.
        conductorTitle = title;
        return {'C', std::uint8_t(p.size())};
    }
    std::optional<Bytes> makeChordNameTrack(const Performances&) override {
        return withChords ? std::optional<Bytes>(Bytes{'N'}) : std::nullopt;
    }
    std::optional<Bytes> makeTrackData(const Performances&, int part, const KxMidiInfo&) override {
        // Parts 1 and 9 alone have something to play. The others answer with no value, and the
        // document has to leave them out of the header's track count too.
        if (part != 1 && part != 9) return std::nullopt;
        return Bytes{'P', std::uint8_t(part)};
    }
    std::string conductorTitle;
    std::string fileTitle;
    bool withChords = true;
};

class FakePhraseConversion : public KxPhraseConversion {
public:
    // Remembers the conversion that was installed and restores it on destruction, because the
    // phrase library's own one is expected to be in place for other tests.
    FakePhraseConversion() : previous(shared()) { setShared(this); }
    ~FakePhraseConversion() override { setShared(previous); }
    std::shared_ptr<KxSentence> convertToSentenceFrom(const std::shared_ptr<KxPhraseProtocol>& phrase,
                                                      KxDocumentProtocol*) override {
        // Keeps the decoded phrase, so a test can check what was read from the archive before
        // conversion.
        converted = phrase;
        return std::make_shared<KxSentence>("D ", 0, 3, 4, 2);
    }
    std::shared_ptr<KxPhraseProtocol> converted;
    KxPhraseConversion* previous;
};

// A phrase file as the phrase library writes it.
class PhraseFile : public vd::Archivable {
public:
    // Archived under the library's class name, so reading the data back creates the class
    // registered as "KxPhrase" and not this one.
    std::string archiveClassName() const override { return "KxPhrase"; }
    void encodeWithCoder(vd::ArchiveWriter& c) const override {
        // The values carry no keys; position alone tells them apart. Leaving one out or swapping
        // two would shift the meaning of whatever follows.
        c.encodeObject(V("Funk"));
        c.encodeObject(V("/lib/groove.vrdz2"));
        c.encodeObject(V("D "));
        for (int v : {2, 0, 3, 4, 120, 2, 5760}) c.encodeInt32(v);
        c.encodeObject(V(chords));
        c.encodeObject(V::listOf(std::vector<std::shared_ptr<KxTrack>>{pattern}));
        for (int v : {33, 0, 0}) c.encodeInt32(v);
        c.encodeObject(V());
    }
    // Does nothing, since this class is only ever written.
    void initWithCoder(vd::ArchiveReader&) override {}
    // Kept alive while written: the archive knows objects by their address.
    std::shared_ptr<KxTrack> chords = std::make_shared<KxTrack>(), pattern = std::make_shared<KxTrack>();
};

class MyDocumentTest : public ::testing::Test {
protected:
    // The order matters. The destinations exist before the document is made, because a new
    // document assigns the first one to its parts, and drain() delivers the pending work before
    // the document can see it. Messages sent during construction are cleared last, so a test
    // starts with an empty record.
    void SetUp() override {
        auto fake = std::make_unique<vd::FakeMidiBackend>();
        // Ownership of the backend moves to the manager below; this raw pointer stays usable until
        // another backend is installed.
        midi = fake.get();
        destA = midi->addDestination("Synth A");
        destB = midi->addDestination("Synth B");
        KxMIDIManager::useBackend(std::move(fake));
        KxMidiServices::install(&KxMidiEngineServices::sharedInstance());
        drain();
        doc = std::make_shared<MyDocument>();
        midi->clearEvents();
    }
    void TearDown() override {
        // The document goes first, while the MIDI services and the backend it may still call are
        // in place. The last drain() keeps queued work from running into the next test.
        doc.reset();
        KxMidiServices::install(nullptr);
        KxMIDIManager::useBackend(nullptr);
        drain();
    }
    static void drain() {
        // The document's own queue runs first, then Qt's events.
        vd::MainThread::defaultQueue().drain();
        QCoreApplication::processEvents();
    }

    Bytes save(MyDocument& d) {
        Bytes data;
        std::string error;
        EXPECT_TRUE(d.dataOfType(KxDocumentTypes::kNativeType, data, error)) << error;
        return data;
    }
    std::shared_ptr<MyDocument> reopen(const Bytes& data) {
        auto d = std::make_shared<MyDocument>();
        std::string error;
        EXPECT_TRUE(d->readFromData(data, KxDocumentTypes::kNativeType, error)) << error;
        return d;
    }
    // Closes the undo group after the action, so that one undo() takes back exactly this step.
    // Without it, two successive actions could end up in the same group.
    void step(const std::function<void()>& action) {
        action();
        doc->undoManager()->endUserAction();
    }
    // (destination, channel) of every message sent.
    std::set<std::pair<std::uint32_t, int>> sentParts() const {
        std::set<std::pair<std::uint32_t, int>> out;
        // Status bytes from 0xF0 up are system messages and have no channel. Below that the low
        // four bits are the channel, so 0xB3 counts as channel 3.
        for (const auto& e : midi->events())
            if (!e.data.empty() && e.data[0] < 0xF0) out.insert({e.destination, e.data[0] & 0x0F});
        return out;
    }
    // A native file without one key.
    Bytes withoutKey(MyDocument& d, const char* key) {
        // Takes the dictionary the document would write, drops one entry and archives the rest,
        // which gives an otherwise complete file.
        V root = d.drawDocumentDictionary();
        root.dict()->erase(key);
        return vd::ArchiveWriter::archivedData(root);
    }

    vd::FakeMidiBackend* midi = nullptr;
    std::uint32_t destA = 0, destB = 0;
    std::shared_ptr<MyDocument> doc;
};

// ---- New document and the list operations ----

TEST_F(MyDocumentTest, ANewDocumentAndTheNewSentenceCommand) {
    // An empty document already has its MIDI set-up, with part 0 on the first destination, and
    // having made that set-up is not something to undo.
    EXPECT_TRUE(doc->sentences().empty());
    EXPECT_TRUE(doc->performanceOrder().empty());
    EXPECT_EQ(doc->sentenceNo(), 1);
    ASSERT_TRUE(doc->midiInfo());
    EXPECT_EQ(std::uint32_t(doc->midiInfo()->destId(0)), destA);
    EXPECT_EQ(doc->windowInfo()->windowFrame(), vd::Rect{});
    EXPECT_FALSE(doc->undoManager()->canUndo());

    // Two separate steps, so two undos are needed further down to empty the list.
    step([&] { doc->newSentence(); });
    step([&] { doc->newSentence(); });
    ASSERT_EQ(doc->sentences().size(), 2u);
    EXPECT_EQ(doc->sentences()[0]->sentenceName(), MyDocument::sentenceNameForNumber(1));
    EXPECT_EQ(doc->sentences()[1]->sentenceName(), MyDocument::sentenceNameForNumber(2));
    EXPECT_EQ(MyDocument::sentenceNameForNumber(2), "Sentence 2");
    EXPECT_EQ(doc->sentences()[0]->document(), doc.get());
    EXPECT_EQ(doc->sentenceNo(), 3);
    EXPECT_EQ(doc->undoManager()->undoActionName(), "New Sentence");
    doc->undoManager()->undo();
    doc->undoManager()->undo();
    EXPECT_TRUE(doc->sentences().empty());
    // Two new sentences took the counter from 1 to 3, and it stays there, so a number is not
    // handed out twice after an undo.
    EXPECT_EQ(doc->sentenceNo(), 3) << "the counter is never undone";
}

TEST_F(MyDocumentTest, RemovingAndUndoingPutsASentenceBackInItsPlace) {
    auto a = makeSentence("A", 1, {}), b = makeSentence("B", 1, {}), c = makeSentence("C", 1, {});
    doc->setSentences({a, b, c});
    std::vector<const void*> posted;
    auto& center = vd::NotificationCenter::defaultCenter();
    // A null sender accepts the notification from anyone. The callback writes to posted, which is
    // declared before the token and therefore outlives it.
    vd::ObserverToken token(center, center.addObserver(kSentenceDidChangeForControllerNotification, nullptr,
                                                       [&](const vd::Notification& n) { posted.push_back(n.object); }));

    // The second argument is the sentence that the removed one stands in front of. Undo uses it to
    // put B back before C.
    step([&] { doc->removeSentence(b, c); });
    EXPECT_EQ(doc->sentences(), (MyDocument::SentenceList{a, c}));
    // Removal posts the removed sentence as the notification's object, while undoing it posts a
    // null one.
    EXPECT_EQ(posted, std::vector<const void*>{b.get()});
    doc->undoManager()->undo();
    EXPECT_EQ(doc->sentences(), (MyDocument::SentenceList{a, b, c}));
    EXPECT_EQ(posted.back(), nullptr);

    step([&] { doc->removeSentence(a, nullptr); });
    doc->undoManager()->undo();
    EXPECT_EQ(doc->sentences(), (MyDocument::SentenceList{b, c, a})) << "without a destination it comes back last";

    // Here too the second argument names the entry to insert before, and null appends. P2 is added
    // in front of p1, so the order becomes p2, p1.
    auto p1 = std::make_shared<KxPerformance>(a), p2 = std::make_shared<KxPerformance>(b);
    step([&] { doc->addPerformanceOrder(p1, nullptr); });
    step([&] { doc->addPerformanceOrder(p2, p1); });
    EXPECT_EQ(doc->performanceOrder(), (MyDocument::PerformanceList{p2, p1}));
    doc->undoManager()->undo();
    EXPECT_EQ(doc->performanceOrder(), (MyDocument::PerformanceList{p1}));
}

TEST_F(MyDocumentTest, MenuValidation) {
    auto a = makeSentence("A", 4, {}), b = makeSentence("B", 2, {});
    doc->setSentences({a, b});
    EXPECT_FALSE(doc->validateAction("saveDocumentTo:")) << "no performance to export";
    EXPECT_TRUE(doc->validateAction("newSentence:"));
    EXPECT_TRUE(doc->validateAction("showSentenceEditorAction:"));
    doc->setPerformanceOrder({std::make_shared<KxPerformance>(a)});
    EXPECT_TRUE(doc->validateAction("saveDocumentTo:"));
    // A join needs at least two entries in the performance order.
    EXPECT_FALSE(doc->validateAction("generateSentence:")) << "one entry";
    doc->setPerformanceOrder({std::make_shared<KxPerformance>(a), std::make_shared<KxPerformance>(b)});
    EXPECT_TRUE(doc->validateAction("generateSentence:")) << "bar counts may differ";

    struct Case {
        const char* what;
        std::shared_ptr<KxSentence> other;
    };
    // Each case differs from sentence A, which is in "C ", mode 0 and 4/4, in one respect, so a
    // refusal can be put down to that respect alone.
    const Case cases[] = {{"key", makeSentence("D", 2, {}, "D ")},
                          {"mode", makeSentence("m", 2, {}, "C ", 1)},
                          {"time signature", makeSentence("3/4", 2, {}, "C ", 0, 3)}};
    for (const auto& c : cases) {
        doc->setPerformanceOrder({std::make_shared<KxPerformance>(a), std::make_shared<KxPerformance>(c.other)});
        EXPECT_FALSE(doc->isEnabledConvertPerformance()) << c.what;
    }
    // A join longer than any sentence may be.
    auto huge = std::make_shared<KxSentence>("C ", 0, 64, 1, KxSentence::kMaxSentenceTicks / (64 * 3840));
    // A 64/1 bar lasts 64 * 3840 ticks. The bar count above is the limit divided by that and
    // rounded down, so less than one bar of room is left, and the two bars here go past it.
    auto hugeToo = std::make_shared<KxSentence>("C ", 0, 64, 1, 2);
    doc->setPerformanceOrder({std::make_shared<KxPerformance>(huge), std::make_shared<KxPerformance>(hugeToo)});
    EXPECT_FALSE(doc->isEnabledConvertPerformance());
}

// ---- Join ----

TEST_F(MyDocumentTest, TheJoinPlaysThePerformanceOrderAsOneSentence) {
    auto a = makeSentence("A", 4, {" 0-I", " 0-IV", " 0-V", " 0-I"});
    auto b = makeSentence("B", 2, {" 0-IIm", " 0-V7"});
    auto bass = std::make_shared<KxTrack>();  // a part and view type only B has
    bass->setSentence(b.get());
    bass->setTitle("Bass");
    bass->setTrackNo(5);
    bass->setStaffType(3, false);
    bass->initTrack();
    b->addInstrument(bass, b->instruments().back());
    // The sources belong to the document before the join, as they would in an opened song.
    for (auto& s : {a, b}) s->setDocument(doc.get());
    // The joined song is A, B, A. B's bars move up by 4 and those of the second A by 6, which is
    // where the expected places below come from.
    addNote(*a->instruments()[1], 1, 0, 960, "E ");
    addNote(*a->instruments()[1], 4, 2, 960, "G ");
    addNote(*b->instruments()[1], 2, 1, 480, "A ");
    addNote(*bass, 1, 0, 3840, "D ");
    doc->setSentences({a, b});
    doc->setPerformanceOrder(
        {std::make_shared<KxPerformance>(a), std::make_shared<KxPerformance>(b), std::make_shared<KxPerformance>(a)});
    // Drops whatever the set-up recorded, so the single undo at the end takes back the join and
    // nothing else.
    doc->undoManager()->removeAllActions();

    step([&] { doc->generateSentence(); });
    ASSERT_EQ(doc->sentences().size(), 3u);
    // A reference into the document's own list: it is no longer valid once the undo below shortens
    // that list.
    const auto& joined = doc->sentences()[2];
    // The joined sentence takes its name and number from the same counter as a new one.
    EXPECT_EQ(joined->sentenceName(), MyDocument::sentenceNameForNumber(1));
    EXPECT_EQ(doc->sentenceNo(), 2);
    // 4 + 2 + 4 bars, since A is played twice.
    EXPECT_EQ(joined->noOfBars(), 10);
    EXPECT_EQ(joined->document(), doc.get());
    EXPECT_EQ(chordNames(*joined->chordTrack()),
              (std::vector<std::string>{"1:C", "2:F", "3:G", "4:C", "5:Dm", "6:G7", "7:C", "8:F", "9:G", "10:C"}));
    // Every chord is the joined sentence's own.
    std::set<const KxChord*> sourceChords;
    for (const auto& s : {a, b})
        for (const auto& c : s->chordTrack()->contents())
            sourceChords.insert(static_cast<const KxChordContainer&>(*c).chord().get());
    for (const auto& c : joined->chordTrack()->contents()) {
        const auto& container = static_cast<const KxChordContainer&>(*c);
        // Compared by address. A chord shared with a source would change in both sentences when
        // either one was edited.
        EXPECT_FALSE(sourceChords.count(container.chord().get()));
        EXPECT_EQ(container.sentence(), joined.get());
    }

    // The melodies of A and B have the same part and view type and become one track; the bass
    // exists in B alone and gets a track of its own.
    ASSERT_EQ(joined->instruments().size(), 3u);
    // B's note in bar 2 lands in bar 4 + 2 = 6, and the second pass of A puts its bars 1 and 4 at
    // 7 and 10.
    EXPECT_EQ(notePlaces(*joined->instruments()[1]),
              (std::vector<std::string>{"1.0 E ", "4.2 G ", "6.1 A ", "7.0 E ", "10.2 G "}));
    // Copied notes must point to the joined track and not back to the one they came from.
    for (const auto& c : joined->instruments()[1]->contents())
        EXPECT_EQ(static_cast<const KxNoteContainer&>(*c).track(), joined->instruments()[1].get());
    const auto& newTrack = joined->instruments()[2];
    EXPECT_EQ(newTrack->trackNo(), 5);
    EXPECT_EQ(newTrack->title(), "Bass");
    EXPECT_EQ(newTrack->staffType(), 3);
    EXPECT_FALSE(newTrack->isNoteDisp());
    // The track taken over from B covers all 10 bars, although its only note is in bar 5.
    EXPECT_EQ(newTrack->barInfoArray().size(), 10u);
    EXPECT_EQ(notePlaces(*newTrack), std::vector<std::string>{"5.0 D "});
    // The sources are untouched.
    EXPECT_EQ(notePlaces(*a->instruments()[1]), (std::vector<std::string>{"1.0 E ", "4.2 G "}));
    EXPECT_EQ(a->noOfBars(), 4);

    EXPECT_EQ(doc->undoManager()->undoActionName(), "Join Sentence");
    doc->undoManager()->undo();
    EXPECT_EQ(doc->sentences(), (MyDocument::SentenceList{a, b}));
    // The joined sentence is gone, but the number it used is not given back.
    EXPECT_EQ(doc->sentenceNo(), 2);
}

// ---- MIDI ----

TEST_F(MyDocumentTest, TheResetGoesOncePerRunOfOneDestination) {
    auto info = doc->midiInfo()->copy();
    // Destination 0 stands for none, so parts 16 to 31 must cause no message at all.
    for (int part = 16; part < 32; ++part) info->setDestId(0, part);
    doc->setMidiInfo(info);
    midi->clearEvents();
    doc->setGMsystem(0);
    EXPECT_EQ(midi->eventsTo(destA).size(), 1u);
    EXPECT_EQ(midi->events().size(), 1u);
    // This is the General MIDI System On message. It addresses a whole device, so sending it once
    // for 16 parts on the same destination is enough.
    EXPECT_EQ(midi->eventsTo(destA)[0].data, (Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));

    auto runs = doc->midiInfo()->copy();
    // Part 1 now breaks the row: part 0 goes to A, part 1 to B, and parts 2 to 15 to A again. That
    // makes three runs and so three messages, two of them to A.
    runs->setDestId(std::int32_t(destB), 1);
    doc->setMidiInfo(runs);
    midi->clearEvents();
    doc->setGMsystem(2);
    EXPECT_EQ(midi->eventsTo(destA).size(), 2u) << "parts 0 and 2 to 15 are two runs";
    EXPECT_EQ(midi->eventsTo(destB).size(), 1u);
}

TEST_F(MyDocumentTest, AllNotesOffSendsBothControllersToEveryPart) {
    midi->clearEvents();
    doc->allNoteOff();
    const auto sent = midi->eventsTo(destA);
    // 16 parts with two messages each. Parts 16 to 31 have no destination in a new document.
    ASSERT_EQ(sent.size(), 32u) << "parts 0 to 15 on the first destination; the others on none";
    for (int part = 0; part < 16; ++part) {
        // In MIDI, controller 120 is All Sound Off and 121 is Reset All Controllers. They go out
        // in pairs, part by part, and the status byte's low four bits carry the part's channel.
        EXPECT_EQ(sent[std::size_t(2 * part)].data, (Bytes{std::uint8_t(0xB0 | part), 120, 0}));
        EXPECT_EQ(sent[std::size_t(2 * part + 1)].data, (Bytes{std::uint8_t(0xB0 | part), 121, 0}));
    }
}

// The chord notes heard in playback are the ones the exported file holds:
// the chord in force at each pattern slot, whether or not anything captured
// it since the song was built, reopened or its chords changed.
TEST_F(MyDocumentTest, PlaybackSoundsTheChordNotesTheFileHolds) {
    using Note = std::tuple<int, int, int>;  // tick, key, velocity
    auto song = std::make_shared<KxSentence>();  // chord-notes slots on part 0, made before any chord
    const std::vector<std::string> names{" 0-V", " 0-I", " 0-II7", " 0-IIIm"};  // G C D7 Em
    for (std::size_t i = 0; i < names.size(); ++i)
        static_cast<KxChordContainer&>(*song->chordTrack()->contents()[i])
            .setChord(std::make_shared<KxChord>(names[i], "C "));
    song->setDocument(doc.get());
    doc->setSentences({song});
    doc->setPerformanceOrder({std::make_shared<KxPerformance>(song)});
    // Taken before anything plays, so the reopened cases start from a song whose chord notes no
    // playback has touched.
    const Bytes saved = save(*doc);

    // A clock under the test's control keeps real time out of the time stamps. The global setting
    // points to this local object, so it has to be cleared before the test returns.
    vd::ManualHostClock clock;
    vd::HostClock::setCurrent(&clock);
    // The note-ons of MIDI part 0 over one run, in ticks from the start of bar 1.
    auto played = [&](const std::shared_ptr<MyDocument>& d) {
        const int tempo = d->sentences()[0]->tempo();
        KxPlayer player;
        // The player is loaded and the queue drained before the record is cleared, so that only
        // messages of the run itself are collected.
        player.setPlayPerformances(d, d->performanceOrder(), nullptr, true);
        drain();
        midi->clearEvents();
        player.changeStartStopState();
        player.startStop();
        player.waitUntilStopped();
        drain();
        std::vector<Note> out;
        // The length of 960 ticks in time stamp units at this song's tempo. Dividing a distance by
        // it and multiplying by 960 gives ticks again: a stamp two beats after bar 1 becomes 1920.
        const auto beat = double(KxMIDIManager::convertTimeStampfromDuration(960, 960, tempo));
        std::optional<std::uint64_t> barOne;
        for (const auto& e : midi->eventsTo(destA)) {
            // One event may pack several messages of three bytes each. A note-on with velocity 0
            // means note-off in MIDI and is skipped.
            for (std::size_t i = 0; i + 2 < e.data.size(); i += 3) {
                if ((e.data[i] & 0xF0) != 0x90 || e.data[i + 2] == 0) continue;
                // The melody's part is silent; the first chord note falls on bar 1.
                EXPECT_EQ(e.data[i] & 0x0F, 0);
                // The first note-on becomes tick 0, which holds because the song has a chord note
                // right at the start of bar 1.
                if (!barOne) barOne = e.timeStamp;
                out.push_back({int(std::llround(double(e.timeStamp - *barOne) / beat * 960)), e.data[i + 1],
                               e.data[i + 2]});
            }
        }
        // Notes that sound together have no fixed order, so both lists are sorted before they are
        // compared.
        std::sort(out.begin(), out.end());
        return out;
    };
    auto written = [&](const std::shared_ptr<MyDocument>& d) {
        // The file is put together by hand from the header, the conductor track and part 0 alone.
        // That is why the chord notes are found at tracks[1] below.
        Bytes file = KxSMF::makeHeaderData(2);
        for (const Bytes& chunk : {KxSMF::makeConductorTrack(d->performanceOrder(), "Song"),
                                   KxSMF::makeTrackData(d->performanceOrder(), 0, *d->midiInfo()).value_or(Bytes{})})
            file.insert(file.end(), chunk.begin(), chunk.end());
        std::string error;
        auto read = KxSMFReader::read(file, &error);
        EXPECT_TRUE(read) << error;
        std::vector<Note> out;
        // If the part's chunk was missing there is nothing to index; the empty list then fails the
        // size check in the loop.
        if (!read || read->tracks.size() < 2) return out;
        for (const auto& e : read->tracks[1].events) {
            const auto data = read->data(e);
            if (e.isChannelEvent() && e.kind() == 0x90 && data.size() == 2 && data[1] > 0)
                out.push_back({int(e.tick), data[0], data[1]});
        }
        std::sort(out.begin(), out.end());
        return out;
    };

    struct Case {
        const char* name;
        std::function<std::shared_ptr<MyDocument>()> prepare;
    };
    const Case cases[] = {
        {"as built, nothing captured", [&] { return doc; }},
        {"saved and reopened", [&] { return reopen(saved); }},
        {"captured, then a chord changed outside any open row",
         [&] {
             auto d = reopen(saved);
             auto s = d->sentences()[0];
             // Captures the chord notes first and changes bar 2 from C to Am afterwards. Playback
             // that relied on the captured notes would still sound the old chord.
             s->initChordNotesTrack();
             static_cast<KxChordContainer&>(*s->chordTrack()->contents()[1])
                 .setChord(std::make_shared<KxChord>(" 0-VIm", "C "));  // Am
             return d;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The document is prepared when its case comes up, so the changes of one case cannot reach
        // the others ahead of time.
        auto d = c.prepare();
        const auto file = written(d);
        // Collects the keys that start at one tick. In 4/4 the bars begin at 0, 3840, 7680 and
        // 11520.
        auto keysAt = [&file](int tick) {
            std::set<int> keys;
            for (const auto& [t, key, velocity] : file)
                if (t == tick) keys.insert(key);
            return keys;
        };
        // Each of the four bars sounds its own chord, at least four voices on
        // every beat.
        EXPECT_GE(file.size(), 4u * 16u);
        // Neighbouring bars must differ. Otherwise playback and file could agree simply because
        // both held one chord throughout.
        EXPECT_NE(keysAt(0), keysAt(3840));
        EXPECT_NE(keysAt(3840), keysAt(7680));
        // Tick, key and velocity must match for the complete list, so an extra note fails as well
        // as a missing one.
        EXPECT_EQ(played(d), file);
    }
    vd::HostClock::setCurrent(nullptr);
}

TEST_F(MyDocumentTest, ANewSetUpIsUndoableAndRechecksTheEditor) {
    FakeEditor editor;
    doc->addSentenceEditor(std::make_shared<FakeEditorWindow>(), &editor);
    auto before = doc->midiInfo();
    // The change is made on a copy. Altering the document's own object would leave the undo with
    // nothing to go back to.
    auto changed = before->copy();
    changed->setProg(40, 3);
    step([&] { doc->setMidiInfo(changed); });
    EXPECT_EQ(doc->midiInfo()->prog(3), 40);
    // Changing the set-up makes the open editor check for overlaps once, and undoing it makes it
    // check again.
    EXPECT_EQ(editor.overlapChecks, 1);
    doc->undoManager()->undo();
    // A comparison of pointers: the undo brings back the earlier set-up object itself.
    EXPECT_EQ(doc->midiInfo(), before);
    EXPECT_EQ(editor.overlapChecks, 2);
}

// ---- The native file ----

TEST_F(MyDocumentTest, SavedAndReopenedDocumentsAreEqual) {
    auto a = makeSentence("A", 4, {" 0-I", " 0-V7"}), b = makeSentence("B", 2, {" 0-IIm"});
    addNote(*a->instruments()[1], 2, 1, 960, "F#");
    addNote(*b->instruments()[1], 1, 0, 480, "Bb");
    doc->setSentences({a, b, makeSentence("C", 1, {})});
    doc->setPerformanceOrder(
        {std::make_shared<KxPerformance>(a), std::make_shared<KxPerformance>(b), std::make_shared<KxPerformance>(a)});
    // Takes the counter from 1 to 7, a value that neither the three sentences nor a fresh document
    // would produce.
    for (int i = 0; i < 6; ++i) doc->updateSentenceNo();
    doc->windowInfo()->setWindowFrame({40, 60, 900, 500});
    auto print = std::make_shared<KxPrintInfo>();
    print->setOrientation(KxPrintInfo::kLandscape);
    print->setScalingFactor(0.75);
    print->setTopMargin(20);
    doc->setPrintInfo(print);
    auto info = doc->midiInfo()->copy();
    info->setProg(25, 4);
    info->setDestId(std::int32_t(destB), 20);
    info->setControl(90, KxMidiInfo::kPan, 7);
    doc->setMidiInfo(info);
    // The entry refers to a sentence and to one of its staves, which tests that links from the
    // print settings into the song survive the file.
    auto entry = std::make_shared<LilyInfo>(b);
    entry->setSelectedStaff(b->instruments()[1]);
    auto config = std::make_shared<KxLilyConfig>();
    config->setConfigName(std::string("Lead sheet"));
    config->setLilyArray({entry});
    doc->setLilyConfigs({config});

    const Bytes data = save(*doc);
    auto back = reopen(data);
    // Saving the reopened document must give the same bytes. This covers values the checks below
    // leave out, and it depends on equal documents being written identically.
    EXPECT_EQ(save(*back), data) << "everything written comes back";
    ASSERT_EQ(back->sentences().size(), 3u);
    ASSERT_EQ(back->performanceOrder().size(), 3u);
    EXPECT_EQ(back->performanceOrder()[0]->sentence(), back->sentences()[0]);
    // Entries 0 and 2 both play A. They must share one object after loading, or an edit would
    // reach one of them and not the other.
    EXPECT_EQ(back->performanceOrder()[2]->sentence(), back->sentences()[0]) << "one sentence, one object";
    EXPECT_EQ(back->performanceOrder()[1]->sentence(), back->sentences()[1]);
    // The owning document is the one that was loaded, not the one that wrote the file.
    for (const auto& s : back->sentences()) EXPECT_EQ(s->document(), back.get());
    EXPECT_EQ(back->sentenceNo(), 7);
    EXPECT_EQ(back->windowInfo()->windowFrame(), (vd::Rect{40, 60, 900, 500}));
    EXPECT_TRUE(*back->printInfo() == *print);
    EXPECT_EQ(back->midiInfo()->prog(4), 25);
    EXPECT_EQ(std::uint32_t(back->midiInfo()->destId(20)), destB);
    EXPECT_EQ(back->midiInfo()->control(KxMidiInfo::kPan, 7), 90);
    ASSERT_EQ(back->lilyConfigs().size(), 1u);
    const auto& backEntry = back->lilyConfigs()[0]->lilyArray().at(0);
    // The link has to lead to the loaded sentence itself rather than to a second copy of it.
    EXPECT_EQ(backEntry->sourceSentence(), back->sentences()[1]);
    EXPECT_EQ(backEntry->selectedStaff(), back->sentences()[1]->instruments()[1]);
}

TEST_F(MyDocumentTest, AbsentKeysTakeTheirDefaults) {
    doc->setSentences({makeSentence("A", 1, {})});
    // Moves the counter to 5, so that the 0 expected below cannot be the saved value, nor the 1 of
    // a new document.
    for (int i = 0; i < 4; ++i) doc->updateSentenceNo();

    // No counter: 0, so the next new sentence takes the number 0.
    auto noCounter = reopen(withoutKey(*doc, sentenceNoKey));
    EXPECT_EQ(noCounter->sentenceNo(), 0);
    noCounter->newSentence();
    EXPECT_EQ(noCounter->sentences().back()->sentenceName(), MyDocument::sentenceNameForNumber(0));

    // Nothing at all: an empty song with the document's own defaults.
    auto empty = std::make_shared<MyDocument>();
    // Keeps the set-up object the document made for itself. After a load without one, the pointer
    // must still be the same.
    auto defaults = empty->midiInfo();
    std::string error;
    ASSERT_TRUE(empty->readFromData(vd::ArchiveWriter::archivedData(V(V::Dict{})), KxDocumentTypes::kNativeType,
                                    error))
        << error;
    EXPECT_TRUE(empty->sentences().empty());
    EXPECT_EQ(empty->midiInfo(), defaults);
    EXPECT_TRUE(*empty->printInfo() == KxPrintInfo());
}

TEST_F(MyDocumentTest, TheStoredSetUpIsSentWholeAndAnAbsentOneSendsNothing) {
    auto info = doc->midiInfo()->copy();
    // With parts 16 to 31 on the second destination, no part is silent and the load has to reach
    // all of them.
    for (int part = 16; part < 32; ++part) info->setDestId(std::int32_t(destB), part);
    doc->setMidiInfo(info);

    auto without = std::make_shared<MyDocument>();
    auto defaults = without->midiInfo();
    // Cleared after the document is made, so just the messages caused by the load remain.
    midi->clearEvents();
    std::string error;
    ASSERT_TRUE(without->readFromData(withoutKey(*doc, midiInfoKey), KxDocumentTypes::kNativeType, error));
    EXPECT_EQ(without->midiInfo(), defaults);
    EXPECT_TRUE(midi->events().empty());

    auto with = std::make_shared<MyDocument>();
    midi->clearEvents();
    ASSERT_TRUE(with->readFromData(save(*doc), KxDocumentTypes::kNativeType, error));
    std::set<std::pair<std::uint32_t, int>> all;
    // Two destinations with 16 channels each make 32 pairs. Part 20, for example, is heard on the
    // second destination as channel 4.
    for (int channel = 0; channel < 16; ++channel) all.insert({destA, channel}), all.insert({destB, channel});
    EXPECT_EQ(sentParts(), all) << "all 32 parts";
}

TEST_F(MyDocumentTest, ContentsComeBackSortedAndInsideTheirBars) {
    auto s = makeSentence("A", 2, {});
    KxTrack& melody = *s->instruments()[1];
    auto late = addNote(melody, 2, 0, 960, "D ");
    auto early = addNote(melody, 1, 1, 960, "C ");
    // Bar 5 does not exist in a two-bar sentence, so this note must be gone from the reopened
    // song.
    auto beyond = addNote(melody, 5, 0, 960, "E ");
    // Deliberately out of order, with the later note first, so that the ascending places expected
    // below are the work of saving and loading.
    melody.setContents({late, beyond, early});
    doc->setSentences({s});
    auto back = reopen(save(*doc));
    EXPECT_EQ(notePlaces(*back->sentences()[0]->instruments()[1]), (std::vector<std::string>{"1.1 C ", "2.0 D "}));
}

TEST_F(MyDocumentTest, SavingClearsTheUndoStackOnlyOnceTheFileIsWritten) {
    QTemporaryDir dir;
    // Expected messages are announced before the call that shows them, because a modal message
    // would otherwise hold the test up. At the end allAnswered() and unexpected() confirm that
    // just those appeared.
    ModalDriver modal;
    step([&] { doc->newSentence(); });
    ASSERT_TRUE(doc->undoManager()->canUndo());

    // A folder that does not exist: the write fails, the steps stay.
    modal.expectMessage("OK");
    EXPECT_FALSE(dc().saveToFile(doc.get(), dir.filePath("missing/song.vrdn"), KxDocumentTypes::kNativeType,
                                 KxDocumentController::SaveOperation::SaveAs));
    EXPECT_TRUE(doc->undoManager()->canUndo());
    // No Standard MIDI File conversion yet: nothing is written, the steps stay.
    modal.expectMessage("OK");
    EXPECT_FALSE(dc().saveToFile(doc.get(), dir.filePath("song.mid"), KxDocumentTypes::kSMFType,
                                 KxDocumentController::SaveOperation::SaveTo));
    EXPECT_TRUE(doc->undoManager()->canUndo());
    EXPECT_FALSE(QFile::exists(dir.filePath("song.mid")));

    const QString file = dir.filePath("song.vrdn");
    ASSERT_TRUE(dc().saveToFile(doc.get(), file, KxDocumentTypes::kNativeType,
                                KxDocumentController::SaveOperation::SaveAs));
    EXPECT_FALSE(doc->undoManager()->canUndo()) << "after Save there is nothing to undo";
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_TRUE(modal.allAnswered());
    EXPECT_TRUE(modal.unexpected().isEmpty());
}

// A save that fails on a full disk says so, and the old file stays whole.
TEST_F(MyDocumentTest, AFullDiskIsReportedAsFullAndTheOldFileStays) {
    QTemporaryDir dir;
    const QString disk = dir.filePath("disk");
    // Only a real mounted file system of limited size can run full, so a small one is mounted on
    // this folder. Mounting needs privileges, and without them the test is skipped rather than
    // failed.
    ASSERT_TRUE(QDir().mkpath(disk));
    if (::mount("tmpfs", disk.toLocal8Bit().constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "mounting a file system is not allowed here";
    // Declared after the temporary folder and so destroyed before it: the disk is detached by the
    // time the folder is deleted. This also happens when an ASSERT leaves the test early.
    // MNT_DETACH works even while a file on the disk is open.
    struct Unmount {
        QString path;
        ~Unmount() { ::umount2(path.toLocal8Bit().constData(), MNT_DETACH); }
    } unmount{disk};

    const QString file = disk + "/song.vrdn";
    {
        // The inner scope closes the file, so its text is on the disk before the save begins.
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old song");
    }
    // More than the disk holds.
    std::vector<std::shared_ptr<KxSentence>> many;
    for (int i = 0; i < 200; ++i) many.push_back(makeSentence("S" + std::to_string(i), 8, {" 0-I", " 5-IV"}));
    doc->setSentences(many);
    // Guards the premise of the test: a song that fitted into 64 KiB would be saved without
    // trouble.
    ASSERT_GT(save(*doc).size(), 64u * 1024);

    ModalDriver modal;
    QString message;
    modal.expectMessage("OK", &message);
    EXPECT_FALSE(dc().saveToFile(doc.get(), file, KxDocumentTypes::kNativeType,
                                 KxDocumentController::SaveOperation::Save));
    EXPECT_TRUE(message.contains("The disk is full.")) << message.toStdString();
    EXPECT_FALSE(message.contains("Unknown error")) << message.toStdString();
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // The earlier content must survive unchanged, so a failed save may not have truncated the
    // file.
    EXPECT_EQ(old.readAll(), QByteArray("the old song"));
    // Hidden entries are listed too, so a leftover under a dotted name would be counted as a
    // second file.
    EXPECT_EQ(QDir(disk).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file is left";
    EXPECT_TRUE(modal.allAnswered());
}

TEST_F(MyDocumentTest, FilesThatDoNotDecodeAreNotOpened) {
    QTemporaryDir dir;
    ModalDriver modal;
    // The controller makes a document for each file it opens through this factory.
    dc().setDocumentFactory([] { return std::make_shared<MyDocument>(); });
    doc->setSentences({makeSentence("A", 2, {" 0-I"})});
    doc->setPerformanceOrder({std::make_shared<KxPerformance>(doc->sentences()[0])});
    const Bytes good = save(*doc);

    struct Case {
        const char* name;
        Bytes data;
    };
    // Changes every seventh byte from the 17th on. The start of the archive stays intact, so the
    // damage is met while decoding and not at the very first bytes.
    Bytes flipped = good;
    for (std::size_t i = 16; i < flipped.size(); i += 7) flipped[i] ^= 0x5A;
    // Five ways to fail: a file cut to two thirds, an empty one, one with damaged bytes, a
    // well-formed archive whose root is a list instead of a dictionary, and plain text.
    const Case cases[] = {
        {"truncated.vrdn", Bytes(good.begin(), good.begin() + std::ptrdiff_t(good.size() * 2 / 3))},
        {"empty.vrdn", Bytes{}},
        {"flipped.vrdn", flipped},
        {"list.vrdn", vd::ArchiveWriter::archivedData(V(V::List{}))},
        {"text.vrdn", Bytes{'s', 'o', 'n', 'g'}},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(c.name);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(reinterpret_cast<const char*>(c.data.data()), qint64(c.data.size()));
        }
        QString message;
        modal.expectMessage("OK", &message);
        EXPECT_EQ(dc().openDocumentWithContentsOfFile(path), nullptr) << c.name;
        // The message has to say both that the document did not open and that the cause was the
        // reading.
        EXPECT_TRUE(message.contains("could not be opened")) << message.toStdString();
        EXPECT_TRUE(message.contains("could not be read")) << message.toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray after = f.readAll();
        EXPECT_EQ(Bytes(after.begin(), after.end()), c.data) << c.name << ": the file is left as it was";

        // Read into an open document (a revert), it leaves the document alone.
        std::string error;
        EXPECT_FALSE(doc->readFromData(c.data, KxDocumentTypes::kNativeType, error)) << c.name;
        EXPECT_FALSE(error.empty());
        // Comparing a complete save shows that a failed read leaves no part of the damaged file
        // behind in the document.
        EXPECT_EQ(save(*doc), good) << c.name;
    }
    // None of the failed attempts may leave a half-made document registered.
    EXPECT_TRUE(dc().documents().empty());
    EXPECT_TRUE(modal.allAnswered());

    // The good file opens.
    const QString path = dir.filePath("good.vrdn");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(good.data()), qint64(good.size()));
    }
    KxDocumentBase* opened = dc().openDocumentWithContentsOfFile(path);
    ASSERT_TRUE(opened);
    EXPECT_EQ(static_cast<MyDocument*>(opened)->sentences().size(), 1u);
    EXPECT_FALSE(opened->undoManager()->canUndo());
    dc().closeAllDocuments();
    drain();
    EXPECT_TRUE(modal.unexpected().isEmpty()) << modal.unexpected().join(" | ").toStdString();
}

// A file holding notes past a sentence's end (written elsewhere, or by an
// older version) opens without them, says so on the document and leaves it
// edited; the log keeps its lines.
TEST_F(MyDocumentTest, ContentPastASentencesEndIsRemovedWithAMessageOnTheDocument) {
    QTemporaryDir dir;
    ModalDriver modal;
    dc().setDocumentFactory([] { return std::make_shared<MyDocument>(); });
    auto s = makeSentence("Verse", 8, {" 0-I"});
    KxTrack& melody = *s->instruments().back();
    // Bars 2, 6, 6 and 7 all lie inside the eight bars for now. Once the count drops to 5, the
    // last three are past the end and bar 2 remains.
    for (int bar : {2, 6, 6, 7}) {
        auto c = std::make_shared<KxNoteContainer>();
        c->setTrack(&melody);
        c->setNote_noUndo(std::make_shared<KxNote>("C ", 5, 100, KxNote::kPlain));
        c->setBar_noUndo(bar, 0, 0, 960);
        melody.addContents(c);
    }
    // The last chord box belongs to bar 8, so it is the only one past the new end that holds a
    // chord.
    static_cast<KxChordContainer&>(*s->chordTrack()->contents().back()).setChord(std::make_shared<KxChord>(" 0-V", "C "));
    s->setNoOfBars(5);  // the bar count alone, as no edit of this program leaves it
    doc->setSentences({s});
    const QString path = dir.filePath("damaged.vrdn");
    {
        const Bytes data = save(*doc);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(data.data()), qint64(data.size()));
    }

    QString message;
    modal.expectMessage("OK", &message);
    // Captures the error output around the opening alone, so the log holds no lines from the
    // set-up.
    testing::internal::CaptureStderr();
    auto* opened = static_cast<MyDocument*>(dc().openDocumentWithContentsOfFile(path));
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(opened);
    EXPECT_TRUE(modal.allAnswered());
    EXPECT_TRUE(message.contains("\u201Cdamaged\u201D was damaged")) << message.toStdString();
    // The message gathers notes of the same bar, hence "bar 6 (2)", whereas the log below has one
    // line for each removed note.
    EXPECT_TRUE(message.contains("Sentence \u201CVerse\u201D, track \u201CMelody\u201D, bar 6 (2)\n"
                                 "Sentence \u201CVerse\u201D, track \u201CMelody\u201D, bar 7\n"))
        << message.toStdString();
    // Empty chord boxes past the end held nothing: only bar 8's chord is named.
    EXPECT_TRUE(message.contains("Sentence \u201CVerse\u201D, chord track, bar 8\n")) << message.toStdString();
    // The note in bar 2 was kept, and the empty chord box in bar 6 held nothing to lose, so
    // neither may be named.
    EXPECT_FALSE(message.contains("bar 2") || message.contains("chord track, bar 6")) << message.toStdString();
    EXPECT_TRUE(opened->isDocumentEdited()) << "saving the mended song is a decision";
    EXPECT_EQ(opened->sentences().at(0)->instruments().back()->contents().size(), 1u);
    EXPECT_NE(log.find("repair RemoveOverBar content Verse Melody 6\nrepair RemoveOverBar content Verse Melody 6\n"
                       "repair RemoveOverBar content Verse Melody 7\n"),
              std::string::npos)
        << log;
    // Mending left the document edited. Marking it as saved leaves closeAllDocuments() without an
    // unsaved change to ask about.
    opened->markSaved();
    dc().closeAllDocuments();
    drain();
    EXPECT_TRUE(modal.unexpected().isEmpty()) << modal.unexpected().join(" | ").toStdString();
}

TEST_F(MyDocumentTest, ALoadClosesTheSentenceEditor) {
    FakeEditor editor;
    auto window = std::make_shared<FakeEditorWindow>();
    // Makes the document's own window first. With an editor added, sheets go to the editor's
    // window instead, and after the load they go to the document window again.
    doc->makeWindowControllers();
    doc->addSentenceEditor(window, &editor);
    EXPECT_EQ(doc->sentenceEditor(), &editor);
    EXPECT_EQ(doc->windowControllerForSheet(), window.get());
    std::string error;
    // The document reads its own saved data, as a revert would. The sentences are replaced, so an
    // editor still showing an old one has to go.
    ASSERT_TRUE(doc->readFromData(save(*doc), KxDocumentTypes::kNativeType, error)) << error;
    EXPECT_EQ(doc->sentenceEditor(), nullptr);
    EXPECT_EQ(window->closes, 1);
    EXPECT_EQ(doc->windowControllers().size(), 1u);
    EXPECT_EQ(doc->windowControllerForSheet(), doc->docWindowController());
}

// ---- Imported types ----

TEST_F(MyDocumentTest, StandardMidiFilesThroughTheConversion) {
    std::string error;
    Bytes data;
    // No conversion is installed yet, so neither reading nor writing is possible, and the error
    // says so.
    EXPECT_FALSE(doc->readFromData(Bytes{'M', 'T', 'h', 'd', 3}, KxDocumentTypes::kSMFType, error));
    EXPECT_NE(error.find("not available"), std::string::npos) << error;
    EXPECT_FALSE(doc->dataOfType(KxDocumentTypes::kSMFType, data, error));

    // From here to the end of the test the fake is the shared conversion.
    FakeSMF smf;
    EXPECT_FALSE(doc->readFromData(Bytes{'R', 'I', 'F', 'F', 3}, KxDocumentTypes::kSMFType, error));
    // The conversion's own reason must reach the user's error text.
    EXPECT_NE(error.find("no header chunk"), std::string::npos) << error;
    EXPECT_TRUE(doc->sentences().empty());

    ASSERT_TRUE(doc->readFromData(Bytes{'M', 'T', 'h', 'd', 3}, KxDocumentTypes::kSMFType, error)) << error;
    ASSERT_EQ(doc->sentences().size(), 3u);
    ASSERT_EQ(doc->performanceOrder().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // The sentences arrive named "from file"; the document numbers them itself and moves its
        // counter on to 4. It also makes one performance entry for each, in the same order.
        EXPECT_EQ(doc->sentences()[i]->sentenceName(), MyDocument::sentenceNameForNumber(int(i) + 1));
        EXPECT_EQ(doc->performanceOrder()[i]->sentence(), doc->sentences()[i]);
        EXPECT_EQ(doc->sentences()[i]->document(), doc.get());
    }
    EXPECT_EQ(doc->sentenceNo(), 4);

    // Export: the header counts the conductor, the chord names and the two
    // parts that play; the chunks follow in that order.
    ASSERT_TRUE(doc->dataOfType(KxDocumentTypes::kSMFType, data, error)) << error;
    // "MThd", a length of 6, format 1, 4 tracks and 0x03C0 = 960 ticks to the quarter note.
    const Bytes header = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 4, 0x03, 0xC0};
    Bytes expected = header;
    // The conductor chunk with its three performances, the chord names, then parts 1 and 9: four
    // chunks, as the header promises.
    expected.insert(expected.end(), {'C', 3, 'N', 'P', 1, 'P', 9});
    EXPECT_EQ(data, expected);
    EXPECT_EQ(smf.conductorTitle, doc->displayName()) << "the file named no song";
    smf.withChords = false;
    ASSERT_TRUE(doc->dataOfType(KxDocumentTypes::kSMFType, data, error));
    // Byte 11 is the low byte of the track count, which drops from 4 to 3.
    EXPECT_EQ(data[11], 3) << "no chord-name track";
}

TEST_F(MyDocumentTest, AStandardMidiFilesTitleNamesTheSongWrittenBackUntilItHasAFile) {
    FakeSMF smf;
    smf.fileTitle = "Blue Rondo";
    std::string error;
    Bytes data;
    ASSERT_TRUE(doc->readFromData(Bytes{'M', 'T', 'h', 'd', 1}, KxDocumentTypes::kSMFType, error)) << error;
    ASSERT_TRUE(doc->dataOfType(KxDocumentTypes::kSMFType, data, error)) << error;
    // With no file of its own, the document writes back the title found in the imported file.
    EXPECT_EQ(smf.conductorTitle, "Blue Rondo") << "not the untitled document's name";
    // Once the document has a file name, that name takes the place of the imported title.
    doc->setFileName("/tmp/My Song.vdo");
    ASSERT_TRUE(doc->dataOfType(KxDocumentTypes::kSMFType, data, error)) << error;
    EXPECT_EQ(smf.conductorTitle, doc->displayName()) << "a name the user gave wins";
}

// A new song made before any destination was listed follows the first one
// when it appears, as a loaded song would; it stays unedited.
TEST_F(MyDocumentTest, ANewSongFollowsTheFirstDestinationThatAppears) {
    auto fake = std::make_unique<vd::FakeMidiBackend>();
    vd::FakeMidiBackend* bare = fake.get();
    // Replaces the fixture's backend, so the midi pointer must not be used for the rest of this
    // test. TearDown() removes the new backend as well.
    KxMIDIManager::useBackend(std::move(fake));
    drain();
    auto song = std::make_shared<MyDocument>();
    EXPECT_EQ(song->midiInfo()->destId(0), 0);
    // Both destinations are added before the queue is drained, so the song sees them together and
    // still has to choose the first.
    const std::uint32_t late = bare->addDestination("Late Synth");
    bare->addDestination("Later Synth");
    drain();
    for (int part = 0; part < KxMidiInfo::kPartCount; ++part)
        EXPECT_EQ(std::uint32_t(song->midiInfo()->destId(part)), part < 16 ? late : 0u) << part;
    // The program made this change, not the user, so the song must neither ask to be saved nor
    // offer an undo.
    EXPECT_FALSE(song->isDocumentEdited());
    EXPECT_FALSE(song->undoManager()->canUndo());
}

TEST_F(MyDocumentTest, PhraseFilesOpenAsOneSentence) {
    // Without the registration the archive reader would not know how to create the phrase class
    // named in the data.
    registerPhraseArchiveClasses();
    const Bytes phrase = vd::ArchiveWriter::archivedData(V(std::make_shared<PhraseFile>()));
    std::string error;
    {
        // The phrase library's own conversion, installed at start-up.
        auto other = std::make_shared<MyDocument>();
        ASSERT_TRUE(other->readFromData(phrase, "ZaltPhraseFormat2", error)) << error;
        ASSERT_EQ(other->sentences().size(), 1u);
        const auto& s = other->sentences()[0];
        // Root "D ", three beats and two bars are the values that PhraseFile wrote.
        EXPECT_EQ(std::make_tuple(s->rootKey(), s->numeratorOfTimeSig(), s->noOfBars()), std::make_tuple("D ", 3, 2));
        EXPECT_EQ(s->instruments().size(), 2u);
    }
    // Takes the conversion out for one check and puts it back afterwards, since the setting is
    // shared by the whole process.
    KxPhraseConversion* installed = KxPhraseConversion::shared();
    KxPhraseConversion::setShared(nullptr);
    EXPECT_FALSE(doc->readFromData(phrase, "ZaltPhraseFormat2", error));
    EXPECT_NE(error.find("cannot be opened"), std::string::npos) << error;
    KxPhraseConversion::setShared(installed);

    // Made after the real conversion is back in place, so that is the one its destructor restores.
    FakePhraseConversion conversion;
    // The first data is no archive at all. The second is a proper archive, but it holds a string
    // where a phrase belongs.
    EXPECT_FALSE(doc->readFromData(Bytes{1, 2, 3}, "ZaltPhraseFormat2", error));
    EXPECT_FALSE(doc->readFromData(vd::ArchiveWriter::archivedData(V("phrase")), "ZaltPhraseFormat2", error));
    EXPECT_NE(error.find("no phrase"), std::string::npos) << error;
    EXPECT_TRUE(doc->sentences().empty());
    EXPECT_FALSE(doc->readFromData(phrase, "ZaltPhraseFormat6", error)) << "five phrase types";

    ASSERT_TRUE(doc->readFromData(phrase, "ZaltPhraseFormat5", error)) << error;
    ASSERT_TRUE(conversion.converted);
    EXPECT_EQ(conversion.converted->phraseStyle(), "Funk");
    ASSERT_EQ(doc->sentences().size(), 1u);
    // Unlike a Standard MIDI File, a phrase adds its sentence without putting it into the
    // performance order.
    EXPECT_TRUE(doc->performanceOrder().empty());
    EXPECT_EQ(doc->sentences()[0]->sentenceName(), MyDocument::sentenceNameForNumber(1));
    EXPECT_EQ(doc->sentences()[0]->document(), doc.get());
    // The refused reads used up no number: the sentence is number 1 and the next will be 2.
    EXPECT_EQ(doc->sentenceNo(), 2);
}

}  // namespace
