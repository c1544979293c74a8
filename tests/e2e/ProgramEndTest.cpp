// How the program ends on a display of its own: File > Quit after the
// phrase-save panel was shown and cancelled, and the X server going away
// with a song open. Each end is a process of its own: this test program
// started again with --child=<end>, which runs the program as its main does
// (KxProgram on a QApplication), plays the user's part through XTEST and
// ends as the program ends. The test gives it a private X server, waits for
// its end with a limit and reads its exit status and what it wrote; under the
// Sanitize build a use after free, a leak or undefined behaviour is reported
// there and changes the status.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PrivateHome.h"
#include "XUser.h"
#include "XvfbServer.h"
#include "app/KxCompositionRoot.h"
#include "app/KxDocWindowController.h"
#include "app/KxDocumentController.h"
#include "app/KxSentenceTableView.h"
#include "app/MyAppDelegate.h"
#include "app/MyDocument.h"
#include "editor/KxSentenceEditor.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "views/KxTrackView.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Generous limits for a loaded machine and the Sanitize build; a run that
// ends as it should ends long before.
constexpr int kWait = 30000;
constexpr auto kRunLimit = std::chrono::seconds(120);
// Quit (after its question) ends the program within this.
constexpr auto kQuitLimit = std::chrono::seconds(10);
// The server's end ends the program within this.
constexpr auto kLossLimit = std::chrono::seconds(10);

// A run's status for a step of the user's part that did not happen.
constexpr int kStepFailed = 70;

bool waitFor(const std::function<bool()>& state) { return QTest::qWaitFor(state, kWait); }

// ---- The child: the program and the user's part ----

// Stops the run, saying which step did not happen.
[[noreturn]] void stepFailed(const char* step) {
    std::fprintf(stderr, "STEP FAILED: %s\n", step);
    std::fflush(stderr);
    std::_Exit(kStepFailed);
}

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

KxDocumentController& documents() { return KxDocumentController::sharedDocumentController(); }

// A song written from nothing (unsaved): one sentence of 4 bars with a drum
// row, its window shown, the sentence selected and its editor open.
KxSentenceEditor* songWithEditor(std::shared_ptr<KxTrack>& drums) {
    auto* doc = static_cast<MyDocument*>(documents().newDocument());
    auto s = std::make_shared<KxSentence>("C ", 0, 4, 4, 4);
    s->setSentenceName("Verse");
    s->setDocument(doc);
    doc->addSentence(s, nullptr);
    drums = std::make_shared<KxTrack>();
    drums->setSentence(s.get());
    drums->setViewType(3);
    drums->initTrack();
    drums->setStaffType(1, false);
    drums->setTitle("Drums");
    s->addInstrument(drums, nullptr);
    auto* docWindow = static_cast<KxDocWindowController*>(doc->docWindowController());
    QMainWindow* w = docWindow->window();
    w->setGeometry(700, 40, 520, 360);
    w->show();
    if (!QTest::qWaitForWindowExposed(w, kWait)) stepFailed("the song's window shows");
    docWindow->sentenceTable()->selectRow(0, false);
    docWindow->showSentenceEditorAction();
    auto* editor = static_cast<KxSentenceEditor*>(doc->sentenceEditorController());
    if (!editor || !waitFor([editor] { return QApplication::activeWindow() == editor->window(); }))
        stepFailed("the editor opens in front");
    return editor;
}

KxTrackView* rowOf(KxSentenceEditor* editor, const KxTrack* track) {
    for (KxTrackView* row : editor->rows())
        if (row->instrument() == track) return row;
    return nullptr;
}

// Clicks a button of a question box once it shows.
void answerWhenAsked(vdtest::XUser& user, const QString& button) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [&user, poll, button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        for (QAbstractButton* b : box->buttons())
            if (b->text() == button && b->isVisible()) {
                poll->stop();
                const QPoint p = b->mapToGlobal(b->rect().center());
                user.click(p.x(), p.y());
                say("ASKED");
                poll->deleteLater();
                return;
            }
    });
    poll->start(50);
}

// Bar 2 of the drum row selected; Song > Sentence Editor > Save Bars as
// Phrase > Rhythm Phrase; the panel's Cancel clicked; then Quit from
// the keyboard and Don't Save.
void quitAfterPhrasePanel(KxProgram& program, vdtest::XUser& user) {
    std::shared_ptr<KxTrack> drums;
    KxSentenceEditor* editor = songWithEditor(drums);
    KxTrackView* row = rowOf(editor, drums.get());
    if (!row) stepFailed("the drum row is there");
    row->setFocus(Qt::MouseFocusReason);
    row->setSelectedBeats({4, 5, 6, 7});
    QAction* save = program.delegate().action("registPhrase:1");
    program.delegate().validateMenus();
    if (!save || !save->isEnabled()) stepFailed("Save Bars as Phrase is enabled");
    save->trigger();
    if (!waitFor([editor] { return editor->phraseSavePanel() && editor->phraseSavePanel()->isVisible(); }))
        stepFailed("the phrase-save panel shows");
    auto* buttons = editor->phraseSavePanel()->findChild<QDialogButtonBox*>();
    QPushButton* cancel = buttons ? buttons->button(QDialogButtonBox::Cancel) : nullptr;
    if (!cancel || !waitFor([cancel] { return cancel->isVisible(); })) stepFailed("the panel has Cancel");
    const QPoint at = cancel->mapToGlobal(cancel->rect().center());
    user.click(at.x(), at.y());
    if (!waitFor([editor] { return !editor->phraseSavePanel(); })) stepFailed("the panel is cancelled");
    if (!waitFor([editor] { return QApplication::activeWindow() == editor->window(); }))
        stepFailed("the editor is in front again");
    answerWhenAsked(user, QStringLiteral("Don't Save"));
    say("QUIT");
    user.key("q", {"Control_L"});
}

// A song and its editor open; the test then ends the X server.
void songOpenWhenTheDisplayGoes(KxProgram&, vdtest::XUser&) {
    std::shared_ptr<KxTrack> drums;
    songWithEditor(drums);
    say("READY");
}

int runChild(const std::string& end, int argc, char** argv) {
    const char* display = std::getenv("DISPLAY");
    QApplication app(argc, argv);
    KxProgram program(app);
    vdtest::XUser user(display ? display : "");
    if (!user.isReady()) stepFailed("XTEST on the display");
    QTimer::singleShot(0, &app, [&] {
        if (end == "quit-after-phrase-panel") quitAfterPhrasePanel(program, user);
        else if (end == "display-goes") songOpenWhenTheDisplayGoes(program, user);
        else stepFailed("a known end");
    });
    return program.exec();
}

// ---- The test: a run and its end ----

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One run of the program in a child process, its output in files.
class ProgramRun {
public:
    ProgramRun(const std::string& end, const std::string& display) {
        const auto dir = std::filesystem::temp_directory_path();
        const std::string stem = "vd-end-" + std::to_string(::getpid()) + "-" + end;
        _out = (dir / (stem + ".out")).string();
        _err = (dir / (stem + ".err")).string();
        std::vector<std::string> args{"/proc/self/exe", "--child=" + end};
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) env.emplace_back(*e);
        env.push_back("DISPLAY=" + display);
        // A sanitizer's report ends the run with a status of its own, never 1.
        const char* asan = std::getenv("ASAN_OPTIONS");
        env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "exitcode=66");
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const int out = ::open(_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const pid_t parent = ::getpid();
        _pid = ::fork();
        if (_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::execve("/proc/self/exe", argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out);
        ::close(err);
    }
    ~ProgramRun() {
        if (_pid > 0 && !_ended) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, &_status, 0);
        }
        std::error_code ignored;
        std::filesystem::remove(_out, ignored);
        std::filesystem::remove(_err, ignored);
    }
    bool started() const { return _pid > 0; }

    // Waits until the run wrote the line (false when it ended or the time ran out first).
    bool waitForLine(const std::string& line, std::chrono::seconds limit) {
        const auto until = Clock::now() + limit;
        while (Clock::now() < until) {
            if (readFile(_out).find(line + "\n") != std::string::npos) return true;
            if (ended(std::chrono::milliseconds(0))) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Whether the run ended within the limit.
    bool ended(std::chrono::milliseconds limit) {
        if (_ended) return true;
        const auto until = Clock::now() + limit;
        do {
            if (::waitpid(_pid, &_status, WNOHANG) == _pid) {
                _ended = true;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (Clock::now() < until);
        return false;
    }
    // "exit N" or "signal N".
    std::string status() const {
        if (!_ended) return "running";
        if (WIFEXITED(_status)) return "exit " + std::to_string(WEXITSTATUS(_status));
        if (WIFSIGNALED(_status)) return "signal " + std::to_string(WTERMSIG(_status));
        return "?";
    }
    std::string output() const { return readFile(_out); }
    std::string errors() const { return readFile(_err); }

private:
    pid_t _pid = -1;
    int _status = 0;
    bool _ended = false;
    std::string _out, _err;
};

// What the run wrote about a fault of its own.
bool reportsAFault(const std::string& text) {
    for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "STEP FAILED",
                             "malloc_", "free():", "double free", "corrupted"})
        if (text.find(mark) != std::string::npos) return true;
    return false;
}

class ProgramEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server.start({1280, 800, false})) {
            if (server.missing()) GTEST_SKIP() << server.error();
            FAIL() << server.error();
        }
    }
    vdtest::XvfbServer server;
};

// Quit after the phrase-save panel was shown and cancelled: every window
// closes and the process ends, cleanly, within seconds.
TEST_F(ProgramEnd, QuitAfterThePhrasePanelEndsTheProgram) {
    ProgramRun run("quit-after-phrase-panel", server.display());
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitForLine("QUIT", kRunLimit))
        << run.status() << "\n" << run.errors();
    const bool ended = run.ended(kQuitLimit);
    EXPECT_TRUE(ended) << "still running " << kQuitLimit.count() << " s after Quit";
    EXPECT_NE(run.output().find("ASKED"), std::string::npos) << "the unsaved song's question";
    EXPECT_EQ(run.status(), "exit 0") << run.errors();
    EXPECT_FALSE(reportsAFault(run.errors())) << run.errors();
}

// The X server goes away with a song and its editor open: Qt says the
// connection broke and ends the process with status 1, and nothing of the
// program's crashes or reads freed memory on the way out.
TEST_F(ProgramEnd, TheDisplayGoingAwayEndsTheProgramCleanly) {
    ProgramRun run("display-goes", server.display());
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitForLine("READY", kRunLimit))
        << run.status() << "\n" << run.errors();
    server.stop();
    const bool ended = run.ended(kLossLimit);
    EXPECT_TRUE(ended) << "still running " << kLossLimit.count() << " s after the display went";
    EXPECT_EQ(run.status(), "exit 1") << run.errors();
    EXPECT_NE(run.errors().find("X11 connection broke"), std::string::npos) << run.errors();
    EXPECT_FALSE(reportsAFault(run.errors())) << run.errors();
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--child=", 8) == 0) return runChild(argv[i] + 8, argc, argv);

    ::testing::InitGoogleTest(&argc, argv);
    // Settings, recent files and the run folder of the program's own, no
    // MIDI device; the runs inherit them.
    if (!vd::test::usePrivateHome("vd-end")) return 1;
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("VERDANTO_MIDI", "none", 1);
    return RUN_ALL_TESTS();
}
