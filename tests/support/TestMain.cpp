/*
 * Starts GoogleTest on the main thread, keeping any screenshot folder the environment already
 * names.
 */
#include <cstdlib>
#include <gtest/gtest.h>

#include "platform/MainThread.h"

int main(int argc, char** argv) {
    setenv("VERDANTO_SCREENSHOT_DIR", VD_TEST_OUTPUT_DIR, 0);
    vd::MainThread::setCurrentThreadAsMain();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
