// What the sentence editor's menu items offer and how they are titled, and
// the editor window's title.

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QPageSetupDialog>
#include <QPainter>
#include <QRadioButton>
#include <QWindow>
#include <QEventLoop>
#include <QSlider>
#include <QTimer>
#include <functional>

#include "EditorTestSupport.h"
#include "editor/KxNotesEditor.h"
#include "engraving/ui/KxScoreDrawing.h"
#include "model/KxPrintInfo.h"
#include "model/ModelNotifications.h"
#include "views/KxNoteInspectorInterface.h"

using namespace editortest;

namespace {

class MenuValidation : public EditorOnSentence {
protected:
    std::shared_ptr<KxTrack> melody;

    void SetUp() override {
        EditorTest::SetUp();
        auto verse = sentence("Verse", 4, 4, 4);
        melody = addTrack(*verse, 0, 1, "Melody");
        openOn(verse);
        if (HasFatalFailure()) return;
        unfocus();
    }
    void TearDown() override {
        KxSentenceEditor::setWindowToggle("showPhrasePalette:", nullptr);
        EditorTest::TearDown();
    }

    // No row of the window has the keyboard.
    void unfocus() {
        editor->window()->centralWidget()->setFocus();
        flush();
        ASSERT_EQ(editor->selectedInstrument(), nullptr);
    }
    void showNoSentence() {
        docWindow(doc)->sentenceTable()->clearSelection();
        flush();
        vd::NotificationCenter::defaultCenter().post(kSentenceDidChangeForEditorNotification, nullptr);
        ASSERT_EQ(editor->shownSentence(), nullptr);
    }
    // Whether the item is enabled, and the title it then shows (it starts
    // with `title`).
    std::pair<bool, QString> item(const std::string& action, const QString& title = "Item") const {
        QString shown = title;
        const bool on = editor->validateMenuItem(action, &shown);
        return {on, shown};
    }
};

TEST_F(MenuValidation, TheEditMenuNamesStavesOnlyWhileARowHasTheKeyboard) {
    // No row focused: the plain titles, disabled.
    for (const auto& [action, plain] : std::vector<std::pair<std::string, QString>>{
             {"cut:", "Cut"}, {"copy:", "Copy"}, {"delete:", "Delete"}})
        EXPECT_EQ(item(action, "Menu Title"), std::make_pair(false, plain)) << action;
    EXPECT_EQ(item("paste:", "Paste"), std::make_pair(false, QString("Paste")));

    // A row with nothing selected hands the commands on to the editor.
    focus(melody.get());
    EXPECT_EQ(item("cut:", "Cut"), std::make_pair(true, QString("Cut Staff")));
    EXPECT_EQ(item("copy:", "Copy"), std::make_pair(true, QString("Copy Staff")));
    EXPECT_EQ(item("delete:", "Delete"), std::make_pair(true, QString("Delete Staff")));
    EXPECT_EQ(item("paste:", "Paste"), std::make_pair(false, QString("Paste"))) << "no staff copied yet";

    editor->performAction("copy:");
    EXPECT_EQ(item("paste:", "Paste"), std::make_pair(true, QString("Paste Staff")));
    // Pasting a staff needs a row to land after.
    unfocus();
    EXPECT_EQ(item("paste:", "Paste"), std::make_pair(false, QString("Paste")));

    // Without a sentence the items keep whatever title they have.
    showNoSentence();
    for (const char* action : {"cut:", "copy:", "delete:", "paste:"})
        EXPECT_EQ(item(action, "Keep"), std::make_pair(false, QString("Keep"))) << action;
}

TEST_F(MenuValidation, ATempoMarkIsRefusedOnTheChordNotesRowAProgramChangeIsNot) {
    focus(s->chordNotesTrack(), 4);
    EXPECT_FALSE(editor->validateMenuItem("changeTempo:"));
    EXPECT_TRUE(editor->validateMenuItem("changeProg:"));
    focus(melody.get(), 4);
    EXPECT_TRUE(editor->validateMenuItem("changeTempo:"));
    EXPECT_TRUE(editor->validateMenuItem("changeProg:"));
    focus(melody.get());  // no beat selected
    EXPECT_FALSE(editor->validateMenuItem("changeTempo:"));
    EXPECT_FALSE(editor->validateMenuItem("changeProg:"));
}

// Items that depend only on whether a sentence is shown and a row has the
// keyboard. Every item keeps its title.
TEST_F(MenuValidation, SentenceAndFocusRules) {
    int phrasePaletteToggles = 0;
    struct Case {
        const char* action;
        bool noSentence, noFocus, focused;
    };
    const Case cases[] = {
        {"sentenceSetting:", false, true, true},  {"orderInstrument:", false, true, true},
        {"instrumentSetting:", false, false, true}, {"newInstrument:", false, false, true},
        {"showChordPalette:", false, true, true}, {"showEditorPalette:", false, true, true},
        {"showPlayer:", false, true, true},       {"showPhrasePalette:", false, false, false},
        {"pageLayout:", false, true, true},       {"sentencePrint:", false, true, true},
        {"allStuffMute:0", true, true, true},     {"allStuffMute:1", true, true, true},
        {"midiSetup:", false, false, false},      {"selectAll:", false, false, false},
        {"addBars:", false, false, false},        {"delBars:", false, false, false},
    };
    auto check = [&](const char* state, bool Case::*expected) {
        for (const Case& c : cases)
            EXPECT_EQ(item(c.action), std::make_pair(c.*expected, QString("Item"))) << c.action << " " << state;
    };
    focus(melody.get());
    check("focused", &Case::focused);
    unfocus();
    check("no focus", &Case::noFocus);

    // The phrase palette's command waits for its window's subsystem.
    KxSentenceEditor::setWindowToggle("showPhrasePalette:", [&] { ++phrasePaletteToggles; });
    EXPECT_TRUE(editor->validateMenuItem("showPhrasePalette:"));
    editor->performAction("showPhrasePalette:");
    EXPECT_EQ(phrasePaletteToggles, 1);

    showNoSentence();
    check("no sentence", &Case::noSentence);
    EXPECT_FALSE(editor->validateMenuItem("showPhrasePalette:"));
    // Commands of no one here go on to the document window or nowhere.
    EXPECT_FALSE(editor->handlesAction("noSuchCommand:"));
}

// Note and chord commands follow the notes inspector's controls, which the
// rows and the chord strip enable for what the focus can do.
TEST_F(MenuValidation, NoteAndChordCommandsFollowTheInspectorsControls) {
    auto* inspector = KxNoteInspectorInterface::shared();
    ASSERT_TRUE(inspector);
    struct Case {
        const char* action;
        QWidget* control;
    };
    const Case cases[] = {
        {"chordDivide:", inspector->chordDivideButton()},    {"chordJoin:", inspector->chordJoinButton()},
        {"swapChord:", inspector->swapButton()},             {"noteAccentChange:0", inspector->normalButton()},
        {"noteAccentChange:1", inspector->staccatoButton()}, {"noteAccentChange:2", inspector->tenutoButton()},
        {"slurNotes:", inspector->slurButton()},             {"tieNotes:", inspector->tieButton()},
        {"tripretNotes:", inspector->tripretButton()},       {"changeRest:", inspector->restButton()},
        {"changePart:", inspector->partButton()},            {"reverseStroke:", inspector->reverseButton()},
        {"swingNotes:", inspector->swingButton()},           {"changeVelocityMenu:", inspector->velocitySlider()},
        {"changePitchBendTypeMenu:", inspector->pitchBendTypePop()},
    };
    std::vector<QWidget*> all;
    for (const Case& c : cases) all.push_back(c.control);
    for (const Case& c : cases) {
        // Only this control on: only its command on.
        for (QWidget* w : all) w->setEnabled(w == c.control);
        for (const Case& other : cases)
            EXPECT_EQ(editor->validateMenuItem(other.action), other.control == c.control)
                << other.action << " with only the control of " << c.action << " on";
    }
    for (QWidget* w : all) w->setEnabled(true);
    EXPECT_FALSE(editor->validateMenuItem("noteAccentChange:3")) << "no such accent";
    EXPECT_FALSE(editor->validateMenuItem("noteAccentChange:9"));
}

void runEventLoopOnce() {
    // The title follows after a pass of the event loop that waits for events.
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST_F(MenuValidation, TheWindowTitleNamesTheDocumentAndTheShownSentence) {
    const QString name = QString::fromStdString(doc->displayName());
    ASSERT_FALSE(name.isEmpty());
    QMainWindow* w = editor->window();
    doc->markSaved();  // the routing set up for the test
    runEventLoopOnce();
    // "[*]" is where the platform shows the edited mark.
    EXPECT_EQ(w->windowTitle(), name + " : Verse[*]");
    EXPECT_FALSE(w->isWindowModified());
    EXPECT_EQ(editor->windowTitleForDocumentDisplayName(""), " : Verse");

    // Renaming the sentence and editing the document show at the next pass.
    s->setSentenceName("Bridge");
    melody->setTitle("Lead");
    flush();
    runEventLoopOnce();
    EXPECT_EQ(w->windowTitle(), name + " : Bridge[*]");
    EXPECT_TRUE(w->isWindowModified());
    doc->markSaved();
    runEventLoopOnce();
    EXPECT_FALSE(w->isWindowModified());

    showNoSentence();
    runEventLoopOnce();
    EXPECT_EQ(w->windowTitle(), name + " : Sentence None[*]");
    EXPECT_EQ(editor->windowTitleForDocumentDisplayName(""), " : Sentence None");
}

// Each setting of the title or the edited mark reaches the window system,
// whose answer wakes the event loop again: nothing is set while the program
// waits, and a change of the name or the edited state shows at once.
TEST_F(MenuValidation, TheTitleIsSetWhenWhatItShowsChangesAndNotWhileIdle) {
    struct Settings : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            count += e->type() == QEvent::WindowTitleChange || e->type() == QEvent::ModifiedChange;
            return false;
        }
    } settings;
    QMainWindow* w = editor->window();
    const QString name = QString::fromStdString(doc->displayName());
    doc->markSaved();
    flush();
    w->installEventFilter(&settings);
    for (int pass = 0; pass < 5; ++pass) runEventLoopOnce();
    EXPECT_EQ(settings.count, 0) << "set again while idle";

    const struct {
        const char* what;
        std::function<void()> change;
        QString title;
        bool edited;
    } changes[] = {
        {"an edit", [&] { melody->setTitle("Lead"); }, name + " : Verse[*]", true},
        {"a rename", [&] { s->setSentenceName("Bridge"); }, name + " : Bridge[*]", true},
        {"saving", [&] { doc->markSaved(); }, name + " : Bridge[*]", false},
        {"another name", [&] { doc->setFileName("/tmp/Other.vrdn"); }, "Other : Bridge[*]", false},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        settings.count = 0;
        c.change();
        vd::UndoManager::endUserActionOfAll();
        EXPECT_EQ(w->windowTitle(), c.title);
        EXPECT_EQ(w->isWindowModified(), c.edited);
        EXPECT_EQ(settings.count, 1);
    }
    w->removeEventFilter(&settings);
}

// The offscreen platform draws no window frame: the picture puts the title
// the window system is given above the window's contents.
TEST_F(MenuValidation, ThePictureShowsTheTitleTheWindowSystemIsGiven) {
    auto piano = addTrack(*s, 0, 2, "Piano");
    {
        vd::UndoManager* um = doc->undoManager();
        um->disableUndoRegistration();
        static const char* names[] = {"C ", "E ", "G ", "B "};
        for (int bar = 1; bar <= 2; ++bar)
            for (int beat = 0; beat < 4; ++beat) addNote(*melody, names[(bar + beat) % 4], 5, bar, beat, 0, 960);
        int part = 0;
        for (const auto& t : s->instruments()) t->setTrackNo(part++);  // routed apart
        um->enableUndoRegistration();
    }
    // Opened again on the filled sentence, engraved as in the program.
    ASSERT_TRUE(editor->performClose());
    flush();
    KxSentenceEditor::setEngraver(&KxScoreDrawing::engraveRow);
    editor = openEditor(doc, {960, 560});
    KxSentenceEditor::setEngraver(nullptr);
    ASSERT_TRUE(editor);
    doc->markSaved();
    melody->setTitle("Lead");  // an edit: the mark shows
    flush();
    editor->window()->resize(960, 560);
    flush();
    editor->sentenceWindow()->endLiveResize();
    runEventLoopOnce();
    QMainWindow* w = editor->window();
    const QString title = w->windowHandle()->title();
    EXPECT_EQ(title, QString::fromStdString(doc->displayName()) + " : Verse*");

    constexpr int kBar = 30;
    const QImage content = w->grab().toImage();
    QImage image(content.width(), content.height() + kBar, QImage::Format_RGB32);
    image.fill(QColor(222, 222, 222));
    {
        QPainter p(&image);
        p.setPen(Qt::black);
        QFont font = p.font();
        font.setPixelSize(15);
        p.setFont(font);
        p.drawText(QRect(0, 0, image.width(), kBar), Qt::AlignCenter, title);
        p.drawImage(0, kBar, content);
    }
    QDir().mkpath(VD_RENDER_DIR);
    EXPECT_TRUE(image.save(QDir(VD_RENDER_DIR).filePath("editor_window_title.png")));

    // The title's text sits in the middle of the bar, its ends stay plain.
    auto darkInColumns = [&](int from, int to) {
        int dark = 0;
        for (int x = from; x < to; ++x)
            for (int y = 4; y < kBar - 4; ++y) dark += qGray(image.pixel(x, y)) < 100;
        return dark;
    };
    EXPECT_GT(darkInColumns(image.width() / 2 - 60, image.width() / 2 + 60), 40);
    EXPECT_EQ(darkInColumns(0, 40), 0);
    EXPECT_EQ(darkInColumns(image.width() - 40, image.width()), 0);
    // Below it the window: three rows of tracks in the staff area.
    EXPECT_EQ(editor->rows().size(), 3u);
    (void)piano;
}

TEST_F(MenuValidation, PageSetupKeepsTheDialogsChoicesInTheDocumentOnlyOnOk) {
    ASSERT_EQ(doc->printInfo()->orientation(), KxPrintInfo::kPortrait);
    // The dialog runs its own loop; the choice is made from inside it.
    auto choose = [&](bool ok) {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = editor->window()->findChild<QPageSetupDialog*>();
            ASSERT_TRUE(dialog);
            seen = true;
            EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
            auto* landscape = dialog->findChild<QRadioButton*>("landscape");
            ASSERT_TRUE(landscape);
            landscape->click();
            if (ok) dialog->accept();
            else dialog->reject();
        });
        editor->performAction("pageLayout:");
        EXPECT_TRUE(seen);
        EXPECT_EQ(editor->window()->findChild<QPageSetupDialog*>(), nullptr);
    };
    choose(false);
    EXPECT_EQ(doc->printInfo()->orientation(), KxPrintInfo::kPortrait);
    choose(true);
    EXPECT_EQ(doc->printInfo()->orientation(), KxPrintInfo::kLandscape);
    EXPECT_EQ(vd::Beep::count(), 0);
}

}  // namespace
