#pragma once
#include <atomic>
#include <functional>

namespace vd {

// The system beep for an action that does not apply. The app routes it to
// QApplication::beep(); tests count it.
class Beep {
public:
    static void beep();
    // Replaces what a beep does (null: nothing but the count).
    static void setHandler(std::function<void()> handler);
    static int count();
    static void resetCount();
};

}  // namespace vd
