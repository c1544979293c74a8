/*
 * Lets a test place notes on a track, run the engraver and read back what it decided. A call on
 * the row is logged and passed to a short-lived KxEngraver, which works on the row and its
 * engraving member; of() then looks up the outcome for a container. The fixture ties sentence,
 * track, host and row together by address, so it can be neither copied nor moved and must outlive
 * whatever uses its row.
 */
#pragma once
// A staff row without widgets for the engraving tests: a real track of a fake
// sentence, the row geometry as the track's view (so containers take their
// staff half from it), and the row's engraving state. The row answers the
// model's engraving calls through the engraver, as the widget rows do, and
// logs them.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engraving/KxEngraver.h"
#include "engraving/KxRowEngraving.h"
#include "model/KxNoteContainer.h"
#include "model/KxPatternContainer.h"
#include "tests/model/TrackTestSupport.h"
#include "views/KxTrackGeometry.h"

namespace engravingtest {

using modeltest::FakeSentence;

class FakeHost : public KxTrackGeometryHost {
public:
    double magnification() const override { return zoom; }
    // Public so that a test can change the magnification.
    double zoom = 1.0;
    KxSentenceProtocol* selectedSentence() const override { return shown; }
    // With 960 to a quarter note, 240 is a sixteenth.
    int quantiseValue() const override { return 240; }
    // Not owned; null until the fixture points it at its sentence.
    KxSentenceProtocol* shown = nullptr;
};

class EngravedRow : public KxTrackGeometry {
public:
    using KxTrackGeometry::convertHeightFromNote;

    // Heights given by a test: sounding note number -> (height, stemDown).
    std::map<int, std::pair<double, bool>> heights;
    // Starts from the real geometry and replaces only height and stem direction, so the other
    // values stay true. The key is the sounding number, so C sharp 4 and D flat 4, both 61, share
    // an entry. A null note skips the lookup.
    KxNoteInfo convertHeightFromNote(const std::shared_ptr<KxNote>& note, int bar) const override {
        KxNoteInfo info = KxTrackGeometry::convertHeightFromNote(note, bar);
        if (note) {
            if (auto it = heights.find(note->realNoteNumber()); it != heights.end()) {
                info.height = float(it->second.first);
                info.stemDown = it->second.second;
            }
        }
        return info;
    }

    // A new engraver for each call is enough, since results are kept in the row's engraving
    // member.
    KxEngraver engraver() { return KxEngraver(*this, engraving); }

    // The name is logged before the work, so any call made back into the row during it appears
    // after the one that caused it.
    void decideBalken(int bar, int part, bool g) override {
        calls.push_back("balken");
        engraver().decideBalken(bar, part, g);
    }
    void decideNoteImage(int bar) override {
        calls.push_back("images");
        engraver().decideNoteImage(bar);
    }
    void decideStroke(int bar, int part, bool g) override {
        calls.push_back("stroke");
        engraver().decideStroke(bar, part, g);
    }
    void desideSlurPart(int part, bool g) override {
        calls.push_back("slur");
        engraver().desideSlurPart(part, g);
    }
    void desideTiePart(int part, bool g) override {
        calls.push_back("tie");
        engraver().desideTiePart(part, g);
    }
    // Goes to the base geometry, not to the engraver, but is logged so that its place in the
    // sequence can be checked.
    void resetContainersBounds() override {
        calls.push_back("bounds");
        KxTrackGeometry::resetContainersBounds();
    }

    KxRowEngraving engraving;
    // Grows in call order and is not cleared here; a test interested in one step clears it first.
    std::vector<std::string> calls;
};

// Staff types of a track.
constexpr int kGrand = 1, kTreble = 2, kBass = 3;

class RowFixture {
public:
    explicit RowFixture(int numerator = 4, int denominator = 4, int viewType = 0, int staffType = kTreble,
                        int bars = 8)
        : sentence(std::make_unique<FakeSentence>(false, numerator, denominator, bars)) {
        track = sentence->addTrack(viewType);
        track->setStaffType(staffType, false);
        host.shown = sentence.get();
        row.setHost(&host);
        row.setInstrument(track.get());
        track->setNoteView(&row);
    }
    // Members are destroyed in reverse order, the row before the track, so the track must let go
    // of the row first.
    ~RowFixture() { track->setNoteView(nullptr); }

    // A container of a kind at a place; its staff half follows its note.
    template <class C = KxNoteContainer>
    std::shared_ptr<C> add(int kind, const std::string& name, int oct, int bar, int beat, int position, int duration,
                           int part = 0) {
        auto c = std::make_shared<C>();
        c->setKind(kind);
        c->setPart(part);
        c->setVcoeff(80);
        // Set before the place and the note, because the container reaches the row's geometry
        // through its track.
        c->setTrack(track.get());
        c->setBar_noUndo(bar, beat, position, duration);
        c->setNote_noUndo(std::make_shared<KxNote>(name, oct, 100, KxNote::kPlain));
        // Added last, so the track receives a finished container.
        track->addContents(c);
        return c;
    }
    std::shared_ptr<KxNoteContainer> note(const std::string& name, int oct, int bar, int beat, int position,
                                          int duration, int part = 0) {
        return add(KxContainer::kNote, name, oct, bar, beat, position, duration, part);
    }
    std::shared_ptr<KxNoteContainer> rest(int bar, int beat, int position, int duration) {
        // B4 is the middle line of a treble staff, the usual height of a rest.
        return add(KxContainer::kRest, "B ", 4, bar, beat, position, duration);
    }

    KxEngraver engraver() { return row.engraver(); }
    const KxContainerEngraving& of(const std::shared_ptr<KxNoteContainer>& c) const {
        return row.engraving.of(c.get());
    }
    // Uses the row's override, so a height set in heights for that pitch is returned here too.
    double y(const std::string& name, int oct, int bar = 1) const {
        return row.convertHeightFromNote(std::make_shared<KxNote>(name, oct, 100, KxNote::kPlain), bar).height;
    }
    int x(int bar, int beat, int position) const { return row.convertXposFrombar(bar, beat, position); }

    // Declared first and so destroyed last, after the track and the host that refer to it.
    std::unique_ptr<FakeSentence> sentence;
    std::shared_ptr<KxTrack> track;
    FakeHost host;
    EngravedRow row;
};

}  // namespace engravingtest
