#pragma once
// What the drawing, engraving and printing benchmarks need of an editor: the
// shown sentence at magnification 1, and a percentile of timed samples.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "model/KxSentenceProtocol.h"
#include "views/KxSentenceEditorInterface.h"

class BenchEditor : public KxSentenceEditorInterface {
public:
    explicit BenchEditor(KxSentenceProtocol* s) : shown(s) {}
    double magnification() const override { return 1.0; }
    KxSentenceProtocol* selectedSentence() const override { return shown; }
    int quantiseValue() const override { return 240; }
    void instrumentSetting() override {}
    KxSentenceProtocol* shown;
};

// The sample at fraction q (0.5 the median, 0.99 the p99) of the sorted samples.
inline double benchPercentile(std::vector<double> samples, double q) {
    std::sort(samples.begin(), samples.end());
    if (samples.empty()) return 0;
    return samples[std::min(samples.size() - 1, std::size_t(q * double(samples.size() - 1) + 0.5))];
}
