#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "platform/MainThread.h"

int main(int argc, char** argv) {
    setenv("VERDANTO_SCREENSHOT_DIR", VD_TEST_OUTPUT_DIR, 0);
    // Test discovery runs the binary without the test's environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    vd::MainThread::setCurrentThreadAsMain();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
