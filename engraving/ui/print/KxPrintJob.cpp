/*
 * Carries print settings between the document's KxPrintInfo and a QPrinter, and runs the pages
 * through a KxPrintView. openDialog loads the settings into a printer, shows the platform dialog
 * and returns; once the dialog is accepted, the choices are read back and print draws the pages.
 * Lengths are in points until print scales the painter to the printer's resolution. The
 * KxPrintInfo is shared state: both the dialog's answer and print itself write to it.
 */
#include "engraving/ui/print/KxPrintJob.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>

#include "engraving/KxPrintLayout.h"
#include "engraving/ui/print/KxPrintView.h"
#include "model/KxPrintInfo.h"

namespace {

QString tr(const char* text) { return QCoreApplication::translate("KxPrintJob", text); }

}  // namespace

// The stored size is the unrotated sheet; landscape swaps its sides, so 595 x 842 becomes 842 x
// 595.
vd::Size KxPrintJob::orientedPaper(const KxPrintInfo& info) {
    const vd::Size p = info.paperSize();
    return info.orientation() == KxPrintInfo::kLandscape ? vd::Size{p.height, p.width} : p;
}

vd::Size KxPrintJob::imageableSize(const KxPrintInfo& info) {
    const vd::Size paper = orientedPaper(info);
    // A side below 1 or from 1e6 up becomes 1: margins of 300 and 300 on a width of 595 leave -5,
    // hence 1. NaN fails both comparisons and ends the same way, so the page size stays positive
    // and finite.
    auto side = [](double v) { return v >= 1 && v < 1e6 ? v : 1.0; };  // also NaN
    return {side(paper.width - info.leftMargin() - info.rightMargin()),
            side(paper.height - info.topMargin() - info.bottomMargin())};
}

// The size goes in unrotated and the orientation separately, since Qt turns the page itself;
// passing orientedPaper here would turn it twice.
void KxPrintJob::applyToPrinter(const KxPrintInfo& info, QPrinter& printer) {
    const vd::Size p = info.paperSize();
    const QPageSize size(QSizeF(p.width, p.height), QPageSize::Point, QString::fromStdString(info.paperName()),
                         QPageSize::FuzzyMatch);
    if (size.isValid()) printer.setPageSize(size);
    printer.setPageOrientation(info.orientation() == KxPrintInfo::kLandscape ? QPageLayout::Landscape
                                                                             : QPageLayout::Portrait);
    // Margins the printer cannot take leave its own; the run places the page
    // by the settings' margins in any case.
    printer.setPageMargins(QMarginsF(info.leftMargin(), info.topMargin(), info.rightMargin(), info.bottomMargin()),
                           QPageLayout::Point);
}

// The reverse of applyToPrinter: QPageSize gives the unrotated sheet, which is how KxPrintInfo
// keeps it. Without a usable size, the old paper size and name both stay, so the two still match.
void KxPrintJob::readFromPrinter(const QPrinter& printer, KxPrintInfo& info) {
    const QPageLayout layout = printer.pageLayout();
    const QSizeF size = layout.pageSize().size(QPageSize::Point);
    if (size.width() > 0 && size.height() > 0) {
        info.setPaperSize({size.width(), size.height()});
        info.setPaperName(layout.pageSize().name().toStdString());
    }
    info.setOrientation(layout.orientation() == QPageLayout::Landscape ? KxPrintInfo::kLandscape
                                                                      : KxPrintInfo::kPortrait);
    const QMarginsF m = layout.margins(QPageLayout::Point);
    info.setLeftMargin(std::max(0.0, m.left()));
    info.setRightMargin(std::max(0.0, m.right()));
    info.setTopMargin(std::max(0.0, m.top()));
    info.setBottomMargin(std::max(0.0, m.bottom()));
}

// Changes info even when nothing gets printed, because the margins are evened out first. An empty
// error with pages at 0 means there was nothing to print; after a failure, pages counts those
// drawn before it.
KxPrintJob::Result KxPrintJob::print(QPrinter& printer, KxSentenceEditorInterface* editor,
                                     const std::string& documentName, double headerWidth, KxPrintInfo& info) {
    Result result;
    const vd::Size paper = orientedPaper(info);
    const vd::Size page = imageableSize(info);
    // The imageable area sits in the middle of the paper; its margins stay
    // in the document's settings.
    const double horizontal = std::max(0.0, (paper.width - page.width) / 2);
    const double vertical = std::max(0.0, (paper.height - page.height) / 2);
    info.setLeftMargin(horizontal);
    info.setRightMargin(horizontal);
    info.setTopMargin(vertical);
    info.setBottomMargin(vertical);
    applyToPrinter(info, printer);
    // Puts the painter's origin at the paper's corner instead of the printable area's, so the
    // margins translated below are not added to the printer's own.
    printer.setFullPage(true);

    KxPrintView view(page, headerWidth, info.scalingFactor(), info.orientation() == KxPrintInfo::kLandscape);
    view.setSentenceEditor(editor);
    view.setDocumentName(documentName);
    int first = 1, count = 0;
    view.knowsPageRange(first, count);
    // Leaves before the painter begins, so an empty document starts no print job.
    if (count == 0) return result;

    QPainter painter;
    if (!painter.begin(&printer)) {
        result.error = tr("The printer could not be opened.");
        return result;
    }
    // Points from the paper's corner.
    const double k = printer.resolution() / 72.0;
    for (int p = first; p < first + count; ++p) {
        // begin has already opened the first page, so a new one is asked for only from the second
        // on; otherwise the output would start with a blank sheet.
        if (p > first && !printer.newPage()) {
            result.error = tr("The printer refused a new page.");
            break;
        }
        painter.save();
        // Scaling comes before the translation so that the margins count in points, not in device
        // dots. save and restore keep the transforms and the clip from adding up from page to
        // page.
        painter.scale(k, k);
        painter.translate(horizontal, vertical);
        painter.setClipRect(QRectF(0, 0, page.width, page.height), Qt::IntersectClip);
        view.drawRect(painter, p);
        painter.restore();
        ++result.pages;
    }
    // end also runs after a refused page, and the earlier error is kept because it names the first
    // cause.
    if (!painter.end() && result.error.isEmpty()) result.error = tr("The printed pages could not be written.");
    return result;
}

void KxPrintJob::openDialog(QWidget* window, KxSentenceEditorInterface* editor, const std::string& documentName,
                            double headerWidth, std::shared_ptr<KxPrintInfo> info,
                            std::function<void(const Result&)> done) {
    if (!info) return;
    // Shared because the dialog holds just a plain pointer to the printer and outlives this
    // function; the copy in the connected lambda keeps it alive as long as the connection.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    applyToPrinter(*info, *printer);
    auto* dialog = new QPrintDialog(printer.get(), window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // The scale has no place in the platform's dialog: a tab of its own.
    auto* scaleTab = new QWidget;
    scaleTab->setWindowTitle(tr("Scale"));
    auto* form = new QFormLayout(scaleTab);
    auto* scale = new QDoubleSpinBox(scaleTab);
    scale->setObjectName(QStringLiteral("printScale"));
    scale->setRange(10, 400);
    scale->setSuffix(QStringLiteral(" %"));
    scale->setDecimals(0);
    // Shown in whole percent and divided by 100 on acceptance: a factor of 0.75 appears as 75 and
    // returns as 0.75.
    scale->setValue(KxPrintLayout::validScalingFactor(info->scalingFactor()) * 100);
    form->addRow(tr("Scale:"), scale);
    dialog->setOptionTabs({scaleTab});
    // Runs on acceptance alone, so a cancelled dialog leaves info as it was and does not call
    // done. The editor is held as a plain pointer and must still exist by then. The settings are
    // read back before print, which takes its paper, margins and scale from info.
    QObject::connect(dialog, &QDialog::accepted, dialog,
                     [dialog, printer, scale, window, editor, documentName, headerWidth, info, done] {
                         readFromPrinter(*printer, *info);
                         info->setScalingFactor(scale->value() / 100);
                         const Result r = print(*printer, editor, documentName, headerWidth, *info);
                         if (!r.error.isEmpty()) QMessageBox::warning(window, dialog->windowTitle(), r.error);
                         if (done) done(r);
                     });
    dialog->open();
}
