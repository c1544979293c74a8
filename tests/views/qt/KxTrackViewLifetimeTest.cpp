// A row and its track's lifetime: a row lets its track go as soon as the
// track leaves the shown sentence, before the editor lays out again, so no
// later notification reaches a track an undo took out and a cleared redo
// stack freed; and a row follows the chords of its own sentence only.

#include <gtest/gtest.h>

#include <functional>

#include "RowEditTestSupport.h"
#include "model/KxChordContainer.h"
#include "model/KxPatternContainer.h"
#include "model/ModelNotifications.h"
#include "platform/NotificationCenter.h"
#include "tests/model/SentenceTestSupport.h"
#include "theory/KxChord.h"
#include "views/KxChordNoteView.h"
#include "views/KxExpertTrackView.h"
#include "views/KxRhythmTrackView.h"

namespace {

using modeltest::FakeDocument;
using viewstest::FakeSentenceEditor;

// A pattern block that counts its renderings.
class CountingPattern : public KxPatternContainer {
public:
    void captureContents() override { ++captures; }
    int captures = 0;
};

class RowLifetime : public ::testing::Test {
protected:
    void SetUp() override { registerModelArchiveClasses(); }
    std::shared_ptr<KxSentence> sentence(const std::vector<std::string>& chords) {
        auto s = std::make_shared<KxSentence>("C ", 0, 4, 4, int(chords.size()));
        s->setDocument(&doc);
        KxTrack& t = *s->chordTrack();
        for (std::size_t i = 0; i < chords.size() && i < t.contents().size(); ++i)
            static_cast<KxChordContainer&>(*t.contents()[i]).setChord(std::make_shared<KxChord>(chords[i], "C "));
        doc.undo.endUserAction();
        doc.undo.removeAllActions();
        return s;
    }
    // A track added as the instrument sheet adds it, and a row on it as the
    // editor lays it out: one undo step.
    std::shared_ptr<KxTrack> addTrack(KxSentence& s, int viewType, KxTrackView& row) {
        auto t = std::make_shared<KxTrack>();
        t->setSentence(&s);
        t->setViewType(viewType);
        t->initTrack();
        s.addInstrument(t, s.instruments().back());
        viewstest::attachRow(row, *t, editor, 4, 4, s.noOfBars());
        doc.undo.endUserAction();
        return t;
    }

    FakeDocument doc;
    FakeSentenceEditor editor;
};

struct RowKind {
    const char* name;
    int viewType;
    std::function<std::unique_ptr<KxTrackView>()> make;
};

const RowKind kRowKinds[] = {
    {"note row", 0, [] { return std::make_unique<KxNoteTrackView>(); }},
    {"chord-note row", 1, [] { return std::make_unique<KxChordNoteView>(); }},
    {"expert row", 2, [] { return std::make_unique<KxExpertTrackView>(); }},
    {"rhythm row", 3, [] { return std::make_unique<KxRhythmTrackView>(); }},
};

// An undo takes the added track out, a later edit clears the redo stack and
// frees it, then inserted bars make the chord track post its change: the
// row, not laid out again, must not read the freed track (the sanitizer
// build saw the expert row read it).
TEST_F(RowLifetime, ARowLetsGoOfATrackAnUndoTookOutBeforeAnEditFreesIt) {
    for (const RowKind& kind : kRowKinds) {
        SCOPED_TRACE(kind.name);
        auto s = sentence({"C", "F", "G", "C"});
        editor.shown = s.get();
        auto row = kind.make();
        auto track = addTrack(*s, kind.viewType, *row);
        ASSERT_EQ(row->instrument(), track.get());

        doc.undo.undo();
        EXPECT_EQ(row->instrument(), nullptr) << "the track left the shown sentence";
        EXPECT_EQ(track->noteView(), nullptr);
        const std::weak_ptr<KxTrack> gone = track;
        track.reset();
        s->setTempo(s->tempo() + 1);  // clears the redo stack that held the track
        doc.undo.endUserAction();
        ASSERT_TRUE(gone.expired());
        modeltest::insertBars(*s, 1, 2);
        doc.undo.endUserAction();
        EXPECT_EQ(row->instrument(), nullptr);
        editor.shown = nullptr;
    }
}

// The same for a track freed while the row still holds it, as a list
// replaced without notice: the row tells from the track's own lifetime.
TEST_F(RowLifetime, ARowWhoseTrackWasFreedUnannouncedLetsItGoOnTheNextChordChange) {
    auto s = sentence({"C", "F", "G", "C"});
    editor.shown = s.get();
    auto row = std::make_unique<KxExpertTrackView>();
    auto track = addTrack(*s, 2, *row);
    auto tracks = s->instruments();
    tracks.pop_back();
    s->setInstruments(tracks);  // no notification
    doc.undo.endUserAction();
    doc.undo.removeAllActions();
    track.reset();
    static_cast<KxChordContainer&>(*s->chordTrack()->contents()[1]).setChord(std::make_shared<KxChord>("Am", "C "));
    vd::NotificationCenter::defaultCenter().post(kChordDidChangeNotification, s->chordTrack()->contents()[1].get());
    EXPECT_EQ(row->instrument(), nullptr);
}

// A chord change of another sentence (another window, a pasted copy) does
// not re-render a row; one of the row's own sentence re-renders its bar.
TEST_F(RowLifetime, ARowFollowsTheChordsOfItsOwnSentenceOnly) {
    auto a = sentence({"C", "F", "G", "C"});
    auto b = sentence({"C", "F", "G", "C"});
    editor.shown = a.get();
    auto row = std::make_unique<KxExpertTrackView>();
    auto track = addTrack(*a, 2, *row);
    auto p = std::make_shared<CountingPattern>();
    p->setTrack(track.get());
    p->setBar_noUndo(2, 0, 0, 3840);
    p->setNote_noUndo(std::make_shared<KxNote>("C ", 4, 100, 0));
    track->addContents(p);
    p->captures = 0;
    auto& center = vd::NotificationCenter::defaultCenter();
    int other = 0;
    for (const void* sender : {static_cast<const void*>(b->chordTrack()->contents()[1].get()),
                               static_cast<const void*>(&other)})
        center.post(kChordDidChangeNotification, sender);
    EXPECT_EQ(p->captures, 0);
    center.post(kChordDidChangeNotification, a->chordTrack()->contents()[1].get());
    EXPECT_EQ(p->captures, 1);
    center.post(kChordDidChangeNotification, nullptr);
    EXPECT_EQ(p->captures, 2) << "null stands for every chord";
    track->setNoteView(nullptr);
}

}  // namespace
