#include "app/KxWindowSupport.h"

#include <QByteArray>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"

void installUndoShortcuts(QWidget* window, QObject* context, std::function<vd::UndoManager*()> manager) {
    auto run = [manager](bool redo) {
        vd::UndoManager* um = manager ? manager() : nullptr;
        if (!um) return;
        if (redo && um->canRedo()) um->redo();
        if (!redo && um->canUndo()) um->undo();
    };
    QObject::connect(new QShortcut(QKeySequence::Undo, window), &QShortcut::activated, context,
                     [run] { run(false); });
    QObject::connect(new QShortcut(QKeySequence::Redo, window), &QShortcut::activated, context,
                     [run] { run(true); });
}

bool restoreWindowFrame(QWidget* window, const std::string& key) {
    const std::string frame = vd::UserDefaults::standard().stringForKey(key);
    return !frame.empty() && window->restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(frame)));
}
