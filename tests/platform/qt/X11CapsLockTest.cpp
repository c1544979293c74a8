#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include "platform/qt/X11CapsLock.h"

#ifdef VERDANTO_HAVE_X11
#include <unistd.h>
// Xlib's macros clash with Qt's names: it comes after every Qt header.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace {

// A private X server for the test, with the keyboard extension.
struct Xvfb {
    QProcess process;
    QString display;
    bool start() {
        if (!QFileInfo::exists("/usr/bin/Xvfb")) return false;
        // A display number no other server holds.
        int number = 200 + getpid() % 500;
        while (QFileInfo::exists(QString("/tmp/.X%1-lock").arg(number))) ++number;
        display = QString(":%1").arg(number);
        process.start("/usr/bin/Xvfb", {display, "-nolisten", "tcp", "-screen", "0", "320x240x24"});
        if (!process.waitForStarted(5000)) return false;
        // Ready once its keyboard extension answers (it loads its keymap
        // after accepting the first connections).
        for (int i = 0; i < 200; ++i) {
            if (vd::X11CapsLock(display.toLatin1().constData()).state().has_value()) return true;
            QThread::msleep(50);
        }
        return false;
    }
    ~Xvfb() {
        process.terminate();
        process.waitForFinished(3000);
    }
};

void lockCaps(const QString& display, bool on) {
    Display* d = XOpenDisplay(display.toLatin1().constData());
    ASSERT_NE(d, nullptr);
    XkbLockModifiers(d, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
    XSync(d, False);
    XCloseDisplay(d);
}

}  // namespace

TEST(X11CapsLock, FollowsTheLockModifierOfARealServer) {
    Xvfb server;
    if (!server.start()) GTEST_SKIP() << "no Xvfb";
    vd::X11CapsLock reader(server.display.toLatin1().constData());
    ASSERT_TRUE(reader.isAvailable());
    EXPECT_EQ(reader.state(), std::optional<bool>(false));
    lockCaps(server.display, true);
    EXPECT_EQ(reader.state(), std::optional<bool>(true));
    lockCaps(server.display, false);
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
