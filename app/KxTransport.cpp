/*
 * Hands out the transport that callers drive, the installed one or else a silent one, so that
 * shared() has an object to answer either way and callers need no null check.
 */
#include "app/KxTransport.h"

namespace {

class SilentTransport final : public KxTransport {
public:
    bool isPlaying() const override { return false; }
    void changeStartStopState() override {}
    void startStop() override {}
    void moveLeft() override {}
    void moveRight() override {}
    void setPlayPerformances(std::shared_ptr<KxPlayerDocumentProtocol>,
                             const std::vector<std::shared_ptr<KxPerformance>>&, KxPlayerEditorProtocol*,
                             bool) override {}
    KxPlayerDocumentProtocol* curDocument() const override { return nullptr; }
    bool isWindowVisible() const override { return false; }
    void showWindow() override {}
    void closeWindow() override {}
};

KxTransport* g_installed = nullptr;

}  // namespace

void KxTransport::install(KxTransport* transport) { g_installed = transport; }

KxTransport& KxTransport::shared() {
    if (g_installed) return *g_installed;
    // Made on the first call that finds nothing installed and kept until the program ends, so a
    // reference to it stays valid after a later install().
    static SilentTransport silent;
    return silent;
}
