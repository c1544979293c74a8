#pragma once
// What the model asks of a track's header in the open editor (its clefView).

class KxClefTrackViewProtocol {
public:
    enum class Button { ViewType, Operation, Kind, Recording };

    virtual ~KxClefTrackViewProtocol() = default;
    virtual bool buttonState(Button button) const = 0;
    virtual void setButtonState(Button button, bool on) = 0;
    virtual void setButtonEnabled(Button button, bool enabled) = 0;
    // Lays out the drum lanes of the track's drum map (rhythm headers only).
    virtual void resetDrumMap() = 0;
    virtual void setNeedsDisplay() = 0;
};
