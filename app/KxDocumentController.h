#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class KxDocumentBase;
class KxWindowController;
class QObject;
class QWidget;

// Keeps the open documents and runs the File menu: new, open, save, save as,
// save to, revert, close with its question, recent documents, and closing
// every document when the program quits.
//
// Saving writes the whole file beside the target and renames it over the
// target, so a failed save leaves the old file, the document's undo stack and
// its edited state as they were, and the user is told why. A file that
// cannot be read is not opened: the user is told why and nothing changes.
class KxDocumentController {
public:
    using Factory = std::function<std::shared_ptr<KxDocumentBase>()>;
    enum class SaveOperation { Save, SaveAs, SaveTo };

    // The most recent documents kept for the Open Recent menu.
    static constexpr int kMaxRecentDocuments = 10;
    // The user-defaults key of the recent documents (paths, one a line).
    static constexpr const char* kRecentDocumentsKey = "RecentDocuments";
    // The user-defaults key of the folder last chosen in an Open or Save
    // dialog, where the next one starts.
    static constexpr const char* kLastFolderKey = "LastDocumentFolder";
    // Larger files are refused without being read.
    static constexpr qint64 kMaxFileSize = 256LL * 1024 * 1024;

    static KxDocumentController& sharedDocumentController();
    // Ends the shared controller: what is still open closes without a
    // question, and every closed document and window is let go.
    static void endShared();

    // Makes the documents that new and open fill.
    void setDocumentFactory(Factory factory) { _factory = std::move(factory); }

    const std::vector<std::shared_ptr<KxDocumentBase>>& documents() const { return _documents; }
    // The owning pointer of an open document; null once it is closed.
    std::shared_ptr<KxDocumentBase> sharedDocument(KxDocumentBase* document) const;
    // The document of the active window, else of the window last active,
    // else the last opened; null without documents.
    KxDocumentBase* currentDocument() const;
    KxDocumentBase* documentForFileName(const QString& path) const;
    KxWindowController* windowControllerForWindow(const QWidget* window) const;

    KxDocumentBase* newDocument();
    // Runs the open panel and opens every file chosen.
    void openDocument();
    // Opens a file, or brings an already open one forward; null when it
    // cannot be opened (the user has been told why).
    KxDocumentBase* openDocumentWithContentsOfFile(const QString& path);

    bool saveDocument(KxDocumentBase* document);
    bool saveDocumentAs(KxDocumentBase* document);
    // Writes a copy in a chosen type; the document keeps its file.
    bool saveDocumentTo(KxDocumentBase* document);
    // Writes the document to path as the given type without any panel.
    bool saveToFile(KxDocumentBase* document, const QString& path, const std::string& typeName, SaveOperation op);
    bool revertDocumentToSaved(KxDocumentBase* document);

    // Closes a document, first asking to save it when it is edited;
    // answers whether it closed.
    bool closeDocument(KxDocumentBase* document);
    // Closes one window: the document goes with it when the window closes
    // its document or is the document's last.
    bool closeWindowController(KxWindowController* controller);
    // Closes every document once each edited one was asked about; a Cancel
    // at any question closes none.
    bool closeAllDocuments();
    // Closes every document without asking (the questions were asked, or no
    // one is there to answer them) and lets go of them and their windows now.
    void discardAllDocuments();
    // Lets go now of the documents and windows closed since the event loop
    // last came back (it does so itself when it comes back).
    void releaseClosed();

    // Where an Open or Save dialog starts: the folder last chosen in one,
    // else the user's documents folder (else the home folder while that does
    // not exist), never the folder the program happened to start in.
    static QString dialogFolder();

    QStringList recentDocumentPaths() const;
    void noteNewRecentDocumentPath(const QString& path);
    void clearRecentDocuments();

    // Whether a File command may be chosen now, by its action name
    // ("saveDocument:", "revertDocumentToSaved:", "saveDocumentTo:", ...).
    bool validateAction(const std::string& action) const;

    void windowDidBecomeMain(KxWindowController* controller);

    ~KxDocumentController();
    KxDocumentController(const KxDocumentController&) = delete;
    KxDocumentController& operator=(const KxDocumentController&) = delete;

private:
    KxDocumentController();

    void keepUntilIdle(std::shared_ptr<void> object);

    void addDocument(const std::shared_ptr<KxDocumentBase>& document);
    // Asks about an edited document and saves it when told to; false when
    // it is to stay open (Cancel, or its save failed).
    bool mayClose(KxDocumentBase* document);
    void finishClosing(KxDocumentBase* document);
    QWidget* sheetParent(KxDocumentBase* document) const;
    void presentError(KxDocumentBase* document, const QString& text, const QString& reason) const;
    // Says what reading mended in the document's file, on its window, and
    // marks it edited; nothing when nothing was mended.
    void presentReadNotice(KxDocumentBase* document) const;
    // Remembers the folder of a file chosen in a dialog.
    static void noteDialogFolder(const QString& file);
    // The bytes of a file, or false with why not.
    static bool readFile(const QString& path, std::vector<std::uint8_t>& data, QString& error);

    Factory _factory;
    std::vector<std::shared_ptr<KxDocumentBase>> _documents;
    std::weak_ptr<KxDocumentBase> _mainDocument;
    int _untitledCount = 0;
    std::vector<std::shared_ptr<void>> _closed;
    std::unique_ptr<QObject> _idle;  // the context of the release call
};
