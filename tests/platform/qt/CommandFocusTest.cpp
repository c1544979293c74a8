#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QVBoxLayout>

#include "platform/qt/CommandFocus.h"

using vd::commandFocusWidget;

namespace {

struct Window {
    QMainWindow window;
    QLineEdit* first = new QLineEdit;
    QLineEdit* second = new QLineEdit;
    Window() {
        auto* body = new QWidget;
        auto* layout = new QVBoxLayout(body);
        layout->addWidget(first);
        layout->addWidget(second);
        window.setCentralWidget(body);
        window.menuBar()->addMenu("&Song")->addAction("Play");
        window.show();
    }
};

void settle() { QApplication::processEvents(); }

}  // namespace

// The menu bar taking the focus, as a menu navigated from the keyboard does,
// leaves the commands on the field that had it; another window's menus do
// not lend that window's field.
TEST(CommandFocus, TheMenusKeepTheFieldThatHadTheFocus) {
    Window a;
    QMainWindow b;
    b.menuBar()->addMenu("&Edit")->addAction("Delete");
    b.show();
    a.window.activateWindow();
    a.second->setFocus();
    settle();
    ASSERT_EQ(a.window.focusWidget(), a.second);

    a.window.menuBar()->setFocus();
    settle();
    ASSERT_EQ(a.window.focusWidget(), a.window.menuBar());
    EXPECT_EQ(commandFocusWidget(&a.window), a.second);
    EXPECT_EQ(commandFocusWidget(a.first), a.second) << "any widget names its window";
    if (QApplication::activeWindow() == &a.window) {
        EXPECT_EQ(commandFocusWidget(), a.second);
    }

    b.menuBar()->setFocus();
    settle();
    EXPECT_EQ(commandFocusWidget(&b), nullptr) << "b's menus never had a field to lend";
    EXPECT_EQ(commandFocusWidget(&a.window), a.second);
}

// A field that was hidden, disabled or let go of the focus is no one's
// command focus any more.
TEST(CommandFocus, AFieldThatLeftTheFocusIsNotLentAgain) {
    for (int how = 0; how < 3; ++how) {
        Window w;
        w.window.activateWindow();
        w.first->setFocus();
        settle();
        if (how == 0) {
            w.first->clearFocus();
            settle();
            EXPECT_EQ(commandFocusWidget(&w.window), nullptr) << "cleared";
            continue;
        }
        w.window.menuBar()->setFocus();
        settle();
        if (how == 1) w.first->hide();
        else w.first->setEnabled(false);
        EXPECT_EQ(commandFocusWidget(&w.window), nullptr) << (how == 1 ? "hidden" : "disabled");
    }
    EXPECT_EQ(commandFocusWidget(nullptr), nullptr);
}
