// The export run from the panel, against a fake tool runner: the window
// stays live while the tools run, the log streams, Stop ends the run, and a
// missing LilyPond shows the alert.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "LilyPanelTestSupport.h"
#include "platform/FakeProcessRunner.h"
#include "tests/support/Screenshot.h"

using namespace lilyui;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Runs whole exports from the panel with nothing real behind them: SetUp puts two dummy tool files
// on the search path, hands the sheet a fake runner and a folder chooser, and opens a
// configuration of one sentence on one melody staff. A test installs a handler that plays the
// tools, starts the run, and waits for runFinished before it reads the status, the log or the
// folder. Handlers work while the window's event loop goes on, so variables they share with the
// test body are atomic.
class RunTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        ASSERT_TRUE(tmp.isValid());
        bin = tmp.filePath("bin").toStdString();
        fs::create_directories(bin);
        for (const char* tool : {"lilypond", "convert-ly"}) {
            std::ofstream(bin + "/" + tool) << "#!/bin/false\n";
            // The lookup takes only executable files for tools. The contents do not matter, since
            // the fake runner starts neither of them.
            fs::permissions(bin + "/" + tool, fs::perms::owner_all);
        }
        // The folder is named but not created: the export has to make it, and one test relies on
        // its absence.
        out = tmp.filePath("Song(Parts)").toStdString();
        // Keeps a LilyPond installed on the machine out of the tests.
        sheet->setToolSearchPath(bin);
        sheet->setRunner(runner);
        // Stands in for the folder dialog. It reads `chosen` at each call, so a test can change
        // the answer between runs; nullopt plays the Cancel button.
        sheet->setFolderChooser([this](const QString& start, const QString& name) -> std::optional<std::string> {
            proposed = name;
            (void)start;
            return chosen;
        });
        chosen = out;

        auto c = config("Parts");
        auto entry = std::make_shared<LilyInfo>(doc->sentences()[0]);
        auto staff = std::make_shared<LilyStaff>(LilyStaff::kMelody, "staff-01");
        staff->setMelodyTrack(1);
        c->setLilyArray({entry});
        c->setLilyStaffArray({staff});
        // With C and Eb switched off, Bb is the score left, so the tests that keep this
        // configuration look for score_Bb files.
        c->setNeedsC(false);
        c->setNeedsEb(false);
        doc->setLilyConfigs({c});
        sheet->showPanel();
        selectConfig(0);
    }
    // Waits, with the event loop running, for the run's end.
    bool waitForRun(QSignalSpy& spy) { return spy.count() > 0 || spy.wait(10000); }

    QTemporaryDir tmp;
    std::string bin, out;
    std::optional<std::string> chosen;
    QString proposed;
    // Shared by the sheet, which runs tools with it, and the test, which sets its handler and
    // reads its requests().
    std::shared_ptr<vd::FakeProcessRunner> runner = std::make_shared<vd::FakeProcessRunner>();
};

}  // namespace

TEST_F(RunTest, TheToolsRunAsideWhileTheLogStreamsAndTheButtonsWait) {
    // Holds the fake lilypond at work until the test has looked at the panel in the middle of a
    // run.
    std::atomic<bool> release{false};
    runner->setHandler([&](const vd::ProcessRequest& r) {
        // The file is the second argument, after one option, so the log gets lines such as
        // "running melodyA.ly".
        r.onOutput("running " + fs::path(r.arguments[1]).filename().string() + "\n");
        // The tools were found in the temporary folder and their programs carry its path, so just
        // the end of the name is compared.
        if (r.program.ends_with("lilypond")) {
            while (!release) std::this_thread::sleep_for(5ms);
            // A run without the expected PDF counts as failed even at exit code 0, so the fake has
            // to leave one.
            std::ofstream(fs::path(r.workingDirectory) / "score_Bb.pdf") << "%PDF";
        }
        return vd::FakeProcessRunner::exited(0);
    });
    // Set up before the click, so that the signal of a quick run cannot be missed.
    QSignalSpy finished(sheet.get(), &KxLeadSheet::runFinished);
    QTest::mouseClick(p->exec, Qt::LeftButton);
    EXPECT_EQ(proposed, QString::fromStdString(doc->displayName()) + "(Parts)");
    // No race here: lilypond cannot end before `release` is set, so the run is surely still going.
    ASSERT_TRUE(sheet->isRunning());
    EXPECT_FALSE(p->exec->isEnabled());
    EXPECT_FALSE(p->returnButton->isEnabled());
    EXPECT_FALSE(p->print->isEnabled());
    EXPECT_TRUE(p->stop->isEnabled());
    // The log fills while lilypond is still at work.
    EXPECT_TRUE(QTest::qWaitFor([&] { return p->logView->toPlainText().contains("running score_Bb.ly"); }, 5000));
    // The line from lilypond is in the log although lilypond has not returned, which shows that
    // output streams instead of arriving at the end.
    EXPECT_TRUE(sheet->isRunning());
    release = true;
    ASSERT_TRUE(waitForRun(finished));
    // The first argument of runFinished tells whether the export succeeded.
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_FALSE(sheet->isRunning());
    EXPECT_TRUE(p->exec->isEnabled());
    EXPECT_TRUE(p->returnButton->isEnabled());
    EXPECT_TRUE(p->print->isEnabled());
    EXPECT_FALSE(p->stop->isEnabled());
    EXPECT_EQ(p->status->text(), "Export finished: score_Bb.pdf");
    const QString log = p->logView->toPlainText();
    // melodyA.ly comes first because convert-ly goes over the written files before lilypond gets
    // the score.
    EXPECT_TRUE(log.startsWith("--- START Lilypond --- \nrunning melodyA.ly\n")) << log.toStdString();
    EXPECT_TRUE(log.endsWith("--- END   Lilypond --- \n")) << log.toStdString();
    EXPECT_EQ(sheet->dirname(), out);

    // Print offers the PDFs of the last export's folder and opens the one chosen.
    QString offeredFolder, opened;
    // The chooser and the opener are both replaced, so Print brings up neither a dialog nor a PDF
    // viewer.
    sheet->setPdfChooser([&](const QString& folder) -> std::optional<QString> {
        offeredFolder = folder;
        return folder + "/score_Bb.pdf";
    });
    sheet->setPdfOpener([&](const QString& file) { opened = file; });
    QTest::mouseClick(p->print, Qt::LeftButton);
    EXPECT_EQ(offeredFolder.toStdString(), out);
    EXPECT_EQ(opened.toStdString(), out + "/score_Bb.pdf");

    // The panel and its log after the run.
    const QImage shot = p->grab().toImage();
    shot.save(vdtest::screenshotPath("lilypond_export_panel_after_run.png"));
    // Three pixels from the left edge at half height is expected to be bare panel ground. The
    // tolerance of 0.02 is about five of 255 colour steps.
    const QColor background = shot.pixelColor(3, shot.height() / 2);
    EXPECT_NEAR(background.redF(), 0.55, 0.02);
    EXPECT_NEAR(background.greenF(), 0.64, 0.02);
    EXPECT_NEAR(background.blueF(), 0.76, 0.02);
    // The log shows dark text on its light ground.
    const QImage log_ = p->logView->viewport()->grab().toImage();
    log_.save(vdtest::screenshotPath("lilypond_export_log.png"));
    int dark = 0;
    // Counts pixels with a grey value below 100 in the top left 200 by 40. The std::min calls keep
    // x and y inside a smaller image. More than 50 dark ones mean that text was drawn.
    for (int y = 0; y < std::min(40, log_.height()); ++y)
        for (int x = 0; x < std::min(200, log_.width()); ++x) dark += qGray(log_.pixel(x, y)) < 100;
    EXPECT_GT(dark, 50);
}

TEST_F(RunTest, AnEndingWhoseSentenceIsGoneIsNamedAndLeftOutOfTheExport) {
    // The verse repeated, with the bridge and the intro as its endings.
    auto c = config("Endings");
    auto entry = std::make_shared<LilyInfo>(doc->sentences()[0]);
    // A count of 2 leaves room for exactly the two endings set next.
    entry->setRepeatcount(2);
    entry->setAlternatives({std::make_shared<LilyInfo>(doc->sentences()[1]),
                            std::make_shared<LilyInfo>(doc->sentences()[2])});
    auto staff = std::make_shared<LilyStaff>(LilyStaff::kMelody, "staff-01");
    staff->setMelodyTrack(1);
    c->setLilyArray({entry});
    c->setLilyStaffArray({staff});
    c->setNeedsC(true);
    c->setNeedsBb(false);
    c->setNeedsEb(false);
    doc->setLilyConfigs({c});
    // The sentence goes after the configuration is stored, which leaves an ending pointing to a
    // sentence the song no longer has.
    doc->removeSentence(doc->sentences()[2], nullptr);  // the intro

    sheet->showPanel();
    selectConfig(0);
    ASSERT_NE(sheet->alert(), nullptr);
    EXPECT_TRUE(sheet->alert()->isVisible());
    EXPECT_EQ(sheet->alert()->text(),
              "An ending of \"Verse\" was removed: its sentence \"Intro\" is no longer in the song.");
    sheet->alert()->accept();
    // The entry itself stays; of its two endings one is left.
    ASSERT_EQ(sheet->lilyConfig()->lilyArray().size(), 1u);
    EXPECT_EQ(sheet->lilyConfig()->lilyArray()[0]->alternatives().size(), 1u);

    runner->setHandler([](const vd::ProcessRequest& r) {
        // C is the one score asked for in this configuration, so that is the PDF the fake has to
        // leave.
        if (r.program.ends_with("lilypond")) std::ofstream(fs::path(r.workingDirectory) / "score_C.pdf") << "%PDF";
        return vd::FakeProcessRunner::exited(0);
    });
    QSignalSpy finished(sheet.get(), &KxLeadSheet::runFinished);
    sheet->exec();
    ASSERT_TRUE(waitForRun(finished));
    EXPECT_TRUE(finished.at(0).at(0).toBool()) << p->status->text().toStdString();
    std::ifstream in(out + "/melodyA.ly");
    // The fake tools leave this file alone, so the text is what the export wrote. The extra
    // parentheses keep the line from being read as a function declaration.
    const std::string melody((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(melody.find("\"Bridge\""), std::string::npos) << melody;
    EXPECT_EQ(melody.find("\"Intro\""), std::string::npos) << melody;
    // Kept without the ending, the configuration opens again without a word.
    sheet->cancel();
    // cancel() stored the panel's copy, from which the ending is already gone, so this opening
    // finds nothing to remove.
    sheet->showPanel();
    selectConfig(0);
    // The accepted alert may still exist as a hidden object, so null and invisible both pass.
    EXPECT_TRUE(!sheet->alert() || !sheet->alert()->isVisible());
}

TEST_F(RunTest, EditDeleteIsEnabledOnASelectedRowAndTakesItsStaffOutOfTheExport) {
    auto c = config("Two staves");
    c->setLilyArray({std::make_shared<LilyInfo>(doc->sentences()[0])});
    std::vector<std::shared_ptr<LilyStaff>> staves;
    // Gives staff-01 on track 1 and staff-02 on track 2, which would export as melodyA.ly and
    // melodyB.ly.
    for (int part : {1, 2}) {
        staves.push_back(std::make_shared<LilyStaff>(LilyStaff::kMelody, "staff-0" + std::to_string(part)));
        staves.back()->setMelodyTrack(part);
    }
    c->setLilyStaffArray(staves);
    c->setNeedsC(true);
    c->setNeedsBb(false);
    c->setNeedsEb(false);
    doc->setLilyConfigs({c});
    sheet->showPanel();
    selectConfig(0);
    p->configTab->setCurrentIndex(2);

    // Edit › Delete as the menu shows it with the focus in one place.
    auto deleteShown = [&](QWidget* focus) {
        focus->setFocus();
        // The state of Delete is worked out when the menu is about to open; read without this
        // signal it could be left from an earlier focus.
        emit p->editMenu->aboutToShow();
        return p->deleteAction->isEnabled();
    };
    // A sentence is selected on purpose: Delete must stay off there because of the table, not for
    // want of a selection.
    p->sentenceTable->selectRow(0);
    p->staffTable->clearSelection();
    EXPECT_FALSE(deleteShown(p->staffTable)) << "no row selected";
    EXPECT_FALSE(deleteShown(p->sentenceTable)) << "the song's sentences are not deleted here";
    EXPECT_FALSE(deleteShown(p->title));
    p->staffTable->selectRow(1);
    ASSERT_TRUE(deleteShown(p->staffTable));
    // Acts on the focused table, and deleteShown() has just put the focus on the staves, where row
    // 1 is selected.
    p->deleteAction->trigger();
    ASSERT_EQ(sheet->lilyConfig()->lilyStaffArray().size(), 1u);
    EXPECT_EQ(sheet->lilyConfig()->lilyStaffArray()[0]->name(), "staff-01");
    EXPECT_TRUE(sheet->didChange());
    // With no row selected afterwards, a second Delete cannot take the remaining staff by
    // accident.
    EXPECT_FALSE(deleteShown(p->staffTable)) << "the selection went with the row";

    runner->setHandler([](const vd::ProcessRequest& r) {
        if (r.program.ends_with("lilypond")) std::ofstream(fs::path(r.workingDirectory) / "score_C.pdf") << "%PDF";
        return vd::FakeProcessRunner::exited(0);
    });
    QSignalSpy finished(sheet.get(), &KxLeadSheet::runFinished);
    sheet->exec();
    ASSERT_TRUE(waitForRun(finished));
    EXPECT_TRUE(finished.at(0).at(0).toBool()) << p->status->text().toStdString();
    EXPECT_TRUE(fs::is_regular_file(out + "/melodyA.ly"));
    // The folder is new, so a melodyB.ly could come only from this run; its absence shows that the
    // delete reached the export and not just the table.
    EXPECT_FALSE(fs::exists(out + "/melodyB.ly"));
}

// A tool flooding its output: the log keeps the newest output, says how
// much of the earlier it cut, and the window stays live meanwhile.
TEST_F(RunTest, AFloodOfOutputKeepsTheLogToItsNewestPart) {
    // 20 shifted left by 20 is 20,971,520 bytes, more than the log is allowed to keep.
    constexpr std::size_t kFlood = 20u << 20;
    // With the line feed added below, a line is exactly 100 bytes long, which the sums at the end
    // depend on.
    std::string line(99, 'x');
    line += '\n';
    std::atomic<std::size_t> lines{0};
    runner->setHandler([&](const vd::ProcessRequest& r) {
        if (r.program.ends_with("lilypond")) {
            std::string piece;
            // A piece grows until it holds at least 65,536 bytes: 656 lines, or 65,600 bytes. It
            // takes 320 pieces to reach the flood, which makes 209,920 lines and 20,992,000 bytes.
            for (std::size_t sent = 0; sent < kFlood; sent += piece.size()) {
                piece.clear();
                while (piece.size() < 64 * 1024) {
                    const std::string number = std::to_string(lines++);
                    piece += number + line.substr(number.size());
                }
                r.onOutput(piece);
            }
            std::ofstream(fs::path(r.workingDirectory) / "score_Bb.pdf") << "%PDF";
        }
        return vd::FakeProcessRunner::exited(0);
    });
    QSignalSpy finished(sheet.get(), &KxLeadSheet::runFinished);
    sheet->exec();
    ASSERT_TRUE(waitForRun(finished));
    EXPECT_TRUE(finished.at(0).at(0).toBool());

    const std::string log = p->logView->toPlainText().toStdString();
    // The ellipsis takes several bytes in UTF-8, so the positions below come from the strings'
    // sizes and not from counted characters.
    const std::string start = "… ", end = " bytes of earlier output cut …\n";
    // rfind with position 0 can match only at the very start, so this asks whether the log begins
    // with the note.
    ASSERT_EQ(log.rfind(start, 0), 0u) << log.substr(0, 200);
    const std::size_t noteEnd = log.find(end);
    ASSERT_NE(noteEnd, std::string::npos);
    const std::uint64_t cut = std::stoull(log.substr(start.size(), noteEnd - start.size()));
    const std::string kept = log.substr(noteEnd + end.size());
    EXPECT_LE(kept.size(), LilyLogTail::kDefaultMaxBytes);
    // Guards the other side: cutting must not throw away much more than the limit demands.
    EXPECT_GT(kept.size(), LilyLogTail::kDefaultMaxBytes / 2);
    // Nothing is lost without being counted: the cut and the kept add up to
    // all the output, and the log still ends as the run did.
    const std::size_t total = std::strlen(LilyExportRun::kStartMarker) + lines * line.size() +
                              std::strlen(LilyExportRun::kEndMarker);
    // convert-ly prints nothing here, so the total is the 20,992,000 bytes of lines plus the two
    // markers.
    EXPECT_EQ(cut + kept.size(), total);
    // Numbers start at 0, so the last line carries one less than the count, here 209,919.
    const std::string last = std::to_string(lines - 1) + line.substr(std::to_string(lines - 1).size());
    EXPECT_TRUE(kept.ends_with(last + LilyExportRun::kEndMarker));
    // The cut ends at a line's end.
    EXPECT_EQ(kept.find('\n'), line.size() - 1);
}

TEST_F(RunTest, StopEndsTheRunAndSaysSo) {
    // Plays a tool that works until it is told to stop. The handler reads r.cancel directly, so
    // the run has to hand one over with the request.
    runner->setHandler([](const vd::ProcessRequest& r) {
        while (!r.cancel->load()) std::this_thread::sleep_for(5ms);
        vd::ProcessResult cancelled;
        cancelled.outcome = vd::ProcessResult::Outcome::Cancelled;
        return cancelled;
    });
    QSignalSpy finished(sheet.get(), &KxLeadSheet::runFinished);
    sheet->exec();
    ASSERT_TRUE(sheet->isRunning());
    // Stop is pressed only once a tool is really running; pressed sooner, it could end the run
    // before the one request that is counted below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner->requests().size() == 1; }, 5000));
    QTest::mouseClick(p->stop, Qt::LeftButton);
    ASSERT_TRUE(waitForRun(finished));
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_EQ(p->status->text(), "The export was cancelled.");
    // Still one request, so nothing was started after the stop.
    EXPECT_EQ(runner->requests().size(), 1u);
    EXPECT_TRUE(p->returnButton->isEnabled());
    EXPECT_FALSE(p->print->isEnabled());
}

TEST_F(RunTest, AMissingLilyPondShowsTheAlertAfterTheFilesAreWritten) {
    // convert-ly stays in place; lilypond alone is missing.
    fs::remove(bin + "/lilypond");
    QSignalSpy finished(sheet.get(), &KxLeadSheet::runFinished);
    sheet->exec();
    // The run is over before exec() returns, so the signal is counted without waiting.
    ASSERT_EQ(finished.count(), 1);
    ASSERT_NE(sheet->alert(), nullptr);
    EXPECT_EQ(sheet->alert()->windowTitle(), "launch LilyPond");
    EXPECT_EQ(sheet->alert()->text(), "lilypond can't launch");
    EXPECT_TRUE(sheet->alert()->isVisible());
    EXPECT_EQ(p->logView->toPlainText(), "--- START Lilypond --- \n--- END   Lilypond --- \n");
    EXPECT_TRUE(fs::is_regular_file(out + "/score_Bb.ly"));
    // Even convert-ly, which could be found, is not started when lilypond is missing.
    EXPECT_TRUE(runner->requests().empty());
    EXPECT_TRUE(p->exec->isEnabled());
    EXPECT_TRUE(p->returnButton->isEnabled());
    sheet->alert()->accept();
}

TEST_F(RunTest, AChooserCancelledOrAFileInTheWayWritesNothing) {
    chosen = std::nullopt;
    sheet->exec();
    EXPECT_FALSE(sheet->isRunning());
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(p->exec->isEnabled());
    EXPECT_TRUE(p->returnButton->isEnabled());
    EXPECT_FALSE(p->print->isEnabled());

    // Puts a plain file at the very path where the export folder would go.
    std::ofstream(out) << "mine";
    chosen = out;
    QSignalSpy finished(sheet.get(), &KxLeadSheet::runFinished);
    sheet->exec();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_TRUE(p->status->text().contains("is a file, not a folder")) << p->status->text().toStdString();
    EXPECT_TRUE(fs::is_regular_file(out));
    EXPECT_TRUE(runner->requests().empty());
}
