/*
 * Gives utility windows their undo keys and a frame that is remembered. autosaveWindowFrame hooks
 * a FrameSaver to the window's hide events and then calls restoreWindowFrame; both use the same
 * defaults key, under which the geometry is kept as base64 text because it is stored as a string.
 */
#include "app/KxWindowSupport.h"

#include <QByteArray>
#include <QEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "platform/qt/WindowPlacement.h"

void installUndoShortcuts(QWidget* window, QObject* context, std::function<vd::UndoManager*()> manager) {
    auto run = [manager](bool redo) {
        vd::UndoManager* um = manager ? manager() : nullptr;
        if (!um) return;
        if (redo && um->canRedo()) um->redo();
        if (!redo && um->canUndo()) um->undo();
    };
    // Destroying the context ends the connection, so the manager callback is not called after that
    // even if the shortcut lives on with the window.
    QObject::connect(new QShortcut(QKeySequence::Undo, window), &QShortcut::activated, context,
                     [run] { run(false); });
    QObject::connect(new QShortcut(QKeySequence::Redo, window), &QShortcut::activated, context,
                     [run] { run(true); });
}

bool restoreWindowFrame(QWidget* window, const std::string& key) {
    const std::string frame = vd::UserDefaults::standard().stringForKey(key);
    const bool restored =
        !frame.empty() && window->restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(frame)));
    if (restored) vd::markFrameSaved(window);
    return restored;
}

namespace {
class FrameSaver : public QObject {
public:
    // The window is the parent, so the filter is deleted with it; eventFilter relies on this for
    // its comparison and cast.
    FrameSaver(QWidget* window, std::string key) : QObject(window), _key(std::move(key)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && watched == parent())
            vd::UserDefaults::standard().setString(
                _key, static_cast<QWidget*>(watched)->saveGeometry().toBase64().toStdString());
        // The hide event is only observed and goes on to the window.
        return false;
    }

private:
    std::string _key;
};
}  // namespace

bool autosaveWindowFrame(QWidget* window, const std::string& key) {
    if (!window) return false;
    vd::keepOnScreen(window);
    window->installEventFilter(new FrameSaver(window, key));
    return restoreWindowFrame(window, key);
}
