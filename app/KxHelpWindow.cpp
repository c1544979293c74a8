/*
 * Shows local HTML pages in a window with Back and Forward buttons. One shared window is made on
 * first request and lasts until endShared() deletes it. Each change of page or history in the
 * browser leads to sourceChanged(), which sets the buttons and the title from the browser's state,
 * so no other code has to keep them in step.
 */
#include "app/KxHelpWindow.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QStyle>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

#include "app/KxWindowSupport.h"

namespace {

// Made on first use, ended by the program while its event loop runs.
KxHelpWindow* gShared = nullptr;

}  // namespace

KxHelpWindow& KxHelpWindow::sharedInstance() {
    if (!gShared) {
        gShared = new KxHelpWindow();
        // The frame is saved for the shared window alone; a window constructed directly has no
        // saved frame.
        autosaveWindowFrame(gShared, kFrameName);
    }
    return *gShared;
}

void KxHelpWindow::endShared() {
    if (!gShared) return;
    gShared->hide();
    // The pointer is cleared before the deletion starts, so nothing run by the destructor can
    // reach the dying window through it. A later sharedInstance() makes a new one.
    delete std::exchange(gShared, nullptr);
}

KxHelpWindow::KxHelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(tr("Verdanto Help"));
    resize(640, 560);

    _back = new QToolButton(this);
    _back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    _back->setToolTip(tr("Back"));
    _back->setShortcut(QKeySequence::Back);
    _forward = new QToolButton(this);
    _forward->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    _forward->setToolTip(tr("Forward"));
    _forward->setShortcut(QKeySequence::Forward);

    _browser = new QTextBrowser(this);
    // Pages link to each other; a link leaving the help (a web address)
    // goes to the desktop, which may or may not have somewhere to show it.
    _browser->setOpenLinks(true);
    _browser->setOpenExternalLinks(true);
    _browser->document()->setDocumentMargin(12);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(6, 4, 6, 0);
    bar->addWidget(_back);
    bar->addWidget(_forward);
    bar->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addLayout(bar);
    layout->addWidget(_browser, 1);

    connect(_back, &QToolButton::clicked, _browser, &QTextBrowser::backward);
    connect(_forward, &QToolButton::clicked, _browser, &QTextBrowser::forward);
    connect(_browser, &QTextBrowser::sourceChanged, this, [this] { sourceChanged(); });
    // The buttons depend on the history and the title on the page, so both signals are followed.
    // Running the refresh twice for one page does no harm, as it only reads the browser's state.
    connect(_browser, &QTextBrowser::historyChanged, this, [this] { sourceChanged(); });
    // Sets the starting state: both buttons are disabled until there is somewhere to go.
    sourceChanged();
}

bool KxHelpWindow::showPage(const QString& path) {
    // Checked before the browser is touched, so a missing file or a folder leaves the current page
    // in place.
    if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
    // The path is made absolute because a relative URL would be resolved against the page now
    // shown.
    _browser->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    show();
    raise();
    activateWindow();
    return true;
}

void KxHelpWindow::sourceChanged() {
    _back->setEnabled(_browser->isBackwardAvailable());
    _forward->setEnabled(_browser->isForwardAvailable());
    const QString title = _browser->documentTitle();
    setWindowTitle(title.isEmpty() ? tr("Verdanto Help") : title);
}
