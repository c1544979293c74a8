/*
 * Drives note, dynamics, tempo, pattern, chord and phrase containers on the tracks of a fake
 * sentence and checks their values, undo, copies, posts and sound. The fixture gives each test a
 * fresh sentence with one track and an empty undo stack. Tests empty that stack again before a
 * step they measure, since canUndo() then tells whether the step registered anything, and
 * endUserAction() closes a group so that one undo() takes back one step. The fakes record calls,
 * and the sentence a fake editor or view shows decides whether setters refresh layout or post.
 */
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "TrackTestSupport.h"
#include "model/KxPhraseContainerBase.h"
#include "platform/UserDefaults.h"

using namespace modeltest;

namespace {

class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        track = sentence.addTrack();
        // Adding the track may leave an undo action behind; with the stack empty, canUndo()
        // answers for the test's own calls.
        sentence.undo.removeAllActions();
    }
    FakeSentence sentence;
    std::shared_ptr<KxTrack> track;
};

TEST_F(ContainerTest, InitialVelocityComesFromTheDefaultsAndRefusesOnlyASilentOne) {
    auto& defaults = vd::UserDefaults::standard();
    defaults.removeObjectForKey("InitialVelocity");
    EXPECT_EQ(KxNoteContainer().vcoeff(), 60) << "the preference's default before it is registered";
    // Stored values of zero or less count as unset and give 60, values from 1 up are taken as they
    // stand, and 150 is cut to the top of 100. The rows 19 and 20 show that no higher minimum
    // applies.
    struct Case {
        int stored, expected;
    } cases[] = {{0, 60}, {-3, 60}, {1, 1}, {19, 19}, {20, 20}, {45, 45}, {150, 100}};
    for (auto k : cases) {
        defaults.setInteger("InitialVelocity", k.stored);
        EXPECT_EQ(KxNoteContainer().vcoeff(), k.expected) << k.stored;
    }
    // The defaults are shared by the whole process: left in place, the stored 150 would give later
    // containers a velocity of 100 instead of 60.
    defaults.removeObjectForKey("InitialVelocity");
    EXPECT_EQ(KxNoteContainer().shift(), -1);
}

TEST_F(ContainerTest, VelocityCoefficientAndPitchBendSetters) {
    auto n = addNote(*track, 1, 0, 0, 960);
    n->setVcoeff(100);
    sentence.undo.removeAllActions();
    n->setVcoeff(100);
    EXPECT_FALSE(sentence.undo.canUndo()) << "an equal value is a no-op";
    // The equality test looks at the raw argument: 150 is not 100, so an action is registered
    // although the clamped result is the 100 already held.
    n->setVcoeff(150);
    EXPECT_EQ(n->vcoeff(), 100);
    EXPECT_TRUE(sentence.undo.canUndo()) << "150 differs from 100, so it registers";

    sentence.undo.removeAllActions();
    // The type setter also fills in length and depth: type 3 brings 20 and 1, and type 0 puts both
    // back to zero.
    n->setPitchBendType(3);
    EXPECT_EQ(std::make_tuple(n->pitchBendLength(), n->pitchBendDepth()), std::make_tuple(20, 1));
    // Closing the group makes each type change an undo step of its own, so the two undos below
    // pass back through type 3 to the start.
    sentence.undo.endUserAction();
    n->setPitchBendType(0);
    EXPECT_EQ(std::make_tuple(n->pitchBendLength(), n->pitchBendDepth()), std::make_tuple(0, 0));
    sentence.undo.endUserAction();
    sentence.undo.undo();
    sentence.undo.undo();
    EXPECT_EQ(std::make_tuple(n->pitchBendType(), n->pitchBendLength(), n->pitchBendDepth()),
              std::make_tuple(0, 0, 0));
}

// A setter takes no value that the reader would refuse: the field stays,
// nothing is registered, and the container still saves.
TEST_F(ContainerTest, SettersRefuseWhatTheReaderRefuses) {
    auto n = addNote(*track, 1, 0, 0, 960);
    auto dynamics = addNote(*track, 1, 1, 0, 0, KxContainer::kDynamics);
    auto tempo = addNote(*track, 1, 2, 0, 0, KxContainer::kTempo);
    // Zero is no valid tempo, so the mark gets a real value first; the later row can then tell a
    // refused 0 from an accepted one.
    tempo->setDynamic(120);
    // Each row pairs a refused call with the getter that would show its effect. The kept value is
    // computed while the array is built, before any setter runs, so rows such as the track number
    // compare against the value from before the call.
    struct Case {
        const char* what;
        std::function<void()> set;
        std::function<int()> get;
        int kept;
    } cases[] = {
        {"accent 3", [&] { n->setAccent(3); }, [&] { return n->accent(); }, 0},
        {"accent -1", [&] { n->setAccent(-1); }, [&] { return n->accent(); }, 0},
        {"tie 4", [&] { n->setTie(4); }, [&] { return n->tie(); }, 0},
        {"slur 4", [&] { n->setSlur(4); }, [&] { return n->slur(); }, 0},
        {"triplet -1", [&] { n->setTriplet(-1); }, [&] { return n->triplet(); }, 0},
        {"beam 4", [&] { n->setBalken(4); }, [&] { return n->balken(); }, 0},
        {"part 2", [&] { n->setPart(2); }, [&] { return n->part(); }, 0},
        {"kind 99", [&] { n->setKind(99); }, [&] { return n->kind(); }, KxContainer::kNote},
        {"bend length 101", [&] { n->setPitchBendLength(101); }, [&] { return int(n->pitchBendLength()); }, 0},
        {"program 128", [&] { n->setPrgChange(128, 0, 0); }, [&] { return int(n->prgChange()); }, 0},
        {"dynamics mark 10", [&] { dynamics->setDynamic(10); }, [&] { return dynamics->dynamic(); }, 0},
        {"tempo 0", [&] { tempo->setDynamic(0); }, [&] { return tempo->dynamic(); }, 120},
        {"track part 32", [&] { track->setTrackNo(32); }, [&] { return track->trackNo(); }, track->trackNo()},
        {"octave shift 11", [&] { track->setOctShift(11); }, [&] { return track->octShift(); }, 0},
        {"staff type 4", [&] { track->setStaffType(4, false); }, [&] { return track->staffType(); },
         track->staffType()},
        {"staff type 0", [&] { track->setStaffType(0, false); }, [&] { return track->staffType(); },
         track->staffType()},
        {"view type 4", [&] { track->setViewType(4); }, [&] { return track->viewType(); }, track->viewType()},
        {"view type -1", [&] { track->setViewType(-1); }, [&] { return track->viewType(); }, track->viewType()},
        {"key shift of one character", [&] { track->setKeyShift(std::string("C")); },
         [&] { return int(track->keyShift().value_or("").size()); }, int(track->keyShift().value_or("").size())},
    };
    sentence.undo.removeAllActions();
    for (const auto& c : cases) {
        c.set();
        EXPECT_EQ(c.get(), c.kept) << c.what;
    }
    EXPECT_FALSE(sentence.undo.canUndo());
    for (const auto& c : {n, dynamics, tempo}) EXPECT_EQ(c->archiveFault(), "");
    EXPECT_EQ(track->archiveFault(), "");
    // The ends of each range are taken.
    n->setAccent(2);
    n->setTie(3);
    n->setPart(1);
    // A dynamics mark runs from 0 to 9: 10 was refused above and 9 is accepted here.
    dynamics->setDynamic(9);
    EXPECT_EQ(std::make_tuple(n->accent(), n->tie(), n->part(), dynamics->dynamic()), std::make_tuple(2, 3, 1, 9));
}

// A kind change brings a value the new kind cannot hold to the nearest one
// it can, so the container still saves and opens; one undo gives back both
// the kind and the value, and redo both again.
TEST_F(ContainerTest, KindChangeBringsTheValueIntoTheNewKindsRange) {
    constexpr int kVolume = 13;  // a controller message
    // The value sits in one field whose range depends on the kind: 0 to 9 for a dynamics mark, at
    // least 1 for a tempo, and wide enough for 42 or -5 on a note. So 42 becomes mark 9, -40
    // becomes tempo 1, and a tempo of 120 becomes mark 9, while values already in range pass
    // unchanged.
    struct Case {
        const char* what;
        int kind, value, newKind, expected;
    } cases[] = {
        {"mark 42 of a note", KxContainer::kNote, 42, KxContainer::kDynamics, 9},
        {"mark -5 of a note", KxContainer::kNote, -5, KxContainer::kDynamics, 0},
        {"a mark in range stays", KxContainer::kNote, 4, KxContainer::kDynamics, 4},
        {"tempo 0 of a rest", KxContainer::kRest, 0, KxContainer::kTempo, 1},
        {"tempo -40 of a message", kVolume, -40, KxContainer::kTempo, 1},
        {"a tempo in range stays", KxContainer::kNote, 200, KxContainer::kTempo, 200},
        {"a tempo becomes a mark", KxContainer::kTempo, 120, KxContainer::kDynamics, 9},
        {"a mark becomes a message", KxContainer::kDynamics, 3, kVolume, 3},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        auto c = makeNote(*track, 1, 0, 0, 960, k.kind);
        // The value is set under the old kind, which accepts it. The ASSERT below makes sure the
        // kind change starts from the row's value.
        c->setDynamic(k.value);
        ASSERT_EQ(c->dynamic(), k.value);
        sentence.undo.removeAllActions();
        c->setKind(k.newKind);
        sentence.undo.endUserAction();
        EXPECT_EQ(std::make_tuple(c->kind(), c->dynamic()), std::make_tuple(k.newKind, k.expected));
        EXPECT_EQ(c->archiveFault(), "");
        // A round trip through the archive proves that the reader takes the adjusted value. The
        // copy that is written carries no track, so the container goes in without its sentence.
        const auto read = unarchive(archive(vd::ArchiveValue(c->copy())));
        ASSERT_TRUE(read.ok()) << read.error;
        const auto back = read.root.objectAs<KxNoteContainer>();
        ASSERT_TRUE(back);
        EXPECT_EQ(std::make_tuple(back->kind(), back->dynamic()), std::make_tuple(k.newKind, k.expected));

        sentence.undo.undo();
        EXPECT_EQ(std::make_tuple(c->kind(), c->dynamic()), std::make_tuple(k.kind, k.value));
        sentence.undo.redo();
        EXPECT_EQ(std::make_tuple(c->kind(), c->dynamic()), std::make_tuple(k.newKind, k.expected));
    }
}

TEST_F(ContainerTest, SmallOperations) {
    auto n = addNote(*track, 1, 0, 0, 960);
    EXPECT_EQ(n->sysExString(), "");
    n->setSysExData(KxNoteContainer::Bytes{0x43, 0x10, 0x4C});
    EXPECT_EQ(n->sysExString(), "43104C");

    // The drag handle of a note is the last 4 units of its width at full height: the right edge is
    // 10 + 30 = 40, so the handle starts at 36. A dynamics mark gives an empty rectangle.
    n->setBounds({10, 20, 30, 6});
    EXPECT_EQ(n->draggingRect(), (vd::Rect{36, 20, 4, 6}));
    auto dyn = addDynamics(*track, 1, 0, 4);
    dyn->setBounds({10, 20, 20, 6});
    EXPECT_EQ(dyn->draggingRect(), vd::Rect{});

    EXPECT_EQ(dyn->positionCompare(n.get()), -1) << "at one tick the larger kind comes first";
    EXPECT_EQ(n->positionCompare(dyn.get()), 1);
    EXPECT_EQ(n->positionCompare(nullptr), 0);
    auto later = addNote(*track, 1, 0, 1, 10, 0, "G ", 5);
    EXPECT_EQ(later->positionCompare(dyn.get()), 1);
    // Pitch is compared on its own here: this note starts after n, yet the result of -1 places it
    // first.
    EXPECT_EQ(later->noteNumberDescendingCompare(n.get()), -1);
}

TEST_F(ContainerTest, ClefHalfFollowsTheNoteOnlyWhileTheRowShowsASentence) {
    FakeTrackView view;
    track->setNoteView(&view);
    auto n = addNote(*track, 1, 0, 0, 960, 0, "C ", 2);
    // The same low D is set twice, as a new note object each time, so the two results differ only
    // by whether a sentence is shown.
    n->setNote(std::make_shared<KxNote>("D ", 2, 100, 0));
    EXPECT_TRUE(n->inGclef()) << "no editor shows the sentence";
    view.shown = &sentence;
    n->setNote(std::make_shared<KxNote>("D ", 2, 100, 0));
    EXPECT_FALSE(n->inGclef());
    EXPECT_EQ(n->bounds(), view.convertRect(n.get()));
    n->setBar(2, 1, 0, 480);
    EXPECT_EQ(n->bounds(), view.convertRect(n.get()));
}

TEST_F(ContainerTest, CopiesShareNothingMutable) {
    auto n = addNote(*track, 2, 1, 120, 480, 0, "F#", 4);
    n->setVcoeff(70);
    n->setTie(1);
    n->setSysExData(KxNoteContainer::Bytes{1, 2});
    n->setPrgChange(5, 6, 7);
    n->setShift(1);
    auto c = std::static_pointer_cast<KxNoteContainer>(n->copy());
    EXPECT_EQ(c->track(), nullptr);
    EXPECT_NE(c->note(), n->note());
    EXPECT_EQ(c->note()->realNoteNumber(), n->note()->realNoteNumber());
    EXPECT_EQ(std::make_tuple(c->bar(), c->beat(), c->position(), c->noteDuration(), c->vcoeff(), c->tie()),
              std::make_tuple(2, 1, 120, 480, 70, 1));
    EXPECT_EQ(c->sysExData(), n->sysExData());
    EXPECT_EQ(c->prgChange(), 5);
    EXPECT_EQ(c->shift(), -1) << "layout caches start afresh";
    // Writing through the copy's note is the real proof of a deep copy: the original must keep its
    // velocity of 100.
    c->note()->setVelocity(1);
    EXPECT_EQ(n->note()->velocity(), 100);

    auto pattern = std::make_shared<KxPatternContainer>();
    pattern->setNotes({std::make_shared<KxNote>("E ", 4, 127, 2)});
    auto pcopy = std::static_pointer_cast<KxPatternContainer>(pattern->copy());
    ASSERT_EQ(pcopy->containerClass(), KxContainerClass::Pattern);
    ASSERT_EQ(pcopy->notes().size(), 1u);
    EXPECT_NE(pcopy->notes()[0], pattern->notes()[0]);

    // The chord container's own example: transposing a copy used to move the
    // original's chord too.
    auto chord = std::make_shared<KxChordContainer>();
    chord->setChord(std::make_shared<KxChord>(" 0-I", "C "));
    chord->setBar_noUndo(1, 0, 0, 3840);
    auto chordCopy = std::static_pointer_cast<KxChordContainer>(chord->copy());
    EXPECT_NE(chordCopy->chord(), chord->chord());
    EXPECT_EQ(chordCopy->sentence(), nullptr);
    const std::string before = chord->chord()->rootKey();
    chordCopy->transpose(7, "C ", "G ");
    EXPECT_EQ(chord->chord()->rootKey(), before);
    EXPECT_NE(chordCopy->chord()->rootKey(), before);
}

TEST_F(ContainerTest, ChordContainerAnnouncesChangesOnlyWhileTheEditorShowsASentence) {
    FakeEditor editor;
    sentence.editor = &editor;
    auto c = std::make_shared<KxChordContainer>();
    c->setSentence(&sentence);
    c->setBar_noUndo(1, 0, 0, 3840);
    EXPECT_EQ(std::make_tuple(c->part(), c->inGclef(), c->kind()), std::make_tuple(0, true, 0));
    PostRecorder containerPosts(kContainerDidChangeNotification), chordPosts(kChordDidChangeNotification);

    auto chord = std::make_shared<KxChord>(" 0-I", "C ");
    // Nothing is on screen yet: the chord is stored without a container post, a key change is
    // dropped, and a selection step does not reach the strip.
    c->setChord(chord);
    EXPECT_TRUE(containerPosts.objects.empty());
    c->setRootKey("G ");
    EXPECT_EQ(chord->rootKey(), "C ") << "without a shown sentence the key stays";
    c->selectChange(1);
    EXPECT_TRUE(editor.strip.calls.empty());

    editor.shown = &sentence;
    sentence.undo.removeAllActions();
    // setChord() does not skip a chord it already holds: the same one registers an undo action and
    // posts, unlike setVcoeff() with an equal value.
    c->setChord(chord);  // the same chord again
    EXPECT_TRUE(sentence.undo.canUndo());
    // The two posts name different objects: the container post carries the editor's strip, the
    // chord post the container itself. An observer that filters by object must use the matching
    // one.
    EXPECT_EQ(containerPosts.objects, std::vector<const void*>{&editor.strip});
    EXPECT_EQ(chordPosts.objects, std::vector<const void*>{c.get()});
    c->setRootKey("G ");
    EXPECT_EQ(chord->rootKey(), "G ");
    EXPECT_EQ(containerPosts.objects.size(), 1u) << "a key change posts ChordDidChange only";
    EXPECT_EQ(chordPosts.objects.size(), 2u);
    c->selectChange(1);
    c->selectChange(-1);
    EXPECT_EQ(editor.strip.calls, (Calls{"invalidate", "forwardSelect", "backwardSelect"}));

    sentence.undo.removeAllActions();
    // Bar, beat, position and duration change together, so one undo has to restore all four.
    // Emptying the stack first keeps the chord and key changes out of it.
    c->setBar(2, 1, 240, 960);
    sentence.undo.endUserAction();
    sentence.undo.undo();
    EXPECT_EQ(std::make_tuple(c->bar(), c->beat(), c->position(), c->noteDuration()), std::make_tuple(1, 0, 0, 3840));
}

TEST_F(ContainerTest, ClickToHearSendsEachPitchOnceAndEndsIt) {
    FakeAudition out;
    sentence.info->setProg(12, 0);
    auto n = addNote(*track, 1, 0, 0, 960, 0, "C ", 4);
    // The octave shift does not reach the sounding pitch: C 4 still goes out as 60.
    track->setOctShift(1);
    n->clickNoteOnAtBar(1, 0, 0);
    const std::string volume = "volume " + std::to_string(track->vol());
    EXPECT_EQ(out.calls, (Calls{"reset", "program 12", volume, "expression 88", "notes 60/-1"}));
    out.calls.clear();
    // The track remembers which pitches sound. Pitch 60 is still on, so this click repeats the
    // program and controller calls but sends no notes, which would start the pitch a second time.
    n->clickNoteOnAtBar(1, 0, 0);
    EXPECT_EQ(out.calls, (Calls{"reset", "program 12", volume, "expression 88"}));
    out.calls.clear();
    // A note goes out with -1 when it starts and 0 when it ends. Ending it also clears the track's
    // mark for that pitch.
    n->clickNoteOff();
    EXPECT_EQ(out.calls, (Calls{"notes 60/0"}));
    EXPECT_FALSE(track->isNoteOn(60));

    out.calls.clear();
    auto mark = addDynamics(*track, 1, 0, 2);
    mark->clickNoteOnAtBar(1, 0, 0);
    EXPECT_TRUE(out.calls.empty()) << "only notes sound";
}

TEST_F(ContainerTest, PatternNotesComeFromTheChordInForce) {
    sentence.makeChordTrack({" 0-I", "", " 0-V7"});
    auto expert = sentence.addTrack(2);
    // Puts an empty pattern slot on the expert track. The slot needs its track as well as its bar,
    // because the chord is looked up through the track's sentence.
    auto slot = [&](int bar) {
        auto p = std::make_shared<KxPatternContainer>();
        p->setBar_noUndo(bar, 0, 0, 960);
        p->setTrack(expert.get());
        expert->addContents(p);
        return p;
    };
    auto onI = slot(1), onEmpty = slot(2), onV = slot(3), beyond = slot(5);

    std::vector<std::shared_ptr<KxNote>> voicing;
    // The expected voicing is taken from the chord itself, so no pitch is fixed here. It needs
    // more than one note for something to remain once the bass is dropped.
    static_cast<KxChordContainer&>(*sentence.chords->contents().at(0)).chord()->componentKxNotes(voicing);
    ASSERT_GT(voicing.size(), 1u);
    auto notes = expert->capturePatternNotes(onI.get());
    ASSERT_TRUE(notes);
    ASSERT_EQ(notes->size(), voicing.size() - 1) << "the bass is dropped";
    for (std::size_t i = 0; i < notes->size(); ++i)
        EXPECT_EQ((*notes)[i]->realNoteNumber(), voicing[i + 1]->realNoteNumber());
    // No result, as opposed to an empty list, is the answer for an empty chord container, a bar
    // past the last chord and a container that is not a pattern slot.
    EXPECT_FALSE(expert->capturePatternNotes(onEmpty.get())) << "the chord container there holds no chord";
    EXPECT_FALSE(expert->capturePatternNotes(beyond.get()));
    EXPECT_FALSE(expert->capturePatternNotes(addNote(*expert, 1, 1, 0, 960).get())) << "only pattern slots";

    expert->recapturePatternContainer();
    EXPECT_EQ(onI->notes().size(), notes->size());
    EXPECT_TRUE(onEmpty->notes().empty());
    EXPECT_FALSE(onV->notes().empty());

    // Other view types are derived by their row, not here.
    auto chordNotes = sentence.addTrack(1);
    auto p = std::make_shared<KxPatternContainer>();
    p->setBar_noUndo(1, 0, 0, 960);
    p->setTrack(chordNotes.get());
    chordNotes->addContents(p);
    chordNotes->recapturePatternContainer();
    EXPECT_TRUE(p->notes().empty());

    // A sentence without a chord track gives no notes.
    FakeSentence bare;
    auto t = bare.addTrack(2);
    p->setTrack(t.get());
    EXPECT_FALSE(t->capturePatternNotes(p.get()));
}

TEST_F(ContainerTest, PatternClickSoundsOnlyPitchesNotYetSounding) {
    FakeAudition out;
    auto p = std::make_shared<KxPatternContainer>();
    p->setBar_noUndo(1, 0, 0, 960);
    p->setTrack(track.get());
    p->setNotes({std::make_shared<KxNote>("E ", 4, 127, 2), std::make_shared<KxNote>("G ", 4, 127, 2)});
    track->addContents(p);
    p->clickNoteOnAtBar(1, 0, 0);
    // The four calls are program, volume, expression and a single notes call that holds both
    // pitches, E as 64 and G as 67.
    ASSERT_EQ(out.calls.size(), 4u);
    EXPECT_EQ(out.calls.front().rfind("program", 0), 0u) << "no controller reset for a pattern";
    EXPECT_EQ(out.calls.back(), "notes 64/-1 67/-1");
    out.calls.clear();
    p->clickNoteOnAtBar(1, 0, 0);
    EXPECT_EQ(out.calls.size(), 3u) << "all pitches sounding: program, volume and expression only";
    out.calls.clear();
    p->clickNoteOff();
    EXPECT_EQ(out.calls, (Calls{"notes 64/0 67/0"}));
}

// A phrase container with a fixed rendering, for the flattening on export.
class RenderedPhraseContainer : public KxPhraseContainerBase {
public:
    std::shared_ptr<KxPhraseProtocol> phrase() const override { return nullptr; }
    const Rendered& capturedContents() const override { return rendered; }
    // The position is ignored, and a beat with nothing on it gives an empty list rather than no
    // value.
    std::optional<Rendered> contentsInBar(int bar, int beat, int) const override {
        Rendered out;
        for (const auto& r : rendered)
            if (r->bar() == bar && r->beat() == beat) out.push_back(r);
        return out;
    }
    Rendered rendered;
};

TEST_F(ContainerTest, ExportFlattensPhraseContainersIntoNotesOfTheChordInForce) {
    sentence.makeChordTrack({" 0-I", " 0-IV"});
    auto expert = sentence.addTrack(2);
    auto before = addNote(*expert, 1, 0, 0, 960, 0, "C ", 5);
    auto phrase = std::make_shared<RenderedPhraseContainer>();
    phrase->setBar_noUndo(1, 1, 0, 3 * 960);
    phrase->setTrack(expert.get());
    auto slot = std::make_shared<KxPatternContainer>();
    slot->setBar_noUndo(1, 2, 0, 480);
    slot->setVcoeff(55);
    slot->setTrack(expert.get());
    // The rendered note and the slot are never added to the track; they reach the export only
    // through the phrase's rendering.
    auto rendered = makeNote(*expert, 1, 1, 0, 240, 0, "D ", 3);
    phrase->rendered = {rendered, slot};
    expert->addContents(phrase);
    sentence.undo.removeAllActions();

    // Flattening keeps plain notes as the same objects, puts the phrase's rendering in place of
    // the phrase, and turns the pattern slot inside it into one note per chord voice.
    auto flat = expert->captureContents(expert->contents());
    const auto voices = expert->capturePatternNotes(slot.get());
    ASSERT_TRUE(voices);
    ASSERT_EQ(flat.size(), 2 + voices->size());
    EXPECT_EQ(flat[0], before);
    EXPECT_EQ(flat[1], rendered);
    for (std::size_t i = 2; i < flat.size(); ++i) {
        // The voice notes take their place, velocity 55 and duration 480 from the slot, and come
        // out as plain notes with accent 2.
        auto& n = static_cast<KxNoteContainer&>(*flat[i]);
        EXPECT_EQ(std::make_tuple(n.bar(), n.beat(), n.kind(), n.accent(), n.vcoeff(), n.noteDuration()),
                  std::make_tuple(1, 2, 0, 2, 55, 480));
        EXPECT_EQ(n.track(), expert.get());
    }
    EXPECT_EQ(expert->contents().size(), 2u) << "the track itself is unchanged";
    EXPECT_FALSE(sentence.undo.canUndo());
}

}  // namespace
