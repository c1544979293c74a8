// How an expert (and rhythm) row fills the notes inspector for its selection.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>

#include "model/KxNoteContainer.h"
#include "model/KxPhraseContainerBase.h"
#include "model/KxTrack.h"
#include "theory/KxNote.h"
#include "views/KxExpertTrackView.h"
#include "views/KxNoteInspectorInterface.h"
#include "platform/qt/CommandFocus.h"

namespace {

// Enables but never disables: with false the value is shown and the field stays as it was, which
// is off after the reset in setEnabledNoteAction.
void setField(QLineEdit* field, int value, bool enabled) {
    field->setText(QString::number(value));
    if (enabled) field->setEnabled(true);
}

}  // namespace

// Works by resetting everything first and then switching on what the selection supports, so each
// early return, here or in the two helpers, leaves a blank, disabled inspector rather than values
// of an earlier selection.
void KxExpertTrackView::setEnabledNoteAction() {
    KxNoteInspectorInterface* inspector = KxNoteInspectorInterface::shared();
    // The inspector shows the focused row of its window only; a selection
    // change elsewhere (an undo in another row) leaves it alone.
    if (!inspector || vd::commandFocusWidget(window()) != this) return;
    for (QWidget* w : std::initializer_list<QWidget*>{
             inspector->normalButton(), inspector->staccatoButton(), inspector->tenutoButton(),
             inspector->slurButton(), inspector->tieButton(), inspector->tripretButton(), inspector->restButton(),
             inspector->partButton(), inspector->reverseButton(), inspector->swingButton(),
             inspector->velocitySlider(), inspector->velocityText(), inspector->relativeVelocity(),
             inspector->pitchBendTypePop(), inspector->pitchBendLengthSlider(), inspector->pitchBendDepthSlider(),
             inspector->expertBar(), inspector->expertBeat(), inspector->expertPosition(),
             inspector->expertDuration(), inspector->expertQuantiseButton(), inspector->messageNote(),
             inspector->messageNotePop(), inspector->messageValue(), inspector->sysExTextView(),
             inspector->sysExSet(), inspector->sensitiveChord(), inspector->needProgChange()})
        w->setEnabled(false);
    for (QLineEdit* field : {inspector->velocityText(), inspector->expertBar(), inspector->expertBeat(),
                             inspector->expertPosition(), inspector->expertDuration(), inspector->messageValue()})
        field->clear();
    inspector->clearMessageNotes();
    // The SysEx text is made read-only as well as disabled; the message helper must undo both
    // before it can be edited.
    inspector->sysExTextView()->setReadOnly(true);
    inspector->sysExTextView()->clear();
    // The grid choice is always available.
    inspector->expertQuantiseUnit()->setEnabled(true);
    inspector->expertTripretQuantise()->setEnabled(true);

    const KxTrack* track = instrument();
    if (!track || !track->isWriteEnabled()) return;
    // The track's creation kind picks the helper, not the selected containers. Kinds 1 and 3 to 5
    // match neither branch, so the controls stay off.
    const int kind = track->createKind();
    if (kind == 0 || kind == 2) setEnabledNoteAction_Note();
    else if (kind >= 6) setEnabledNoteAction_Message();
}

void KxExpertTrackView::setEnabledNoteAction_Note() {
    KxNoteInspectorInterface* inspector = KxNoteInspectorInterface::shared();
    if (!inspector) return;
    std::shared_ptr<KxNoteContainer> first;
    const KxPhraseContainerBase* phrase = nullptr;
    // The loop runs to the end because a phrase may follow the first note. With several containers
    // selected, the fields show the first one, while the phrase options come from the last phrase.
    for (const auto& c : selectedNoteContainers()) {
        if (c->kind() != KxContainer::kNote) continue;
        if (!first) first = c;
        if (c->containerClass() == KxContainerClass::Phrase) phrase = static_cast<const KxPhraseContainerBase*>(c.get());
    }
    if (!first) return;
    setField(inspector->expertBar(), first->bar(), true);
    setField(inspector->expertBeat(), first->beat(), true);
    setField(inspector->expertPosition(), first->position(), true);
    setField(inspector->expertDuration(), first->noteDuration(), true);
    inspector->expertQuantiseButton()->setEnabled(true);

    // Velocity: the slider shows the coefficient unless it is in relative mode.
    inspector->velocitySlider()->setEnabled(true);
    inspector->velocityText()->setEnabled(true);
    inspector->relativeVelocity()->setEnabled(true);
    // In relative mode the slider keeps its position; only the text shows the coefficient.
    if (!inspector->isRelativeVelocity()) {
        // Filling the slider must not look like a user's move, or its valueChanged signal could
        // write back into the selection being shown.
        const QSignalBlocker block(inspector->velocitySlider());
        inspector->velocitySlider()->setValue(first->vcoeff());
    }
    inspector->velocityText()->setText(QString::number(first->vcoeff()));
    QComboBox* bend = inspector->pitchBendTypePop();
    bend->setEnabled(true);
    // findData gives -1 for a type not in the list. That shows entry 0 and, like entry 0 itself,
    // leaves the length and depth sliders off; a type found at index 2 turns them on.
    const int index = bend->findData(int(first->pitchBendType()));
    {
        const QSignalBlocker block(bend);
        bend->setCurrentIndex(std::max(index, 0));
    }
    if (index > 0) {
        for (QSlider* s : {inspector->pitchBendLengthSlider(), inspector->pitchBendDepthSlider()}) s->setEnabled(true);
        // Both sliders are blocked before either is set, so no listener sees the new length
        // together with the old depth.
        const QSignalBlocker blockLength(inspector->pitchBendLengthSlider());
        const QSignalBlocker blockDepth(inspector->pitchBendDepthSlider());
        inspector->pitchBendLengthSlider()->setValue(first->pitchBendLength());
        inspector->pitchBendDepthSlider()->setValue(first->pitchBendDepth());
    }
    if (phrase) {
        inspector->sensitiveChord()->setEnabled(true);
        inspector->sensitiveChord()->setChecked(phrase->needsTransform());
        inspector->needProgChange()->setEnabled(true);
        inspector->needProgChange()->setChecked(phrase->needsProgChange());
    }
}

void KxExpertTrackView::setEnabledNoteAction_Message() {
    KxNoteInspectorInterface* inspector = KxNoteInspectorInterface::shared();
    const KxTrack* track = instrument();
    if (!inspector || !track) return;
    std::shared_ptr<KxNoteContainer> first;
    // Takes the first selected container of kind 6 or higher; plain notes in a mixed selection are
    // passed over.
    for (const auto& c : selectedNoteContainers())
        if (c->kind() >= 6) {
            first = c;
            break;
        }
    if (!first) return;
    // Dividing by 100 groups the kinds: 7 gives 0, 102 gives 1, 303 gives 3 and 401 gives 4.
    // Families 0 and 3 get the value field and family 4 the SysEx text; 1 and 2 get only the place
    // fields and the quantise button.
    const int family = track->createKind() / 100;
    setField(inspector->expertBar(), first->bar(), true);
    setField(inspector->expertBeat(), first->beat(), true);
    setField(inspector->expertPosition(), first->position(), true);
    // The length is shown for information only; passing false keeps the field disabled.
    setField(inspector->expertDuration(), first->noteDuration(), false);
    inspector->expertQuantiseButton()->setEnabled(true);
    if (family == 0 || family == 3) {
        inspector->messageValue()->setEnabled(true);
        inspector->messageValue()->setText(QString::number(first->dynamic()));
    }
    if (family == 4) {
        inspector->sysExTextView()->setEnabled(true);
        inspector->sysExTextView()->setReadOnly(false);
        inspector->sysExTextView()->setPlainText(QString::fromStdString(first->sysExString()));
        inspector->sysExSet()->setEnabled(true);
    }
    // This looks at the container's own kind, unlike the family above. The list offers the notes
    // found in this track, with chord containers and containers without a note left out.
    if (first->kind() == 6) {
        std::vector<std::shared_ptr<KxNote>> notes;
        for (const auto& c : track->contents())
            if (c && c->kind() == KxContainer::kNote && c->containerClass() != KxContainerClass::Chord)
                if (const auto& note = std::static_pointer_cast<KxNoteContainer>(c)->note()) notes.push_back(note);
        // Sorted by pitch; the stable sort keeps equal notes in track order. Equal notes are not
        // merged, so each gets its own entry.
        std::stable_sort(notes.begin(), notes.end(),
                         [](const auto& a, const auto& b) { return a->noteNumberCompare(b.get()) < 0; });
        for (const auto& note : notes) {
            // The label uses the spelling that applies at the message's bar, not at the bar where
            // the note stands, and falls back to the note itself when there is none. The octave
            // comes first, so octave 4 with name C reads "4C". The entry carries the original
            // note, not the respelled one.
            const KxNoteInfo info = convertHeightFromNote(note, first->bar());
            const KxNote& written = info.note ? *info.note : *note;
            inspector->addMessageNote(QString("%1%2").arg(written.oct()).arg(QString::fromStdString(written.noteName())),
                                      note);
        }
        inspector->messageNote()->setEnabled(true);
        inspector->messageNotePop()->setEnabled(true);
    }
}
