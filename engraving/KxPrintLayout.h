#pragma once
// The page layout of a printed sentence, without widgets: the row grid of a
// run (how many bars a row holds and how wide a beat is), the print grid that
// places bars, beats and ticks on a printed row, and the two page builders
// (one expanded track printed row after row, several printed as systems)
// that say which rows go where on which page. The print job turns the plan
// into row views and draws them.
//
// Units: a page is laid out at twice its imageable size (2W x 2H) and drawn
// at half scale, so one unit is half a point. Frames are y-up (origin at the
// page's lower left). The builders never loop without end and never divide
// by zero: a row holds at least one bar, a page at least one row (a row
// taller than the page is placed alone and cut at the page's bottom), and
// paging stops when every bar has been placed.

#include <string>
#include <vector>

#include "platform/Geometry.h"

// The grid of one print run, all in layout units.
struct KxPrintRowGrid {
    int numerator = 4;
    int barsPerRow = 1;
    int beatLength = 2;  // even, at least 2
    int barLength = 8;   // numerator x beatLength

    // The width of a bar at the editor's zoom 1: numerator x twice
    // (112 div denominator), at least 2 a beat.
    static int nominalBarWidth(int numerator, int denominator);
    // The staff width of a row: twice the imageable width, less a margin of
    // 20 and the header column.
    static double availableWidth(double imageableWidth, double headerWidth);
    // Bars per row fitting the width, rounded down to a multiple of 4 from 4
    // on (at least one); the beat stretched so the bars fill the row.
    static KxPrintRowGrid forWidth(double avail, int numerator, int denominator);
};

// The print grid of one row: bar topBar starts at x 0.
class KxPrintGrid {
public:
    KxPrintGrid(int numerator, int denominator, int beatLength, int topBar);

    int numerator() const { return _n; }
    int beatTicks() const { return _t; }
    int beatLength() const { return _b; }
    int topBar() const { return _topBar; }

    // The x of a place (notation: heads, stems, marks).
    int xpos(int bar, int beat, int position) const;
    // x and width of a time span (width less 2 for the gap between notes).
    double spanX(int bar, int beat, int position) const;
    double spanWidth(int duration) const;
    // The place under an x, its position cut down to a multiple of 240.
    void place(double x, int& bar, int& beat, int& position) const;

private:
    int _n, _t, _b, _topBar;
};

// One view of a page plan.
struct KxPrintRowPlacement {
    enum class Kind { Header, Staff, ChordName };
    Kind kind = Kind::Staff;
    int track = 0;   // index into the tracks given to the builder
    int topBar = 1;  // the first bar shown (staff and chord-name rows)
    int bars = 0;    // how many bars the row shows
    vd::Rect frame;  // y-up, in the page's layout units
    bool needsTimeSig = false;
    bool needsTitle = false;
    bool needsLink = false;
};

struct KxPrintPagePlan {
    std::vector<KxPrintRowPlacement> rows;
    // The rows of one kind, in placing order.
    std::vector<KxPrintRowPlacement> rowsOf(KxPrintRowPlacement::Kind kind) const;
};

// The heights a track's rows need: its header and its staff.
struct KxPrintTrackHeights {
    double header = 144;
    double staff = 144;
};

class KxPrintLayout {
public:
    static constexpr double kTitleHeight = 60;
    static constexpr double kChordNameHeight = 30;
    // Between a system's chord-name row and the system above it.
    static constexpr double kSystemGap = 50;

    // pageSize: the imageable size W x H in points.
    KxPrintLayout(vd::Size pageSize, double headerWidth, KxPrintRowGrid grid, int noOfBars);

    // One track: a header, its staff and the chord-name row above, row after
    // row; the first row shows the time signature and the title. A sentence
    // without bars gives one page with its title strip only.
    std::vector<KxPrintPagePlan> singleTrack(const KxPrintTrackHeights& track) const;
    // Several tracks as systems: a chord-name row (chords of the first track)
    // over one staff per track, for the same bars. Systems are packed several
    // to a page until one has to be split across pages; from then on each
    // starts a page. No tracks or no bars: no page.
    std::vector<KxPrintPagePlan> multiTrack(const std::vector<KxPrintTrackHeights>& tracks) const;

    // "page-%2d": page 7 gives "page- 7".
    static std::string pageLabel(int page);
    // "document : sentence".
    static std::string title(const std::string& documentName, const std::string& sentenceName);
    // The stored scaling factor when it is usable (0.1 to 4), else 1.
    static double validScalingFactor(double factor);
    // The y (y-up, in points) at which a page scaled by s is placed on the
    // imageable area of height H: in portrait its top stays at the top.
    static double pageOriginY(double imageableHeight, double scale, bool landscape);

private:
    double top() const { return 2 * _page.height - kTitleHeight; }

    vd::Size _page;
    double _headerWidth;
    KxPrintRowGrid _grid;
    int _bars;
};
