/*
 * Checks the Qt versions of three services against the real thing: a settings file on disk, the
 * system clipboard and the event loop. The clipboard and the dispatcher are shared by the whole
 * application, so the tests clear or reset them around their own use. A running application object
 * is needed, since the dispatcher is attached to qApp.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTemporaryDir>
#include <thread>

#include "platform/MainThread.h"
#include "platform/qt/QtDefaultsStore.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/qt/QtPasteboard.h"

using namespace vd;

TEST(QtDefaultsStore, RoundTripThroughTheIniFile) {
    QTemporaryDir dir;
    QString path = dir.filePath("settings.conf");
    {
        UserDefaults d(std::make_unique<QtDefaultsStore>(path));
        d.setInteger("MetronomeChannelKey", 4);
        d.setString("LilyDir", "/tmp/ly out");
        d.setString("Digits", "0042");  // text that is not the plain form of a number stays text
        d.synchronize();
    }
    // The first store is gone by now, so the values can come only from the file.
    UserDefaults d(std::make_unique<QtDefaultsStore>(path));
    d.registerDefaults({{"MetronomeChannelKey", std::int64_t(9)}, {"Absent", std::int64_t(7)}});
    EXPECT_EQ(d.integerForKey("MetronomeChannelKey"), 4);
    // The number must come back as an integer and not as text, while "0042" must stay text, since
    // reading it as 42 would lose its zeros.
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(*d.storedValue("MetronomeChannelKey")));
    EXPECT_EQ(d.stringForKey("LilyDir"), "/tmp/ly out");
    EXPECT_EQ(std::get<std::string>(*d.storedValue("Digits")), "0042");
    EXPECT_EQ(d.integerForKey("Absent"), 7);
}

TEST(QtPasteboard, TypesTravelUnderOurMimeTypes) {
    QtPasteboard pb;
    pb.clearContents();
    pb.setData("Note", {1, 2});
    pb.setData("chordCopyIdentifier", {3});
    EXPECT_EQ(*pb.dataForType("Note"), (Pasteboard::Bytes{1, 2}));
    EXPECT_EQ(*pb.dataForType("chordCopyIdentifier"), (Pasteboard::Bytes{3}));
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat("application/x-verdanto-Note"));
    auto types = pb.types();
    EXPECT_EQ(types.size(), 2u);
    // Plain text from another program is not one of our types.
    QGuiApplication::clipboard()->setText("hello");
    EXPECT_TRUE(pb.types().empty());
    EXPECT_FALSE(pb.dataForType("Note"));
}

TEST(QtDispatcher, WorkFromAThreadRunsInTheEventLoop) {
    QtDispatcher dispatcher(qApp);
    MainThread::setDispatcher(&dispatcher);
    bool ranOnMain = false;
    // runOnMain must return without waiting for the work: this thread is about to block in join
    // and could not turn the event loop.
    std::thread worker([&] { MainThread::runOnMain([&] { ranOnMain = MainThread::isMainThread(); }); });
    worker.join();
    EXPECT_FALSE(ranOnMain);  // nothing runs until the event loop turns
    QCoreApplication::processEvents();
    // The dispatcher lives on this stack frame, so it is detached before it is destroyed.
    MainThread::setDispatcher(nullptr);
    EXPECT_TRUE(ranOnMain);
}
