#pragma once
// What a note row reads and sets of the notes inspector's note controls when
// its selection changes. The inspector window answers it; the rows reach it
// through their sentence editor (none: the rows leave the controls alone).

#include <string>

class KxNoteInspectorInterface {
public:
    // The note controls, by their accessor names.
    enum class Control {
        normalButton,
        staccatoButton,
        tenutoButton,
        slurButton,
        tieButton,
        tripretButton,
        restButton,
        partButton,
        reverseButton,
        swingButton,
        velocitySlider,
        velocityText,
        relativeVelocity,
        pitchBendTypePop,
        pitchBendLengthSlider,
        pitchBendDepthSlider,
    };

    virtual ~KxNoteInspectorInterface() = default;

    virtual void setControlEnabled(Control control, bool enabled) = 0;
    // Whether the velocity changes are relative (the check box is on).
    virtual bool isRelativeVelocity() const = 0;
    virtual void setVelocitySliderValue(int value) = 0;
    virtual void setVelocityText(const std::string& text) = 0;
    // Selects the pitch-bend curve item whose tag is the type; answers the
    // selected item's index (0 is no curve).
    virtual int selectPitchBendType(int type) = 0;
    virtual void setPitchBendLengthValue(int length) = 0;
    virtual void setPitchBendDepthValue(int depth) = 0;
};
