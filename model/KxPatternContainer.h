#pragma once
// A rhythm slot whose pitches are not stored: it sounds the upper voices of
// the chord in force on the sentence's chord track at its place. Archived as
// a note container; its notes are derived again after loading.

#include <memory>
#include <string>
#include <vector>

#include "model/KxNoteContainer.h"

class KxPatternContainer : public KxNoteContainer {
public:
    static constexpr const char* kClassName = "KxPatternContainer";

    using Notes = std::vector<std::shared_ptr<KxNote>>;

    KxPatternContainer() = default;

    KxContainerClass containerClass() const override { return KxContainerClass::Pattern; }

    const Notes& notes() const { return _notes; }
    void setNotes(Notes notes) { _notes = std::move(notes); }

    // The note container's copy with copies of the notes: no two containers
    // share a note object.
    std::shared_ptr<KxContainer> copy() const override;
    // Takes the notes of the chord in force from the track (none without one).
    void captureContents() override;

    void clickNoteOnAtBar(int bar, int beat, int position) override;
    void clickNoteOff() override;

    std::string archiveClassName() const override { return kClassName; }

private:
    Notes _notes;
};
