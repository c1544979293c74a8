/*
 * Checks a Caps Lock reader against a private X server: a separate connection locks and unlocks
 * the modifier, and the reader, opened before either change, must report each new state. Where no
 * server answers, the reader must give no value at all rather than false.
 */
#include <gtest/gtest.h>

#include <QString>

#include "platform/qt/X11CapsLock.h"

#ifdef VERDANTO_HAVE_X11
#include "XvfbServer.h"

// Xlib's macros clash with Qt's names: it comes after every Qt header.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace {

void lockCaps(const QString& display, bool on) {
    Display* d = XOpenDisplay(display.toLatin1().constData());
    ASSERT_NE(d, nullptr);
    XkbLockModifiers(d, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
    // The change goes through a connection of its own. XSync waits until the server has handled
    // it, otherwise the reader could still be told the old state.
    XSync(d, False);
    XCloseDisplay(d);
}

}  // namespace

TEST(X11CapsLock, FollowsTheLockModifierOfARealServer) {
    vdtest::XvfbServer server;
    if (!server.start({.width = 320, .height = 240})) {
        if (server.missing()) GTEST_SKIP() << server.error();
        FAIL() << server.error();
    }
    const QString display = QString::fromStdString(server.display());
    vd::X11CapsLock reader(server.display().c_str());
    ASSERT_TRUE(reader.isAvailable()) << "the keyboard extension of " << server.display() << " does not answer";
    EXPECT_EQ(reader.state(), std::optional<bool>(false));
    lockCaps(display, true);
    EXPECT_EQ(reader.state(), std::optional<bool>(true));
    lockCaps(display, false);
    EXPECT_EQ(reader.state(), std::optional<bool>(false));
}
#endif

TEST(X11CapsLock, NoServerMeansNoAnswer) {
    vd::X11CapsLock reader(":9999");
    EXPECT_FALSE(reader.isAvailable());
    EXPECT_FALSE(reader.state().has_value());
    // Under the offscreen platform the app does not install the reader.
    EXPECT_FALSE(vd::X11CapsLock::installProvider());
}
