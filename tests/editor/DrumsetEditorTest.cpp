/*
 * Tests the editable drum map, the General MIDI table it takes drums from and the track order
 * table, first as bare data sources and then inside the editor's sheets. A source packs dragged
 * rows and a marker into a payload with writeRows, validateDrop and acceptDrop judge it against a
 * target row, and the tests read back the resulting order. The sheet tests open a sentence, run an
 * action to get the sheet and press OK or Cancel. Drum edits stay in the sheet's copy of the map
 * until OK, while a track reorder changes the sentence at once. Sounded drums are read from a fake
 * MIDI destination that the fixture installs and removes.
 */
#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <memory>

#include "EditorTestSupport.h"
#include "app/KxTableRows.h"
#include "editor/KxDrumsetDataSource1.h"
#include "editor/KxDrumsetDataSource2.h"
#include "editor/KxDrumsetTableView.h"
#include "editor/KxEditorRowDrag.h"
#include "editor/KxInstrumentDataSource.h"
#include "editor/KxOrderInstrumentsSheet.h"
#include "editor/KxRhythmSettingSheet.h"
#include "editor/KxSentenceEditorSheets.h"
#include "midi/output/KxMIDIManager.h"
#include "model/KxContainer.h"
#include "platform/FakeMidiBackend.h"
#include "tests/support/FakeMidiManager.h"
#include "platform/HostClock.h"
#include "theory/KxPercussionInfo.h"
#include "theory/KxStaff.h"

using namespace editortest;

namespace {

using Op = KxDrumsetDataSource1::DropOperation;
using DrumMap = KxStaff::DrumMap;
using Payload = std::unique_ptr<QMimeData>;

// The entry is copied because the General MIDI map is shared: setting a note count or a name on
// the original would leak into later tests. The number doubles as the index into that map, so it
// must lie within it.
std::shared_ptr<KxPercussionInfo> drum(int number, int notes = 0) {
    auto d = KxStaff::GMPercussionMap()[std::size_t(number)]->copy();
    d->setNoOfNotes(notes);
    return d;
}

std::vector<int> numbers(const DrumMap& map) {
    std::vector<int> out;
    for (const auto& d : map) out.push_back(d->noteNumber());
    return out;
}

// The General MIDI table's rows are note numbers.
Payload gmRows(std::vector<int> rows) { return Payload(KxDrumsetDataSource2().writeRows(std::move(rows))); }

// A payload of rows under a drag type, carrying the marker of a real one.
Payload forged(const char* type, std::vector<int> rows, const QMimeData* markerFrom) {
    // The marker is looked up under the same drag type, so markerFrom has to be a real payload of
    // that type. With null the payload has rows but no marker, which is the case of data made up
    // elsewhere.
    Payload p(KxTableRows::mimeDataForRows(type, std::move(rows)));
    if (markerFrom) p->setData(KxEditorRowDrag::markerType(type), markerFrom->data(KxEditorRowDrag::markerType(type)));
    return p;
}

// ---- The editable map, on its own ----

class DrumMapSource : public ::testing::Test {
protected:
    void SetUp() override {
        // The beep counter is static and outlives a test, so it starts from zero here. The drop
        // cases also call SetUp again for each case, which makes this the reset for both the
        // counter and the map.
        vd::Beep::resetCount();
        // As the table shows it: kick (used by two notes), snare, hats.
        source.setDrumsetMap({drum(36, 2), drum(38), drum(42), drum(46)});
    }
    KxDrumsetDataSource1 source;
};

TEST_F(DrumMapSource, DropsReorderAddOrAreRefused) {
    struct Case {
        const char* what;
        // A function and not a finished payload, since own rows have to be written by the source
        // after it was reset for the case.
        std::function<Payload(KxDrumsetDataSource1&)> payload;
        int row;
        Op op;
        std::vector<int> after;  // empty: refused, nothing changed
    };
    // The rows are captured by value because the inner function is called long after this one has
    // returned.
    const auto own = [](std::vector<int> rows) {
        return [rows](KxDrumsetDataSource1& s) { return Payload(s.writeRows(rows)); };
    };
    const auto gm = [](std::vector<int> rows) { return [rows](KxDrumsetDataSource1&) { return gmRows(rows); }; };
    const std::vector<int> unchanged;
    // The target row is counted in the map as it stands before the dragged rows leave it, so with
    // four drums 4 means the end. Moving rows 0 and 1 to 4 takes out 36 and 38, leaves 42 and 46,
    // and puts the block behind them: 42, 46, 36, 38. A row dropped above itself or above its next
    // neighbour would land where it was, and that counts as a refusal.
    const std::vector<Case> cases = {
        {"row 2 above row 3 stays", own({2}), 3, Op::Above, unchanged},
        {"row 2 above itself stays", own({2}), 2, Op::Above, unchanged},
        {"row 2 above row 0 comes first", own({2}), 0, Op::Above, {42, 36, 38, 46}},
        {"row 0 below the last goes last", own({0}), 4, Op::Above, {38, 42, 46, 36}},
        {"a block of two moves whole", own({0, 1}), 4, Op::Above, {42, 46, 36, 38}},
        {"a drop above a row inside the block", own({0, 1, 2}), 1, Op::Above, unchanged},
        {"own rows onto a row", own({1}), 3, Op::On, unchanged},
        {"no row", own({1}), -1, Op::Above, unchanged},
        {"past the end", own({1}), 5, Op::Above, unchanged},
        {"a General MIDI drum already held", gm({38}), 1, Op::Above, unchanged},
        {"a General MIDI block with one already held", gm({41, 42, 43}), 1, Op::Above, unchanged},
        {"a new General MIDI drum goes above its row", gm({49}), 1, Op::Above, {36, 49, 38, 42, 46}},
        {"a General MIDI block keeps its order", gm({49, 50}), 4, Op::Above, {36, 38, 42, 46, 49, 50}},
        {"a General MIDI drum onto the row after the last", gm({49}), 4, Op::On, unchanged},
    };
    for (const Case& c : cases) {
        SetUp();
        Payload p = c.payload(source);
        ASSERT_TRUE(p) << c.what;
        const bool accepts = !c.after.empty();
        // validateDrop is asked first because acceptDrop changes the map; asked afterwards, a
        // moved block or an added drum would be judged against the new order.
        EXPECT_EQ(source.validateDrop(p.get(), c.row, c.op), accepts) << c.what;
        EXPECT_EQ(source.acceptDrop(p.get(), c.row, c.op), accepts) << c.what;
        const std::vector<int> expected = accepts ? c.after : std::vector<int>{36, 38, 42, 46};
        EXPECT_EQ(numbers(source.drumsetMap()), expected) << c.what;
        // These refusals are silent. The beep belongs to a map that is full, which has its own
        // test.
        EXPECT_EQ(vd::Beep::count(), 0) << c.what;
    }
}

TEST_F(DrumMapSource, ForgedOrStrayPayloadsAreRefused) {
    // Holds the same four drums as the fixture's map, so neither row numbers nor note numbers can
    // tell the two apart. What is left to refuse by is which source wrote the payload.
    KxDrumsetDataSource1 otherWindow;
    otherWindow.setDrumsetMap({drum(36), drum(38), drum(42), drum(46)});
    KxInstrumentDataSource instruments;
    // The real payloads lend their markers to the forged ones, so that those fail by their rows,
    // and they are checked at the end to show that the same markers are accepted with proper rows.
    const Payload ownReal(source.writeRows({1}));
    const Payload gmReal = gmRows({49});
    const char* own = KxDrumsetDataSource1::kDragType;
    const char* gm = KxDrumsetDataSource2::kDragType;
    std::vector<std::pair<const char*, Payload>> cases;
    cases.emplace_back("own rows without the marker", forged(own, {1}, nullptr));
    cases.emplace_back("General MIDI rows without the marker", forged(gm, {49}, nullptr));
    cases.emplace_back("rows of another window's map", Payload(otherWindow.writeRows({1})));
    // Row 4 is one past the last of four drums, rows 0 to 3.
    cases.emplace_back("rows past the map", forged(own, {4}, ownReal.get()));
    cases.emplace_back("negative rows", forged(own, {-1}, ownReal.get()));
    cases.emplace_back("rows past the General MIDI table", forged(gm, {128}, gmReal.get()));
    // Rows 0 and 3 both exist, but a drag has to be one run of neighbouring rows.
    cases.emplace_back("rows that are no block", forged(own, {0, 3}, ownReal.get()));
    cases.emplace_back("General MIDI rows that are no block", forged(gm, {49, 51}, gmReal.get()));
    cases.emplace_back("more rows than the map holds", forged(own, {0, 1, 2, 3, 4}, ownReal.get()));
    cases.emplace_back("an empty list", forged(own, {}, ownReal.get()));
    cases.emplace_back("another table's rows", Payload(instruments.writeRows({1})));
    {
        auto garbage = std::make_unique<QMimeData>();
        // The length is passed explicitly, so the bytes are taken as they are and not as a C
        // string. The marker set next is genuine, which leaves the unreadable row list as the
        // reason for the refusal.
        garbage->setData(KxTableRows::mimeType(own), QByteArray("\x01\x02garbage", 9));
        garbage->setData(KxEditorRowDrag::markerType(own), ownReal->data(KxEditorRowDrag::markerType(own)));
        cases.emplace_back("bytes that are no archive", std::move(garbage));
    }
    {
        Payload wrong = forged(own, {1}, ownReal.get());
        QByteArray marker = wrong->data(KxEditorRowDrag::markerType(own));
        // Flipping one bit keeps the marker's length and its other bytes, so a check of presence
        // or size alone would let this payload through.
        marker[0] = char(marker[0] ^ 1);
        wrong->setData(KxEditorRowDrag::markerType(own), marker);
        cases.emplace_back("a wrong marker", std::move(wrong));
    }
    for (const auto& [what, payload] : cases) {
        // Each payload is tried both as an insertion and as an exchange, near the top and on the
        // last row, because the two operations have different rules for a valid target.
        for (int row : {0, 3})
            for (Op op : {Op::Above, Op::On}) {
                EXPECT_FALSE(source.validateDrop(payload.get(), row, op)) << what;
                // acceptDrop has to refuse by itself as well; it may be called without
                // validateDrop before it.
                EXPECT_FALSE(source.acceptDrop(payload.get(), row, op)) << what;
            }
        EXPECT_EQ(numbers(source.drumsetMap()), (std::vector<int>{36, 38, 42, 46})) << what;
    }
    // The real payloads themselves are taken.
    EXPECT_TRUE(source.validateDrop(ownReal.get(), 3, Op::Above));
    EXPECT_TRUE(source.validateDrop(gmReal.get(), 3, Op::Above));
    EXPECT_FALSE(source.writeRows({})) << "no rows, no drag";
}

// An exchange puts another drum in the row but hands on the note count and the number the existing
// notes still have. With 36 exchanged for 40 and then for 41, beforeNumber stays 36. If it became
// 40 at the second step, the notes on 36 would no longer be found when the map is applied.
TEST_F(DrumMapSource, ExchangingCarriesTheOriginalDrumForward) {
    const auto kick = source.drumsetMap()[0];
    kick->setName("My Kick");
    Payload first = gmRows({40});
    ASSERT_TRUE(source.acceptDrop(first.get(), 0, Op::On));
    auto exchanged = source.drumsetMap()[0];
    EXPECT_EQ(exchanged->noteNumber(), 40);
    EXPECT_EQ(exchanged->beforeNumber(), 36);
    EXPECT_EQ(exchanged->noOfNotes(), 2) << "still used: not deletable";
    // The kick entered the map with two notes, and the count moved to the new drum, so the row
    // stays protected from deletion.
    EXPECT_FALSE(source.canDeleteRow(0));

    Payload second = gmRows({41});
    ASSERT_TRUE(source.acceptDrop(second.get(), 0, Op::On));
    EXPECT_EQ(source.drumsetMap()[0]->noteNumber(), 41);
    EXPECT_EQ(source.drumsetMap()[0]->beforeNumber(), 36) << "the notes still sound 36";

    // Several dragged onto one row: the last stays.
    Payload block = gmRows({49, 50, 51});
    // Each drum of the block replaces the one before it in row 1, so 51 remains, the map still has
    // four rows, and beforeNumber is the snare's 38 and not 50.
    ASSERT_TRUE(source.acceptDrop(block.get(), 1, Op::On));
    EXPECT_EQ(numbers(source.drumsetMap()), (std::vector<int>{41, 51, 42, 46}));
    EXPECT_EQ(source.drumsetMap()[1]->beforeNumber(), 38);
}

TEST_F(DrumMapSource, RenamingEditsTheDrumInPlace) {
    Payload exchange = gmRows({40});
    ASSERT_TRUE(source.acceptDrop(exchange.get(), 0, Op::On));
    // Kept to compare the pointer later: a rename must alter this object, not swap in a new one
    // that could lose its note count and beforeNumber.
    const auto entry = source.drumsetMap()[0];
    const std::string name = entry->name();
    // Entering the name it already has reports false, as nothing changed.
    EXPECT_FALSE(source.setObjectValue(QString::fromStdString(name), KxDrumsetDataSource1::NameColumn, 0));
    EXPECT_FALSE(source.setObjectValue("Other", KxDrumsetDataSource1::NoteColumn, 0)) << "only names are edited";
    EXPECT_TRUE(source.setObjectValue("Floor Tom", KxDrumsetDataSource1::NameColumn, 0));
    EXPECT_EQ(source.drumsetMap()[0], entry) << "the same drum, renamed";
    EXPECT_EQ(entry->name(), "Floor Tom");
    EXPECT_EQ(entry->noOfNotes(), 2);
    EXPECT_EQ(entry->beforeNumber(), 36);
    EXPECT_EQ(source.objectValue(KxDrumsetDataSource1::NameColumn, 0).toString(), "Floor Tom");
    EXPECT_EQ(source.objectValue(KxDrumsetDataSource1::NoteColumn, 0).toInt(), 40);
    // Through the table's editor as well.
    EXPECT_TRUE(source.setData(source.index(1, KxDrumsetDataSource1::NameColumn), "Rim", Qt::EditRole));
    EXPECT_EQ(source.drumsetMap()[1]->name(), "Rim");
}

TEST_F(DrumMapSource, AFullMapTakesNoMoreDrums) {
    DrumMap full;
    // Starts at 35 and fills the map to its limit with consecutive numbers. The drums added below
    // must lie outside this run, or they would be refused as already held and not for lack of
    // room.
    for (int n = 35; n < 35 + KxDrumsetDataSource1::kMaxDrums; ++n) full.push_back(drum(n));
    source.setDrumsetMap(full);
    Payload add = gmRows({70});
    EXPECT_FALSE(source.acceptDrop(add.get(), 0, Op::Above));
    // The beep tells this refusal from that of a drum already held, which is silent.
    EXPECT_EQ(vd::Beep::count(), 1);
    // Compares the drum objects themselves, so a rebuilt map with equal numbers would not pass.
    EXPECT_EQ(source.drumsetMap(), full);
    // Adding without a drag meets the same limit and beeps as well, which brings the count to 2.
    EXPECT_FALSE(source.apendDrumset(drum(71), nullptr));
    EXPECT_EQ(vd::Beep::count(), 2);
    EXPECT_EQ(source.drumsetMap(), full);
    // Exchanging keeps the count and is still allowed.
    EXPECT_TRUE(source.acceptDrop(add.get(), 0, Op::On));
    EXPECT_EQ(source.drumsetMap()[0]->noteNumber(), 70);

    // One short of full: a block of two is refused whole.
    full.pop_back();
    source.setDrumsetMap(full);
    // One place is free, so 70 alone would fit. Taking it and dropping 71 would leave half of the
    // user's block behind, so the size must not change.
    Payload two = gmRows({70, 71});
    EXPECT_FALSE(source.acceptDrop(two.get(), 0, Op::Above));
    EXPECT_EQ(source.drumsetMap().size(), full.size());
}

// Qt gives a drop between rows as a row number, a drop onto a cell as row -1 with that cell as the
// parent, and a drop on empty space as row -1 with an invalid parent. The source has to turn these
// into Above and On with the right row.
TEST_F(DrumMapSource, TheTablesDropPositionsMapToAboveAndOn) {
    // Between rows, onto a row, and on the empty space below the rows.
    Payload gm = gmRows({49});
    // The result is false although the drum was exchanged. With true, Qt's standard view accepts
    // the event, and after a move the view that started the drag removes its dragged rows, which
    // the source has already put in place.
    EXPECT_FALSE(source.dropMimeData(gm.get(), Qt::CopyAction, -1, -1, source.index(2, 1)));
    EXPECT_EQ(numbers(source.drumsetMap()), (std::vector<int>{36, 38, 49, 46}));
    EXPECT_EQ(source.drumsetMap()[2]->beforeNumber(), 42);
    Payload more = gmRows({50});
    // An invalid parent stands for the place after the last row, here row 4, so 50 is appended.
    source.dropMimeData(more.get(), Qt::CopyAction, -1, -1, QModelIndex());
    EXPECT_EQ(numbers(source.drumsetMap()), (std::vector<int>{36, 38, 49, 46, 50}));
    Payload own(source.writeRows({4}));
    EXPECT_TRUE(source.canDropMimeData(own.get(), Qt::MoveAction, 0, 0, QModelIndex()));
    // The map's own rows can be moved between others but not exchanged, so hovering over a cell
    // offers no drop.
    EXPECT_FALSE(source.canDropMimeData(own.get(), Qt::MoveAction, -1, -1, source.index(0, 0)));
    source.dropMimeData(own.get(), Qt::MoveAction, 0, 0, QModelIndex());
    EXPECT_EQ(numbers(source.drumsetMap()), (std::vector<int>{50, 36, 38, 49, 46}));
}

// ---- In the editor ----

class DrumsetSheets : public EditorWithSheets {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // Fills dest_ with the endpoint of the fake destination, which route and noteEvents use
        // afterwards.
        fake_ = testsupport::installFakeMidi({{"Drum Machine", &dest_}});
    }
    void TearDown() override {
        // The editor goes first, so the fake MIDI manager is still in place while the windows
        // close.
        EditorTest::TearDown();
        testsupport::removeFakeMidi();
    }

    // A missing sheet or one of another type gives null. The check here records a failure but
    // cannot end the test, because an ASSERT needs a function without a return value, so callers
    // must assert the pointer before using it.
    template <class Sheet>
    Sheet* run(const char* action) {
        editor->performAction(action);
        flush();
        auto* sheet = dynamic_cast<Sheet*>(sheets().openSheet());
        EXPECT_TRUE(sheet) << action;
        return sheet;
    }
    std::shared_ptr<KxTrack> drumTrack(KxSentence& sen, DrumMap map) {
        auto t = addTrack(sen, 3, 1, "Drums");
        vd::UndoManager none;
        t->setDrumsetMap(std::move(map));
        t->setNoteDisp(false);
        return t;
    }
    std::shared_ptr<KxNoteContainer> drumNote(KxTrack& t, int number, int bar) {
        auto c = addNote(t, "C ", 4, bar, 0, 0, 240);
        // The container is made with a plain C and then given a note built from the number, so
        // that a test can name a drum exactly as the map does.
        c->setNote_noUndo(std::make_shared<KxNote>(number, 100, KxNote::kChordVoice));
        return c;
    }
    // Lists the numbers in the order of the track's contents. Containers of other kinds and those
    // without a note are passed over.
    static std::vector<int> pitches(const KxTrack& t) {
        std::vector<int> out;
        for (const auto& c : t.contents()) {
            const auto* n = dynamic_cast<const KxNoteContainer*>(c.get());
            if (n && n->kind() == KxContainer::kNote && n->note()) out.push_back(n->note()->realNoteNumber());
        }
        return out;
    }
    // Routes the part of the track to the fake destination on a channel.
    void route(const KxTrack& t, int channel) {
        // A copy is changed and set back whole, so the document's current settings are not altered
        // behind its back.
        auto info = doc->midiInfo()->copy();
        info->setDestId(std::int32_t(dest_), t.trackNo());
        info->setChannel(channel, t.trackNo());
        doc->setMidiInfo(info);
        // Empties the whole undo history, not just the routing step, so call this before any edit
        // whose steps are counted.
        undo()->removeAllActions();
    }
    // The note-ons and note-offs sent to the fake destination.
    struct NoteEvent {
        int status;
        int note;
        std::uint64_t stamp;
        bool operator==(const NoteEvent&) const = default;
    };
    // One packet can hold several messages, so the bytes are walked message by message. In 99 26
    // 64 89 26 00 the first has length 3, the next starts at index 3, and the result is 0x99 and
    // 0x89, both with note 38. Each message is expected to carry its own status byte.
    std::vector<NoteEvent> noteEvents() const {
        std::vector<NoteEvent> out;
        for (const auto& e : fake_->eventsTo(dest_)) {
            std::size_t i = 0;
            while (i < e.data.size()) {
                const int status = e.data[i];
                // A length of 1 serves the bytes not covered below, so the walk moves on even over
                // stray data. A system exclusive message grows until its last byte is F7 or the
                // packet ends: F0 01 F7 comes to length 3.
                std::size_t length = 1;
                if (status >= 0x80 && status < 0xC0) length = 3;
                else if (status >= 0xC0 && status < 0xE0) length = 2;
                else if (status >= 0xE0 && status < 0xF0) length = 3;
                else if (status == 0xF0)
                    while (i + length < e.data.size() && e.data[i + length - 1] != 0xF7) ++length;
                // The mask keeps the top three bits, so 0x80 to 0x9F pass, note-offs and note-ons
                // on every channel, while 0xB0 gives 0xA0 and is left out. The bound drops a
                // message cut off at the end of the packet.
                if ((status & 0xE0) == 0x80 && i + 2 < e.data.size())
                    out.push_back({status, e.data[i + 1], e.timeStamp});
                i += length;
            }
        }
        return out;
    }
    std::vector<std::pair<int, int>> notesSent() const {
        std::vector<std::pair<int, int>> out;
        for (const auto& n : noteEvents()) out.push_back({n.status, n.note});
        return out;
    }
    // As a drag arrives over a table: it enters, moves to the place, then
    // drops there.
    static void dropAt(QAbstractItemView* table, const QMimeData* data, QPoint at, Qt::DropAction action) {
        // The events go to the viewport, where Qt's item views receive drags, and the position is
        // in its coordinates. The standard view works out in the move event whether the pointer is
        // on a row or between two, so a drop sent alone would have no such place to go by.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
        enter.setDropAction(action);
        QApplication::sendEvent(table->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
        move.setDropAction(action);
        QApplication::sendEvent(table->viewport(), &move);
        QDropEvent event(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
        event.setDropAction(action);
        event.ignore();
        QApplication::sendEvent(table->viewport(), &event);
        flush();
    }
    // The point is in viewport coordinates, ready for a click or a drop there. The row has to be
    // scrolled into view first, or the point lies outside the viewport.
    static QPoint rowCenter(QTableView* table, int row) {
        return table->visualRect(table->model()->index(row, 1)).center();
    }

    vd::FakeMidiBackend* fake_ = nullptr;
    std::uint32_t dest_ = 0;
};

// The sheet works on copies and applies them on OK. The notes must be matched by the number they
// had when the sheet opened, which each drum carries as beforeNumber, and not by the numbers in
// the edited map.
TEST_F(DrumsetSheets, ExchangedDrumsTakeTheirNotesOnlyOnOkAsOneStep) {
    auto sen = sentence("S", 4, 4, 4);
    auto drums = drumTrack(*sen, {drum(36), drum(38), drum(42)});
    drumNote(*drums, 36, 1);
    drumNote(*drums, 38, 2);
    drumNote(*drums, 38, 3);
    const auto trackKick = drums->drumsetMap()[0];
    openOn(sen);
    focus(drums.get());
    auto* sheet = run<KxRhythmSettingSheet>("instrumentSetting:");
    ASSERT_TRUE(sheet);
    KxDrumsetDataSource1& map = *sheet->drumsetSource();
    // The top lane first, each drum counted and a copy of the track's.
    ASSERT_EQ(numbers(map.drumsetMap()), (std::vector<int>{42, 38, 36}));
    EXPECT_EQ(map.drumsetMap()[1]->noOfNotes(), 2);
    EXPECT_NE(map.drumsetMap()[2], trackKick);

    // A chain of exchanges: the snare becomes 40, then the kick 38.
    Payload toSnare = gmRows({40});
    // The snare changes first, so 38 is no longer in the map when the kick takes it. The two drums
    // now hold 38 to 40 and 36 to 38 as old and new number.
    ASSERT_TRUE(map.acceptDrop(toSnare.get(), 1, Op::On));
    Payload toKick = gmRows({38});
    ASSERT_TRUE(map.acceptDrop(toKick.get(), 2, Op::On));
    ASSERT_TRUE(map.setObjectValue("Deep Kick", KxDrumsetDataSource1::NameColumn, 2));
    EXPECT_EQ(trackKick->name(), KxStaff::GMPercussionMap()[36]->name()) << "the track waits for OK";
    EXPECT_EQ(pitches(*drums), (std::vector<int>{36, 38, 38}));

    const std::size_t steps = undo()->undoCount();
    press(sheet, QDialogButtonBox::Ok);
    EXPECT_EQ(undo()->undoCount(), steps + 1);
    EXPECT_EQ(undo()->undoActionName(), "Instrument Setting");
    // The sheet lists the lanes from the top, the track from the bottom, so 42, 40, 38 is turned
    // round again when it is stored.
    EXPECT_EQ(numbers(drums->drumsetMap()), (std::vector<int>{38, 40, 42}));
    EXPECT_EQ(drums->drumsetMap()[0]->name(), "Deep Kick");
    // Renumbering drum by drum on the changing notes could carry the first one from 36 to 38 and
    // then on to 40. The expected 38, 40, 40 rules that out.
    EXPECT_EQ(pitches(*drums), (std::vector<int>{38, 40, 40})) << "each note moves once, by its old drum";

    undo()->undo();
    flush();
    EXPECT_EQ(numbers(drums->drumsetMap()), (std::vector<int>{36, 38, 42}));
    EXPECT_EQ(pitches(*drums), (std::vector<int>{36, 38, 38}));
}

TEST_F(DrumsetSheets, OnlyDrumsNoNoteUsesCanBeDeletedAndCancelKeepsTheMap) {
    auto sen = sentence("S", 4, 4, 4);
    auto drums = drumTrack(*sen, {drum(36), drum(38), drum(42)});
    drumNote(*drums, 38, 1);
    openOn(sen);
    focus(drums.get());
    auto* sheet = run<KxRhythmSettingSheet>("instrumentSetting:");
    ASSERT_TRUE(sheet);
    QTableView* table = sheet->o_drumsetTable1;
    EXPECT_FALSE(sheet->o_delete->isEnabled()) << "nothing selected";
    table->selectRow(1);  // the snare, used
    EXPECT_FALSE(sheet->o_delete->isEnabled());
    // Called past the disabled button: the data source has to protect a used drum itself, whatever
    // the button's state.
    sheet->drumsetSource()->deleteDrumset();
    EXPECT_EQ(sheet->drumsetSource()->drumsetMap().size(), 3u);
    table->selectRow(0);  // the hi-hat, unused
    EXPECT_TRUE(sheet->o_delete->isEnabled());
    sheet->o_delete->click();
    EXPECT_EQ(numbers(sheet->drumsetSource()->drumsetMap()), (std::vector<int>{38, 36}));
    EXPECT_FALSE(sheet->o_delete->isEnabled()) << "deselected after the delete";
    press(sheet, QDialogButtonBox::Cancel);
    EXPECT_EQ(numbers(drums->drumsetMap()), (std::vector<int>{36, 38, 42}));
    // Opening the sheet, deleting a drum in it and cancelling must leave no step behind, since the
    // track was never touched.
    EXPECT_EQ(undo()->undoCount(), 0u);
}

TEST_F(DrumsetSheets, ADropFallsAboveOrOntoTheRowUnderThePointer) {
    auto sen = sentence("S", 4, 4, 4);
    auto drums = drumTrack(*sen, {drum(36), drum(38), drum(42)});
    openOn(sen);
    focus(drums.get());
    auto* sheet = run<KxRhythmSettingSheet>("instrumentSetting:");
    ASSERT_TRUE(sheet);
    KxDrumsetTableView* table = sheet->o_drumsetTable1;
    KxDrumsetDataSource1& map = *sheet->drumsetSource();
    const auto drop = [&](const QMimeData* data, QPoint at, Qt::DropAction action) {
        dropAt(table, data, at, action);
    };
    // Good for the first two drops, because an exchange leaves the number and the place of the
    // rows as they were. The last drop measures again, since the insertion added a fourth row.
    const QRect row1 = table->visualRect(map.index(1, 1));
    // Onto the middle of a row: that drum is exchanged.
    Payload gm = gmRows({49});
    drop(gm.get(), row1.center(), Qt::CopyAction);
    EXPECT_EQ(numbers(map.drumsetMap()), (std::vector<int>{42, 49, 36}));
    EXPECT_EQ(map.drumsetMap()[1]->beforeNumber(), 38);
    // On the row's top edge: inserted above it.
    Payload more = gmRows({50});
    drop(more.get(), QPoint(row1.center().x(), row1.top() + 1), Qt::CopyAction);
    EXPECT_EQ(numbers(map.drumsetMap()), (std::vector<int>{42, 50, 49, 36}));
    // Below the last row: the dragged drum goes last.
    Payload own(map.writeRows({0}));
    const QRect last = table->visualRect(map.index(3, 1));
    drop(own.get(), QPoint(last.center().x(), last.bottom() + 20), Qt::MoveAction);
    EXPECT_EQ(numbers(map.drumsetMap()), (std::vector<int>{50, 49, 36, 42}));
    press(sheet, QDialogButtonBox::Cancel);
}

TEST_F(DrumsetSheets, AClickOnADrumSoundsItOnTheTracksPart) {
    // In 6/8, too: the drum sounds at once, not a beat later.
    auto sen = sentence("S", 6, 8, 4);
    auto drums = drumTrack(*sen, {drum(36), drum(38)});
    openOn(sen);
    // Channels count from 0, so 9 appears in the low half of the status bytes expected below: 0x99
    // for the note-on and 0x89 for the note-off.
    route(*drums, 9);
    focus(drums.get());
    auto* sheet = run<KxRhythmSettingSheet>("instrumentSetting:");
    ASSERT_TRUE(sheet);
    // Whatever was sent while the sheet opened is dropped, and the clock is read before the click,
    // so that the time is a true lower bound for the note-on.
    fake_->clearEvents();
    const std::uint64_t clicked = vd::HostClock::current().now();
    // The map shows the top lane first: row 0 is the snare.
    QTest::mouseClick(sheet->o_drumsetTable1->viewport(), Qt::LeftButton, {}, rowCenter(sheet->o_drumsetTable1, 0));
    EXPECT_EQ(notesSent(), (std::vector<std::pair<int, int>>{{0x99, 38}, {0x89, 38}}));
    const auto events = noteEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_GE(events[0].stamp, clicked);
    EXPECT_LT(events[0].stamp, clicked + 200'000'000ull) << "at once";
    // Off within the 60 ticks at 120 beats a minute.
    EXPECT_GT(events[1].stamp, events[0].stamp);
    // An upper bound and not an exact length: the note-off may come sooner, but the drum must not
    // ring longer than this.
    EXPECT_LE(events[1].stamp - events[0].stamp, KxMIDIManager::convertTimeStampfromDuration(60, 960, 120));
    EXPECT_EQ(sheet->o_drumsetTable1->selectionModel()->selectedRows().size(), 1) << "the click still selects";

    fake_->clearEvents();
    KxDrumsetTableView* gm = sheet->o_drumsetTable2;
    // Row 49 can lie below the visible part of the table, where a click would miss it.
    gm->scrollTo(gm->model()->index(49, 0));
    QTest::mouseClick(gm->viewport(), Qt::LeftButton, {}, rowCenter(gm, 49));
    EXPECT_EQ(notesSent(), (std::vector<std::pair<int, int>>{{0x99, 49}, {0x89, 49}}));
    press(sheet, QDialogButtonBox::Cancel);

    // Without a track to sound on, nothing.
    fake_->clearEvents();
    sheet->setPreviewTrack([] { return nullptr; });
    EXPECT_FALSE(sheet->o_drumsetTable2->preview(36));
    // Looks at the raw events and not just at notes, so that no other message may go out either.
    EXPECT_TRUE(fake_->eventsTo(dest_).empty());
}

// The sentence already has one track of its own, before[0], so the three added here make four
// rows. Each accepted drop reorders the sentence and registers its step while the sheet is still
// open.
TEST_F(DrumsetSheets, DraggingTracksReordersThemOneUndoStepEach) {
    auto sen = sentence("S", 4, 4, 4);
    auto a = addTrack(*sen, 0, 2, "Flute");
    auto b = addTrack(*sen, 0, 2, "Oboe");
    auto c = addTrack(*sen, 3, 1, "Drums");
    openOn(sen);
    const KxSentence::TrackList before = sen->instruments();
    ASSERT_EQ(before.size(), 4u);
    auto* sheet = run<KxOrderInstrumentsSheet>("orderInstrument:");
    ASSERT_TRUE(sheet);
    KxInstrumentDataSource& table = *sheet->instrumentSource();
    ASSERT_EQ(table.rowCount(), 4);
    // objectValue takes the column first and then the row, so this is the title in the second row.
    // The index calls below use Qt's order, row before column.
    EXPECT_EQ(table.objectValue(0, 1).toString(), "Flute");

    // The third track (row 2) above the first.
    Payload third(table.writeRows({2}));
    // Rows 2 and 3 are the gaps on either side of the dragged track and would leave it in place.
    // Of four tracks, 4 is the last valid target, so 5 lies outside, as does -1.
    for (int row : {2, 3, -1, 5}) EXPECT_FALSE(table.acceptDrop(third.get(), row)) << row;
    EXPECT_EQ(undo()->undoCount(), 0u);
    Payload forgedRows = forged(KxInstrumentDataSource::kDragType, {2}, nullptr);
    EXPECT_FALSE(table.acceptDrop(forgedRows.get(), 0));
    // Row 3 exists and row 4 does not. The marker is real, so the refusal has to come from the
    // range, and it covers the whole block.
    Payload pastEnd = forged(KxInstrumentDataSource::kDragType, {3, 4}, third.get());
    EXPECT_FALSE(table.acceptDrop(pastEnd.get(), 0));
    EXPECT_EQ(sen->instruments(), before);

    // Dropped on the upper half of the first row: above it.
    QTableView* view = sheet->o_instrumentsTable;
    const QRect first = view->visualRect(table.index(0, 0));
    dropAt(view, third.get(), QPoint(first.center().x(), first.top() + first.height() / 3), Qt::MoveAction);
    // Taking out the third track and putting it first shifts the two before it down by one, while
    // the last keeps its place.
    EXPECT_EQ(sen->instruments(), (KxSentence::TrackList{b, before[0], a, c}));
    EXPECT_EQ(undo()->undoCount(), 1u);
    EXPECT_EQ(undo()->undoActionName(), "ReOrder Instrument");
    EXPECT_EQ(table.objectValue(0, 0).toString(), "Oboe");
    EXPECT_EQ(editor->rows().front()->instrument(), b.get()) << "the editor follows";

    // A block of two to the end, a second step.
    Payload block(table.writeRows({0, 1}));
    // Written after the first reorder, the block holds b and before[0]. The target 4 is the end of
    // the list, so a and c move up and the block follows them in its own order.
    ASSERT_TRUE(table.acceptDrop(block.get(), 4));
    flush();
    EXPECT_EQ(sen->instruments(), (KxSentence::TrackList{a, c, b, before[0]}));
    EXPECT_EQ(undo()->undoCount(), 2u);
    undo()->undo();
    flush();
    undo()->undo();
    flush();
    EXPECT_EQ(sen->instruments(), before);
    press(sheet, QDialogButtonBox::Ok);
    EXPECT_EQ(table.rowCount(), 0) << "nothing shown once closed";
}

// The sheets as the user sees them.
QImage shoot(QWidget* sheet, const QString& name) {
    // Brings the sheet to the size its layout asks for, so the tables are drawn at their intended
    // height before the picture is taken.
    sheet->adjustSize();
    QImage image = sheet->grab().toImage();
    const QDir dir(qEnvironmentVariable("VERDANTO_SCREENSHOT_DIR"));
    QDir().mkpath(dir.path());
    EXPECT_TRUE(image.save(dir.filePath(name + ".png")));
    return image;
}

// Whether a rectangle of the image holds text (dark pixels on the base).
bool holdsText(const QImage& image, QRect r) {
    // Clipping keeps pixel() within the image. A rectangle wholly outside becomes empty and gives
    // false. The coordinates are those of the widget, which match the image's pixels at a device
    // pixel ratio of 1.
    r = r.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) < 100) return true;
    return false;
}

TEST_F(DrumsetSheets, TheSheetsShowTheirTables) {
    auto sen = sentence("S", 4, 4, 4);
    auto flute = addTrack(*sen, 0, 2, "Flute");
    auto drums = drumTrack(*sen, KxStaff::defalutDrumSet());
    openOn(sen);
    focus(drums.get());
    auto* rhythm = run<KxRhythmSettingSheet>("instrumentSetting:");
    ASSERT_TRUE(rhythm);
    QImage image = shoot(rhythm, "sheet_drum_set_tables");
    // The casts give both tables the common type that the list in the loop needs.
    for (QTableView* t : {static_cast<QTableView*>(rhythm->o_drumsetTable1),
                          static_cast<QTableView*>(rhythm->o_drumsetTable2)}) {
        ASSERT_TRUE(t->isVisible());
        // The row's rectangle is in viewport coordinates but the picture is of the whole sheet, so
        // its corner is mapped to the sheet first. The size needs no mapping.
        const QRect row0(t->viewport()->mapTo(rhythm, t->visualRect(t->model()->index(0, 1)).topLeft()),
                         t->visualRect(t->model()->index(0, 1)).size());
        EXPECT_TRUE(holdsText(image, row0)) << t->objectName().toStdString();
        EXPECT_GE(t->viewport()->height(), 200);
    }
    press(rhythm, QDialogButtonBox::Cancel);

    auto* order = run<KxOrderInstrumentsSheet>("orderInstrument:");
    ASSERT_TRUE(order);
    image = shoot(order, "sheet_order_instruments_table");
    QTableView* t = order->o_instrumentsTable;
    // Three rows: the track the sentence starts with, the flute and the drums.
    for (int row = 0; row < 3; ++row) {
        const QRect r(t->viewport()->mapTo(order, t->visualRect(t->model()->index(row, 0)).topLeft()),
                      t->visualRect(t->model()->index(row, 0)).size());
        EXPECT_TRUE(holdsText(image, r)) << row;
    }
    // A strip 20 pixels high, starting 30 below the last row and as wide as the viewport. Dark
    // pixels there would mean that the table draws more rows than there are tracks.
    EXPECT_FALSE(holdsText(image, QRect(t->viewport()->mapTo(order, t->visualRect(t->model()->index(2, 0)).bottomLeft()) +
                                            QPoint(0, 30),
                                        QSize(t->viewport()->width(), 20))))
        << "no rows below the last track";
    press(order, QDialogButtonBox::Ok);
}

}  // namespace
