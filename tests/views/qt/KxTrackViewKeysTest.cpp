/*
 * Sends key presses to a row and checks which action they reach, then what keys and calls do to
 * notes, dynamics marks, messages, the entry note, the edit lock and the context menu. The row
 * records its actions in calls, which is cleared before a press that is to be judged, and Caps
 * Lock is set through a switch in the code. The help page is checked by probing: keyboard() lists
 * presses, nameOf() names those the row keeps, keysListedIn() reads the names on the page, and the
 * two sets must match.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <set>

#include "RowEditTestSupport.h"
#include "views/KxClefTrackView.h"

using namespace modeltest;
using namespace viewstest;

namespace {

using Calls = std::vector<std::string>;

// One row serves the whole loop, so the edit lock, Caps Lock and calls are set anew for each case.
TEST_F(EditRowTest, KeysReachTheirActionsUnderTheirConditions) {
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool capsLock;
        bool editable;
        Calls calls;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier;
    // Shift with the comma key is given both as Key_Comma and as Key_Less, because a keyboard may
    // report either. Space and Delete reach their actions on a locked row too, while Return and u
    // do not.
    const Case cases[] = {
        {"Return with Caps Lock", Qt::Key_Return, none, true, true, {"create"}},
        {"Shift-Return with Caps Lock", Qt::Key_Return, shift, true, true, {"create shift"}},
        {"Return without Caps Lock", Qt::Key_Return, none, false, true, {}},
        {"Return on a locked row", Qt::Key_Return, none, true, false, {}},
        {"u", Qt::Key_U, none, false, true, {"moveUp"}},
        {"D", Qt::Key_D, shift, false, true, {"moveDown"}},
        {"u on a locked row", Qt::Key_U, none, false, false, {}},
        {",", Qt::Key_Comma, none, false, true, {"moveLeft"}},
        {"Shift-,", Qt::Key_Comma, shift, false, true, {"moveBackwardAndModifySelection"}},
        {"<", Qt::Key_Less, shift, false, true, {"moveBackwardAndModifySelection"}},
        {".", Qt::Key_Period, none, false, true, {"moveRight"}},
        {">", Qt::Key_Greater, shift, false, true, {"moveForwardAndModifySelection"}},
        {"space", Qt::Key_Space, none, false, true, {"transport"}},
        {"space on a locked row", Qt::Key_Space, none, false, false, {"transport"}},
        {"Up", Qt::Key_Up, none, false, true, {"moveUp"}},
        {"Shift-Down", Qt::Key_Down, shift, false, true, {"moveDownAndModifySelection"}},
        {"Left", Qt::Key_Left, none, false, true, {"moveLeft"}},
        {"Shift-Right", Qt::Key_Right, shift, false, true, {"moveRightAndModifySelection"}},
        {"Backspace", Qt::Key_Backspace, none, false, true, {"deleteBackward"}},
        {"Delete", Qt::Key_Delete, none, false, false, {"deleteBackward"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        track->setWriteEnabled(c.editable);
        vd::CapsLock::setSwitchState(c.capsLock);
        row->calls.clear();
        // keyClick sends the press and the release, so an action that answered both would be
        // recorded twice.
        QTest::keyClick(row.get(), c.key, c.modifiers);
        EXPECT_EQ(row->calls, c.calls);
        EXPECT_EQ(row->withCapsLockKey(), c.capsLock);
    }
}

TEST_F(EditRowTest, KeysOutsideTheMapGoOnToTheParent) {
    // A new QKeyEvent counts as accepted, so false here means that the row ignored it, and an
    // ignored key is what Qt offers to the parent.
    QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    row->keyDown(&x);
    EXPECT_FALSE(x.isAccepted());
    QKeyEvent u(QEvent::KeyPress, Qt::Key_U, Qt::NoModifier, "u");
    row->keyDown(&u);
    EXPECT_TRUE(u.isAccepted());
    // A map key whose condition fails is swallowed all the same.
    track->setNoteDisp(true);
    QKeyEvent c(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, "c");
    row->keyDown(&c);
    EXPECT_TRUE(c.isAccepted());
}

// ---- The keyboard help page ----

struct Press {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString text;
};

// What a keyboard may send a row: each printable character as typed (Shift
// for capitals and the shifted symbols of a US keyboard), Ctrl with each
// letter, and the editing keys alone and with Shift. Tab is the window's,
// and Alt goes to the menus first.
std::vector<Press> keyboard() {
    std::vector<Press> presses;
    const QString shifted = QStringLiteral("~!@#$%^&*()_+{}|:\"<>?");
    // 0x20 to 0x7e are the printable ASCII characters.
    for (char16_t ch = 0x20; ch < 0x7f; ++ch) {
        const QChar c(ch);
        // Qt's key codes for ASCII symbols equal the characters, but both cases of a letter share
        // one code, so a and A both become Key_A.
        const Qt::Key key = c.isLetter() ? Qt::Key(Qt::Key_A + (c.toUpper().unicode() - 'A')) : Qt::Key(ch);
        presses.push_back({key, c.isUpper() || shifted.contains(c) ? Qt::ShiftModifier : Qt::NoModifier, QString(c)});
    }
    // Ctrl with a letter types the control characters 1 to 26: A gives 1 and M gives 13, which is
    // the carriage return.
    for (char16_t i = 0; i < 26; ++i) presses.push_back({Qt::Key(Qt::Key_A + i), Qt::ControlModifier, QString(QChar(i + 1))});
    const std::pair<Qt::Key, const char*> editing[] = {
        {Qt::Key_Return, "\r"}, {Qt::Key_Enter, "\r"}, {Qt::Key_Backspace, "\b"}, {Qt::Key_Delete, "\x7f"},
        {Qt::Key_Escape, "\x1b"}, {Qt::Key_Insert, ""},   {Qt::Key_Home, ""},         {Qt::Key_End, ""},
        {Qt::Key_PageUp, ""},     {Qt::Key_PageDown, ""}, {Qt::Key_Up, ""},          {Qt::Key_Down, ""},
        {Qt::Key_Left, ""},       {Qt::Key_Right, ""},    {Qt::Key_F2, ""},          {Qt::Key_F5, ""},
    };
    // Each key goes in twice, plain and with Shift. Enter also gets the keypad modifier, which
    // sets it apart from Return.
    for (const auto& [key, text] : editing)
        for (Qt::KeyboardModifiers m : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)})
            presses.push_back({key, key == Qt::Key_Enter ? m | Qt::KeypadModifier : m, QString::fromLatin1(text)});
    return presses;
}

// A key as the help page writes it.
std::string nameOf(const Press& p) {
    const bool shift = p.modifiers & Qt::ShiftModifier;
    // The keypad's Enter and Ctrl+M type the character of Return.
    if (p.text == QStringLiteral("\r")) return shift ? "Shift+Return" : "Return";
    if (p.modifiers & Qt::ControlModifier) return "Ctrl+" + QKeySequence(p.key).toString().toStdString();
    if (p.text.size() == 1 && p.text[0].isPrint()) {
        const QChar c = p.text[0];
        if (c == ' ') return "Space";
        // A capital is named by its key with Shift, as in Shift+U, but a shifted symbol goes by
        // the symbol alone, so Shift with the comma key is just the less-than sign.
        if (c.isLetter()) return shift ? "Shift+" + QString(c.toUpper()).toStdString() : QString(c.toLower()).toStdString();
        return QString(c).toStdString();
    }
    // Delete is written out because QKeySequence shortens it to Del.
    const QString name = p.key == Qt::Key_Delete ? QStringLiteral("Delete") : QKeySequence(p.key).toString();
    return (shift ? "Shift+" : "") + name.toStdString();
}

// The keys (inside <kbd>) that the help page lists in a section.
std::set<std::string> keysListedIn(const QString& heading) {
    QFile file(QStringLiteral(VERDANTO_RESOURCES "/help/keyboardCommands.html"));
    // A page that cannot be read gives an empty set, as does a missing heading, and the comparison
    // with the row's keys then fails.
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QString page = QString::fromUtf8(file.readAll());
    // The bracket before and the closing tag after the heading keep the same words in running text
    // from matching.
    const qsizetype start = page.indexOf(">" + heading + "</h");
    if (start < 0) return {};
    // The search starts at the end of the section's own opening tag, so it finds the next heading
    // and not this one. If there is none, the length -1 makes mid() take the rest of the page.
    const qsizetype end = page.indexOf(QRegularExpression("<h[23]"), start);
    const QString section = page.mid(start, end < 0 ? -1 : end - start);
    std::set<std::string> keys;
    // The lazy match ends at the nearest closing tag; a greedy one would swallow several keys at
    // once.
    QRegularExpression kbd("<kbd>(.*?)</kbd>");
    for (auto it = kbd.globalMatch(section); it.hasNext();) {
        QString key = it.next().captured(1);
        // The ampersand is decoded last, so that text which was escaped twice is not decoded
        // twice.
        key.replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&");
        keys.insert(key.toStdString());
    }
    return keys;
}

// The page lists exactly the keys a row takes: every key of the keyboard is
// sent to an editable row with Caps Lock on, and those it keeps are named as
// the page names them. Shift joins a name only where it changes what the key
// reaches.
TEST_F(EditRowTest, TheKeyboardHelpListsEveryKeyARowTakes) {
    // With Caps Lock off Return reaches no action, so Shift+Return could not be told from it.
    vd::CapsLock::setSwitchState(true);
    // sendEvent() returns after the event has been handled, so calls and the accepted flag can be
    // read at once.
    auto reached = [this](const Press& p, bool& kept) {
        row->calls.clear();
        QKeyEvent event(QEvent::KeyPress, p.key, p.modifiers, p.text);
        QCoreApplication::sendEvent(row.get(), &event);
        kept = event.isAccepted();
        return row->calls;
    };
    std::set<std::string> taken;
    for (const Press& p : keyboard()) {
        bool kept = false;
        const auto calls = reached(p, kept);
        if (!kept) continue;
        std::string name = nameOf(p);
        if (p.text.isEmpty() || !p.text[0].isPrint()) {
            bool plainKept = false;
            // The key is sent again without Shift. If both reach the same actions, Shift is left
            // out of the name; Shift+Return keeps it, because it reaches create shift and not
            // create.
            const auto plain = reached({p.key, p.modifiers & ~Qt::ShiftModifier, p.text}, plainKept);
            if (plainKept && plain == calls) name = nameOf({p.key, p.modifiers & ~Qt::ShiftModifier, p.text});
        }
        taken.insert(name);
    }
    // Reached by the key map, but no row does anything with them.
    for (const char* unanswered : {"Shift+Left", "Shift+Right"}) EXPECT_EQ(taken.erase(unanswered), 1u) << unanswered;
    EXPECT_EQ(taken, keysListedIn("In a staff row"));
    // Two empty sets would be equal as well; these three names rule that out.
    EXPECT_TRUE(taken.count("Ctrl+L") && taken.count("Return") && taken.count("<")) << "the probe reaches the map";
}

TEST_F(EditRowTest, TheDurationKeyStepsTheSelectionAndShiftExtendsPastTheNextNote) {
    auto first = note(1, 0, 0, 960);
    note(1, 1, 0, 960, 0, "E ");
    select({first});
    // From 960 the next length would be 1440, but the other note starts at tick 960, so the key
    // wraps to 240.
    QTest::keyClick(row.get(), Qt::Key_C);
    EXPECT_EQ(first->noteDuration(), 240);  // the next note a quarter later caps it
    sentence->undo.endUserAction();
    EXPECT_EQ(sentence->undo.undoActionName(), "ChangeDuration");
    for (int step : {480, 720, 960, 1440}) {
        // The last of these steps, 1440, overlaps the note on beat 1, which the plain key does not
        // allow.
        QTest::keyClick(row.get(), Qt::Key_C, Qt::ShiftModifier);
        EXPECT_EQ(first->noteDuration(), step);
    }
    // The entry note waits just after the note changed.
    EXPECT_EQ(tick(*row->entryNoteContainer()), 1440);
    // In score display the key does nothing.
    track->setNoteDisp(true);
    QTest::keyClick(row.get(), Qt::Key_C);
    EXPECT_EQ(first->noteDuration(), 1440);
}

// The lengths climb 240, 480, 720, 960, 1440, 1920, 2880, 3840 and fall back to 240 when the next
// one does not fit or there is none; the last entry of each list is that fall. What fits depends
// on the place in the bar: the 6/8 cases on the beat stop at the middle of the bar, tick 1440, so
// beat 1 at 480 gets up to 960 and beat 2 at 960 up to 480.
TEST_F(EditRowTest, DurationLadderFollowsTheTimeSignature) {
    struct Case {
        const char* what;
        int numerator, denominator, beat, position, duration;
        int nextBeat;  // a note of the same voice there, or -1
        bool extending;
        std::vector<int> steps;
    };
    const Case cases[] = {
        {"4/4 beat 0, open", 4, 4, 0, 0, 960, -1, false, {1440, 1920, 2880, 3840, 240}},
        {"4/4 beat 2: half note at most", 4, 4, 2, 0, 960, -1, false, {1440, 1920, 240}},
        {"4/4 beat 3: to the bar end", 4, 4, 3, 0, 960, -1, false, {240}},
        {"4/4 beat 1: dotted half", 4, 4, 1, 0, 1920, -1, false, {2880, 240}},
        {"4/4 off the beat at 480", 4, 4, 0, 480, 960, -1, false, {1440, 240}},
        {"4/4 next note a quarter on", 4, 4, 0, 0, 240, 1, false, {480, 720, 960, 240}},
        {"4/4 next note, extending", 4, 4, 0, 0, 240, 1, true, {480, 720, 960, 1440, 1920, 2880, 3840, 240}},
        {"6/8 beat 1", 6, 8, 1, 0, 240, -1, false, {480, 720, 960, 240}},
        {"6/8 beat 2", 6, 8, 2, 0, 240, -1, false, {480, 240}},
        {"6/8 off the beat", 6, 8, 0, 240, 240, -1, false, {240}},
        {"2/2 beat 0", 2, 2, 0, 0, 960, -1, false, {1440, 1920, 240}},
        {"2/2 at 480", 2, 2, 0, 480, 240, -1, false, {480, 720, 960, 240}},
        {"position rounds to the grid", 4, 4, 0, 130, 240, -1, false, {480, 720, 240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make(c.numerator, c.denominator);
        auto n = note(1, c.beat, c.position, c.duration);
        // The other note has another pitch but the same voice, so it limits the length unless
        // extending is set.
        if (c.nextBeat >= 0) note(1, c.nextBeat, 0, 240, 0, "E ");
        settle();
        std::vector<int> steps;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            // The call succeeds even where the length stays at 240, as in the 6/8 case off the
            // beat.
            EXPECT_TRUE(row->changeDurationOneNote(n, c.extending));
            steps.push_back(n->noteDuration());
        }
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(n->position(), c.position);  // the note keeps its own place
    }
}

// The refusal is per note: three of the marked ones keep their length while the rest step on, and
// the three refusals together make one beep.
TEST_F(EditRowTest, ChainedNotesRefuseADurationStepWithOneBeep) {
    auto slurStart = note(1, 0, 0, 480);
    auto tieMiddle = note(1, 1, 0, 480);
    auto tieEnd = note(1, 2, 0, 480);
    auto triplet = note(1, 3, 0, 320);
    auto plain = note(2, 0, 0, 240);
    slurStart->setSlur(1);
    tieMiddle->setTie(2);
    tieEnd->setTie(3);
    triplet->setTriplet(1);
    settle();
    select({slurStart, tieMiddle, tieEnd, triplet, plain});
    row->changeDuration(false);
    EXPECT_EQ(vd::Beep::count(), 1);
    EXPECT_EQ(slurStart->noteDuration(), 480);
    EXPECT_EQ(tieMiddle->noteDuration(), 480);
    EXPECT_EQ(triplet->noteDuration(), 320);
    EXPECT_EQ(tieEnd->noteDuration(), 720);  // the end of a tie may change
    EXPECT_EQ(plain->noteDuration(), 480);
}

// On a dynamics mark the duration command steps the value instead of a length. 9 is the last value
// and wraps to 0.
TEST_F(EditRowTest, DynamicsMarksCycleAndWrap) {
    auto loud = addDynamics(*track, 1, 0, 9);
    auto soft = addDynamics(*track, 1, 1, 0);
    select({loud, soft});
    expectOneUndoStep("ChangeDynamic", [&] { row->changeDuration(false); });
    // Runs again because the undo check has taken the first change back.
    row->changeDuration(false);
    EXPECT_EQ(loud->dynamic(), 0);
    EXPECT_EQ(soft->dynamic(), 1);
}

TEST_F(EditRowTest, TheEntryNoteMovesAfterOrBeforeAContainer) {
    auto n = note(1, 1, 0, 480);
    // The note ends at 960 + 480 = 1440, and the entry note goes there.
    row->moveEntryNoteNextPosition(n.get(), true);
    EXPECT_EQ(tick(*row->entryNoteContainer()), 1440);
    // Going before, the entry note's own length counts: 960 - 240 = 720.
    row->moveEntryNoteNextPosition(n.get(), false);
    EXPECT_EQ(tick(*row->entryNoteContainer()), 720);
    EXPECT_EQ(row->entryNoteContainer()->noteDuration(), 240);
    // Not before the start nor past the last bar; no undo either way.
    auto first = note(1, 0, 0, 240);
    // 0 - 240 lies before the start, so the entry note stays at 720.
    row->moveEntryNoteNextPosition(first.get(), false);
    EXPECT_EQ(tick(*row->entryNoteContainer()), 720);
    auto last = note(4, 3, 0, 960);
    // 14400 + 960 = 15360 is the end of the sentence, where no bar is left, so again nothing
    // moves.
    row->moveEntryNoteNextPosition(last.get(), true);
    EXPECT_EQ(tick(*row->entryNoteContainer()), 720);
    sentence->undo.endUserAction();
    // Steps from placing the notes above are dropped, so that the last check speaks of the move
    // alone.
    sentence->undo.removeAllActions();
    row->moveEntryNoteNextPosition(n.get(), true);
    EXPECT_FALSE(sentence->undo.canUndo());
}

// The values fit a lane that starts at y = 10 with one value to a pixel, growing with y: 73 gives
// 63. Kind 303 has 128 to a pixel, so (20.5 - 10) * 128 = 1344. Kind 101 gives 0 at 63 and 127
// from 64.
TEST_F(EditRowTest, MessagesAreCreatedInTheValueLane) {
    struct Case {
        int kind;
        double y;
        int value;
    };
    for (const Case& c : {Case{13, 73, 63}, Case{101, 73, 0}, Case{101, 74, 127}, Case{303, 20.5, 1344},
                          Case{201, 100, 0}}) {
        SCOPED_TRACE(c.kind);
        make();
        track->setCreateKindStatus(c.kind);
        settle();
        const auto before = state();
        auto message = row->createMIDImessage({60, c.y}, false);
        // A fatal check, because the lines below use the message.
        ASSERT_TRUE(message);
        EXPECT_EQ(message->dynamic(), c.value);
        EXPECT_EQ(message->kind(), c.kind);
        EXPECT_EQ(tick(*message), 960);  // x 60 snaps to the second beat
        EXPECT_TRUE(row->isSelectedContainer(message.get()));
        sentence->undo.endUserAction();
        EXPECT_EQ(sentence->undo.undoActionName(), "Create(" + track->createKindString() + ")");
        sentence->undo.undo();
        EXPECT_EQ(state(), before);
    }
}

TEST_F(EditRowTest, AMessageOnAnOccupiedPlaceOrPastTheEndBeeps) {
    track->setCreateKindStatus(13);
    settle();
    ASSERT_TRUE(row->createMIDImessage({60, 50}, false));
    // Counted after the one message that succeeds; the refused ones must leave it there.
    const std::size_t count = track->contents().size();
    // 58 and 60 snap to the same beat, so the place is taken although the height differs.
    EXPECT_FALSE(row->createMIDImessage({58, 90}, false));  // the same place
    EXPECT_EQ(vd::Beep::count(), 1);
    // The last pixels snap to the end of the sentence, where no bar is.
    EXPECT_FALSE(row->createMIDImessage({row->width() - 1.0, 50}, false));
    EXPECT_EQ(vd::Beep::count(), 2);
    // Outside the lane nothing happens at all.
    EXPECT_FALSE(row->createMIDImessage({200, 9}, false));
    EXPECT_FALSE(row->createMIDImessage({200, 138}, false));
    EXPECT_EQ(vd::Beep::count(), 2);
    EXPECT_EQ(track->contents().size(), count);
    EXPECT_FALSE(row->withCommandKey());
}

TEST_F(EditRowTest, CtrlLFlipsTheEditLockThroughTheHeader) {
    // The header lives on the stack and the track is given its address, so the link is taken off
    // again at the end.
    KxClefTrackView header;
    header.setSentenceEdtior(&editor);
    header.setInstrument(track.get());
    header.resize(100, 144);
    track->setClefView(&header);
    header.createViewTypeButton();
    // The button must exist before the key is pressed, as its checked state has to follow the
    // lock.
    header.createOperationButton();
    settle();
    QTest::keyClick(row.get(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(track->isWriteEnabled());
    EXPECT_FALSE(header.operationButton()->isChecked());
    sentence->undo.endUserAction();
    // The name ends in a blank, which is part of the comparison.
    EXPECT_EQ(sentence->undo.undoActionName(), "OperationMode Change ");
    // The menu command flips the same state as the key, so a second flip opens the row again.
    vd::CommandRouter({row.get()}).perform({"lockOperation:", 0});
    EXPECT_TRUE(track->isWriteEnabled());
    EXPECT_TRUE(header.operationButton()->isChecked());
    track->setClefView(nullptr);
}

TEST_F(EditRowTest, TheContextMenuIsOnlyForAnEditablePianoRoll) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    // The fake editor has no menu; the conditions come first.
    EXPECT_EQ(row->menuForEvent(&event), nullptr);
    // The menu is a member of the editor, so its address shows that the row returned this very
    // menu.
    struct MenuEditor : FakeSentenceEditor {
        QMenu* contextMenuForNoteTrack() override { return &menu; }
        QMenu menu;
    } menuEditor;
    menuEditor.shown = sentence.get();
    row->setSentenceEdtior(&menuEditor);
    row->show();
    QApplication::setActiveWindow(row.get());
    // The row gives its menu to an active window. Where the platform activates none, the checks
    // below cannot be made and the test ends here.
    if (!row->isActiveWindow()) GTEST_SKIP() << "the platform makes no window active";
    EXPECT_EQ(row->menuForEvent(&event), &menuEditor.menu);
    // Locking is the single change since the call before, so it alone accounts for the missing
    // menu.
    track->setWriteEnabled(false);
    EXPECT_EQ(row->menuForEvent(&event), nullptr);
    row->setSentenceEdtior(&editor);
}

}  // namespace
