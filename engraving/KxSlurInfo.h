#pragma once
// One slur or tie curve: two cubic pieces, from the start over the middle
// point to the end. The first piece runs from slurStart to slurMid with the
// control points slurStartControl and slurMidControl1, the second from
// slurMid to slurEnd with slurMidControl2 and slurEndControl. A plain value,
// all points (0, 0) when new; the row's engraving state owns its curves.

#include "platform/Geometry.h"

class KxSlurInfo {
public:
    vd::Point slurStart() const { return _slurStart; }
    vd::Point slurStartControl() const { return _slurStartControl; }
    vd::Point slurMid() const { return _slurMid; }
    vd::Point slurMidControl1() const { return _slurMidControl1; }
    vd::Point slurMidControl2() const { return _slurMidControl2; }
    vd::Point slurEnd() const { return _slurEnd; }
    vd::Point slurEndControl() const { return _slurEndControl; }

    void setSlurStart(vd::Point p) { _slurStart = p; }
    void setSlurStartControl(vd::Point p) { _slurStartControl = p; }
    void setSlurMid(vd::Point p) { _slurMid = p; }
    void setSlurMidControl1(vd::Point p) { _slurMidControl1 = p; }
    void setSlurMidControl2(vd::Point p) { _slurMidControl2 = p; }
    void setSlurEnd(vd::Point p) { _slurEnd = p; }
    void setSlurEndControl(vd::Point p) { _slurEndControl = p; }

    // The same curve for the slur pass: equal start and end points (the
    // middle and control points are not compared).
    bool isEqual(const KxSlurInfo& other) const {
        return _slurStart == other._slurStart && _slurEnd == other._slurEnd;
    }

private:
    vd::Point _slurStart;
    vd::Point _slurStartControl;
    vd::Point _slurMid;
    vd::Point _slurMidControl1;
    vd::Point _slurMidControl2;
    vd::Point _slurEnd;
    vd::Point _slurEndControl;
};
