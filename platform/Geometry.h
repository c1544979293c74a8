#pragma once
// Small value types shared by the model and the views. Coordinates of rows and
// headers are y-up (origin lower left); views convert them when they paint.

namespace vd {

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
    bool isEmpty() const { return width <= 0 || height <= 0; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    bool contains(Point p) const { return p.x >= x && p.x < maxX() && p.y >= y && p.y < maxY(); }
};

// A span of integers: location and length (length 0 is an empty span).
struct Range {
    long location = 0, length = 0;
    bool operator==(const Range&) const = default;
};

}  // namespace vd
