#pragma once
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class KxDocumentBase;
class QMainWindow;
class QObject;

// Runs one window of a document. The window is made on first use, gets the
// main menu, and asks the document controller before it closes: closing the
// window that closes its document asks the document's questions first.
class KxWindowController {
public:
    KxWindowController();
    virtual ~KxWindowController();
    KxWindowController(const KxWindowController&) = delete;
    KxWindowController& operator=(const KxWindowController&) = delete;

    // The window, made and set up on the first call.
    QMainWindow* window();
    bool isWindowLoaded() const { return !_window.isNull(); }
    void showWindow();

    KxDocumentBase* document() const { return _document; }
    void setDocument(KxDocumentBase* document) { _document = document; }

    // Whether closing this window closes its document (the document also
    // closes with its last window).
    bool shouldCloseDocument() const { return _shouldCloseDocument; }
    void setShouldCloseDocument(bool value) { _shouldCloseDocument = value; }

    // Asks, as the window's close button does: answers whether it closed.
    bool performClose();
    // Closes the window without asking (the document controller's part).
    void close();

    void synchronizeWindowTitleWithDocumentName();
    virtual QString windowTitleForDocumentDisplayName(const QString& displayName) const { return displayName; }

    // The window may refuse to close (a document window while its editor
    // is open).
    virtual bool windowShouldClose() { return true; }
    virtual void windowWillClose() {}
    // The document was read again from its file.
    virtual void documentDidRevert() {}

    // Every window gets the main menu through this (the application
    // delegate installs it).
    static void setMenuInstaller(std::function<void(QMainWindow*)> installer);

protected:
    // Makes the window; the default is an empty main window.
    virtual QMainWindow* makeWindow();
    virtual void windowDidLoad() {}

private:
    friend class KxWindowCloseFilter;
    bool closeRequested();

    QPointer<QMainWindow> _window;
    QPointer<QObject> _filter;  // goes with the window
    KxDocumentBase* _document = nullptr;
    bool _shouldCloseDocument = false;
    bool _closing = false;
};
