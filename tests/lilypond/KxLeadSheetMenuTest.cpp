// The whole way with the real tools: the Song menu of a document window
// opens the panel, a lead sheet of a two-sentence song with a repeat is
// configured in it and exported, and the PDF carries the title.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <filesystem>

#include "LilyPanelTestSupport.h"
#include "LilySongFixture.h"
#include "app/KxDocumentController.h"
#include "app/KxWindowController.h"
#include "app/MyAppDelegate.h"
#include "platform/PosixProcessRunner.h"
#include "tests/support/Screenshot.h"

using namespace lilyui;
namespace fs = std::filesystem;

// Needs LilyPond and pdftotext on the machine, since the export really runs; only the folder
// dialog is replaced.
TEST(LilyExportMenu, ALeadSheetConfiguredInThePanelExportsToAPdfWithItsTitle) {
    MyAppDelegate::hooks() = {};
    MyAppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    auto& documents = KxDocumentController::sharedDocumentController();
    documents.setDocumentFactory([] { return std::make_shared<MyDocument>(); });
    KxLeadSheet sheet;
    // The handler is static and holds a reference to the local sheet, so it has to be cleared
    // before the sheet goes out of scope.
    MyDocument::setExportLilyHandler([&](MyDocument& d) { sheet.exportDocument(d); });

    // The cast is valid because the factory set above makes only MyDocument objects.
    auto* doc = static_cast<MyDocument*>(documents.newDocument());
    ASSERT_NE(doc, nullptr);
    lilytest::SongFixture song;
    for (int i : {0, 1}) {
        song.sentences[std::size_t(i)]->setDocument(doc);
        doc->addSentence(song.sentences[std::size_t(i)], nullptr);
    }
    // Drops the undo steps left by adding the sentences, so the history starts empty before the
    // panel is used.
    doc->undoManager()->removeAllActions();
    QMainWindow* window = doc->docWindowController()->window();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    QAction* command = delegate.action("exportLily:");
    ASSERT_NE(command, nullptr);
    delegate.validateMenus();  // as the Song menu does when it opens
    // A disabled action ignores trigger(), so the menus have to be validated first.
    command->trigger();
    LilyExportPanel* p = sheet.panel();
    ASSERT_TRUE(p->isVisible());
    EXPECT_EQ(sheet.document(), doc);

    // Configure: a new configuration, the verse repeated with the ending as
    // its second time, a melody staff on the verse's part and chord names.
    QTest::mouseClick(p->newButton, Qt::LeftButton);
    p->configTable->selectRow(0);
    ASSERT_NE(sheet.lilyConfig(), nullptr);
    p->title->clear();
    QTest::keyClicks(p->title, "Two Part Song");
    // Each click toggles its score. With Bb and Eb switched off, C is left, and score_C.pdf is the
    // file expected later.
    p->scoreBb->click();
    p->scoreEb->click();
    p->configTab->setCurrentIndex(1);
    ASSERT_TRUE(drag(p->sentenceTable, {0}, p->lilyDataTable, 0));
    p->lilyDataTable->selectRow(0);
    p->repeatcount->setCurrentIndex(1);
    // Setting the index from code does not emit activated, which Qt reserves for a choice by the
    // user, so the signal is sent by hand.
    emit p->repeatcount->activated(1);
    ASSERT_TRUE(drag(p->sentenceTable, {1}, p->lilyInfoTable, 0));
    p->lilyInfoTable->item(0, 4)->setText("2.");
    ASSERT_TRUE(drag(p->templateStaffTable, {0, 1}, p->staffTable, 0));
    // The value set next addresses row 1, so that row must be the melody staff and not the chord
    // names.
    ASSERT_EQ(cellText(p->staffTable, 1, "type"), "Melody");
    ASSERT_TRUE(sheet.setStaffValue(1, "melody", 2));
    EXPECT_FALSE(sheet.lilyConfig()->needsBb());
    EXPECT_TRUE(sheet.lilyConfig()->needsC());
    p->grab().toImage().save(vdtest::screenshotPath("lilypond_export_panel_entries.png"));

    QTemporaryDir tmp;
    // The name holds spaces and parentheses, so the export must pass such a path intact to the
    // tools.
    const std::string out = tmp.filePath("Two Part Song(newConfiguration)").toStdString();
    sheet.setFolderChooser([&](const QString&, const QString& name) -> std::optional<std::string> {
        EXPECT_EQ(name, "Two Part Song(newConfiguration)");
        return out;
    });
    // The spy exists before the click, so a run that ends during the click is still counted.
    // wait() only notices later signals, hence the check of count() first; it gives up after two
    // minutes.
    QSignalSpy finished(&sheet, &KxLeadSheet::runFinished);
    QTest::mouseClick(p->exec, Qt::LeftButton);
    ASSERT_TRUE(finished.count() > 0 || finished.wait(120000));
    EXPECT_TRUE(finished.at(0).at(0).toBool()) << p->status->text().toStdString() << "\n"
                                               << p->logView->toPlainText().toStdString();
    ASSERT_TRUE(fs::is_regular_file(out + "/score_C.pdf"));
    vd::PosixProcessRunner runner;
    // The dash makes pdftotext write to standard output, where the title can be searched.
    auto text = runner.run({"pdftotext", {out + "/score_C.pdf", "-"}, {}, std::chrono::seconds(30)});
    EXPECT_NE(text.standardOutput.find("Two Part Song"), std::string::npos) << text.standardOutput;
    EXPECT_TRUE(p->logView->toPlainText().contains("--- END   Lilypond --- "));
    EXPECT_EQ(p->status->text(), "Export finished: score_C.pdf");
    p->grab().toImage().save(vdtest::screenshotPath("lilypond_export_panel_real_run.png"));

    // Return stores the configuration as one undo step.
    QTest::mouseClick(p->returnButton, Qt::LeftButton);
    EXPECT_FALSE(p->isVisible());
    // The size is asserted before the first entry is read.
    ASSERT_EQ(doc->lilyConfigs().size(), 1u);
    EXPECT_EQ(doc->lilyConfigs()[0]->title(), "Two Part Song");
    EXPECT_EQ(doc->undoManager()->undoActionName(), "save Lilypond Configuration");

    MyDocument::setExportLilyHandler(nullptr);
    // Storing the configuration changed the document, so it is marked saved before everything is
    // closed.
    doc->markSaved();
    documents.closeAllDocuments();
    // Objects released with deleteLater() wait for an event loop, which does not run here, so
    // their deletion is forced while the delegate and the sheet still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
