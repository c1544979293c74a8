#include "views/KxNoteInspectorInterface.h"

#include <QCheckBox>

namespace {
KxNoteInspectorInterface*& sharedInspector() {
    static KxNoteInspectorInterface* inspector = nullptr;
    return inspector;
}
}  // namespace

KxNoteInspectorInterface::~KxNoteInspectorInterface() {
    if (sharedInspector() == this) sharedInspector() = nullptr;
}

KxNoteInspectorInterface* KxNoteInspectorInterface::shared() { return sharedInspector(); }

void KxNoteInspectorInterface::setShared(KxNoteInspectorInterface* inspector) { sharedInspector() = inspector; }

bool KxNoteInspectorInterface::isRelativeVelocity() const {
    QCheckBox* box = relativeVelocity();
    return box && box->isChecked();
}
