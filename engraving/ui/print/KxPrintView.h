#pragma once
// One print run of the sentence an editor shows. When the print system asks
// for the page count every page is built at once (makePrintPageInfo): the
// expanded tracks of the sentence, in its order, become page views holding a
// title strip and print rows, laid out by KxPrintLayout. Each track is
// engraved once per run on the print grid; its rows share that engraving.
// Drawing a page only paints its prepared view, scaled by the run's scaling
// factor; after the last page the views are dropped.
//
// The rows draw the live tracks: page building and drawing run on the main
// thread, between edits. Frame: the imageable page, W x H points.

#include <memory>
#include <string>
#include <vector>

#include "engraving/KxPrintLayout.h"
#include "engraving/ui/print/KxPrintPageView.h"

class KxRowEngraving;
class KxSentenceEditorInterface;
class KxTrack;
class QPainter;

class KxPrintView {
public:
    // imageable: W x H in points; headerWidth: the editor's clef column;
    // scale: the scaling factor (unusable values print at 1).
    KxPrintView(vd::Size imageable, double headerWidth, double scale = 1.0, bool landscape = false);
    ~KxPrintView();

    void setSentenceEditor(KxSentenceEditorInterface* editor) { _sentenceEditor = editor; }
    void setDocumentName(std::string name) { _documentName = std::move(name); }
    KxSentenceEditorInterface* sentenceEditor() const { return _sentenceEditor; }

    // ---- What the print system calls ----
    // Builds every page; the range is pages 1 to count. Always true.
    bool knowsPageRange(int& first, int& count);
    vd::Rect rectForPage(int page) const;
    // Paints page `page` (from 1) into a y-down painter in points whose
    // origin is the imageable area's top-left; a page outside the run paints
    // nothing (false). After the last page the page views are dropped.
    bool drawRect(QPainter& painter, int page);

    // ---- The page builder ----
    // The page count; builds the page views (none without an expanded track).
    int makePrintPageInfo();
    int makePageInfoBySingleInst(KxTrack* track);
    int makePageInfoByMultiplexInstruments(const std::vector<KxTrack*>& tracks);
    // The page view of page `page`, or null past the end.
    KxPrintPageView* makePrintImageInView(int page);
    void clearPageViews() { _pageViews.clear(); }

    int noOfPages() const { return _noOfPages; }
    const std::vector<std::unique_ptr<KxPrintPageView>>& pageViews() const { return _pageViews; }
    const KxPrintRowGrid& grid() const { return _grid; }
    // How many times the run engraved a track (once per printed track).
    int engravingRuns() const { return _engravingRuns; }

private:
    struct TrackEngraving;
    int build(const std::vector<KxTrack*>& tracks, bool single);
    TrackEngraving& engravingOf(KxTrack* track);
    std::unique_ptr<QWidget> makeHeader(KxTrack* track, const KxPrintRowPlacement& placement,
                                        std::function<void(QPainter&)>& paint);
    std::unique_ptr<QWidget> makeStaff(KxTrack* track, const KxPrintRowPlacement& placement,
                                       std::function<void(QPainter&)>& paint);
    std::unique_ptr<QWidget> makeChordNames(KxTrack* track, const KxPrintRowPlacement& placement,
                                            std::function<void(QPainter&)>& paint);

    vd::Size _frame;
    double _headerWidth;
    double _scale;
    bool _landscape;
    KxSentenceEditorInterface* _sentenceEditor = nullptr;
    std::string _documentName;
    int _noOfPages = 0;
    KxPrintRowGrid _grid;
    std::vector<std::unique_ptr<KxPrintPageView>> _pageViews;
    std::vector<std::unique_ptr<TrackEngraving>> _engravings;
    int _engravingRuns = 0;
};
