#include <gtest/gtest.h>

#include "platform/MainThread.h"

int main(int argc, char** argv) {
    vd::MainThread::setCurrentThreadAsMain();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
