/*
 * Hands the shell's transport calls on, playback and the list to KxPlayer, bar steps and window
 * calls to KxPlayerWindow. It keeps no state, so its answers are those of the two singletons at
 * that moment.
 */
#include "midi/ui/KxPlayerTransport.h"

#include "midi/KxPlayer.h"
#include "midi/ui/KxPlayerWindow.h"
#include "model/KxPlayerDocumentProtocol.h"

KxPlayerTransport& KxPlayerTransport::sharedInstance() {
    static KxPlayerTransport shared;
    return shared;
}

// The player and its window are made on first use, as before either is shown.
bool KxPlayerTransport::isPlaying() const { return KxPlayer::sharedInstance().isPlaying(); }

void KxPlayerTransport::changeStartStopState() { KxPlayer::sharedInstance().changeStartStopState(); }

// Goes straight to the player, without the redraw that KxPlayerWindow::startStop() adds.
void KxPlayerTransport::startStop() { KxPlayer::sharedInstance().startStop(); }

void KxPlayerTransport::moveLeft() { KxPlayerWindow::sharedInstance().moveLeft(); }

void KxPlayerTransport::moveRight() { KxPlayerWindow::sharedInstance().moveRight(); }

void KxPlayerTransport::setPlayPerformances(std::shared_ptr<KxPlayerDocumentProtocol> document,
                                            const std::vector<std::shared_ptr<KxPerformance>>& performances,
                                            KxPlayerEditorProtocol* editor, bool rewind) {
    KxPlayer::sharedInstance().setPlayPerformances(std::move(document), performances, editor, rewind);
}

KxPlayerDocumentProtocol* KxPlayerTransport::curDocument() const {
    // The pointer carries no ownership, so a caller must not keep it beyond the player's hold on
    // the document.
    return KxPlayer::sharedInstance().curDocument().get();
}

// Asking may make the window controller but not its widget, which answers false until loaded.
bool KxPlayerTransport::isWindowVisible() const { return KxPlayerWindow::sharedInstance().isWindowVisible(); }

void KxPlayerTransport::showWindow() { KxPlayerWindow::sharedInstance().showWindow(); }

void KxPlayerTransport::hideWindow() { KxPlayerWindow::sharedInstance().hideWindow(); }

void KxPlayerTransport::closeWindow() { KxPlayerWindow::sharedInstance().closeWindow(); }
