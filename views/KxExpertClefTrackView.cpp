/*
 * Gives the header the long list of content kinds an expert track offers, each paired with an
 * image, and lays its own tint and button state over what the base header does.
 */
#include "views/KxExpertClefTrackView.h"

#include "drawing/YUpPainter.h"
#include "model/KxTrack.h"
#include "views/KxSentenceEditorInterface.h"

// A virtual call made while the base class is being constructed cannot reach this override, so the
// list is filled here.
KxExpertClefTrackView::KxExpertClefTrackView(QWidget* parent) : KxClefTrackView(parent) { initEnabledKindsInfo(); }

const std::vector<int>& KxExpertClefTrackView::expertKinds() {
    static const std::vector<int> kinds = [] {
        std::vector<int> k{0, 2};
        for (int i = 6; i <= 34; ++i) k.push_back(i);
        for (int i = 41; i <= 48; ++i) k.push_back(i);
        for (int i : {101, 102, 103, 104, 201, 202, 105, 203, 204, 205, 49, 206, 50, 51, 303, 401}) k.push_back(i);
        return k;
    }();
    return kinds;
}

void KxExpertClefTrackView::initEnabledKindsInfo() {
    // Runs parallel to the kinds: the image at an index belongs to the kind at the same index.
    std::vector<QString> images;
    for (int kind : expertKinds())
        images.push_back(kind == 0 ? QStringLiteral("noteview") : kind == 2 ? QStringLiteral("dynamic")
                                                                           : QStringLiteral("controlchange"));
    setEnabledKinds(expertKinds(), std::move(images));
}

void KxExpertClefTrackView::createViewTypeButton() {
    KxClefTrackView::createViewTypeButton();
    if (viewTypeButton()) viewTypeButton()->setEnabled(false);
}

void KxExpertClefTrackView::drawRect(YUpPainter& painter) {
    // Filled before the base draws, so everything else lies on the tint.
    if (instrument() && instrument()->isExpand())
        painter.fillRect(QRectF(0, 0, width(), frameHeight()), QColor::fromRgbF(0.97f, 0.98f, 0.96f, 1));
    KxClefTrackView::drawRect(painter);
}
