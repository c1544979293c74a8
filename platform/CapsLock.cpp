#include "platform/CapsLock.h"

#include <atomic>
#include <utility>

namespace vd {

namespace {
CapsLock::Provider& provider() {
    static CapsLock::Provider p;
    return p;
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
