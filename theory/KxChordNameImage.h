#pragma once
// What a chord's 72 × 50 point name image shows: texts and a slash line at
// positions measured from the image's lower-left corner. The chord keeps this
// description and redraws it in place; theory/images renders it with Qt.

#include <string>
#include <vector>

struct KxChordNameImage {
    static constexpr int kWidth = 72;
    static constexpr int kHeight = 50;

    // pitch: the root and bass letters; other: accidentals, type and tension.
    enum class Attribute { Pitch, Other };

    struct Text {
        std::string text;
        double x = 0;
        double y = 0;
        Attribute attribute = Attribute::Other;
        bool operator==(const Text&) const = default;
    };
    struct Line {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        double width = 2;
        bool operator==(const Line&) const = default;
    };

    std::vector<Text> texts;
    std::vector<Line> lines;

    bool operator==(const KxChordNameImage&) const = default;
};
