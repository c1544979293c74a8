// The sentence editor's commands as the main menu offers them: where each
// item sits, when it is enabled, its check mark and what it does.

#include <QAction>
#include <QComboBox>
#include <QMenu>

#include "EditorTestSupport.h"
#include "app/MyAppDelegate.h"
#include "midi/KxMIDIInput.h"
#include "model/KxPatternContainer.h"
#include "views/KxNoteInspectorInterface.h"

using namespace editortest;

namespace {

class MainMenu : public EditorOnSentence {
protected:
    std::unique_ptr<MyAppDelegate> delegate;
    std::shared_ptr<KxTrack> melody;
    std::shared_ptr<KxNoteContainer> note;

    void SetUp() override {
        EditorTest::SetUp();
        delegate = std::make_unique<MyAppDelegate>();
        auto verse = sentence("Verse", 4, 4, 4);
        melody = addTrack(*verse, 0, 1, "Melody");
        note = addNote(*melody, "C ", 5, 1, 0, 0, 960);
        melody->setNoteDisp(false);
        melody->setWriteEnabled(true);
        openOn(verse);
        if (HasFatalFailure()) return;
        undo()->removeAllActions();
    }
    void TearDown() override {
        KxMIDIInput::sharedInstance().initRecordingBuffer();
        EditorTest::TearDown();
        delegate.reset();
    }
    // The item as the menu shows it now.
    QAction* item(const std::string& name) {
        delegate->validateMenus();
        return delegate->action(name);
    }
    bool enabled(const std::string& name) {
        QAction* a = item(name);
        return a && a->isEnabled();
    }
    static bool holds(QMenu* menu, QAction* a) { return menu && a && menu->actions().contains(a); }
};

// Velocity and pitch bend are submenus of the editor's Notes menu, one item
// per coefficient and per curve, enabled for selected notes of an editable
// piano roll.
TEST_F(MainMenu, VelocityAndPitchBendItemsSetTheSelectedNotes) {
    QMenu* notes = delegate->menu("editorNotes");
    QMenu* velocity = delegate->menu("editorVelocity");
    QMenu* bend = delegate->menu("editorPitchBend");
    ASSERT_TRUE(holds(notes, velocity ? velocity->menuAction() : nullptr));
    ASSERT_TRUE(holds(notes, bend ? bend->menuAction() : nullptr));
    for (int v = 20; v <= 100; v += 10)
        EXPECT_TRUE(holds(velocity, delegate->action("changeVelocityMenu:" + std::to_string(v)))) << v;
    for (int type = 0; type <= 5; ++type)
        EXPECT_TRUE(holds(bend, delegate->action("changePitchBendTypeMenu:" + std::to_string(type)))) << type;

    KxTrackView* row = focus(melody.get());
    ASSERT_TRUE(row);
    EXPECT_FALSE(enabled("changeVelocityMenu:60")) << "nothing selected";
    EXPECT_FALSE(enabled("changePitchBendTypeMenu:3"));
    // As a click selects it: the row brings the notes inspector in line.
    row->selectContainer(note);
    flush();
    ASSERT_TRUE(enabled("changeVelocityMenu:60"));
    item("changeVelocityMenu:60")->trigger();
    EXPECT_EQ(note->vcoeff(), 60);
    ASSERT_TRUE(enabled("changePitchBendTypeMenu:3"));
    item("changePitchBendTypeMenu:3")->trigger();
    EXPECT_EQ(note->pitchBendType(), 3);
    item("changePitchBendTypeMenu:0")->trigger();
    EXPECT_EQ(note->pitchBendType(), 0);

    melody->setWriteEnabled(false);
    flush();
    EXPECT_FALSE(enabled("changeVelocityMenu:60")) << "locked";
    EXPECT_FALSE(enabled("changePitchBendTypeMenu:3"));
}

// A chord-notes row bends no notes: with a pattern selected in its editable
// piano roll, Notes > Pitch Bend stays disabled as the inspector's curve
// pop-up does, while a selected note of a note row enables both.
TEST_F(MainMenu, PitchBendFollowsTheInspectorWithARowFocused) {
    KxTrack* chordNotes = s->chordNotesTrack();
    ASSERT_TRUE(chordNotes);
    chordNotes->setNoteDisp(false);
    chordNotes->setWriteEnabled(true);
    auto pattern = std::make_shared<KxPatternContainer>();
    pattern->setTrack(chordNotes);
    pattern->setKind(KxContainer::kNote);
    pattern->setInGclef(true);
    pattern->setNote_noUndo(std::make_shared<KxNote>("C ", 5, 127, KxNote::kPlain));
    pattern->setBar_noUndo(2, 0, 0, 960);
    chordNotes->addContents(pattern);
    pattern->captureContents();
    const KxNoteInspectorInterface* inspector = KxNoteInspectorInterface::shared();
    ASSERT_TRUE(inspector);

    KxTrackView* row = focus(chordNotes);
    ASSERT_TRUE(row);
    row->selectContainer(pattern);
    flush();
    EXPECT_FALSE(inspector->pitchBendTypePop()->isEnabled());
    EXPECT_FALSE(enabled("changePitchBendTypeMenu:3")) << "a chord-notes row";

    row = focus(melody.get());
    ASSERT_TRUE(row);
    row->selectContainer(note);
    flush();
    EXPECT_TRUE(inspector->pitchBendTypePop()->isEnabled());
    EXPECT_TRUE(enabled("changePitchBendTypeMenu:3")) << "a note row";
}

// Take In Recording puts the MIDI input's last recording into the focused
// note row's track; it waits for a recording with beats, and for an
// editable piano roll.
TEST_F(MainMenu, TakeInRecordingPutsTheLastRecordingIntoTheFocusedTrack) {
    ASSERT_TRUE(holds(delegate->menu("editor"), delegate->action("recordNotes:")));
    melody->setRecordingEnabled(true);
    melody->setChannelForRecording(99);
    focus(melody.get());
    KxMIDIInput& input = KxMIDIInput::sharedInstance();
    ASSERT_TRUE(input.initRecordingBuffer());
    EXPECT_FALSE(enabled("recordNotes:")) << "no recording";

    // A G held over the first two beats of bar 1 on channel 1.
    constexpr std::uint64_t beat = 500'000'000, start = 1'000'000'000;
    for (int i = 0; i <= 4; ++i) input.addRecordingBufferBar(1 + i / 4, i % 4, start + std::uint64_t(i) * beat);
    input.addRecordingBufferNote(67, 0, 100, start, start + 2 * beat);
    ASSERT_TRUE(enabled("recordNotes:"));
    melody->setWriteEnabled(false);
    EXPECT_FALSE(enabled("recordNotes:")) << "locked";
    melody->setWriteEnabled(true);
    melody->setNoteDisp(true);
    EXPECT_FALSE(enabled("recordNotes:")) << "notation";
    // Locking and notation both end the track's recording.
    melody->setNoteDisp(false);
    melody->setRecordingEnabled(true);
    melody->setChannelForRecording(99);

    item("recordNotes:")->trigger();
    flush();
    std::vector<std::pair<int, int>> taken;
    for (const auto& c : melody->contents())
        if (auto* n = dynamic_cast<KxNoteContainer*>(c.get()))
            taken.emplace_back(n->note()->realNoteNumber() + 12 * melody->octShift(), n->noteDuration());
    EXPECT_EQ(taken, (std::vector<std::pair<int, int>>{{67, 960}, {67, 960}})) << "the old C is recorded over";
}

// Show Patterns is checked while the chord-notes row shows its rhythm
// patterns, switches them, and is there only for that row in notation.
TEST_F(MainMenu, ShowPatternsShowsAndSwitchesTheChordNotesRowsPatterns) {
    ASSERT_TRUE(holds(delegate->menu("editor"), delegate->action("modeChange:")));
    QAction* mode = delegate->action("modeChange:");
    ASSERT_TRUE(mode->isCheckable());
    KxTrack* chordNotes = s->chordNotesTrack();
    ASSERT_TRUE(chordNotes);
    chordNotes->setNoteDisp(true);

    focus(melody.get());
    EXPECT_FALSE(enabled("modeChange:")) << "a note row";
    EXPECT_FALSE(mode->isChecked());

    focus(chordNotes);
    const bool before = chordNotes->isPatternDisplay();
    ASSERT_TRUE(enabled("modeChange:"));
    EXPECT_EQ(mode->isChecked(), before);
    mode->trigger();
    flush();
    EXPECT_EQ(chordNotes->isPatternDisplay(), !before);
    item("modeChange:");
    EXPECT_EQ(mode->isChecked(), !before);
    mode->trigger();
    EXPECT_EQ(chordNotes->isPatternDisplay(), before);

    chordNotes->setNoteDisp(false);
    EXPECT_FALSE(enabled("modeChange:")) << "piano roll";
}

}  // namespace
