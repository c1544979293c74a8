/*
 * Drives the application delegate through its menu actions and checks the launch order, check
 * marks, menu validation, help pages, plug-in loading and the first window. The delegate reaches
 * the player, MIDI input, console and palettes through a shared set of hooks, which the tests fill
 * with lambdas that record calls or return chosen states. Those hooks, the MIDI services and the
 * resource path outlive a single test, so the fixture resets them around each one. Help and window
 * tests use real widgets, and the plug-in tests copy a real library into temporary folders with
 * chosen permissions.
 */
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextTable>
#include <QUrl>
#include <unistd.h>

#include <algorithm>

#include "ShellTestSupport.h"
#include "app/KxHelpWindow.h"
#include "tests/support/KxPlaceholderDocument.h"
#include "tests/support/Screenshot.h"
#include "app/KxPluginLoader.h"
#include "app/KxResources.h"
#include "app/KxWindowController.h"
#include "app/MyAppDelegate.h"
#include "midi/output/KxMIDIManager.h"
#include "midi/ui/KxMidiEngineServices.h"
#include "platform/UserDefaults.h"

namespace {

class ShellDelegate : public ::testing::Test {
protected:
    void SetUp() override {
        // Hooks are static, so what another test left behind has to go before the delegate is
        // built.
        MyAppDelegate::hooks() = {};
        KxMidiServices::install(&KxMidiEngineServices::sharedInstance());
        _delegate = std::make_unique<MyAppDelegate>();
    }
    void TearDown() override {
        // The lambdas in the hooks refer to local variables of the test body, which are gone by
        // now. Clearing them first keeps the delegate's destruction below from calling into them.
        MyAppDelegate::hooks() = {};
        KxMidiServices::install(nullptr);
        // The help test points the resource path at a temporary folder that no longer exists.
        // Without this reset a later test would look for its pages there.
        KxResources::setResourcePath({});
        _delegate.reset();
    }

    QAction* action(const char* name) { return _delegate->action(name); }

    std::unique_ptr<MyAppDelegate> _delegate;
};

TEST_F(ShellDelegate, LaunchCreatesTheControllersInOrder) {
    // Each hook appends its own name, so a single comparison covers the order as well as a
    // controller that is made twice or not at all.
    std::vector<std::string> made;
    auto& h = MyAppDelegate::hooks();
    h.createChordPalette = [&] { made.push_back("palette"); };
    h.createPlayer = [&] { made.push_back("player"); };
    h.createMidiConsole = [&] { made.push_back("console"); };
    h.createMidiInput = [&] { made.push_back("input"); };
    h.createPhraseImages = [&] { made.push_back("phrases"); };
    h.createLeadSheet = [&] { made.push_back("leadsheet"); };
    _delegate->applicationDidFinishLaunching();
    EXPECT_EQ(made, (std::vector<std::string>{"palette", "player", "console", "input", "phrases", "leadsheet"}));
    // The preferences registered their defaults on the way.
    EXPECT_EQ(vd::UserDefaults::standard().integerForKey("MetronomeChannelKey"), 9);
}

TEST_F(ShellDelegate, MidiSwitchesKeepTheirStateInTheCheckMark) {
    QAction* metronome = action("setMetronomeOnOff:");
    // The MIDI manager is shared by the whole process, so the test compares with the state it
    // finds instead of assuming the metronome is off, and the second trigger puts that state back.
    const bool before = KxMIDIManager::sharedInstance().isMetronomeOn();
    metronome->trigger();
    EXPECT_EQ(metronome->isChecked(), !before);
    EXPECT_EQ(KxMIDIManager::sharedInstance().isMetronomeOn(), !before);
    metronome->trigger();
    EXPECT_EQ(KxMIDIManager::sharedInstance().isMetronomeOn(), before);

    // The MIDI input gets the mark it showed and decides the new one.
    std::vector<bool> given;
    // Triggering a checkable action flips its mark before the handler runs. The hook must still be
    // given false, the mark from before the click, and its answer false must then overrule the
    // flipped mark.
    MyAppDelegate::hooks().setOverdubbing = [&](bool shown) {
        given.push_back(shown);
        return false;  // the input refuses to switch on
    };
    action("setOverdubbing:")->trigger();
    EXPECT_EQ(given, std::vector<bool>{false});
    EXPECT_FALSE(action("setOverdubbing:")->isChecked());

    action("setSyncEnabled:")->trigger();  // no MIDI input yet: the mark alone flips
    EXPECT_TRUE(action("setSyncEnabled:")->isChecked());
}

TEST_F(ShellDelegate, MenuValidationFollowsThePlayerAndStepInput) {
    // The hooks capture these flags by reference, so changing a flag later changes what the next
    // validation sees without installing the hooks again.
    bool playing = false, armed = false, stepOn = true;
    auto& h = MyAppDelegate::hooks();
    h.isPlaying = [&] { return playing; };
    h.isRecordingReady = [&] { return armed; };
    h.isStepEnabled = [&] { return stepOn; };
    // Answers the opposite of the shown mark: an unchecked item passes false and gets true back,
    // which is why the step item is checked after the first trigger.
    h.setStepEnabled = [](bool shown) { return !shown; };
    QAction* sync = action("setSyncEnabled:");
    QAction* step = action("setStepEnabled:");

    step->trigger();
    EXPECT_TRUE(step->isChecked());
    _delegate->validateMenus();
    EXPECT_TRUE(sync->isEnabled());
    EXPECT_TRUE(step->isEnabled());
    EXPECT_TRUE(step->isChecked());

    playing = true;
    armed = true;
    stepOn = false;  // switched off elsewhere
    // Emitting the signal runs the validation tied to opening the menu without a popup having to
    // appear. The step mark then follows isStepEnabled, so a change made elsewhere shows the next
    // time the menu opens.
    emit _delegate->menu("midi")->aboutToShow();
    EXPECT_FALSE(sync->isEnabled());
    EXPECT_FALSE(step->isEnabled());
    EXPECT_FALSE(step->isChecked());
    // Playing and recording lock the two items above and no others; these must stay usable
    // meanwhile.
    for (const char* other : {"setOverdubbing:", "setMetronomeOnOff:", "showMidiConsole:", "showHelp:"})
        EXPECT_TRUE(action(other)->isEnabled()) << other;
}

TEST_F(ShellDelegate, MidiConsoleCommandTogglesItsWindow) {
    QWidget console;
    auto& h = MyAppDelegate::hooks();
    h.midiConsoleWindow = [&] { return &console; };
    // The hook can only show the window. That the second trigger hides it shows that the delegate
    // looks at the window's visibility and does the hiding itself.
    h.showMidiConsoleWindow = [&](QAction*) { console.show(); };
    action("showMidiConsole:")->trigger();
    EXPECT_TRUE(console.isVisible());
    action("showMidiConsole:")->trigger();
    EXPECT_FALSE(console.isVisible());
}

// Help needs no browser or URL handler: the pages show in the program's
// own window, and a missing page says so.
TEST_F(ShellDelegate, HelpPagesShowInTheHelpWindowAndMissingOnesSaySo) {
    KxHelpWindow& help = KxHelpWindow::sharedInstance();
    // The help window is shared and may still be open from an earlier test. Hidden first, it can
    // be visible below only because the command showed it.
    help.hide();
    // Read before the resource path is changed further down, since the expected page paths are
    // built from it.
    const QString base = KxResources::resourcePath();
    const struct {
        const char* command;
        QString page;
        const char* title;
    } pages[] = {
        {"showHelp:", base + "/help/help.html", "Verdanto Help"},
        {"showKeyHelp:", base + "/help/keyboardCommands.html", "Keyboard Commands"},
        {"showLilyHelp:", base + "/help/LilypondExportHelp/index.html", "LilyPond Export"},
    };
    for (const auto& p : pages) {
        action(p.command)->trigger();
        EXPECT_TRUE(help.isVisible()) << p.command;
        EXPECT_EQ(help.browser()->source().toLocalFile(), p.page) << p.command;
        EXPECT_TRUE(help.browser()->toPlainText().contains(p.title)) << p.command;
        EXPECT_TRUE(help.windowTitle().contains(p.title)) << help.windowTitle().toStdString();
    }
    // F1 is the key of the main help page.
    EXPECT_EQ(action("showHelp:")->shortcut(), QKeySequence(Qt::Key_F1));

    // A link between pages follows inside the window, and Back returns.
    action("showHelp:")->trigger();
    QTextBrowser* browser = help.browser();
    // Searching backward from the end of the document finds the last mention of the title. The
    // assertions below make sure that this match is a link.
    QTextCursor link = browser->document()->find("Keyboard Commands", browser->document()->characterCount(),
                                                 QTextDocument::FindBackward);
    ASSERT_FALSE(link.isNull());
    ASSERT_TRUE(link.charFormat().isAnchor());
    browser->setTextCursor(link);
    // The cursor rectangle is in viewport coordinates, and a click outside the visible part would
    // hit nothing, so the link is scrolled into view before it is measured.
    browser->ensureCursorVisible();
    const QRect at = browser->cursorRect(link);
    // The found cursor stands at the end of the link text and its rectangle is only a narrow bar.
    // Going left by half that bar and 20 pixels more puts the click on the letters of the link.
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, at.center() - QPoint(at.width() / 2 + 20, 0));
    EXPECT_EQ(help.browser()->source().toLocalFile(), base + "/help/keyboardCommands.html");
    help.browser()->backward();
    EXPECT_EQ(help.browser()->source().toLocalFile(), base + "/help/help.html");

    QTemporaryDir empty;
    KxResources::setResourcePath(empty.path());
    // Hidden again so that the check below can tell that a missing page opens no help window.
    help.hide();
    ModalDriver modal;
    QString said;
    // The answer has to be arranged before the trigger, because the message box blocks inside
    // trigger() until something presses its button.
    modal.expectMessage("OK", &said);
    action("showHelp:")->trigger();
    EXPECT_TRUE(modal.allAnswered());
    EXPECT_TRUE(said.contains("could not be found")) << said.toStdString();
    EXPECT_TRUE(said.contains("help.html")) << said.toStdString();
    EXPECT_FALSE(help.isVisible());
    // The second page has to be named in its own message, which shows that the text is made from
    // the page asked for.
    modal.expectMessage("OK", &said);
    action("showKeyHelp:")->trigger();
    EXPECT_TRUE(said.contains("keyboardCommands.html")) << said.toStdString();
    EXPECT_TRUE(modal.unexpected().isEmpty());
}

// The help window reads the pages' style sheet: on the keyboard page each
// key stands clear of its description, the longest ("Ctrl+X, Ctrl+C,
// Ctrl+V") too.
TEST_F(ShellDelegate, TheKeyboardHelpsKeysStandApartFromTheirDescriptions) {
    KxHelpWindow& help = KxHelpWindow::sharedInstance();
    action("showKeyHelp:")->trigger();
    ASSERT_TRUE(help.browser()->source().toLocalFile().endsWith("keyboardCommands.html"));
    QTextDocument* doc = help.browser()->document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    // The gap is measured in average character widths, so the limit grows with the font of the
    // machine running the test.
    const qreal space = QFontMetricsF(doc->defaultFont()).averageCharWidth();
    // The right end of a cell's text and the left end, in the document.
    auto textEdges = [layout](const QTextTableCell& cell) {
        // Both edges start far outside any page, so the first line measured replaces them, and
        // later lines can only widen the span.
        qreal left = 1e9, right = -1e9;
        for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
            const QTextBlock block = it.currentBlock();
            // The block rectangle is in document coordinates while a line's x counts from its
            // block, so the two are added. The natural width is that of the text itself, not of
            // the cell around it.
            const QRectF at = layout->blockBoundingRect(block);
            for (int i = 0; i < block.layout()->lineCount(); ++i) {
                const QTextLine line = block.layout()->lineAt(i);
                left = std::min(left, at.x() + line.x());
                right = std::max(right, at.x() + line.x() + line.naturalTextWidth());
            }
        }
        return std::pair{left, right};
    };
    int rows = 0;
    for (QTextFrame::iterator it = doc->rootFrame()->begin(); !it.atEnd(); ++it) {
        auto* table = qobject_cast<QTextTable*>(it.currentFrame());
        // The iterator also stops at plain text blocks, where there is no frame and the cast gives
        // null. Tables without exactly two columns are not key lists and are passed over.
        if (!table || table->columns() != 2) continue;
        for (int row = 0; row < table->rows(); ++row, ++rows) {
            const QTextTableCell key = table->cellAt(row, 0);
            const QTextTableCell text = table->cellAt(row, 1);
            // With a key ending at 120, its description starting at 136 and characters 8 wide, the
            // gap is 16, above the limit of 12.
            const qreal gap = textEdges(text).first - textEdges(key).second;
            // Selects the whole key cell only to name the row in a failure message.
            QTextCursor keyText(key.firstCursorPosition());
            keyText.setPosition(key.lastCursorPosition().position(), QTextCursor::KeepAnchor);
            EXPECT_GE(gap, 1.5 * space) << keyText.selectedText().toStdString() << ": " << gap << " px";
        }
    }
    // Without a lower bound the test would pass on a page in which no table was found at all.
    EXPECT_GT(rows, 40);
}

// Every key of a menu command is on the keyboard help page, written as the
// page writes keys.
TEST_F(ShellDelegate, TheKeyboardHelpListsEveryMenuKey) {
    QFile file(KxResources::resourcePath() + "/help/keyboardCommands.html");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(file.readAll());
    std::vector<QMenu*> menus;
    for (const char* key : {"file", "edit", "song", "midi", "plugins", "help"}) menus.push_back(_delegate->menu(key));
    int keys = 0;
    // Submenus are appended while the list is walked. An index and a fresh size() reach them too,
    // whereas iterators could be invalidated when the vector grows.
    for (std::size_t i = 0; i < menus.size(); ++i) {
        ASSERT_TRUE(menus[i]);
        for (QAction* a : menus[i]->actions()) {
            if (a->menu()) menus.push_back(a->menu());
            for (const QKeySequence& k : a->shortcuts()) {
                QString name = k.toString(QKeySequence::PortableText);
                // Qt writes the key as "Del" and the page as "Delete". The pattern matches only a
                // whole word at the end, so "Ctrl+Del" becomes "Ctrl+Delete".
                name.replace(QRegularExpression("\\bDel$"), "Delete");
                EXPECT_TRUE(page.contains("<kbd>" + name + "</kbd>")) << name.toStdString() << " of " << a->text().toStdString();
                ++keys;
            }
        }
    }
    // Guards against passing with menus that have no shortcuts, in which case nothing above would
    // have been compared.
    EXPECT_GT(keys, 20);
}

// Plug-ins: a real Qt plug-in copied into folders of various kinds.
class ShellPlugins : public ShellDelegate {
protected:
    void SetUp() override {
        // The base fixture has to run first, since the plug-in tests need its delegate.
        ShellDelegate::SetUp();
        ASSERT_TRUE(_tmp.isValid());
        _folder = _tmp.filePath("plugins");
        // The mode of a new folder depends on the umask of the test run. The chmod after it sets
        // 0755 exactly, because the trust rules judge these bits.
        ASSERT_TRUE(QDir().mkpath(_folder));
        ::chmod(QFile::encodeName(_folder).constData(), 0755);
    }

    // Copies the test library to a path below the plug-in folder, making subfolders as needed, and
    // returns the full path. The mode is set after the copy because a copied file takes over the
    // permissions of its source.
    QString plugin(const QString& relative, mode_t mode = 0755) {
        const QString target = _folder + "/" + relative;
        QDir().mkpath(QFileInfo(target).absolutePath());
        EXPECT_TRUE(QFile::copy(VD_TEST_PLUGIN, target));
        ::chmod(QFile::encodeName(target).constData(), mode);
        return target;
    }

    int commandsInPluginMenu() const {
        int n = 0;
        // A matching title adds one, as true counts as 1 in the sum.
        for (QAction* a : _delegate->pluginMenu()->menu()->actions()) n += a->text() == "Test Plug-in Command";
        return n;
    }

    QTemporaryDir _tmp;
    QString _folder;
};

TEST_F(ShellPlugins, OnlyTrustedVisibleLibrariesAreLoaded) {
    // Only this file meets all the conditions. The others each differ in one way: a leading dot in
    // the file or folder name, an upper-case extension, write permission for the group, a folder
    // open to everybody, or content that is no library.
    plugin("good.so");
    plugin(".hidden.so");
    plugin(".hidden/inner.so");
    plugin("upper.SO");
    plugin("groupwritable.so", 0775);
    plugin("open/inner.so");
    ::chmod(QFile::encodeName(_folder + "/open").constData(), 0777);
    QFile text(_folder + "/text.so");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a library");
    text.close();

    EXPECT_EQ(_delegate->loadPluginsFromFolder(_folder), 1);
    // The loader's count alone would not show that a plug-in had been set up twice, so its menu
    // command is counted as well.
    EXPECT_EQ(commandsInPluginMenu(), 1) << "one instance, one setMenuItem";
    // The menu says how plug-ins are started.
    EXPECT_TRUE(_delegate->pluginMenu()->menu()->actions().front()->text().contains(MyAppDelegate::LIBRARY_PATH));
}

TEST_F(ShellPlugins, TrustRules) {
    const QString good = plugin("good.so");
    const QString groupWritable = plugin("gw.so", 0775);
    const QString otherWritable = plugin("ow.so", 0757);
    const QString inOpenFolder = plugin("open/x.so");
    ::chmod(QFile::encodeName(_folder + "/open").constData(), 0775);
    QTemporaryDir outside;
    const QString outsideFile = outside.filePath("lib.so");
    QFile::copy(VD_TEST_PLUGIN, outsideFile);
    ::chmod(QFile::encodeName(outsideFile).constData(), 0775);
    // The link sits in a good folder but leads to a file of mode 0775 elsewhere. It must be
    // refused, so the check has to follow the link and judge the target.
    QFile::link(outsideFile, _folder + "/link.so");

    const struct {
        QString path;
        bool trusted;
        const char* why;
    } cases[] = {
        {good, true, ""},
        {groupWritable, false, "writable by others"},
        {otherWritable, false, "writable by others"},
        {inOpenFolder, false, "writable by others"},
        {_folder + "/link.so", false, "writable by others"},
        {_folder + "/missing.so", false, "cannot be resolved"},
    };
    for (const auto& c : cases) {
        QString why;
        // The reason is checked together with the answer, so a file refused on other grounds than
        // the intended one still fails its case.
        EXPECT_EQ(KxPluginLoader::isTrustedPluginFile(c.path, _folder, &why), c.trusted) << c.path.toStdString();
        EXPECT_TRUE(why.contains(c.why)) << why.toStdString();
    }

    // The plug-in folder itself open to others: nothing in it is trusted.
    ::chmod(QFile::encodeName(_folder).constData(), 0775);
    // The file itself is still the one accepted above, so this refusal comes from its folder. The
    // folder's mode is put back afterwards, which leaves the owner as the only thing wrong in the
    // next block.
    EXPECT_FALSE(KxPluginLoader::isTrustedPluginFile(good, _folder));
    ::chmod(QFile::encodeName(_folder).constData(), 0755);

    // Giving a file to another user needs root rights, so this rule is tested only when the tests
    // run as root.
    if (::getuid() == 0) {
        // Owned by someone other than root and the user.
        ASSERT_EQ(::chown(QFile::encodeName(good).constData(), 65534, 65534), 0);
        QString why;
        EXPECT_FALSE(KxPluginLoader::isTrustedPluginFile(good, _folder, &why));
        EXPECT_TRUE(why.contains("owned by another user")) << why.toStdString();
    }
    EXPECT_EQ(_delegate->loadPluginsFromFolder(_tmp.filePath("nowhere")), 0);
}

TEST_F(ShellDelegate, StartWindowScreenshot) {
    auto& documents = KxDocumentController::sharedDocumentController();
    // The launch and the new document need a factory that makes documents, and the placeholder
    // document leaves the window body empty for the picture checks below.
    documents.setDocumentFactory([] { return std::make_shared<KxPlaceholderDocument>(); });
    _delegate->applicationDidFinishLaunching();
    KxDocumentBase* doc = documents.newDocument();
    ASSERT_NE(doc, nullptr);
    QMainWindow* w = doc->windowControllers().front()->window();
    // Painting can be relied on only once the window system has exposed the window, so the picture
    // is taken after this wait.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_TRUE(w->windowTitle().startsWith("Untitled"));
    QStringList menus;
    // The ampersand marks the mnemonic letter in a menu title and is not part of the visible name.
    for (QAction* a : w->menuBar()->actions()) menus << a->text().remove('&');
    EXPECT_EQ(menus, (QStringList{"File", "Edit", "Song", "MIDI", "Plug-ins", "Help"}));

    // The menu titles are drawn in the bar; below it the empty grey window.
    const QImage shot = w->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(vdtest::screenshotPath("shell_start_window.png")));
    const QRect bar = w->menuBar()->geometry();
    EXPECT_GT(vdtest::inkShare(shot, bar), 0.01) << "menu titles drawn";
    // Leaves ten pixels free below the bar and at the bottom, so that borders do not count as ink.
    // With the bar ending at 21 in a window 400 high, the area covers rows 31 to 389.
    const QRect body(0, bar.bottom() + 10, shot.width(), shot.height() - bar.bottom() - 20);
    EXPECT_LT(vdtest::inkShare(shot, body), 0.01) << "nothing but the grey window below the bar";
    EXPECT_EQ(vdtest::distinctColours(shot, body), 1);
    // With its File menu open as well: its items are written in it.
    QMenu* file = _delegate->menu("file");
    // popup() returns at once, where exec() would block the test. The position is the lower left
    // corner of the File title, where a click on it would open the menu.
    file->popup(w->mapToGlobal(w->menuBar()->actionGeometry(file->menuAction()).bottomLeft()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
    const QImage menu = file->grab().toImage();
    EXPECT_TRUE(menu.save(vdtest::screenshotPath("shell_file_menu.png")));
    EXPECT_GT(menu.height(), 5 * QFontMetrics(file->font()).height()) << "one row per item";
    EXPECT_GT(vdtest::inkShare(menu), 0.02) << "item titles drawn";
    file->hide();

    EXPECT_TRUE(documents.closeDocument(doc));
    // Deferred deletions are not run by ordinary event processing outside an event loop. Sending
    // them here removes the closed window before the fixture destroys the delegate.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---- Song > Phrase Palette ----
TEST_F(ShellDelegate, PhrasePaletteCommandShowsThePaletteWhenThereIsOne) {
    QAction* item = action("showPhrasePalette:");
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->shortcut().isEmpty());
    _delegate->validateMenus();
    // Whether the hook is set decides whether the item is enabled, and the item learns of it only
    // through validateMenus(). That is why the validation runs again after the hook is installed.
    EXPECT_FALSE(item->isEnabled()) << "no phrase library window";
    int shown = 0;
    MyAppDelegate::hooks().showPhrasePalette = [&] { ++shown; };
    _delegate->validateMenus();
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_EQ(shown, 1);
}

}  // namespace
