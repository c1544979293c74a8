#pragma once
// An editable piano-roll row of a note track in a sentence with a document's
// undo manager, for the keyboard and command tests. The row records what its
// keys reach of the note-row actions instead of carrying them out.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ViewsTestSupport.h"
#include "platform/Beep.h"
#include "platform/CapsLock.h"
#include "model/KxSong.h"
#include "views/KxNoteTrackView.h"

namespace viewstest {

// A sentence whose edits run as commands of a song, when one is given.
class SongSentence : public modeltest::FakeSentence {
public:
    using FakeSentence::FakeSentence;
    KxSong* song() const override { return commandSong; }
    KxSong* commandSong = nullptr;
};

class RecordingRow : public KxNoteTrackView {
public:
    using KxNoteTrackView::KxNoteTrackView;
    void createNoteWithShiftKey(bool shift) override { calls.push_back(shift ? "create shift" : "create"); }
    void moveUp() override { calls.push_back("moveUp"); }
    void moveDown() override { calls.push_back("moveDown"); }
    void moveLeft() override { calls.push_back("moveLeft"); }
    void moveRight() override { calls.push_back("moveRight"); }
    void moveUpAndModifySelection() override { calls.push_back("moveUpAndModifySelection"); }
    void moveDownAndModifySelection() override { calls.push_back("moveDownAndModifySelection"); }
    void moveLeftAndModifySelection() override { calls.push_back("moveLeftAndModifySelection"); }
    void moveRightAndModifySelection() override { calls.push_back("moveRightAndModifySelection"); }
    void moveBackwardAndModifySelection() override { calls.push_back("moveBackwardAndModifySelection"); }
    void moveForwardAndModifySelection() override { calls.push_back("moveForwardAndModifySelection"); }
    void deleteBackward() override { calls.push_back("deleteBackward"); }
    void toggleTransport() override { calls.push_back("transport"); }
    std::vector<std::string> calls;
};

// Puts a row on the track as the editor does: the row draws the track in an
// editable piano roll, as wide as the sentence.
inline void attachRow(KxTrackView& row, KxTrack& track, KxSentenceEditorInterface& editor, int numerator,
                      int denominator, int bars) {
    row.setSentenceEdtior(&editor);
    row.setInstrument(&track);
    track.setNoteView(&row);
    row.initEntryContainer();
    row.resize(KxTrackGeometry::sentenceWidth(1, numerator, denominator, bars), int(row.height()));
    track.setNoteDisp(false);
    track.setWriteEnabled(true);
}

// Runs a command as one user action and checks that it made exactly one
// undo step of that name, which brings the state back byte for byte.
// settle() makes what was built so far no user's step.
template <class State, class Settle, class F>
void expectOneUndoStepOf(vd::UndoManager& undo, State state, Settle settle, const std::string& name, F&& command) {
    settle();
    const auto before = state();
    command();
    undo.endUserAction();
    EXPECT_EQ(undo.undoCount(), 1u) << name;
    EXPECT_EQ(undo.undoActionName(), name);
    EXPECT_NE(state(), before) << name << " changed nothing";
    undo.undo();
    EXPECT_EQ(state(), before) << name << " is not undone exactly";
}

// Public: the tables of cases reach the fixture from lambdas.
class EditRowTest : public ::testing::Test {
public:
    void make(int numerator = 4, int denominator = 4, int bars = 4) {
        if (track) track->setNoteView(nullptr);
        sentence = std::make_unique<SongSentence>(true, numerator, denominator, bars);
        track = sentence->addTrack(0);
        editor.shown = sentence.get();
        row = std::make_unique<RecordingRow>();
        attachRow(*row, *track, editor, numerator, denominator, bars);
        settle();
    }
    void SetUp() override {
        vd::CapsLock::setProvider(nullptr);
        vd::CapsLock::setSwitchState(false);
        make();
    }
    void TearDown() override {
        if (track) track->setNoteView(nullptr);
        vd::CapsLock::setSwitchState(false);
    }
    // What was built so far is no user's step.
    void settle() {
        sentence->undo.endUserAction();
        sentence->undo.removeAllActions();
        vd::Beep::resetCount();
    }
    std::shared_ptr<KxNoteContainer> note(int bar, int beat, int position, int duration, int kind = 0,
                                          const std::string& name = "C ", int oct = 5) {
        return modeltest::addNote(*track, bar, beat, position, duration, kind, name, oct);
    }
    void select(const std::vector<std::shared_ptr<KxNoteContainer>>& notes) {
        row->setSelectedContainers({notes.begin(), notes.end()});
    }
    std::vector<std::uint8_t> state() { return modeltest::archive(vd::ArchiveValue(track)); }
    int tick(const KxContainer& c) const { return sentence->convertFrombar(c.bar(), c.beat(), c.position()); }

    template <class F>
    void expectOneUndoStep(const std::string& name, F&& command) {
        expectOneUndoStepOf(sentence->undo, [this] { return state(); }, [this] { settle(); }, name,
                            std::forward<F>(command));
    }

    FakeSentenceEditor editor;
    std::unique_ptr<SongSentence> sentence;
    std::shared_ptr<KxTrack> track;
    std::unique_ptr<RecordingRow> row;
};

}  // namespace viewstest
