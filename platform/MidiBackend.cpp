#include "platform/MidiBackend.h"

#include "platform/MainThread.h"

namespace vd {

std::uint32_t midiEndpointId(const std::string& client, const std::string& port) {
    std::uint32_t h = 2166136261u;
    auto mix = [&h](unsigned char c) {
        h ^= c;
        h *= 16777619u;
    };
    for (unsigned char c : client) mix(c);
    mix(':');
    for (unsigned char c : port) mix(c);
    return h == 0 ? 1 : h;
}

void MidiBackend::setSetupChangedHandler(std::function<void()> handler) {
    std::lock_guard lock(_handlerMutex);
    _setupChanged = handler ? std::make_shared<std::function<void()>>(std::move(handler)) : nullptr;
}

void MidiBackend::notifySetupChanged() {
    std::shared_ptr<std::function<void()>> h;
    {
        std::lock_guard lock(_handlerMutex);
        h = _setupChanged;
    }
    if (h) MainThread::runOnMain([h] { (*h)(); });
}

namespace {
// Never destroyed by a static destructor: a back-end's threads and the
// managers hooked to it end with the MIDI engine, which the program ends.
std::unique_ptr<MidiBackend>& backendSlot() {
    static auto* slot = new std::unique_ptr<MidiBackend>(std::make_unique<NullMidiBackend>());
    return *slot;
}
}  // namespace

MidiBackend& MidiSystem::backend() { return *backendSlot(); }

void MidiSystem::setBackend(std::unique_ptr<MidiBackend> backend) {
    backendSlot() = backend ? std::move(backend) : std::make_unique<NullMidiBackend>();
}

}  // namespace vd
