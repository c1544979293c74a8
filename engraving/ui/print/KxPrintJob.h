#pragma once
// Printing a sentence editor's sentence on a printer or into a PDF file with
// the document's print settings (KxPrintInfo): the print dialog edits them
// (paper, orientation, margins, and the scale on a tab of its own), the run
// centres the imageable area on the paper, keeps those margins in the
// settings, builds every page (KxPrintView) and draws them.

#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "platform/Geometry.h"

class KxPrintInfo;
class KxSentenceEditorInterface;
class QPrinter;
class QWidget;

class KxPrintJob {
public:
    struct Result {
        int pages = 0;      // pages printed; 0 when there was nothing to print
        QString error;      // empty on success
    };

    // The imageable size of the settings: the paper as it lies, less the
    // margins, at least 1 x 1 point.
    static vd::Size imageableSize(const KxPrintInfo& info);
    // The paper as it lies (landscape turns it).
    static vd::Size orientedPaper(const KxPrintInfo& info);
    // Paper, orientation and margins into a printer, and back.
    static void applyToPrinter(const KxPrintInfo& info, QPrinter& printer);
    static void readFromPrinter(const QPrinter& printer, KxPrintInfo& info);

    // One run on a set-up printer (a PDF file when it has an output file
    // name): centres the imageable area (the margins are written back into
    // info), then builds and draws every page.
    static Result print(QPrinter& printer, KxSentenceEditorInterface* editor, const std::string& documentName,
                        double headerWidth, KxPrintInfo& info);

    // The print dialog, window-modal on `window`, for the editor's sentence;
    // on OK the settings take the dialog's choices and the run prints. done
    // (optional) gets the result; a failed run is also shown to the user.
    static void openDialog(QWidget* window, KxSentenceEditorInterface* editor, const std::string& documentName,
                           double headerWidth, std::shared_ptr<KxPrintInfo> info,
                           std::function<void(const Result&)> done = nullptr);
};
