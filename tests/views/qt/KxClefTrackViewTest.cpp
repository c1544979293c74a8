#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>

#include "ViewsTestSupport.h"
#include "theory/KxPercussionInfo.h"
#include "views/KxClefDrawing.h"
#include "views/KxClefTrackView.h"
#include "views/KxExpertTrackView.h"
#include "views/KxNoteTrackView.h"
#include "views/KxExpertClefTrackView.h"
#include "views/KxRhythmClefTrackView.h"
#include "views/KxTrackDrawing.h"

using namespace modeltest;
using namespace viewstest;

namespace {

// These numbers serve both as message kinds on a track and as values for the create kind. A track
// that holds kind 13 gets the entry MainVolume(M) in its expert header's kind menu.
constexpr int kVolume = 13;
constexpr int kProgramChangeMessage = 50;
constexpr int kHeaderWidth = 100;

// Ink off the staff line rows.
int inkOffLines(const QImage& image, int x, int yUp, int width, int height) {
    int ink = 0;
    for (int j = yUp; j < yUp + height; ++j) {
        // Leaves out the staff lines at 48, 56, 64, 72 and 80 and, 72 higher, at 120 to 152. The
        // rows are skipped whether or not that staff is drawn, so counts stay comparable between
        // staff types.
        if ((j >= 48 && j <= 80 && j % 8 == 0) || (j >= 120 && j <= 152 && j % 8 == 0)) continue;
        ink += inkIn(image, x, j, width, 1);
    }
    return ink;
}

class HeaderTest : public ::testing::Test {
protected:
    void SetUp() override { show(4, 4, KxTrackGeometry::kGrandStaff); }

    // Rebuilds everything for one combination of time signature, staff, key and header class. The
    // resize follows setInstrument because the height depends on the track's staff type. The undo
    // group is closed last, which keeps the setup out of the first step a test reads.
    void show(int numerator, int denominator, int staffType, const std::string& key = "C ", bool expert = false) {
        sentence = std::make_unique<FakeSentence>(true, numerator, denominator, 4);
        sentence->key = key;
        track = sentence->addTrack(expert ? 2 : 0);
        track->setStaffType(staffType, false);
        track->setTitle("Piano");
        editor.shown = sentence.get();
        header = expert ? std::make_unique<KxExpertClefTrackView>() : std::make_unique<KxClefTrackView>();
        header->setSentenceEdtior(&editor);
        header->setInstrument(track.get());
        rowStandIn.shown = sentence.get();
        track->setNoteView(&rowStandIn);
        track->setClefView(header.get());
        header->resize(kHeaderWidth, int(header->height()));
        createButtons();
        sentence->undo.endUserAction();
    }

    // As the editor does, in its order.
    void createButtons() {
        header->createExpandButton();
        header->createRecordingButton();
        header->createKindButton();
        header->createOperationButton();
        header->createViewTypeButton();
    }

    void TearDown() override {
        if (track) track->setClefView(nullptr);
        if (track) track->setNoteView(nullptr);
    }

    // The group has to be closed before its name can be read. Closing it also ends the step, so
    // two actions with a lastStep() between them can be undone separately.
    std::string lastStep() {
        sentence->undo.endUserAction();
        return sentence->undo.undoActionName();
    }

    static QStringList titles(const QMenu* menu) {
        QStringList list;
        for (QAction* a : menu->actions()) list << a->text();
        return list;
    }

    FakeSentenceEditor editor;
    FakeTrackView rowStandIn;
    std::unique_ptr<FakeSentence> sentence;
    std::shared_ptr<KxTrack> track;
    std::unique_ptr<KxClefTrackView> header;
};

TEST_F(HeaderTest, HeightsFollowStaffTypeAndCollapse) {
    EXPECT_EQ(header->height(), 218);
    EXPECT_EQ(header->maxHeight(), 218);
    track->setStaffType(KxTrackGeometry::kTrebleStaff, false);
    EXPECT_EQ(header->height(), 144);
    track->setExpand(false);
    // Collapsing shrinks the height to 18, while maxHeight() still gives the expanded value. The
    // rhythm header shares the collapsed height, but its maximum is 260 even on a treble track.
    EXPECT_EQ(header->height(), 18);
    EXPECT_EQ(header->maxHeight(), 144);
    KxRhythmClefTrackView rhythm;
    rhythm.setInstrument(track.get());
    EXPECT_EQ(rhythm.height(), 18);
    EXPECT_EQ(rhythm.maxHeight(), 260);
}

TEST_F(HeaderTest, ButtonsSitAtTheirPlacesWithTheTracksState) {
    const int h = header->QWidget::height();
    // y-up frames turned into widget positions.
    EXPECT_EQ(header->expandButton()->geometry(), QRect(0, 0, 18, 18));
    // The recording button is placed from the bottom: 15 below it and 18 of its own put its top at
    // 218 - 33 = 185. The expand button and the row of three under it are placed from the top, so
    // a new height leaves them where they are.
    EXPECT_EQ(header->recordingButton()->geometry(), QRect(0, h - 15 - 18, 18, 18));
    EXPECT_EQ(header->kindButton()->geometry(), QRect(46, 40 - 22, 22, 22));
    EXPECT_EQ(header->operationButton()->geometry(), QRect(23, 18, 22, 22));
    EXPECT_EQ(header->viewTypeButton()->geometry(), QRect(0, 18, 22, 22));
    EXPECT_TRUE(header->expandButton()->isChecked());
    // Notation display: the view-type rule disables editing and recording.
    EXPECT_TRUE(header->viewTypeButton()->isChecked());
    EXPECT_FALSE(header->operationButton()->isEnabled());
    EXPECT_FALSE(header->kindButton()->isEnabled());
    EXPECT_FALSE(header->recordingButton()->isEnabled());

    // Piano roll, locked: lock and kind enabled, the kind follows the lock.
    header->viewchange(false);
    EXPECT_EQ(lastStep(), "View Change ");
    // Creating the buttons again brings them in line with the new display state; existing buttons
    // are kept.
    createButtons();
    EXPECT_FALSE(header->viewTypeButton()->isChecked());
    EXPECT_TRUE(header->operationButton()->isEnabled());
    EXPECT_TRUE(header->kindButton()->isEnabled());
    header->opechange(true);
    EXPECT_EQ(lastStep(), "OperationMode Change ");
    EXPECT_TRUE(track->isWriteEnabled());
    EXPECT_TRUE(header->operationButton()->isChecked());
    EXPECT_TRUE(header->recordingButton()->isEnabled());

    // Re-creating keeps the same buttons and moves them with the height.
    QToolButton* expand = header->expandButton();
    header->resize(kHeaderWidth, 144);
    createButtons();
    EXPECT_EQ(header->expandButton(), expand);
    EXPECT_EQ(expand->geometry(), QRect(0, 0, 18, 18));
    EXPECT_EQ(header->recordingButton()->geometry().top(), 144 - 15 - 18);
}

TEST_F(HeaderTest, ActionsCallTheTracksSettersAndNameTheStepWithItsBlank) {
    header->expand(false);
    EXPECT_FALSE(track->isExpand());
    EXPECT_EQ(lastStep(), "Mute On ");
    header->expand(true);
    EXPECT_EQ(lastStep(), "Mute Off ");
    // Takes back the expanding alone, since lastStep() had already closed the collapsing as a step
    // of its own.
    sentence->undo.undo();
    EXPECT_FALSE(track->isExpand());

    header->kindchangeFromMenu(2);
    EXPECT_EQ(track->createKind(), 2);
    EXPECT_EQ(lastStep(), "CreateKind Change ");
    sentence->undo.undo();
    EXPECT_EQ(track->createKind(), 0);
}

TEST_F(HeaderTest, KindButtonCyclesThroughTheTopLevelKinds) {
    EXPECT_EQ(header->nextCreateKind(0), 2);
    EXPECT_EQ(header->nextCreateKind(2), 0);  // the last item goes back to notes

    show(4, 4, KxTrackGeometry::kTrebleStaff, "C ", true);
    // The 55 kinds are later split between the menu levels: Note, Dynamics and the held volume
    // kind at the top, and the remaining 52 under "others...".
    EXPECT_EQ(header->enabledKindsArray().size(), 55u);
    addMessage(*track, kVolume, 64, 1, 0);
    // Note, Dynamics, the held volume kind, then "others...".
    EXPECT_EQ(header->nextCreateKind(2), kVolume);
    EXPECT_EQ(header->nextCreateKind(kVolume), 0);
    EXPECT_EQ(header->nextCreateKind(kProgramChangeMessage), 0);  // only under "others..."
    header->viewchange(false);
    header->opechange(true);
    createButtons();
    EXPECT_FALSE(header->viewTypeButton()->isEnabled());  // expert rows cannot switch display

    // Starting from Dynamics, one click on the button moves on to the held volume kind, as
    // nextCreateKind(2) says above.
    track->setCreateKindStatus(2);
    header->kindchange();
    EXPECT_EQ(track->createKind(), kVolume);
    EXPECT_EQ(lastStep(), "CreateKind Change ");

    header->registContextMenuForKindButton();
    const QStringList top = titles(header->kindMenu());
    EXPECT_EQ(top, (QStringList{"Note", "Dynamics", "MainVolume(M)", "others..."}));
    QMenu* others = header->kindMenu()->actions().last()->menu();
    ASSERT_NE(others, nullptr);
    EXPECT_EQ(others->actions().size(), 52);
    EXPECT_EQ(others->actions().last()->text(), "SysEx");
    for (QAction* a : header->kindMenu()->actions()) EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();

    // Picking a kind from the submenu.
    others->actions().last()->trigger();
    EXPECT_EQ(track->createKind(), 401);
}

TEST_F(HeaderTest, KindMenuItemsFollowTheKindButton) {
    // The items take their state from the kind button when the menu is built, so the menu has to
    // be built again after the display and the lock have changed.
    header->registContextMenuForKindButton();  // notation display: disabled
    for (QAction* a : header->kindMenu()->actions()) EXPECT_FALSE(a->isEnabled());
    header->viewchange(false);
    header->opechange(true);
    header->registContextMenuForKindButton();
    for (QAction* a : header->kindMenu()->actions()) EXPECT_TRUE(a->isEnabled());
}

TEST_F(HeaderTest, RecordingMenuOffersOnlyFreeChannels) {
    header->viewchange(false);
    header->opechange(true);
    header->registContextMenuForRecordingButton();
    // AllChannels and the 16 single channels make 17 items. One-digit channels are padded with a
    // blank, so the texts searched for below need it too.
    ASSERT_EQ(header->recordingMenu()->actions().size(), 17);
    EXPECT_EQ(header->recordingMenu()->actions().first()->text(), "AllChannels");
    EXPECT_EQ(header->recordingMenu()->actions()[1]->text(), " 1Ch");
    for (QAction* a : header->recordingMenu()->actions()) EXPECT_FALSE(a->isEnabled());  // button off

    auto other = sentence->addTrack();
    // One channel taken by another track removes that channel and AllChannels as well, since all
    // channels would include the taken one.
    other->setChannelForRecording(3);
    header->recmodechange(true);
    EXPECT_TRUE(track->isRecordingEnabled());
    EXPECT_EQ(lastStep(), "RecordingMode Change ");
    header->registContextMenuForRecordingButton();
    const QStringList items = titles(header->recordingMenu());
    EXPECT_FALSE(items.contains("AllChannels"));
    EXPECT_FALSE(items.contains(" 3Ch"));
    EXPECT_TRUE(items.contains("16Ch"));
    for (QAction* a : header->recordingMenu()->actions()) EXPECT_TRUE(a->isEnabled());
    header->recordingMenu()->actions().last()->trigger();
    EXPECT_EQ(track->channelForRecording(), 16);
    EXPECT_EQ(lastStep(), "RecordingMode Change ");
}

TEST_F(HeaderTest, RecordingStaysOffWhenEveryChannelIsTaken) {
    header->viewchange(false);
    header->opechange(true);
    for (int ch = 1; ch <= 16; ++ch) sentence->addTrack()->setChannelForRecording(ch);
    // A real click checks the button before the action runs. With no channel free, recmodechange
    // has to uncheck it again, or the button would show a recording that is off.
    header->recordingButton()->setChecked(true);  // the click turned it on
    header->recmodechange(true);
    EXPECT_FALSE(header->recordingButton()->isChecked());
    EXPECT_FALSE(track->isRecordingEnabled());
    EXPECT_EQ(track->channelForRecording(), 0);
    EXPECT_EQ(lastStep(), "RecordingMode Change ");
}

TEST_F(HeaderTest, DoubleClickOpensTheSettingsOnlyWhenExpanded) {
    // The point lies clear of the buttons, which sit in the top 40 pixels or at the left edge, so
    // the header itself gets the double click.
    QTest::mouseDClick(header.get(), Qt::LeftButton, {}, QPoint(60, 100));
    EXPECT_EQ(editor.settingsOpened, 1);
    track->setExpand(false);
    QTest::mouseDClick(header.get(), Qt::LeftButton, {}, QPoint(60, 10));
    EXPECT_EQ(editor.settingsOpened, 1);
}

TEST_F(HeaderTest, DrawsClefsKeyAndTimeSignature) {
    struct Case {
        int numerator, denominator, staffType;
        std::string key;
        const char* name;
    };
    for (const Case& c : {Case{4, 4, KxTrackGeometry::kGrandStaff, "D ", "header_grand_D_4-4"},
                          Case{6, 8, KxTrackGeometry::kTrebleStaff, "Eb", "header_treble_Eb_6-8"},
                          Case{3, 4, KxTrackGeometry::kBassStaff, "C ", "header_bass_C_3-4"}}) {
        SCOPED_TRACE(c.name);
        show(c.numerator, c.denominator, c.staffType, c.key);
        const QImage image = renderOf(*header);
        save(image, c.name);
        const bool grand = c.staffType == KxTrackGeometry::kGrandStaff;
        // Staff lines across the header.
        for (int y : KxTrackGeometry::lowerStaffLines) EXPECT_TRUE(isDark(at(image, 95, y))) << y;
        if (grand) {
            for (int y : KxTrackGeometry::upperStaffLines) EXPECT_TRUE(isDark(at(image, 95, y))) << y;
        }
        // The clefs: the G clef's curl around y 56 (treble) or 128 (grand), the F clef's dots at 72.
        if (c.staffType != KxTrackGeometry::kBassStaff) {
            // The upper staff of a grand staff stands 72 above the lower one, so the search for
            // the G clef moves from 46 to 118.
            EXPECT_GT(inkOffLines(image, 5, grand ? 118 : 46, 16, 20), 30);
        }
        if (c.staffType != KxTrackGeometry::kTrebleStaff) {
            EXPECT_GT(inkOffLines(image, 7, 62, 16, 16), 20);
        }
        // Time signature digits: the numerator above the middle line, the
        // denominator below it.
        EXPECT_GT(inkOffLines(image, 70, 66, 20, 13), 10);
        EXPECT_GT(inkOffLines(image, 70, 49, 20, 14), 10);
        // Key signature: D major has two sharps, E flat three flats, C none.
        const int keyInk = inkOffLines(image, 29, 44, 15, 44);  // right of the F clef
        if (c.key == "C ")
            EXPECT_EQ(keyInk, 0);
        else
            EXPECT_GT(keyInk, 20);
        if (grand) {
            EXPECT_GT(inkOffLines(image, 26, 116, 18, 44), 20);
        }
        // Track number and title.
        EXPECT_GT(inkIn(image, 5, 5, 60, 8), 10);
        EXPECT_GT(inkIn(image, 20, image.height() - 14, 40, 10), 10);
        EXPECT_EQ(at(image, 50, 0), KxTrackDrawing::brownColor());
    }
}

TEST_F(HeaderTest, TranspositionOctaveAndCautionTexts) {
    show(4, 4, KxTrackGeometry::kTrebleStaff, "C ");
    const QImage plain = renderOf(*header);
    // The plain header is empty at this place, so ink found there after the key shift belongs to
    // the transposition text.
    EXPECT_EQ(inkIn(plain, 20, 144 - 22, 80, 8), 0);
    track->setKeyShift("Bb");
    track->setOctShift(-1);
    track->setCaution(true);
    const QImage marked = renderOf(*header);
    save(marked, "header_transposed");
    EXPECT_GT(inkIn(marked, 20, 144 - 22, 80, 8), 10);  // "D  major in Bb"
    EXPECT_GT(inkIn(marked, 70, 144 - 40, 25, 20), 10);  // "oct" over "-1"
    EXPECT_GT(inkIn(marked, 3, 144 - 54, 14, 14), 10);   // the caution image
}

TEST_F(HeaderTest, CollapsedAndMessageHeadersDrawLess) {
    track->setRecordingEnabled(true);
    track->setCreateKindStatus(kVolume);
    QImage image = renderOf(*header);
    save(image, "header_message_kind");
    EXPECT_FALSE(isDark(at(image, 95, 48)));                           // no staff
    EXPECT_GT(inkIn(image, 3, 218 - 100, 80, 10), 10);                 // the kind's name
    EXPECT_GT(inkIn(image, 18, 16, 60, 8), 10);                        // "Rec All Ch"

    track->setExpand(false);
    // The image has the size of the widget, so the header is first brought down to its collapsed
    // height.
    header->resize(kHeaderWidth, 18);
    image = renderOf(*header);
    save(image, "header_collapsed");
    EXPECT_EQ(at(image, 50, 0), KxTrackDrawing::brownColor());
    EXPECT_EQ(inkIn(image, 0, 1, 18, 3), 0);                            // no number, no recording label
    EXPECT_GT(inkIn(image, 20, 4, 60, 12), 10);                         // the title
}

TEST_F(HeaderTest, RhythmHeaderPlacesDrumLanes) {
    KxRhythmClefTrackView rhythm;
    auto drums = sentence->addTrack(3);
    KxTrack::DrumMap map;
    // Gives 25 instruments to a header with 23 lanes. Lane i starts at 30 + 8 * i, so the last
    // one, index 22, is at 206, and indexes 23 and 24 get no lane.
    for (int i = 0; i < 25; ++i) map.push_back(std::make_shared<KxPercussionInfo>(35 + i, "Drum"));
    drums->setDrumsetMap(map);
    rhythm.setSentenceEdtior(&editor);
    rhythm.setInstrument(drums.get());
    drums->setClefView(&rhythm);
    EXPECT_EQ(map[0]->noteHeight(), 30);
    EXPECT_EQ(map[22]->noteHeight(), 30 + 8 * 22);
    EXPECT_EQ(map[23]->noteHeight(), 0);  // beyond the lanes: left as it was
    rhythm.resize(kHeaderWidth, 260);
    const QImage image = renderOf(rhythm);
    save(image, "header_rhythm");
    // Lane 0 covers 30 to 37 and lane 1 covers 38 to 45, so 33 and 41 probe one shaded and one
    // unshaded lane.
    EXPECT_EQ(at(image, 95, 33), QColor(230, 230, 230));  // even lane shaded
    // QColor keeps more than 8 bits per channel when made from floats, so the two are compared by
    // their 8-bit rgb values.
    EXPECT_EQ(at(image, 95, 41).rgb(), QColor::fromRgbF(0.97f, 0.98f, 0.96f).rgb());  // the expert tint
    drums->setClefView(nullptr);
}

}  // namespace

namespace {

TEST_F(HeaderTest, MenusAreRebuiltWhenTheyOpen) {
    header->viewchange(false);
    header->opechange(true);
    header->registContextMenuForKindButton();
    EXPECT_EQ(header->kindMenu()->actions().size(), 2);
    addMessage(*track, KxContainer::kProgramChange, 0, 1, 0);  // not offered by a note header
    track->setRecordingEnabled(true);
    // Sending the signal stands for opening the menu. The items have to reflect the track at that
    // moment, not when the menu was last built.
    emit header->recordingMenu()->aboutToShow();
    EXPECT_TRUE(header->recordingMenu()->actions().first()->isEnabled());

    // Another track starts recording on channel 5 while the menu is closed.
    auto other = sentence->addTrack();
    other->setChannelForRecording(5);
    emit header->recordingMenu()->aboutToShow();
    QStringList items;
    for (QAction* a : header->recordingMenu()->actions()) items << a->text();
    EXPECT_FALSE(items.contains(" 5Ch"));
    EXPECT_FALSE(items.contains("AllChannels"));
}

// The header beside its row as the editor shows them, buttons included.
TEST_F(HeaderTest, ScreenshotOfHeaderAndRow) {
    // The window comes first, so the row and expert widgets, declared after it on the stack, are
    // destroyed before it and leave its child list. The header belongs to the fixture instead and
    // has to be taken out by hand at the end, or the window would delete it as well.
    QWidget window;
    window.resize(kHeaderWidth + 500, 218 + 144);
    header->setParent(&window);
    header->setGeometry(0, 0, kHeaderWidth, 218);
    KxNoteTrackView row(&window);
    row.setSentenceEdtior(&editor);
    row.setInstrument(track.get());
    track->setNoteView(&row);
    row.setGeometry(kHeaderWidth, 0, 500, 218);
    track->setNoteDisp(false);
    createButtons();

    auto second = sentence->addTrack(2);
    second->setStaffType(KxTrackGeometry::kTrebleStaff, false);
    second->setTitle("Strings");
    KxExpertClefTrackView expert(&window);
    expert.setSentenceEdtior(&editor);
    expert.setInstrument(second.get());
    second->setClefView(&expert);
    expert.setGeometry(0, 218, kHeaderWidth, 144);
    expert.createExpandButton();
    expert.createRecordingButton();
    expert.createKindButton();
    expert.createOperationButton();
    expert.createViewTypeButton();
    KxExpertTrackView expertRow(&window);
    expertRow.setSentenceEdtior(&editor);
    expertRow.setInstrument(second.get());
    second->setNoteView(&expertRow);
    expertRow.setGeometry(kHeaderWidth, 218, 500, 144);
    window.show();

    const QImage shot = window.grab().toImage();
    save(shot, "screen_headers_and_rows");
    // The buttons are drawn in the header's top-left corner: the expand
    // toggle and, below it, the view type, lock and kind buttons.
    auto inkAt = [&](QRect r) {
        int ink = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) ink += !isWhite(shot.pixelColor(x, y));
        return ink;
    };
    // Both areas lie 2 pixels inside a button: the expand button at (0, 0) and the kind button at
    // (46, 18). Its frame alone therefore does not have to supply the ink.
    EXPECT_GT(inkAt(QRect(2, 2, 14, 14)), 20);
    EXPECT_GT(inkAt(QRect(48, 20, 18, 18)), 20);
    EXPECT_FALSE(header->kindButton()->icon().isNull());
    EXPECT_EQ(header->kindButton()->property("kindImage").toString(), "noteview");
    EXPECT_FALSE(expert.viewTypeButton()->isEnabled());
    // The second track lives on in the sentence, while its two views end with this function.
    second->setClefView(nullptr);
    second->setNoteView(nullptr);
    track->setNoteView(&rowStandIn);
    header->setParent(nullptr);
}

}  // namespace

TEST(ClefDrawingTexts, KeepTheirFormats) {
    // The text appears when the shift differs from C. For the same key, or with no shift set, it
    // stays empty.
    EXPECT_EQ(KxClefDrawing::keyShiftText("C ", 0, std::string("Bb")), "D  major in Bb");
    EXPECT_EQ(KxClefDrawing::keyShiftText("C ", 0, std::string("C ")), "");
    EXPECT_EQ(KxClefDrawing::keyShiftText("C ", 0, std::nullopt), "");
    EXPECT_EQ(KxClefDrawing::octaveText(-1), "oct\n -1");
    EXPECT_EQ(KxClefDrawing::octaveText(0), "");
    // Track indexes count from 0 and are shown from 1, padded to two places, so 0 gives " 1" and
    // 11 gives "12".
    EXPECT_EQ(KxClefDrawing::trackText(0), " Track- 1");
    EXPECT_EQ(KxClefDrawing::trackText(11), " Track-12");
    EXPECT_EQ(KxClefDrawing::recordingText(0), "");
    // 99 stands for all channels and 0 for none; a single channel is padded to two places.
    EXPECT_EQ(KxClefDrawing::recordingText(99), "Rec All Ch");
    EXPECT_EQ(KxClefDrawing::recordingText(7), "Rec  7Ch");
}
