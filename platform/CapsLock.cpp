#include "platform/CapsLock.h"

#include <atomic>
#include <utility>

namespace vd {

namespace {
// Never destroyed by a static destructor: a provider may hold a connection
// to a display that is gone by then; the platform that installs one removes it.
CapsLock::Provider& provider() {
    static auto* p = new CapsLock::Provider;
    return *p;
}
std::atomic<bool> gSwitch{false};
}  // namespace

bool CapsLock::isOn() {
    if (provider())
        if (std::optional<bool> state = provider()()) return *state;
    return gSwitch.load();
}

void CapsLock::setProvider(Provider p) { provider() = std::move(p); }
bool CapsLock::hasProvider() { return static_cast<bool>(provider()); }
bool CapsLock::switchState() { return gSwitch.load(); }
void CapsLock::setSwitchState(bool on) { gSwitch.store(on); }

bool CapsLock::usesSwitch() { return !provider() || !provider()().has_value(); }

}  // namespace vd
