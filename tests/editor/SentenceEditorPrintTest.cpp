/*
 * Checks printing from the sentence editor: the print action opens a window-modal dialog that
 * starts from the document's print settings, and a direct run of the print job writes a PDF and
 * stores its margins back. The second test bypasses the dialog and hands the job a printer of its
 * own.
 */
#include <QDoubleSpinBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>

#include "engraving/ui/print/KxPrintJob.h"
#include "model/KxPrintInfo.h"
#include "tests/editor/EditorTestSupport.h"

using namespace editortest;

namespace {

using Print = EditorTest;

// Only a visible dialog counts, so a closed one that still exists is skipped; null means none is
// open.
QPrintDialog* openPrintDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QPrintDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

TEST_F(Print, FilePrintOpensTheDialogOnTheEditorWithTheDocumentsScale) {
    auto s = sentence("Verse", 4, 4, 8);
    addTrack(*s, 0, 2, "Lead");
    MyDocument* doc = open({s});
    doc->printInfo()->setScalingFactor(0.8);
    KxSentenceEditor* e = openEditor(doc);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->handlesAction("sentencePrint:"));
    EXPECT_TRUE(e->validateMenuItem("sentencePrint:"));
    // A copy by value, taken after the scale was set, so the comparison after Cancel is against
    // 0.8.
    const KxPrintInfo before = *doc->printInfo();

    e->performAction("sentencePrint:");
    flush();
    QPrintDialog* dialog = openPrintDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->parentWidget(), e->window());
    auto* scale = dialog->findChild<QDoubleSpinBox*>(QStringLiteral("printScale"));
    ASSERT_NE(scale, nullptr);
    EXPECT_DOUBLE_EQ(scale->value(), 80);
    // Cancel leaves the settings as they were.
    dialog->reject();
    flush();
    EXPECT_TRUE(*doc->printInfo() == before);
}

TEST_F(Print, ARunKeepsItsCentredMarginsInTheDocument) {
    auto s = sentence("Verse", 4, 4, 8);
    addTrack(*s, 0, 2, "Lead");
    MyDocument* doc = open({s});
    KxSentenceEditor* e = openEditor(doc);
    ASSERT_TRUE(e);
    auto info = doc->printInfo();
    info->setLeftMargin(20);
    info->setRightMargin(100);
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("verse.pdf")));
    // The job changes `*info` in place: margins of 20 and 100 keep their sum of 120 and become 60
    // each.
    const auto result = KxPrintJob::print(printer, e, doc->displayName(), KxSentenceEditor::kClefColumnWidth, *info);
    EXPECT_TRUE(result.error.isEmpty());
    EXPECT_EQ(result.pages, 1);
    EXPECT_DOUBLE_EQ(info->leftMargin(), 60);
    EXPECT_DOUBLE_EQ(info->rightMargin(), 60);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("verse.pdf"))).size() > 0);
}

}  // namespace
