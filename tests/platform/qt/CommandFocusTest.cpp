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

// A field that let go of the focus, was hidden or was disabled is not lent
// to the menus once they hold the focus.
TEST(CommandFocus, AFieldThatLeftTheFocusIsNotLentAgain) {
    enum class How { Cleared, Hidden, Disabled };
    for (How how : {How::Cleared, How::Hidden, How::Disabled}) {
        const char* name = how == How::Cleared ? "cleared" : how == How::Hidden ? "hidden" : "disabled";
        Window w;
        w.window.activateWindow();
        w.first->setFocus();
        settle();
        ASSERT_EQ(w.window.focusWidget(), w.first) << name;
        if (how == How::Cleared) {
            w.first->clearFocus();
            settle();
            EXPECT_EQ(commandFocusWidget(&w.window), nullptr) << name;
        }
        // A menu opened from the keyboard takes the focus.
        w.window.menuBar()->setFocus();
        settle();
        ASSERT_EQ(w.window.focusWidget(), w.window.menuBar()) << name;
        if (how == How::Hidden) {
            w.first->hide();
        } else if (how == How::Disabled) {
            w.first->setEnabled(false);
        }
        EXPECT_EQ(commandFocusWidget(&w.window), nullptr) << name;
    }
    EXPECT_EQ(commandFocusWidget(nullptr), nullptr);
}
