/*
 * Queues each function for the thread of _context, so dispatch returns before it runs, even on
 * that thread.
 */
#include "platform/qt/QtDispatcher.h"

#include <QMetaObject>

namespace vd {

QtDispatcher::QtDispatcher(QObject* mainThreadObject) : _context(mainThreadObject) {}

void QtDispatcher::dispatch(std::function<void()> fn) {
    QMetaObject::invokeMethod(_context, std::move(fn), Qt::QueuedConnection);
}

}  // namespace vd
