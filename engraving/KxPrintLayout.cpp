#include "engraving/KxPrintLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr int kWholeNoteTicks = 3840;
constexpr int kStep = 240;  // the grid printed positions snap to

int truncInt(double v) {
    if (!(v > std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();  // also NaN
    if (v >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(std::trunc(v));
}

int safeNumerator(int n) { return n > 0 ? n : 1; }
int safeDenominator(int d) { return d > 0 && d <= kWholeNoteTicks ? d : 4; }

}  // namespace

// ---- Row grid ----

int KxPrintRowGrid::nominalBarWidth(int numerator, int denominator) {
    const int beat = std::max(1, 112 / safeDenominator(denominator));
    return 2 * beat * safeNumerator(numerator);
}

double KxPrintRowGrid::availableWidth(double imageableWidth, double headerWidth) {
    return 2 * imageableWidth - 20 - headerWidth;
}

KxPrintRowGrid KxPrintRowGrid::forWidth(double avail, int numerator, int denominator) {
    KxPrintRowGrid g;
    g.numerator = safeNumerator(numerator);
    const int width = std::max(0, truncInt(avail));
    int bars = truncInt(avail / nominalBarWidth(numerator, denominator));
    if (bars >= 4) bars -= bars % 4;
    // A bar wider than the row still gets a row of its own.
    g.barsPerRow = std::max(1, bars);
    int beat = width / g.barsPerRow / g.numerator;
    beat -= beat % 2;
    // A metre too long for the paper keeps a visible beat; its row runs off
    // the page's right edge rather than folding every note onto one x.
    g.beatLength = std::max(2, beat);
    g.barLength = g.numerator * g.beatLength;
    return g;
}

// ---- Print grid ----

KxPrintGrid::KxPrintGrid(int numerator, int denominator, int beatLength, int topBar)
    : _n(safeNumerator(numerator)),
      _t(kWholeNoteTicks / safeDenominator(denominator)),
      _b(std::max(2, beatLength)),
      _topBar(topBar) {}

int KxPrintGrid::xpos(int bar, int beat, int position) const {
    const int half = _b / 2;
    const int halfBeat = std::max(1, _t / 2);
    return truncInt(double(_n) * 2 * half * (bar - _topBar) + double(_t * beat + position) / halfBeat * half);
}

double KxPrintGrid::spanX(int bar, int beat, int position) const {
    // The width of 240 ticks, exact also where a beat is no whole number of
    // 240-tick steps (x/12, x/32).
    const double step = double(_b) * kStep / _t;
    return double(_b) * _n * (bar - _topBar) + double(_t * beat + position) / kStep * step;
}

double KxPrintGrid::spanWidth(int duration) const {
    const double step = double(_b) * kStep / _t;
    return double(duration) / kStep * step - 2;
}

void KxPrintGrid::place(double x, int& bar, int& beat, int& position) const {
    const int X = truncInt(x);
    const int barIndex = X / _b / _n;
    bar = barIndex + _topBar;
    const int rest = X - barIndex * _n * _b;
    beat = rest / _b;
    const int ticks = truncInt(double(rest - beat * _b) / _b * _t);
    position = ticks / kStep * kStep;
}

// ---- Page plans ----

std::vector<KxPrintRowPlacement> KxPrintPagePlan::rowsOf(KxPrintRowPlacement::Kind kind) const {
    std::vector<KxPrintRowPlacement> out;
    for (const auto& r : rows)
        if (r.kind == kind) out.push_back(r);
    return out;
}

KxPrintLayout::KxPrintLayout(vd::Size pageSize, double headerWidth, KxPrintRowGrid grid, int noOfBars)
    : _page(pageSize), _headerWidth(headerWidth), _grid(grid), _bars(std::max(0, noOfBars)) {}

std::vector<KxPrintPagePlan> KxPrintLayout::singleTrack(const KxPrintTrackHeights& track) const {
    using Kind = KxPrintRowPlacement::Kind;
    std::vector<KxPrintPagePlan> pages;
    int p = 0;
    do {
        KxPrintPagePlan page;
        double y = top();
        while (p < _bars) {
            const int n = std::min(_grid.barsPerRow, _bars - p);
            const double next = y - (track.header + kChordNameHeight);
            // A row that does not fit starts the next page, unless the page
            // is empty: then it is placed anyway and cut at the bottom.
            if (next < 0 && !page.rows.empty()) break;
            y = next;
            const bool first = p == 0;
            const double width = double(n) * _grid.barLength;
            KxPrintRowPlacement header{Kind::Header, 0, p + 1, n, {0, y, _headerWidth, track.header}};
            header.needsTimeSig = header.needsTitle = first;
            page.rows.push_back(header);
            page.rows.push_back({Kind::Staff, 0, p + 1, n, {_headerWidth, y, width, track.staff}});
            page.rows.push_back(
                {Kind::ChordName, 0, p + 1, n, {_headerWidth, y + track.staff, width, kChordNameHeight}});
            p += n;
        }
        pages.push_back(std::move(page));
    } while (p < _bars);
    return pages;
}

std::vector<KxPrintPagePlan> KxPrintLayout::multiTrack(const std::vector<KxPrintTrackHeights>& tracks) const {
    using Kind = KxPrintRowPlacement::Kind;
    std::vector<KxPrintPagePlan> pages;
    const std::size_t k = tracks.size();
    if (k == 0 || _bars == 0) return pages;
    int p = 0;
    std::size_t i = 0;  // the next track of the current system
    bool packing = true;
    bool done = false;
    while (!done) {
        KxPrintPagePlan page;
        const double pageTop = top();
        double y = pageTop, systemTop = pageTop;
        bool staffOnPage = false;
        for (;;) {
            const int n = std::min(_grid.barsPerRow, _bars - p);
            const double width = double(n) * _grid.barLength;
            bool chordDue = true;
            std::size_t placedHere = 0;
            while (i < k) {
                const double drop = chordDue ? (y == pageTop ? kChordNameHeight : kChordNameHeight + kSystemGap) : 0;
                const double next = y - drop - tracks[i].header;
                // A staff that does not fit goes to the next page; the
                // chord-name row waits with the first one, so that no page
                // ends with chords over no staff. A staff taller than an
                // empty page is placed and cut.
                if (next < 0 && staffOnPage) break;
                if (chordDue) {
                    y -= drop;
                    page.rows.push_back({Kind::ChordName, 0, p + 1, n, {_headerWidth, y, width, kChordNameHeight}});
                    chordDue = false;
                }
                y = next;
                KxPrintRowPlacement header{Kind::Header, int(i), p + 1, n, {0, y, _headerWidth, tracks[i].header}};
                header.needsTitle = header.needsLink = true;
                header.needsTimeSig = p == 0;
                page.rows.push_back(header);
                page.rows.push_back({Kind::Staff, int(i), p + 1, n, {_headerWidth - 1, y, width, tracks[i].staff}});
                staffOnPage = true;
                ++placedHere;
                ++i;
            }
            if (i < k) {
                // The rest of the system continues on the next page; once a
                // system is split, each later one starts a page of its own.
                if (placedHere > 0) packing = false;
                break;
            }
            p += n;
            i = 0;
            if (p >= _bars) {
                done = true;
                break;
            }
            if (!packing || y < systemTop - y) break;
            systemTop = y;
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

std::string KxPrintLayout::pageLabel(int page) {
    char text[32];
    std::snprintf(text, sizeof text, "page-%2d", page);
    return text;
}

std::string KxPrintLayout::title(const std::string& documentName, const std::string& sentenceName) {
    return documentName + " : " + sentenceName;
}

double KxPrintLayout::validScalingFactor(double factor) {
    return factor >= 0.1 && factor <= 4.0 ? factor : 1.0;
}

double KxPrintLayout::pageOriginY(double imageableHeight, double scale, bool landscape) {
    return landscape ? 0.0 : imageableHeight * (1 - scale);
}
