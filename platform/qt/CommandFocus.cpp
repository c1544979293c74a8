#include "platform/qt/CommandFocus.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace vd {

namespace {

// The widget outside the menus that last had the focus, one per window.
std::vector<QPointer<QWidget>>& lastFocus() {
    static std::vector<QPointer<QWidget>> widgets;
    return widgets;
}

void remember(QWidget* now) {
    if (!now || isMenuWidget(now)) return;
    auto& list = lastFocus();
    std::erase_if(list, [now](const QPointer<QWidget>& w) { return !w || w->window() == now->window(); });
    list.emplace_back(now);
}

// A widget that let go of the focus inside its window (cleared it, or lost
// it to no other widget) is not lent to the menus afterwards. One whose
// window only stopped being active keeps its place.
void forgetIfGivenUp(QWidget* old, QWidget* now) {
    if (!old || isMenuWidget(old) || isMenuWidget(now) || old->window()->focusWidget() == old) return;
    std::erase_if(lastFocus(), [old](const QPointer<QWidget>& w) { return !w || w == old; });
}

QWidget* lastFocusIn(const QWidget* window) {
    for (const QPointer<QWidget>& w : lastFocus())
        if (w && w->window() == window) return w;
    return nullptr;
}

// Follows the focus from the start of the application, before any window
// has asked: the widget the menus took it from has to be known by then.
void followFocus() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return;
    remember(QApplication::focusWidget());
    QObject::connect(app, &QApplication::focusChanged, app, [](QWidget* old, QWidget* now) {
        forgetIfGivenUp(old, now);
        remember(now);
    });
}
Q_COREAPP_STARTUP_FUNCTION(followFocus)

}  // namespace

bool isMenuWidget(const QWidget* widget) { return qobject_cast<const QMenuBar*>(widget) || qobject_cast<const QMenu*>(widget); }

QWidget* commandFocusWidget(const QWidget* window) {
    if (!window) return nullptr;
    window = window->window();
    QWidget* focus = window->focusWidget();
    if (!isMenuWidget(focus)) return focus;
    QWidget* last = lastFocusIn(window);
    return last && last->isVisible() && last->isEnabled() ? last : nullptr;
}

QWidget* commandFocusWidget() {
    QWidget* focus = QApplication::focusWidget();
    if (!isMenuWidget(focus)) return focus;
    return commandFocusWidget(QApplication::activeWindow());
}

}  // namespace vd
