#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>

#include "platform/qt/X11CapsLock.h"

#ifdef VERDANTO_HAVE_X11
// Xlib's macros clash with Qt's names: it comes after every Qt header.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace {

// A private X server for the test, with the keyboard extension.
struct Xvfb {
    QProcess process;
    QString display;
    // False when there is no Xvfb; a fault message when one does not come up.
    bool start(QString* fault) {
        if (!QFileInfo::exists("/usr/bin/Xvfb")) return false;
        // The server picks a display no other server holds and writes its
        // number once it accepts connections, its devices and keymap set up.
        // Without -noreset it resets whenever its last client leaves, and a
        // connection made meanwhile fails.
        process.start("/usr/bin/Xvfb",
                      {"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", "320x240x24"});
        QByteArray number;
        while (!number.endsWith('\n') && process.waitForReadyRead(30000)) number += process.readAllStandardOutput();
        if (!number.endsWith('\n')) {
            *fault = "Xvfb named no display: " + QString::fromLocal8Bit(process.readAllStandardError());
            return true;
        }
        display = ":" + QString::fromLatin1(number.trimmed());
        if (!vd::X11CapsLock(display.toLatin1().constData()).state().has_value())
            *fault = "the keyboard extension of " + display + " does not answer";
        return true;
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
    QString fault;
    if (!server.start(&fault)) GTEST_SKIP() << "no Xvfb";
    ASSERT_TRUE(fault.isEmpty()) << fault.toStdString();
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
