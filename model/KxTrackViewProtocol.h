#pragma once
// What the model asks of a track's staff row (its noteView). A track holds
// it as a plain, possibly null pointer; every call from the model does
// nothing while the track has no view.

#include <memory>
#include <vector>

#include "model/KxEngravingProtocol.h"
#include "platform/Geometry.h"

class KxContainer;
class KxNote;
class KxNoteContainer;
class KxSentenceProtocol;

// Where a note sits in a row: the y of its head and the clef half (true for
// the G clef).
struct KxNoteHeight {
    double height = 0;
    bool inGclef = true;
};

class KxTrackViewProtocol : public KxEngravingProtocol {
public:
    // The sentence the editor shows, or null. Container layout follows only
    // while this is set.
    virtual KxSentenceProtocol* selectedSentence() const = 0;
    virtual void clearSelection() = 0;
    virtual void clearBeats() = 0;
    virtual void resetContainersBounds() = 0;
    virtual double maxHeight() const = 0;
    virtual vd::Rect convertRect(const KxContainer* container) const = 0;
    // A new note for the staff step under a point, or null.
    virtual std::shared_ptr<KxNote> convertNoteFromPoint(vd::Point point) const = 0;
    virtual KxNoteHeight convertHeightFromNote(const KxNote& note, int bar) const = 0;
    virtual void invalidateContainer(const KxContainer* container) = 0;
    virtual std::vector<std::shared_ptr<KxNoteContainer>> containersUnderPointX(vd::Point point) const = 0;
    virtual void resetTie(KxNoteContainer* container) = 0;
    virtual void resetSlur(KxNoteContainer* container) = 0;
    virtual void resetTriplet(KxNoteContainer* container) = 0;
    // Redraws the whole row.
    virtual void setNeedsDisplay() = 0;
};
