#pragma once

// The MIDI manager playing to a fake back-end, for tests that check what
// would go out on the wire.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>

#include "midi/output/KxMIDIManager.h"
#include "platform/FakeMidiBackend.h"
#include "platform/MainThread.h"

namespace testsupport {

// Installs a fake back-end holding the named destinations (each id written
// through its pointer) and lets the manager take them in.
inline vd::FakeMidiBackend* installFakeMidi(std::initializer_list<std::pair<const char*, std::uint32_t*>> destinations) {
    auto fake = std::make_unique<vd::FakeMidiBackend>();
    vd::FakeMidiBackend* backend = fake.get();
    for (const auto& [name, id] : destinations) *id = backend->addDestination(name);
    KxMIDIManager::useBackend(std::move(fake));
    vd::MainThread::defaultQueue().drain();
    return backend;
}

inline void removeFakeMidi() {
    KxMIDIManager::useBackend(nullptr);
    vd::MainThread::defaultQueue().drain();
}

}  // namespace testsupport
