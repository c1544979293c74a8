/*
 * Lets a KxTrack run in a test without a real document, editor or view. FakeSentence is the
 * centre: it owns the tracks, and its one flag decides whether they can reach an undo manager, an
 * editor and MIDI settings. The view, editor and audition fakes turn calls into short strings, in
 * order, which a test can compare with what it expects. The free functions at the end build
 * containers for those tracks and carry objects through an archive. Fakes are linked by plain
 * pointers, so they must outlive the tracks that use them.
 */
#pragma once
// Fakes of what a track reaches around itself: its sentence (with a document's
// undo manager and MIDI set-up, or without a document), the sentence editor
// and its chord strip, the staff row with its engraving passes, the header,
// and the click-to-hear output. Each records the calls it receives.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/KxChordContainer.h"
#include "model/KxChordTrackViewProtocol.h"
#include "model/KxClefTrackViewProtocol.h"
#include "model/KxContainerAuditionOutput.h"
#include "model/KxMidiInfo.h"
#include "model/KxNoteContainer.h"
#include "model/KxPatternContainer.h"
#include "model/KxSentenceEditorProtocol.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxTrack.h"
#include "model/KxTrackViewProtocol.h"
#include "model/ModelArchive.h"
#include "model/ModelNotifications.h"
#include "platform/Archive.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "theory/KxChord.h"
#include "theory/KxNote.h"
#include "tests/support/StoredRecords.h"

namespace modeltest {

using Calls = std::vector<std::string>;

// Keeps the kind of call and its order but not the container it was made for.
class FakeChordStrip : public KxChordTrackViewProtocol {
public:
    void forwardSelect(KxChordContainer*) override { calls.push_back("forwardSelect"); }
    void backwardSelect(KxChordContainer*) override { calls.push_back("backwardSelect"); }
    void invalidateContainer(KxChordContainer*, bool allView) override {
        calls.push_back(allView ? "invalidate all" : "invalidate");
    }
    Calls calls;
};

class FakeEditor : public KxSentenceEditorProtocol {
public:
    // Null until a test sets `shown`, which the editor does not own.
    KxSentenceProtocol* selectedSentence() const override { return shown; }
    // The interface wants a changeable strip from a const method, hence the cast. It is the same
    // strip on each call, so its record builds up in `strip.calls`.
    KxChordTrackViewProtocol* chordTrackView() const override { return const_cast<FakeChordStrip*>(&strip); }
    void checkOverlap() override { calls.push_back("checkOverlap"); }
    void muteUpdate(bool expand, KxTrack*) override { calls.push_back(expand ? "muteUpdate 1" : "muteUpdate 0"); }
    void setUpView(bool recompute) override { calls.push_back(recompute ? "setUpView 1" : "setUpView 0"); }

    KxSentenceProtocol* shown = nullptr;
    FakeChordStrip strip;
    Calls calls;
};

// A sentence whose surroundings a test can switch and whose fields it can set directly. Tracks are
// given its address, so it must stay where it is while they are in use.
class FakeSentence : public KxSentenceProtocol {
public:
    explicit FakeSentence(bool withDocument = true, int numerator = 4, int denominator = 4, int bars = 8)
        : numerator(numerator), denominator(denominator), bars(bars),
          info(std::make_shared<KxMidiInfo>()), hasDocument(withDocument) {}

    // The three getters that depend on the document share one flag. Clearing it hides the objects
    // without destroying them, so the undo history and MIDI settings are there again when it is
    // set. The editor stays null until a test supplies one, even with a document.
    vd::UndoManager* undoManager() const override { return hasDocument ? &undo : nullptr; }
    KxSentenceEditorProtocol* sentenceEditor() const override { return hasDocument ? editor : nullptr; }
    std::shared_ptr<const KxMidiInfo> midiInfo() const override { return hasDocument ? info : nullptr; }
    std::string sentenceName() const override { return name; }
    std::string rootKey() const override { return key; }
    int keyMode() const override { return mode; }
    int numeratorOfTimeSig() const override { return numerator; }
    int denominatorOfTimeSig() const override { return denominator; }
    int tempo() const override { return 96; }
    int noOfBars() const override { return bars; }
    KxTrack* chordTrack() const override { return chords.get(); }
    const std::vector<std::shared_ptr<KxTrack>>& instruments() const override { return tracks; }
    // Looks for a channel clash with the other tracks; the asking track is skipped so that it
    // cannot clash with itself. With others on 0 and 3, asking for 3 is true, 5 is false, and 99
    // is true because 3 is above 0. With only a track on 0, asking for 99 is false. A track on 99
    // makes the answer true for whatever channel is asked.
    bool isUseRecordingChannel(int ch, const KxTrack* track) const override {
        for (const auto& t : tracks) {
            if (t.get() == track) continue;
            const int c = t->channelForRecording();
            if (c == ch || (ch == 99 && c > 0) || (c == 99 && ch != 99)) return true;
        }
        return false;
    }

    // A new track of this sentence, sized for its bars.
    std::shared_ptr<KxTrack> addTrack(int viewType = 0) {
        auto t = std::make_shared<KxTrack>();
        t->setSentence(this);
        t->setViewType(viewType);
        // Follows the sentence and view type, so that both are in place when the track sets itself
        // up.
        t->initTrack();
        tracks.push_back(t);
        return t;
    }
    // A chord track of one chord container per bar (null chords stay empty).
    void makeChordTrack(const std::vector<std::string>& chordsPerBar) {
        // The old value is put back at the end, so a sentence made without a document stays
        // without one. Meanwhile the editor and MIDI settings are null too.
        const bool had = hasDocument;
        hasDocument = false;  // building registers no undo
        chords = std::make_shared<KxTrack>();
        chords->setSentence(this);
        chords->initTrack();
        int bar = 1;
        for (const auto& text : chordsPerBar) {
            auto c = std::make_shared<KxChordContainer>();
            c->setSentence(this);
            // Uses the sentence's key at this moment, so a test that wants another key sets it
            // before building the chord track.
            if (!text.empty()) c->setChord(std::make_shared<KxChord>(text, key));
            // Each container fills a whole bar, counted from 1: 4 beats of 960 give 3840. The list
            // decides how many there are, whatever `bars` says.
            c->setBar_noUndo(bar++, 0, 0, numerator * beatDuration());
            chords->addContents(c);
        }
        hasDocument = had;
    }

    int numerator, denominator, bars;
    std::string key = "C ";
    int mode = 0;
    std::string name = "Verse";
    std::shared_ptr<KxMidiInfo> info;
    bool hasDocument;
    // Mutable because the const getter hands out a pointer through which the manager is changed.
    mutable vd::UndoManager undo;
    FakeEditor* editor = nullptr;
    std::shared_ptr<KxTrack> chords;
    std::vector<std::shared_ptr<KxTrack>> tracks;
};

// Records the layout passes a track asks for and answers geometry questions with simple sums, so
// that expected values can be worked out by hand.
class FakeTrackView : public KxTrackViewProtocol {
public:
    void decideBalken(int bar, int part, bool g) override { log("decideBalken", bar, part, g); }
    void decideNoteImage(int bar) override { calls.push_back("decideNoteImage " + std::to_string(bar)); }
    void decideStroke(int bar, int part, bool g) override { log("decideStroke", bar, part, g); }
    // Slur and tie passes cover a part rather than a bar, so 0 fills the bar's place: part 1 in
    // the G clef is recorded as "desideSlurPart 0 1 G".
    void desideSlurPart(int part, bool g) override { log("desideSlurPart", 0, part, g); }
    void desideTiePart(int part, bool g) override { log("desideTiePart", 0, part, g); }
    KxSentenceProtocol* selectedSentence() const override { return shown; }
    void clearSelection() override { calls.push_back("clearSelection"); }
    void clearBeats() override { calls.push_back("clearBeats"); }
    void resetContainersBounds() override { calls.push_back("resetContainersBounds"); }
    double maxHeight() const override { return 144; }
    // Bar 2, beat 3, duration 960 gives x 230 and width 96. The position within the beat has no
    // effect, so two containers in the same beat share an x.
    vd::Rect convertRect(const KxContainer* c) const override {
        return {double(c->bar() * 100 + c->beat() * 10), 7, double(c->noteDuration()) / 10, 6};
    }
    std::shared_ptr<KxNote> convertNoteFromPoint(vd::Point) const override { return nullptr; }
    // The split: notes from middle C up lie in the G clef.
    KxNoteHeight convertHeightFromNote(const KxNote& note, int) const override {
        // Four units per step of note height: a height of 5 gives 20.
        return {double(note.noteHeight() * 4), note.realNoteNumber() >= 60};
    }
    // Counted apart from `calls`, so redraw requests do not get between the recorded passes a test
    // compares.
    void invalidateContainer(const KxContainer*) override { ++invalidations; }
    std::vector<std::shared_ptr<KxNoteContainer>> containersUnderPointX(vd::Point) const override { return {}; }
    void resetTie(KxNoteContainer*) override { calls.push_back("resetTie"); }
    void resetSlur(KxNoteContainer*) override { calls.push_back("resetSlur"); }
    void resetTriplet(KxNoteContainer*) override { calls.push_back("resetTriplet"); }
    void setNeedsDisplay() override { calls.push_back("display"); }

    KxSentenceProtocol* shown = nullptr;
    Calls calls;
    int invalidations = 0;

private:
    void log(const char* what, int bar, int part, bool g) {
        calls.push_back(std::string(what) + " " + std::to_string(bar) + " " + std::to_string(part) + (g ? " G" : " F"));
    }
};

class FakeClefView : public KxClefTrackViewProtocol {
public:
    // A button not yet set reads as off, and asking does not add it to the map.
    bool buttonState(Button b) const override { return state.count(b) ? state.at(b) : false; }
    void setButtonState(Button b, bool on) override { state[b] = on; }
    // The parameter hides the member of the same name, so the member needs `this`.
    void setButtonEnabled(Button b, bool enabled) override { this->enabled[b] = enabled; }
    void resetDrumMap() override { ++drumMapResets; }
    void setNeedsDisplay() override { ++redraws; }

    std::map<Button, bool> state;
    std::map<Button, bool> enabled;
    int drumMapResets = 0;
    int redraws = 0;
};

// Installs itself as the shared output for as long as it lives. Keep one at a time: a second takes
// the first one's place, and whichever is destroyed first leaves no shared output.
class FakeAudition : public KxContainerAuditionOutput {
public:
    FakeAudition() { setShared(this); }
    ~FakeAudition() override { setShared(nullptr); }
    void resetAllController(std::uint32_t, int) override { calls.push_back("reset"); }
    // Only the program number is recorded; a test cannot tell from this which destination, channel
    // or banks were used.
    void sendProgramChange(std::uint32_t, int, int program, int, int) override {
        calls.push_back("program " + std::to_string(program));
    }
    void sendVolumeChange(std::uint32_t, int, int volume) override { calls.push_back("volume " + std::to_string(volume)); }
    void sendExpression(std::uint32_t, int, int value) override { calls.push_back("expression " + std::to_string(value)); }
    void sendNotes(std::uint32_t, int, const std::vector<std::shared_ptr<KxNoteContainer>>& notes, int, std::uint64_t,
                   int, int, int) override {
        // One call makes one line, so notes sounded together stay together: numbers 60 and 64 of
        // length 480 give "notes 60/480 64/480". Each container must hold a note, as its number is
        // read without a test.
        std::string line = "notes";
        for (const auto& n : notes)
            line += " " + std::to_string(n->note()->realNoteNumber()) + "/" + std::to_string(n->noteDuration());
        calls.push_back(line);
    }
    Calls calls;
};

// Records the notifications posted under one name, with their objects.
class PostRecorder {
public:
    // The observer keeps the address of this recorder, so the recorder must not be copied or
    // moved.
    explicit PostRecorder(const std::string& name)
        : _token(vd::NotificationCenter::defaultCenter(),
                 vd::NotificationCenter::defaultCenter().addObserver(
                     name, nullptr, [this](const vd::Notification& n) { objects.push_back(n.object); })) {}
    // Declared before the token, so the list exists before the observer can add to it and is still
    // there when the token is destroyed. The pointers serve to tell which object posted and do not
    // keep it alive.
    std::vector<const void*> objects;

private:
    vd::ObserverToken _token;
};

// Makes a container that knows its track but is not yet in the track's contents. The track is set
// last, so the setters before it run on a container that belongs to no track. A KxNote is attached
// whatever the kind, for rests and dynamics as well.
inline std::shared_ptr<KxNoteContainer> makeNote(KxTrack& track, int bar, int beat, int position, int duration,
                                                 int kind = 0, const std::string& name = "C ", int oct = 4) {
    auto c = std::make_shared<KxNoteContainer>();
    c->setNote_noUndo(std::make_shared<KxNote>(name, oct, 100, 0));
    c->setKind(kind);
    c->setBar_noUndo(bar, beat, position, duration);
    c->setTrack(&track);
    return c;
}

// Goes through the track's own addContents, so the track reacts as it does to any addition. The
// returned pointer is to the same container the track received.
inline std::shared_ptr<KxNoteContainer> addNote(KxTrack& track, int bar, int beat, int position, int duration,
                                                int kind = 0, const std::string& name = "C ", int oct = 4) {
    auto c = makeNote(track, bar, beat, position, duration, kind, name, oct);
    track.addContents(c);
    return c;
}

// A mark takes no time, so position and duration are 0. It is set before the container is added,
// so addContents receives it complete.
inline std::shared_ptr<KxNoteContainer> addDynamics(KxTrack& track, int bar, int beat, int mark) {
    auto c = makeNote(track, bar, beat, 0, 0, KxContainer::kDynamics);
    c->setDynamic(mark);
    track.addContents(c);
    return c;
}

// Registers the classes on each call, so a test needs no set-up of its own. An error fails the
// test but does not stop it, and whatever data came back is still returned.
inline std::vector<std::uint8_t> archive(const vd::ArchiveValue& root) {
    registerModelArchiveClasses();
    std::string error;
    auto data = vd::ArchiveWriter::archivedData(root, &error);
    EXPECT_TRUE(error.empty()) << error;
    return data;
}

// Checks nothing itself: the whole result goes back, so that a test can also look at data that
// fails to open.
inline vd::ArchiveReader::Result unarchive(const std::vector<std::uint8_t>& data) {
    registerModelArchiveClasses();
    return vd::ArchiveReader::unarchive(data);
}

// Archives a root made of StoredFields objects, each class name at the
// version given; the classes the stored fields hold keep their own versions.
inline std::vector<std::uint8_t> archiveStored(const std::shared_ptr<StoredFields>& root,
                                               const std::map<std::string, int>& versions) {
    registerModelArchiveClasses();
    std::string error;
    // The version of a class comes from the map by its name, which lets a test write an object in
    // the form of an earlier version.
    auto data = storedArchive(vd::ArchiveValue(root), versions, &error);
    EXPECT_TRUE(error.empty()) << error;
    return data;
}

}  // namespace modeltest
