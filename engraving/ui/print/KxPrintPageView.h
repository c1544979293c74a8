#pragma once
// One prepared page of a print run: its title strip and the row views the
// page builder placed on it, each at its frame in the page's layout units
// (y-up, a page of 2W x 2H). It owns them; the run drops the pages after the
// last one is drawn.

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "engraving/KxPrintLayout.h"
#include "engraving/ui/print/KxPrintTitle.h"

class QPainter;

class KxPrintPageView {
public:
    explicit KxPrintPageView(vd::Size layoutSize) : _size(layoutSize) {}

    KxPrintTitle& title() { return _title; }
    vd::Size layoutSize() const { return _size; }

    // Takes a row view; paint draws it at its size into a painter placed at
    // its top-left. A staff row's closing bar line stands one unit beyond its
    // frame, where the next bar would start: the row may draw that far.
    void addRow(std::unique_ptr<QWidget> view, vd::Rect frame, std::function<void(QPainter&)> paint,
                double overhang = 0);
    std::size_t rowCount() const { return _rows.size(); }
    QWidget* rowAt(std::size_t i) const { return _rows[i].view.get(); }
    vd::Rect frameAt(std::size_t i) const { return _rows[i].frame; }

    // Draws the page into a y-down painter in layout units with the page's
    // top-left at the origin; each view is clipped to its frame and overhang.
    void draw(QPainter& painter, int page) const;

private:
    struct Row {
        std::unique_ptr<QWidget> view;
        vd::Rect frame;
        std::function<void(QPainter&)> paint;
        double overhang = 0;
    };
    vd::Size _size;
    KxPrintTitle _title;
    std::vector<Row> _rows;
};
