#include "app/KxWindowController.h"

#include <QCloseEvent>
#include <QMainWindow>

#include "app/KxDocumentBase.h"
#include "app/KxDocumentController.h"
#include "platform/qt/WindowPlacement.h"

namespace {

std::function<void(QMainWindow*)>& menuInstaller() {
    static std::function<void(QMainWindow*)> installer;
    return installer;
}

}  // namespace

// Turns the window's close button into the document controller's questions.
class KxWindowCloseFilter : public QObject {
public:
    KxWindowCloseFilter(KxWindowController* controller, QObject* parent) : QObject(parent), _controller(controller) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close && _controller) {
            if (!_controller->closeRequested()) {
                event->ignore();
                return true;
            }
        } else if (event->type() == QEvent::WindowActivate && _controller) {
            KxDocumentController::sharedDocumentController().windowDidBecomeMain(_controller);
        }
        return QObject::eventFilter(watched, event);
    }

    void detach() { _controller = nullptr; }

private:
    KxWindowController* _controller;
};

KxWindowController::KxWindowController() = default;

KxWindowController::~KxWindowController() {
    if (_filter) static_cast<KxWindowCloseFilter*>(_filter.data())->detach();
    if (_window) _window->deleteLater();
}

void KxWindowController::setMenuInstaller(std::function<void(QMainWindow*)> installer) {
    menuInstaller() = std::move(installer);
}

QMainWindow* KxWindowController::makeWindow() {
    auto* w = new QMainWindow;
    w->resize(640, 400);
    return w;
}

QMainWindow* KxWindowController::window() {
    if (!_window) {
        _window = makeWindow();
        vd::keepOnScreen(_window);
        auto* filter = new KxWindowCloseFilter(this, _window);
        _filter = filter;
        _window->installEventFilter(filter);
        if (menuInstaller()) menuInstaller()(_window);
        windowDidLoad();
        synchronizeWindowTitleWithDocumentName();
    }
    return _window;
}

void KxWindowController::showWindow() {
    QMainWindow* w = window();
    w->show();
    w->raise();
    w->activateWindow();
}

void KxWindowController::synchronizeWindowTitleWithDocumentName() {
    if (!_window || !_document) return;
    // Only what changed is set: each setting reaches the window system (the
    // edited mark sets the whole title there again), and this runs on every
    // change of the document.
    // "[*]" is where Qt shows the unsaved-changes mark while the window is modified.
    const QString title =
        windowTitleForDocumentDisplayName(QString::fromStdString(_document->displayName())) + QStringLiteral("[*]");
    if (_window->windowTitle() != title) _window->setWindowTitle(title);
    const bool edited = _document->isDocumentEdited();
    if (_window->isWindowModified() != edited) _window->setWindowModified(edited);
}

bool KxWindowController::performClose() {
    if (_closing) return true;
    return KxDocumentController::sharedDocumentController().closeWindowController(this);
}

bool KxWindowController::closeRequested() { return _closing || performClose(); }

void KxWindowController::close() {
    if (_closing) return;
    _closing = true;
    windowWillClose();
    if (_window) {
        // Inside the window's own close event this does nothing more, and the
        // event goes on to close it.
        _window->close();
        _window->deleteLater();
    }
}
