#pragma once
// The header of an expert track (and, through the rhythm header, of a rhythm
// track): offers every content kind, tints its background, draws nothing
// while the editor's window is being resized and keeps the view-type button
// disabled.

#include "views/KxClefTrackView.h"

class KxExpertClefTrackView : public KxClefTrackView {
    Q_OBJECT
public:
    explicit KxExpertClefTrackView(QWidget* parent = nullptr);
    HeaderClass headerClass() const override { return HeaderClass::ExpertClef; }

    void createViewTypeButton() override;

    static const std::vector<int>& expertKinds();

protected:
    void initEnabledKindsInfo() override;
    void drawRect(YUpPainter& painter) override;
};
