#include <gtest/gtest.h>

#include "model/KxSentence.h"
#include "tests/model/TrackTestSupport.h"
#include "views/KxTrackGeometry.h"

using namespace modeltest;

namespace {

constexpr int kVolumeMessage = 13;  // a continuous controller kind
constexpr int kPitchBend = 303;

}  // namespace

namespace vd {
void PrintTo(const Rect& r, std::ostream* os) { *os << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}"; }
}  // namespace vd

namespace {

class FakeHost : public KxTrackGeometryHost {
public:
    double magnification() const override { return mag; }
    KxSentenceProtocol* selectedSentence() const override { return shown; }
    int quantiseValue() const override { return quantise; }

    double mag = 1.0;
    KxSentenceProtocol* shown = nullptr;
    int quantise = 240;
};

// A row of a real track in a 4/4, 8-bar sentence in C major, the row set as
// the track's view so the containers take their bounds from it.
class GeometryTest : public ::testing::Test {
protected:
    void SetUp() override { useSentence(4, 4); }

    void useSentence(int numerator, int denominator, int viewType = 0) {
        if (track) track->setNoteView(nullptr);
        sentence = std::make_unique<FakeSentence>(false, numerator, denominator, 8);
        track = sentence->addTrack(viewType);
        host.shown = sentence.get();
        geometry.setHost(&host);
        geometry.setInstrument(track.get());
        track->setNoteView(&geometry);
    }

    std::shared_ptr<KxNoteContainer> add(int kind, const std::string& name, int oct, int bar, int beat, int position,
                                         int duration, int value = 0) {
        auto c = std::make_shared<KxNoteContainer>();
        c->setKind(kind);
        c->setDynamic(value);
        c->setTrack(track.get());
        c->setNote_noUndo(std::make_shared<KxNote>(name, oct, 127, KxNote::kPlain));
        c->setBar_noUndo(bar, beat, position, duration);
        track->addContents(c);
        return c;
    }

    struct Place {
        int bar, beat, position;
        bool operator==(const Place&) const = default;
    };
    Place placeAt(double x) const {
        Place p{};
        geometry.convertPoint({x, 100}, p.bar, p.beat, p.position);
        return p;
    }
    KxNoteInfo info(const std::string& name, int oct, int bar = 1) const {
        return geometry.convertHeightFromNote(std::make_shared<KxNote>(name, oct, 127, KxNote::kPlain), bar);
    }
    int noteAt(double y, double x = 10) const {
        auto n = geometry.convertNoteFromPoint({x, y});
        return n ? n->realNoteNumber() : -1;
    }

    FakeHost host;
    std::unique_ptr<FakeSentence> sentence;
    std::shared_ptr<KxTrack> track;
    KxTrackGeometry geometry;
};

TEST(TrackGeometryWidths, BothWidthFormsTheSentenceWidthAndTheZoomSteps) {
    struct Row {
        double mag;
        int denominator;
        double beat;
        int even;
    };
    for (const Row& r : {Row{1, 4, 56, 56}, Row{1, 8, 28, 28}, Row{1, 2, 112, 112}, Row{0.25, 4, 14, 14},
                         Row{0.25, 8, 7, 6}, Row{0.5, 8, 14, 14}, Row{4, 4, 224, 224}, Row{2, 16, 28, 28}}) {
        SCOPED_TRACE(testing::Message() << r.mag << "x in x/" << r.denominator);
        EXPECT_DOUBLE_EQ(KxTrackGeometry::beatWidth(r.mag, r.denominator), r.beat);
        EXPECT_EQ(KxTrackGeometry::evenBeatWidth(r.mag, r.denominator), r.even);
    }
    EXPECT_EQ(KxTrackGeometry::sentenceWidth(1, 4, 4, 8), 1794);
    EXPECT_EQ(KxTrackGeometry::sentenceWidth(1, 6, 8, 1), 168 + 2);
    EXPECT_EQ(KxTrackGeometry::sentenceWidth(0.25, 6, 8, 1), 36 + 2);

    EXPECT_EQ(KxTrackGeometry::upMagnification(1), 2);
    EXPECT_EQ(KxTrackGeometry::upMagnification(2), 4);
    EXPECT_EQ(KxTrackGeometry::upMagnification(4), 4);
    EXPECT_EQ(KxTrackGeometry::downMagnification(1), 0.5);
    EXPECT_EQ(KxTrackGeometry::downMagnification(0.5), 0.25);
    EXPECT_EQ(KxTrackGeometry::downMagnification(0.25), 0.25);
}

TEST_F(GeometryTest, PointsSnapToTheRowsGrid) {
    struct Row {
        int viewType, quantise;
        bool command;
        double x;
        Place expected;
    };
    for (const Row& r : {
             Row{0, 0, false, 30, {1, 0, 480}},    // tick 514 -> 480
             Row{0, 0, false, 50, {1, 1, 0}},      // tick 857 -> the next beat
             Row{0, 0, false, 223, {2, 0, 0}},     // the last half step of a bar
             Row{0, 0, true, 30, {1, 0, 480}},     // Command matters above view type 1 only
             Row{2, 120, false, 30, {1, 0, 480}},  // 514 -> 480 on a 120 grid
             Row{2, 120, false, 50, {1, 0, 840}},  // 857 -> 840
             Row{2, 120, true, 30, {1, 0, 510}},   // Command: 10 ticks
             Row{2, 0, false, 30, {1, 0, 514}},    // a zero grid does not snap
         }) {
        SCOPED_TRACE(testing::Message() << "view type " << r.viewType << " x " << r.x);
        track->setViewType(r.viewType);
        host.quantise = r.quantise;
        geometry.setWithCommandKey(r.command);
        EXPECT_EQ(placeAt(r.x), r.expected);
    }
    EXPECT_EQ(placeAt(-200), (Place{1, 0, 0}));  // left of the row: its start
    host.shown = nullptr;
    EXPECT_EQ(placeAt(30), (Place{-1, -1, -1}));
    EXPECT_EQ(geometry.convertXposFrombar(2, 0, 0), 0);
    EXPECT_EQ(geometry.convertFrombar(2, 0, 0, 960), vd::Rect{});
    EXPECT_EQ(geometry.convertFrombar(2, 0, 0), -1);
}

TEST_F(GeometryTest, FloatAndEvenFormsDisagreeOnlyWhereTheBeatIsOdd) {
    // 4/4 at 1x: both forms agree.
    EXPECT_EQ(geometry.convertFrombar(2, 1, 480, 960), (vd::Rect{224 + 56 + 28, 0, 54, 218}));
    EXPECT_EQ(geometry.convertXposFrombar(2, 1, 480), 224 + 56 + 28);

    // 6/8 at 0.25x: the float beat is 7 px, the even one 6 px.
    useSentence(6, 8);
    host.mag = 0.25;
    EXPECT_EQ(geometry.convertFrombar(2, 1, 0, 480), (vd::Rect{42 + 7, 0, 5, 218}));
    EXPECT_EQ(geometry.convertXposFrombar(2, 1, 0), 36 + 6);
    EXPECT_EQ(placeAt(43), (Place{2, 0, 0}));
    EXPECT_EQ(placeAt(38), (Place{1, 5, 240}));  // 3 px into the sixth beat: 205 ticks
}

TEST_F(GeometryTest, NotesFindTheirStaffHeightLedgerLinesAndStemSide) {
    struct Row {
        int staffType;
        const char* name;
        int oct;
        float height;
        bool inGclef;
        float middle;
        std::vector<int> ledgers;
    };
    for (const Row& r : {
             Row{2, "C ", 4, 40, true, 64, {40}},               // middle C, treble alone
             Row{3, "C ", 4, 88, false, 64, {88}},              // bass alone
             Row{1, "C ", 4, 112, true, 136, {112}},            // grand staff, upper
             Row{1, "E ", 3, 92, true, 136, {112, 104, 96}},    // the split note itself
             Row{1, "D ", 3, 64, false, 64, {}},                // just below the split
             Row{1, "A ", 5, 160, true, 136, {160}},            // above the upper staff
             Row{1, "C ", 2, 32, false, 64, {40, 32}},          // below the lower staff
             Row{2, "F ", 5, 80, true, 64, {}},                 // on the top line
             Row{3, "G ", 2, 48, false, 64, {}},                // on the bottom line
             Row{3, "E ", 2, 40, false, 64, {40}},              // below it
         }) {
        SCOPED_TRACE(testing::Message() << "staff type " << r.staffType << " " << r.name << r.oct);
        track->setStaffType(r.staffType, false);
        const KxNoteInfo i = info(r.name, r.oct);
        EXPECT_EQ(i.height, r.height);
        EXPECT_EQ(i.inGclef, r.inGclef);
        EXPECT_EQ(i.middleLine, r.middle);
        EXPECT_EQ(i.stemDown, r.height >= r.middle);
        EXPECT_EQ(i.ledgerLines, r.ledgers);
        ASSERT_TRUE(i.note);
        EXPECT_EQ(i.note->noteName(), r.name);
    }
    const KxNoteInfo none = geometry.convertHeightFromNote(nullptr, 1);
    EXPECT_EQ(none.height, 0);
    EXPECT_FALSE(none.inGclef);
    EXPECT_FALSE(none.note);
    EXPECT_TRUE(none.ledgerLines.empty());
}

TEST_F(GeometryTest, TheSplitIsPerBarAndTheRedBeltReadsNoNote) {
    track->setClefDiverging(120, 2);  // bar 2 splits at E4
    EXPECT_EQ(info("C ", 4, 1).height, 112);
    EXPECT_TRUE(info("C ", 4, 1).inGclef);
    EXPECT_EQ(info("C ", 4, 2).height, 88);
    EXPECT_FALSE(info("C ", 4, 2).inGclef);
    EXPECT_EQ(geometry.redBeltRect(1), (vd::Rect{0, 68, 224, 24}));
    EXPECT_EQ(geometry.redBeltRect(2), (vd::Rect{224, 96, 224, 24}));

    // Heights of bar 1 (split 92): the belt is 68 to 92.
    EXPECT_EQ(noteAt(112), 60);
    EXPECT_EQ(noteAt(92), 52);
    EXPECT_EQ(noteAt(91), -1);
    EXPECT_EQ(noteAt(70), -1);
    EXPECT_EQ(noteAt(68), -1);
    EXPECT_EQ(noteAt(64), 50);
    EXPECT_EQ(noteAt(63), 50);   // 1 px below the head
    EXPECT_EQ(noteAt(62), 48);
    EXPECT_EQ(noteAt(3), -1);
    EXPECT_EQ(noteAt(4), 24);    // C1, the lowest step
    EXPECT_EQ(noteAt(214), 103);  // G7 at maxHeight - 4
    EXPECT_EQ(noteAt(215), -1);
    // Bar 2 (split 120): 70 is on the lower staff there.
    EXPECT_EQ(noteAt(70, 230), 52);
    EXPECT_EQ(noteAt(100, 230), -1);

    track->setStaffType(2, false);
    EXPECT_EQ(geometry.redBeltRect(1), vd::Rect{});
    EXPECT_EQ(noteAt(40), 60);
    EXPECT_EQ(noteAt(70), 72);     // C5: no belt on a single staff
    EXPECT_EQ(noteAt(141), -1);     // above 144 - 4
    auto n = geometry.convertNoteFromPoint({10, 40});
    ASSERT_TRUE(n);
    EXPECT_EQ(n->velocity(), 127);
}

TEST_F(GeometryTest, TheKeySignatureSpellsTheNoteUnderAPoint) {
    track->setStaffType(2, false);
    sentence->key = "G ";
    auto f = geometry.convertNoteFromPoint({10, 52});
    ASSERT_TRUE(f);
    EXPECT_EQ(f->noteName(), "F#");
    EXPECT_EQ(f->realNoteNumber(), 66);
    sentence->key = "F ";
    EXPECT_EQ(geometry.convertNoteFromPoint({10, 64})->noteName(), "Bb");
}

TEST_F(GeometryTest, TransposingTracksWriteAndReadTheWrittenPitch) {
    track->setStaffType(2, false);
    track->setKeyShift(std::string("Bb"));
    EXPECT_EQ(info("C ", 4).note->noteName(), "D ");  // written a tone up
    EXPECT_EQ(info("C ", 4).height, 44);
    EXPECT_EQ(noteAt(44), 60);  // reads back the sounding C

    track->setKeyShift(std::string("Eb"));
    EXPECT_EQ(info("C ", 4).note->noteName(), "A ");  // written a minor third down
    EXPECT_EQ(info("C ", 4).note->oct(), 3);
    EXPECT_EQ(info("C ", 4).ledgerLines, (std::vector<int>{40, 32}));
    EXPECT_EQ(noteAt(32), 60);

    track->setKeyShift(std::string("C "));
    EXPECT_EQ(info("C ", 4).height, 40);
}

// A transposing part writes its top notes above the MIDI range (a sounding
// G9 is an A9 in B-flat) and an E-flat part its bottom ones below it: they
// stand where they are written, never an octave nearer, so the written
// staff rises by an octave's seven steps for every octave of the range;
// what a click reads at a written note's height is written there.
TEST_F(GeometryTest, WrittenNotesStandWhereTheyAreWrittenOverTheWholeRange) {
    track->setStaffType(2, false);
    track->setKeyShift(std::string("Bb"));
    const KxNoteInfo g9 = info("G ", 9);
    EXPECT_EQ(g9.note->noteName(), "A ");
    EXPECT_EQ(g9.note->oct(), 9);
    EXPECT_EQ(g9.height, 200);  // an octave above A8's 172
    EXPECT_EQ(g9.ledgerLines.size(), 15u);
    EXPECT_TRUE(g9.stemDown);

    for (const char* shift : {"Bb", "Eb", "F ", "A ", "D ", "E ", "F#"}) {
        for (int staffType : {1, 2, 3}) {
            track->setStaffType(staffType, false);
            track->setKeyShift(std::string(shift));
            SCOPED_TRACE(std::string(shift) + " on staff type " + std::to_string(staffType));
            for (int n = 0; n + 12 <= 127; ++n) {
                const auto low = std::make_shared<KxNote>(n, 100, KxNote::kPlain);
                const auto high = std::make_shared<KxNote>(n + 12, 100, KxNote::kPlain);
                const KxNoteInfo a = geometry.convertHeightFromNote(low, 1), b = geometry.convertHeightFromNote(high, 1);
                if (a.inGclef != b.inGclef) continue;  // the grand staff's two staves
                EXPECT_EQ(b.height - a.height, 28) << "sounding " << n << " and its octave";
                // A click on the written note reads a note written there
                // (the key signature chooses its accidental).
                if (const auto read = geometry.convertNoteFromPoint({10, a.height})) {
                    EXPECT_EQ(geometry.convertHeightFromNote(read, 1).height, a.height) << "sounding " << n;
                }
            }
        }
    }
}

// The split line is a place on the written staff. Weighing the written note
// against the sounding split note would put a B-flat track's written D3
// (sounding C3) on the upper staff at y 88, inside the red belt, where it
// could be seen but never clicked.
TEST_F(GeometryTest, ATransposingGrandStaffKeepsNotesOutOfTheRedBelt) {
    track->setKeyShift(std::string("Bb"));
    const KxNoteInfo c3 = info("C ", 3);
    EXPECT_EQ(c3.note->noteName(), "D ");
    EXPECT_EQ(c3.height, 64);
    EXPECT_FALSE(c3.inGclef);
    const KxNoteInfo d3 = info("D ", 3);
    EXPECT_EQ(d3.height, 92);
    EXPECT_TRUE(d3.inGclef);
}

TEST_F(GeometryTest, EveryKindOfContainerHasItsRectangle) {
    struct Row {
        int kind;
        const char* name;
        int oct;
        int beat, position, duration, value;
        vd::Rect expected;
    };
    for (const Row& r : {
             Row{0, "C ", 4, 1, 0, 240, 0, {56, 109, 11, 6}},       // an eighth note: 14 px, less 3
             Row{1, "C ", 4, 1, 0, 960, 0, {56, 109, 53, 6}},       // a rest
             Row{0, "C ", 4, 2, 0, 10, 0, {112, 109, 1, 6}},        // too short: still 1 px wide
             Row{2, "C ", 4, 2, 0, 0, 3, {112, 109, 20, 6}},        // dynamics mark
             Row{3, "C ", 4, 2, 0, 240, 0, {112, 109, 20, 6}},      // program change
             Row{4, "C ", 4, 2, 0, 240, 96, {112, 109, 20, 6}},     // tempo
             Row{kPitchBend, "C ", 4, 3, 0, 0, 8192, {168, 70, 4, 4}},
             Row{kPitchBend, "C ", 4, 3, 0, 0, 0, {168, 6, 4, 4}},
             Row{kVolumeMessage, "C ", 4, 3, 0, 0, 127, {168, 133, 4, 4}},
             Row{kVolumeMessage, "C ", 4, 3, 0, 0, 0, {168, 6, 4, 4}},
         }) {
        SCOPED_TRACE(testing::Message() << "kind " << r.kind << " value " << r.value);
        auto c = add(r.kind, r.name, r.oct, 1, r.beat, r.position, r.duration, r.value);
        EXPECT_EQ(geometry.convertRect(c.get()), r.expected);
        EXPECT_EQ(c->bounds(), r.expected);  // the model took it from the row
    }
    EXPECT_EQ(geometry.convertRect(nullptr), vd::Rect{});
    EXPECT_EQ(KxRectFromPoints({10, 8}, {4, 2}), (vd::Rect{4, 2, 6, 6}));

}

TEST(TrackGeometryMessageLane, HeightsReadBackAsValuesInsideTheLane) {
    struct Row {
        int kind;
        double y;
        int value;
    };
    for (const Row& r : {Row{kVolumeMessage, 10, 0}, Row{kVolumeMessage, 74.6, 64}, Row{kVolumeMessage, 137, 127},
                         Row{kVolumeMessage, 200, 127}, Row{kVolumeMessage, -5, 0}, Row{kPitchBend, 74, 8192},
                         Row{kPitchBend, 137, 16256}, Row{kPitchBend, 3, 0}}) {
        SCOPED_TRACE(testing::Message() << "kind " << r.kind << " y " << r.y);
        EXPECT_EQ(KxTrackGeometry::messageValueAtY(r.kind, r.y), r.value);
    }
    // The marker's top sits where its value reads back.
    for (int v : {0, 1, 64, 127})
        EXPECT_EQ(KxTrackGeometry::messageValueAtY(kVolumeMessage, KxTrackGeometry::messageTopY(kVolumeMessage, v)), v);
    EXPECT_EQ(KxTrackGeometry::messageTopY(kPitchBend, 8192), 74);
}

TEST_F(GeometryTest, TheModelTakesStaffHalvesAndBoundsFromTheRow) {
    auto high = add(0, "C ", 4, 1, 0, 0, 480);
    auto low = add(0, "B ", 2, 1, 2, 0, 480);
    EXPECT_TRUE(high->inGclef());
    EXPECT_FALSE(low->inGclef());
    EXPECT_EQ(low->bounds(), (vd::Rect{112, 53, 25, 6}));
    track->setStaffType(2, false);  // each container re-takes its half and bounds
    EXPECT_TRUE(low->inGclef());
    EXPECT_EQ(high->bounds().y, 37);

    // A program-change mark is placed at the top of the staff through the row.
    track->insertProgChange(5, 0, 0, 960);
    auto marks = track->contentsInBar(1, 1, 0, -1, KxContainer::kProgramChange);
    ASSERT_EQ(marks.size(), 1u);
    auto& mark = static_cast<KxNoteContainer&>(*marks[0]);
    EXPECT_EQ(mark.note()->noteName(), "F ");
    EXPECT_EQ(mark.note()->oct(), 7);
    EXPECT_EQ(mark.bounds(), (vd::Rect{56, 133, 20, 6}));
}

TEST_F(GeometryTest, BeatRectanglesWidenToWholeBeats) {
    EXPECT_EQ(geometry.convertBeatRect({10, 50, 1, 4}), (vd::Rect{0, 0, 56, 218}));
    EXPECT_EQ(geometry.convertBeatRect({60, 0, 100, 10}), (vd::Rect{56, 0, 112, 218}));
    EXPECT_EQ(geometry.convertBeatRect({200, 0, 40, 10}), (vd::Rect{168, 0, 112, 218}));  // across a bar line
    EXPECT_EQ(geometry.convertBeatRect({}), vd::Rect{});
}

TEST_F(GeometryTest, HitTestsReadTheStoredBounds) {
    auto first = add(0, "C ", 4, 1, 0, 0, 240);     // 0..11, 109..115
    auto sharp = add(0, "C#", 4, 1, 0, 120, 240);   // same staff height, overlapping in time
    auto d = add(0, "D ", 4, 1, 0, 0, 240);         // one step up
    auto late = add(0, "E ", 4, 1, 3, 720, 240);    // 210..221, the end of bar 1
    auto volume = add(kVolumeMessage, "C ", 4, 1, 1, 0, 0, 100);

    EXPECT_EQ(geometry.containerUnderPoint({5, 110}), first);
    EXPECT_EQ(geometry.containerUnderPoint({5, 118}), d);
    EXPECT_EQ(geometry.containerUnderPoint({5, 100}), nullptr);
    // A point that snaps to the first tick of bar 2 still finds bar 1's note.
    EXPECT_EQ(geometry.containerUnderPoint({220, 118}), late);
    // Messages are hit only on a row that creates that kind.
    EXPECT_EQ(geometry.containerUnderPoint({57, 107}), nullptr);
    track->setCreateKindStatus(kVolumeMessage);
    EXPECT_EQ(geometry.containerUnderPoint({57, 107}), volume);

    EXPECT_EQ(geometry.containersUnderPointX({5, 0}).size(), 2u);   // C and D
    EXPECT_EQ(geometry.containersUnderPointX({10, 0}).size(), 3u);  // and C sharp
    EXPECT_EQ(geometry.containersUnderPointX({58, 0}).size(), 1u);

    EXPECT_EQ(geometry.containerUndercontainer(first.get()), sharp);
    EXPECT_EQ(geometry.containerUndercontainer(sharp.get()), first);
    EXPECT_EQ(geometry.containerUndercontainer(d.get()), nullptr);
    EXPECT_EQ(geometry.containerUndercontainer(late.get()), nullptr);
}

TEST_F(GeometryTest, ChordsAreFoundUnderAPoint) {
    sentence->makeChordTrack({"C", "F", "G7", "C", "", "C", "C", "C"});
    auto chordOf = [&](int index) {
        return static_cast<const KxChordContainer&>(*sentence->chords->contents()[index]).chord();
    };
    EXPECT_EQ(geometry.chordUnderPoint({10, 50}), chordOf(0));
    auto second = chordOf(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(geometry.chordUnderPoint({300, 50}), second);
    EXPECT_EQ(geometry.chordUnderPoint({223, 50}), nullptr);  // the 2-px gap at a bar's end
    EXPECT_EQ(geometry.chordUnderPoint({1000, 50}), nullptr);  // bar 5 holds no chord
    host.shown = nullptr;
    EXPECT_EQ(geometry.chordUnderPoint({300, 50}), nullptr);
}

class RecordingGeometry : public KxTrackGeometry {
public:
    std::vector<vd::Rect> marked;

protected:
    void markNeedsDisplay(vd::Rect r) override { marked.push_back(r); }
};

TEST_F(GeometryTest, InvalidationCoversTheContainersBarAndTheNext) {
    auto c = add(0, "C ", 4, 3, 2, 0, 240);
    EXPECT_EQ(geometry.invalidationRect(c.get()), (vd::Rect{448, 0, 446, 218}));
    RecordingGeometry row;
    row.setHost(&host);
    row.setInstrument(track.get());
    track->setNoteView(&row);
    c->setBar(3, 3, 0, 240);  // old place, then new place
    ASSERT_EQ(row.marked.size(), 2u);
    EXPECT_EQ(row.marked[0], (vd::Rect{448, 0, 446, 218}));
    track->setNoteView(&geometry);
}

TEST_F(GeometryTest, ResettingBoundsBringsMarksBackIntoTheRow) {
    track->setStaffType(2, false);
    auto mark = add(3, "C ", 8, 2, 0, 0, 240);  // would sit at y 152, above the row
    auto note = add(0, "C ", 8, 2, 0, 0, 240);  // notes keep their pitch
    mark->setBounds({});
    note->setBounds({});
    geometry.resetContainersBounds();
    EXPECT_EQ(mark->note()->noteName(), "G ");
    EXPECT_EQ(mark->note()->oct(), 7);
    EXPECT_EQ(mark->bounds(), (vd::Rect{224, 137, 20, 6}));
    EXPECT_EQ(note->note()->oct(), 8);
    EXPECT_EQ(note->bounds(), (vd::Rect{224, 149, 11, 6}));
}

TEST_F(GeometryTest, HeightsFollowStaffTypeAndCollapse) {
    EXPECT_EQ(geometry.height(), 218);
    track->setStaffType(3, false);
    EXPECT_EQ(geometry.height(), 144);
    track->setExpand(false);
    EXPECT_EQ(geometry.height(), 18);
    EXPECT_EQ(geometry.maxHeight(), 144);
}

TEST_F(GeometryTest, TheEntryNoteStartsAtTheTopOfTheFirstBeat) {
    geometry.initEntryContainer();
    auto entry = geometry.entryNoteContainer();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->note()->noteName(), "C ");
    EXPECT_EQ(entry->note()->oct(), 7);
    EXPECT_EQ(entry->noteDuration(), 240);
    EXPECT_EQ(entry->track(), track.get());
    track->setStaffType(3, false);
    geometry.initEntryContainer();
    EXPECT_NE(geometry.entryNoteContainer(), entry);
    EXPECT_EQ(geometry.entryNoteContainer()->note()->noteName(), "F ");
    EXPECT_EQ(geometry.entryNoteContainer()->note()->oct(), 5);
}

// Beats shorter than 240 ticks (x/32, x/64) would divide the float form by
// zero, and spans that are not whole 240-tick steps would come out with a
// negative width; the smallest zoom of x/64 would give beats 0 px wide.
TEST_F(GeometryTest, ShortBeatsKeepFiniteVisibleRectangles) {
    EXPECT_EQ(geometry.convertFrombar(1, 0, 0, 120), (vd::Rect{0, 0, 5, 218}));
    useSentence(3, 32);
    EXPECT_EQ(geometry.convertFrombar(2, 1, 0, 120), (vd::Rect{21 + 7, 0, 5, 218}));
    EXPECT_EQ(geometry.convertBeatRect({14.5, 0, 1, 1}), (vd::Rect{14, 0, 7, 218}));
    host.mag = 0.25;
    useSentence(4, 64);
    EXPECT_EQ(KxTrackGeometry::evenBeatWidth(0.25, 64), 2);
    EXPECT_EQ(geometry.convertXposFrombar(2, 0, 0), 8);
}

// A split dragged below the upper staff's base must not index the letter
// table with a negative step.
TEST_F(GeometryTest, ALowSplitReadsNoNoteBelowTheUpperBase) {
    track->setClefDiverging(10, 1);
    EXPECT_EQ(noteAt(12), -1);
    EXPECT_EQ(noteAt(40), 29);  // F1, three steps above the upper base
    EXPECT_TRUE(info("C ", 2).inGclef);
}

// The whole chain on a real sentence: its chord-notes track in 3/4, its
// notes laid out by the row and found again under their places.
TEST(TrackGeometryOnASentence, AChordNotesRowOfARealSentence) {
    KxSentence sentence("C ", 0, 3, 4, 4);
    KxTrack* track = sentence.chordNotesTrack();
    ASSERT_TRUE(track);
    FakeHost host;
    host.shown = &sentence;
    KxTrackGeometry row(&host, track);
    track->setNoteView(&row);
    for (int bar : {2, 3}) {
        auto c = std::make_shared<KxNoteContainer>();
        c->setTrack(track);
        c->setNote_noUndo(std::make_shared<KxNote>("G ", 4, 127, KxNote::kPlain));
        c->setBar_noUndo(bar, 2, 0, 960);
        track->addContents(c);
    }
    ASSERT_EQ(track->contents().size(), 2u);
    row.resetContainersBounds();

    EXPECT_EQ(KxTrackGeometry::sentenceWidth(1, 3, 4, sentence.noOfBars()), 4 * 168 + 2);
    int bar = 0, beat = 0, position = 0;
    row.convertPoint({170, 50}, bar, beat, position);
    EXPECT_EQ(bar, 2);
    EXPECT_EQ(beat, 0);
    for (const auto& c : track->contents()) {
        const auto& n = static_cast<const KxNoteContainer&>(*c);
        EXPECT_EQ(n.bounds(), row.convertRect(&n));
        EXPECT_EQ(n.bounds().x, (n.bar() - 1) * 168 + n.beat() * 56);
    }
    const auto& first = static_cast<const KxNoteContainer&>(*track->contents().front());
    const vd::Rect r = first.bounds();
    auto hit = row.containerUnderPoint({r.x + 1, r.y + 1});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->bar(), first.bar());
    track->setNoteView(nullptr);
}

}  // namespace
