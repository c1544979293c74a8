/*
 * Keeps one process-wide pointer to the current inspector and turns requests from callers into
 * changes on its Qt controls. Each setter asks an accessor for its widget and does nothing when
 * that accessor returns null, so an inspector may lack some of the controls. The slider and combo
 * box setters block the widget's signals while they write, so a value set from code does not reach
 * listeners as a change.
 */
#include "views/KxNoteInspectorInterface.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>

namespace {
// Returns a reference to the static pointer, so the same function serves to read and to assign it.
// It starts as null, and the pointer owns nothing.
KxNoteInspectorInterface*& sharedInspector() {
    static KxNoteInspectorInterface* inspector = nullptr;
    return inspector;
}
}  // namespace

// Clears the shared pointer only when it still names this object; destroying an older inspector
// leaves a newer registered one in place.
KxNoteInspectorInterface::~KxNoteInspectorInterface() {
    if (sharedInspector() == this) sharedInspector() = nullptr;
}

KxNoteInspectorInterface* KxNoteInspectorInterface::shared() { return sharedInspector(); }

void KxNoteInspectorInterface::setShared(KxNoteInspectorInterface* inspector) { sharedInspector() = inspector; }

// A missing check box counts as off.
bool KxNoteInspectorInterface::isRelativeVelocity() const {
    QCheckBox* box = relativeVelocity();
    return box && box->isChecked();
}

void KxNoteInspectorInterface::setControlEnabled(Control control, bool enabled) {
    QWidget* widget = nullptr;
    switch (control) {
    case Control::normalButton: widget = normalButton(); break;
    case Control::staccatoButton: widget = staccatoButton(); break;
    case Control::tenutoButton: widget = tenutoButton(); break;
    case Control::slurButton: widget = slurButton(); break;
    case Control::tieButton: widget = tieButton(); break;
    case Control::tripretButton: widget = tripretButton(); break;
    case Control::restButton: widget = restButton(); break;
    case Control::partButton: widget = partButton(); break;
    case Control::reverseButton: widget = reverseButton(); break;
    case Control::swingButton: widget = swingButton(); break;
    case Control::velocitySlider: widget = velocitySlider(); break;
    case Control::velocityText: widget = velocityText(); break;
    case Control::relativeVelocity: widget = relativeVelocity(); break;
    case Control::pitchBendTypePop: widget = pitchBendTypePop(); break;
    case Control::pitchBendLengthSlider: widget = pitchBendLengthSlider(); break;
    case Control::pitchBendDepthSlider: widget = pitchBendDepthSlider(); break;
    }
    if (widget) widget->setEnabled(enabled);
}

// Filling a control must not read back as the user's edit.
void KxNoteInspectorInterface::setVelocitySliderValue(int value) {
    if (QSlider* slider = velocitySlider()) {
        const QSignalBlocker quiet(slider);
        slider->setValue(value);
    }
}

void KxNoteInspectorInterface::setVelocityText(const std::string& text) {
    if (QLineEdit* field = velocityText()) field->setText(QString::fromStdString(text));
}

int KxNoteInspectorInterface::selectPitchBendType(int type) {
    QComboBox* pop = pitchBendTypePop();
    if (!pop) return 0;
    // findData answers -1 when no item carries the type, and max turns that into index 0. An
    // unknown type therefore selects the first item and returns 0.
    const int index = std::max(0, pop->findData(type));
    const QSignalBlocker quiet(pop);
    pop->setCurrentIndex(index);
    return index;
}

void KxNoteInspectorInterface::setPitchBendLengthValue(int length) {
    if (QSlider* slider = pitchBendLengthSlider()) {
        const QSignalBlocker quiet(slider);
        slider->setValue(length);
    }
}

void KxNoteInspectorInterface::setPitchBendDepthValue(int depth) {
    if (QSlider* slider = pitchBendDepthSlider()) {
        const QSignalBlocker quiet(slider);
        slider->setValue(depth);
    }
}
