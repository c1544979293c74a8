#pragma once
// The main of a benchmark that draws widgets: an offscreen Qt application
// unless the environment names another platform, then every benchmark.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

inline int runOffscreenBenchmarks(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
