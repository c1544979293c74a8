#pragma once
#include <QObject>

#include "platform/MainThread.h"

namespace vd {

// Runs dispatched work on the Qt event loop of the main thread.
class QtDispatcher : public Dispatcher {
public:
    explicit QtDispatcher(QObject* mainThreadObject);
    void dispatch(std::function<void()> fn) override;

private:
    QObject* _context;
};

}  // namespace vd
