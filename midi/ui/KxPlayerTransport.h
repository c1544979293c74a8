/*
 * Lets code that knows KxTransport alone drive the player and its window, without including the
 * header of either.
 */
#pragma once
// The shared player and its window as the application shell's transport.

#include "app/KxTransport.h"

class KxPlayerTransport final : public KxTransport {
public:
    static KxPlayerTransport& sharedInstance();

    bool isPlaying() const override;
    // Flips the wanted state; startStop() must follow for the player to act on it.
    void changeStartStopState() override;
    void startStop() override;
    void moveLeft() override;
    void moveRight() override;
    void setPlayPerformances(std::shared_ptr<KxPlayerDocumentProtocol> document,
                             const std::vector<std::shared_ptr<KxPerformance>>& performances,
                             KxPlayerEditorProtocol* editor, bool rewind) override;
    // Null when the player has no document.
    KxPlayerDocumentProtocol* curDocument() const override;
    bool isWindowVisible() const override;
    void showWindow() override;
    void hideWindow() override;
    void closeWindow() override;
};
