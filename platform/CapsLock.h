#pragma once
#include <functional>
#include <optional>

namespace vd {

// Whether Caps Lock is on, for the rows' entry-note mode. Qt's key events
// carry no lock state, so the state comes from a system provider (the X11
// keyboard extension where the app runs on X11). Where no provider can
// tell, a switch stands in for the key: the editor shows it, and the user
// flips it instead of Caps Lock.
class CapsLock {
public:
    // Answers the lock state, or nothing when it cannot tell right now.
    using Provider = std::function<std::optional<bool>()>;

    static bool isOn();
    // Installs (or, with null, removes) the system provider.
    static void setProvider(Provider provider);
    static bool hasProvider();
    // The stand-in switch; it decides whenever the provider cannot tell.
    static bool switchState();
    static void setSwitchState(bool on);
    // Whether the stand-in switch decides now (and so should be shown).
    static bool usesSwitch();
};

}  // namespace vd
