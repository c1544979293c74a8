#pragma once
#include <optional>
// A document's print settings: the paper (a name and its size in points),
// the orientation, the four margins in points and the scaling factor. The
// print job reads them and keeps the margins it computes here; the document
// archives them under "printInfo".

#include <memory>
#include <string>

#include "platform/Archive.h"
#include "platform/Geometry.h"

class KxPrintInfo : public vd::Archivable {
public:
    static constexpr const char* kClassName = "KxPrintInfo";
    static constexpr int kArchiveVersion = 0;

    enum Orientation { kPortrait = 0, kLandscape = 1 };

    // Limits of what is read from a file: a paper side up to 10 m, a scaling
    // factor from 1% to 1000%.
    static constexpr double kMaxPaperSide = 28346.0;
    static constexpr double kMinScale = 0.01;
    static constexpr double kMaxScale = 10.0;

    // A4 portrait, 72-point margins, scale 1.
    KxPrintInfo();

    const std::string& paperName() const { return _paperName; }
    void setPaperName(const std::string& name) { _paperName = name; }
    // In points, as the paper lies in portrait.
    const vd::Size& paperSize() const { return _paperSize; }
    void setPaperSize(const vd::Size& size) { _paperSize = size; }
    int orientation() const { return _orientation; }
    void setOrientation(int orientation) { _orientation = orientation == kLandscape ? kLandscape : kPortrait; }
    double leftMargin() const { return _leftMargin; }
    double rightMargin() const { return _rightMargin; }
    double topMargin() const { return _topMargin; }
    double bottomMargin() const { return _bottomMargin; }
    void setLeftMargin(double v) { _leftMargin = v; }
    void setRightMargin(double v) { _rightMargin = v; }
    void setTopMargin(double v) { _topMargin = v; }
    void setBottomMargin(double v) { _bottomMargin = v; }
    double scalingFactor() const { return _scalingFactor; }
    void setScalingFactor(double v) { _scalingFactor = v; }

    std::shared_ptr<KxPrintInfo> copy() const;
    bool operator==(const KxPrintInfo& other) const;

    std::string archiveClassName() const override { return kClassName; }
    void encodeWithCoder(vd::ArchiveWriter& coder) const override;
    void initWithCoder(vd::ArchiveReader& coder) override;
    std::optional<std::string> archiveFault() const override;
    // Why the reader refuses these settings; null when it takes them.
    static const char* settingsFault(const vd::Size& paper, int orientation, double left, double right, double top,
                                     double bottom, double scale);

private:
    std::string _paperName;
    vd::Size _paperSize;
    int _orientation = kPortrait;
    double _leftMargin = 72;
    double _rightMargin = 72;
    double _topMargin = 72;
    double _bottomMargin = 72;
    double _scalingFactor = 1;
};
