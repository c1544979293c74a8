#pragma once
// The main of a test that drives the whole program on an X server of its own:
// Xvfb (with openbox where asked), Qt's X11 platform, no MIDI device unless
// the test brings one, settings of the run's own, and the program put
// together as its main does (KxProgram). The tests run inside the program
// and it then ends as File > Quit ends it, so its own end is exercised too.
//
// --screen=WxH on the command line sets the screen's size. Without Xvfb (or
// openbox, where asked) every test runs with the skip reason set.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "PrivateHome.h"
#include "XvfbServer.h"
#include "app/KxCompositionRoot.h"
#include "app/KxDocWindowController.h"
#include "app/KxDocumentBase.h"
#include "app/KxDocumentController.h"
#include "app/MyAppDelegate.h"
#include "app/MyDocument.h"
#include "editor/KxSentenceEditor.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "platform/UndoManager.h"

#include <QAction>
#include <vector>

namespace vd::test {

struct ProgramOnDisplay {
    vdtest::XvfbServer::Options screen;
    // Prefix of the private home folder.
    std::string home;
    // The MIDI back-end the program gets; none: the program's own choice.
    std::function<std::unique_ptr<vd::MidiBackend>()> midi;
    // Told the program before the tests and nullptr after them.
    std::function<void(KxProgram*)> program;
};

// A new song of sentences in C major 4/4 of the given bars, each with a
// piano on a grand staff; saved as it is.
inline MyDocument* newSongOf(const std::vector<std::string>& sentences, int bars) {
    auto* song = static_cast<MyDocument*>(KxDocumentController::sharedDocumentController().newDocument());
    for (const std::string& name : sentences) {
        auto s = std::make_shared<KxSentence>("C ", 0, 4, 4, bars);
        s->setSentenceName(name);
        s->setDocument(song);
        song->addSentence(s, song->sentences().empty() ? nullptr : song->sentences().back());
        auto t = std::make_shared<KxTrack>();
        t->setSentence(s.get());
        t->setViewType(0);
        t->initTrack();
        t->setStaffType(1, false);  // a grand staff
        t->setTitle("Piano");
        s->addInstrument(t, nullptr);
    }
    song->undoManager()->removeAllActions();
    song->markSaved();
    return song;
}

inline KxDocWindowController* docWindowOf(MyDocument* song) {
    return static_cast<KxDocWindowController*>(song->docWindowController());
}

inline KxSentenceEditor* editorOf(MyDocument* song) {
    return static_cast<KxSentenceEditor*>(song->sentenceEditorController());
}

inline int runTestsInProgram(int argc, char** argv, const ProgramOnDisplay& run, std::string& skip,
                             std::string& display) {
    vdtest::XvfbServer::Options screen = run.screen;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--screen=", 9) == 0) {
            std::sscanf(argv[i] + 9, "%dx%d", &screen.width, &screen.height);
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            break;
        }
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    // Outlives everything the program leaves to the end of the process, the
    // connections of its statics among them.
    static vdtest::XvfbServer server;
    if (!server.start(screen)) {
        if (!server.missing()) {
            std::fprintf(stderr, "%s\n", server.error().c_str());
            return 1;
        }
        skip = server.error();
        return RUN_ALL_TESTS();
    }
    display = server.display();
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("VERDANTO_MIDI", "none", 1);
    // Settings (and so saved window frames) of the test's own.
    if (!usePrivateHome(run.home)) return 1;

    int result = 1;
    {
        QApplication app(argc, argv);
        KxProgram program(app, run.midi ? run.midi() : nullptr);
        if (run.program) run.program(&program);
        result = RUN_ALL_TESTS();
        for (const auto& d : KxDocumentController::sharedDocumentController().documents()) d->markSaved();
        QTimer::singleShot(0, &app, [&program] { program.delegate().action("terminate:")->trigger(); });
        program.exec();
        if (run.program) run.program(nullptr);
    }
    return result;
}

}  // namespace vd::test
