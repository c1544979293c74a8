// Pictures of the editor under the offscreen platform: a sentence with a
// note track in grand staff, a message track and a collapsed track, in 4/4
// and 6/8, at two magnifications. Written as PNGs and probed.

#include <QDir>
#include <QImage>

#include "EditorTestSupport.h"
#include "editor/KxChordTrackView.h"
#include "editor/KxSentenceEditorView.h"

using namespace editortest;

namespace {

constexpr int kVolume = 13;  // a continuous controller

class Render : public EditorTest, public ::testing::WithParamInterface<std::tuple<int, int, double>> {};

// The darkest grey level within one pixel up or down of (x, y).
int darkestNear(const QImage& image, int x, int y) {
    int best = 255;
    for (int dy = -1; dy <= 1; ++dy)
        if (y + dy >= 0 && y + dy < image.height()) best = std::min(best, qGray(image.pixel(x, y + dy)));
    return best;
}

TEST_P(Render, NoteMessageAndCollapsedTracks) {
    const auto [n, d, zoomSteps] = GetParam();
    auto s = sentence("Verse", n, d, 8);
    s->instruments().front()->setExpand(false);  // the chord notes, collapsed
    auto melody = addTrack(*s, 0, 1, "Piano");    // grand staff
    auto messages = addTrack(*s, 2, 2, "Volume");
    MyDocument* doc = open({s});
    routeApart(doc);
    {
        int part = 0;
        for (const auto& t : s->instruments()) t->setTrackNo(part++);
        vd::UndoManager* um = doc->undoManager();
        um->disableUndoRegistration();
        const int beat = 3840 / d;
        for (int bar = 1; bar <= 2; ++bar)
            for (int i = 0; i < n; ++i) {
                static const char* names[] = {"C ", "E ", "G ", "B ", "D ", "F "};
                addNote(*melody, names[(bar + i) % 6], 5, bar, i, 0, beat);
                addNote(*melody, "C ", 3, bar, i, 0, beat);
            }
        messages->setCreateKindStatus(kVolume);
        for (int bar = 1; bar <= 8; ++bar)
            for (int i = 0; i < n; ++i) addNote(*messages, "C ", 4, bar, i, 0, 0, kVolume, 20 + 12 * ((bar + i) % 9));
        um->enableUndoRegistration();
        um->removeAllActions();
    }
    KxSentenceEditor* e = openEditor(doc, {1100, 560});
    ASSERT_TRUE(e);
    if (zoomSteps < 1)
        e->magniDown();
    flush();
    const double mag = e->magnification();
    const int beatWidth = KxTrackGeometry::evenBeatWidth(mag, d);
    EXPECT_EQ(e->sentenceEditorView()->width(), 8 * n * beatWidth + 2);

    const QImage image = e->window()->grab().toImage();
    QDir().mkpath(VD_RENDER_DIR);
    const QString name = QString("editor_%1_%2_%3x.png").arg(n).arg(d).arg(mag);
    EXPECT_TRUE(image.save(QDir(VD_RENDER_DIR).filePath(name)));

    // Probes, in window coordinates.
    auto* area = e->sentenceEditorView();
    const QPoint areaOrigin = area->mapTo(e->window(), QPoint(0, 0));
    const std::vector<KxTrackView*> rows = e->rows();
    ASSERT_EQ(rows.size(), 3u);
    // The collapsed track is an 18 px band, the grand staff below it.
    EXPECT_EQ(rows[0]->geometry().height(), 18);
    EXPECT_EQ(rows[1]->geometry().top(), 18);
    EXPECT_EQ(rows[1]->geometry().height(), 218);
    // Staff lines of the grand staff (y-up 48 lower, 152 upper) between notes.
    const int rowTop = areaOrigin.y() + rows[1]->geometry().top();
    const int x = areaOrigin.x() + beatWidth * n * 2 + 3;  // bar 3 has no notes
    EXPECT_LT(darkestNear(image, x, rowTop + 218 - 49), 80) << "lower staff's bottom line";
    EXPECT_LT(darkestNear(image, x, rowTop + 218 - 153), 80) << "upper staff's top line";
    EXPECT_GT(qGray(image.pixel(x, rowTop + 218 - 100)), 200) << "between the staves is white";
    // The chord strip numbers its bars at the same x as the staff's bar lines.
    auto* strip = e->chordStrip();
    const QPoint stripOrigin = strip->mapTo(e->window(), QPoint(0, 0));
    const int barX = n * beatWidth * 2;  // start of bar 3
    EXPECT_LT(qGray(image.pixel(stripOrigin.x() + barX, stripOrigin.y() + 30)), 120);
    EXPECT_LT(darkestNear(image, areaOrigin.x() + barX, rowTop + 218 - 60), 80) << "bar line in the lower staff";
}

INSTANTIATE_TEST_SUITE_P(Editor, Render,
                         ::testing::Values(std::make_tuple(4, 4, 1.0), std::make_tuple(6, 8, 1.0),
                                           std::make_tuple(4, 4, 0.5), std::make_tuple(6, 8, 0.5)));

}  // namespace
