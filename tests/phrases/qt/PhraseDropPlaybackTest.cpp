// From the library to the speaker: a walking bass saved by the program into
// a library of the test's own is dragged from the phrase palette onto an
// expert row over C F G C, and the row's track, played on the fake MIDI
// back-end, walks over each bar's chord.

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QTableWidget>
#include <QTest>
#include <set>

#include "../PhraseLibraryFixture.h"
#include "../../support/FakeSentenceEditor.h"
#include "../../support/RowHost.h"
#include "../../support/Screenshot.h"
#include "midi/KxPlaymarker.h"
#include "midi/KxTrackPlayback.h"
#include "midi/output/KxMIDIManager.h"
#include "model/KxMidiInfo.h"
#include "phrases/ui/KxPhraseListView.h"
#include "phrases/ui/KxPhrasePalette.h"
#include "platform/FakeMidiBackend.h"
#include "tests/support/FakeMidiManager.h"
#include "platform/MainThread.h"
#include "platform/qt/QtMimeData.h"
#include "model/KxPhraseDrag.h"
#include "views/KxExpertTrackView.h"
#include "views/KxSentenceEditorInterface.h"

using namespace phrasetest;

namespace {

// Pitch classes of a chord's voicing.
std::set<int> tonesOf(const KxChord& chord) {
    // The set folds octaves together, so notes 48 and 60 both become 0 and a doubled chord tone
    // counts once.
    KxTrack::NoteList notes;
    chord.componentKxNotes(notes);
    std::set<int> out;
    for (const auto& n : notes) out.insert(n->realNoteNumber() % 12);
    return out;
}

// Both arguments are pitch classes from 0 to 11. Adding 12 keeps the remainder from going
// negative, and 11 counts as well as 1 so that the octave wraps: C (0) against B (11) gives 1, B
// against C gives 11. Equal classes give false.
bool semitoneApart(int a, int b) {
    const int d = (a - b + 12) % 12;
    return d == 1 || d == 11;
}

// A test calls saveWalkingBass() and makeSong() before drop(), since a drop needs the row that
// makeSong() builds, and play() last, since it reads what the drops left in the track.
class PhraseDropPlayback : public PhraseLibraryFixture {
protected:
    void SetUp() override {
        PhraseLibraryFixture::SetUp();
        vd::MainThread::setCurrentThreadAsMain();
        midi = testsupport::installFakeMidi({{"Bass", &bassOut}});
    }
    // Runs after tests that stopped early too, hence the check on track. The track holds a plain
    // pointer to the row, so it lets go of it before the row is destroyed. The palette goes before
    // the editor session it was opened on is closed.
    void TearDown() override {
        if (track) track->setNoteView(nullptr);
        row.reset();
        palette.reset();
        KxEditorSession::shared().close(paletteEditor);
        testsupport::removeFakeMidi();
        PhraseLibraryFixture::TearDown();
    }

    // The walk C E G E | G B D B over I | V in C, saved as the editor saves
    // a selection: the program's own conversion, archived whole.
    fs::path saveWalkingBass() {
        auto source = std::make_shared<KxSentence>("C ", 0, 4, 4, 2);
        KxTrack& chords = *source->chordTrack();
        // The loop walks a list of its own, because removeContents() changes the track's contents
        // during the iteration.
        for (const auto& c : KxTrack::ContainerList(chords.contents())) chords.removeContents(c);
        // A bar of 4/4 is 3840 ticks, four beats of 960, the length that the bass notes below are
        // given.
        chords.addContents(chordAt(*source, 1, " 0-I", 3840));
        chords.addContents(chordAt(*source, 2, " 0-V", 3840));
        auto bass = std::make_shared<KxTrack>();
        bass->setSentence(source.get());
        bass->setViewType(2);
        bass->initTrack();
        const int line[] = {48, 52, 55, 52, 43, 47, 50, 47};
        for (int i = 0; i < 8; ++i) {
            auto n = std::make_shared<KxNoteContainer>();
            n->setNote_noUndo(std::make_shared<KxNote>(line[i], 100, KxNote::kPlain));
            n->setKind(KxContainer::kNote);
            // Bars count from 1 and beats from 0, so i = 5 lands on bar 2, beat 1.
            n->setBar_noUndo(i / 4 + 1, i % 4, 0, 960);
            n->setTrack(bass.get());
            bass->addContents(n);
        }
        auto phrase = KxRWBassPhrase::convertToPhraseFrom(*source, *bass, 1, 2);
        phrase->setPhraseStyle("Jazz");
        phrase->setInstrumentType(KxPhrase::kBass);
        phrase->setTempo(120);
        phrase->setRehearsaltrackName(std::string("BassPlayBackTrack"));
        std::string error;
        // The phrase is handed over as its base class pointer. If the writer refuses it, the error
        // text says why; the check is an EXPECT because an ASSERT cannot be used in a function
        // that returns a value.
        const auto data = vd::ArchiveWriter::archivedData(V(std::shared_ptr<KxPhrase>(phrase)), &error);
        EXPECT_TRUE(error.empty()) << error;
        return write("Jazz/Walk-A.vrdz4", data);
    }

    // C F G C, one bar each, with an expert track in an editable piano roll.
    void makeSong() {
        song = std::make_shared<KxSentence>("C ", 0, 4, 4, 4);
        KxTrack& chords = *song->chordTrack();
        for (const auto& c : KxTrack::ContainerList(chords.contents())) chords.removeContents(c);
        const char* degrees[] = {" 0-I", " 0-IV", " 0-V", " 0-I"};
        // Bars count from 1 and the array from 0: bar 3 takes degrees[2], the V chord, G.
        for (int bar = 1; bar <= 4; ++bar) chords.addContents(chordAt(*song, bar, degrees[bar - 1], 3840));
        track = std::make_shared<KxTrack>();
        track->setSentence(song.get());
        track->setViewType(2);
        track->setTrackNo(1);
        track->initTrack();
        song->addInstrument(track, song->instruments().back());
        song->setDocument(&doc);
        // play() collects what arrives at bassOut, so the document has to send there for its lists
        // to hold anything.
        doc.info->setDestId(std::int32_t(bassOut), 1);
        track->setNoteDisp(false);
        track->setWriteEnabled(true);
        doc.undo.removeAllActions();

        // The row and the track point at each other, and the row at the host, all by plain
        // pointers. TearDown() undoes the track's side.
        host.shown = song.get();
        row = std::make_unique<KxExpertTrackView>();
        row->setSentenceEdtior(&host);
        row->setInstrument(track.get());
        track->setNoteView(row.get());
        row->initEntryContainer();
        // The row is made wide enough for all four bars, as drop() aims at positions inside bar 3
        // as well.
        row->resize(KxTrackGeometry::sentenceWidth(1, 4, 4, 4), int(row->height()));
    }

    // The palette's drag of its one entry, delivered as a drop at a bar.
    bool drop(const QMimeData& data, int bar) {
        // Four pixels past the bar's start keeps the point inside the bar and off the line between
        // two bars.
        const QPointF at(row->convertXposFrombar(bar, 0, 0) + 4, row->QWidget::height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // sendEvent() delivers at once, so the answer can be read from the event straight away. A
        // row that refuses the enter gets no drop, as in a real drag.
        QApplication::sendEvent(row.get(), &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(row.get(), &dropped);
        return dropped.isAccepted();
    }

    // The note numbers sounded in each beat of the sentence, in order.
    std::vector<std::vector<int>> play() {
        KxTrackPlayback playback(track);
        KxPlaymarker marker;
        // The current tempo is what sendMIDINotes() is given below, so it is set from the
        // sentence's tempo before the first beat.
        song->setCurTempo(song->tempo());
        marker.setPlayBar(1, 0, 0, 0);
        playback.initMIDINotes(marker);
        std::vector<std::vector<int>> beats;
        for (int i = 0; i < 16; ++i) {
            // Clearing first means that the events read at the end of the round belong to this
            // beat alone.
            midi->clearEvents();
            // Stamps rise by half a thousand million a beat from a start above zero: i = 5 gives
            // 3'500'000'000.
            const std::uint64_t stamp = 1'000'000'000ull + std::uint64_t(i) * 500'000'000ull;
            // Notes are made with the marker at -1, just before the beat, and sent with it at 0.
            marker.setPlayBar(i / 4 + 1, i % 4, -1, stamp);
            marker.setFirst(i == 0);
            playback.makeMIDINotes(marker, {});
            marker.setPlayBar(i / 4 + 1, i % 4, 0, stamp);
            playback.sendMIDINotes(marker, song->curTempo());
            std::vector<int> on;
            for (const auto& e : midi->eventsTo(bassOut))
                for (std::size_t k = 0; k < e.data.size();) {
                    const std::uint8_t status = e.data[k];
                    // The mask drops the channel. A note-on with velocity 0 is a note-off in MIDI,
                    // so it is not counted as sounding.
                    if ((status & 0xF0) == 0x90 && k + 2 < e.data.size() && e.data[k + 2] > 0)
                        on.push_back(e.data[k + 1]);
                    // Program change (0xC0) and channel pressure (0xD0) have one data byte and
                    // take 2 bytes in all; other channel messages take 3. The walk relies on each
                    // message carrying its own status byte.
                    k += (status & 0xE0) == 0xC0 ? 2 : 3;
                }
            // Silent beats are added as empty lists, so that the index stays the beat number.
            beats.push_back(on);
        }
        return beats;
    }

    vd::FakeMidiBackend* midi = nullptr;
    std::uint32_t bassOut = 0;
    // Members are destroyed in reverse order, so doc is declared before the song that points to
    // it, and host before the row.
    modeltest::FakeDocument doc;
    std::shared_ptr<KxSentence> song;
    std::shared_ptr<KxTrack> track;
    RowHost host;
    std::unique_ptr<KxExpertTrackView> row;
    FakeSentenceEditor paletteEditor;
    std::unique_ptr<KxPhrasePalette> palette;
};

}  // namespace

TEST_F(PhraseDropPlayback, AWalkingBassDraggedFromThePaletteWalksOverEachBarsChord) {
    saveWalkingBass();
    makeSong();
    // The sentence is set and the session opened before the palette is built.
    paletteEditor.sentence = song.get();
    KxEditorSession::shared().open(paletteEditor, doc);
    palette = std::make_unique<KxPhrasePalette>();
    // The choice of group and then variation leads to the entry table, which must then show the
    // one saved phrase.
    palette->groupTable()->selectRow(0);
    palette->variationTable()->selectRow(0);
    ASSERT_EQ(palette->entryTable()->rowCount(), 1);
    std::unique_ptr<QMimeData> data(palette->mimeDataForRows(palette->entryTable(), {0}));
    ASSERT_TRUE(data);

    // Two bars a drop: bars 1-2 and 3-4 share the one phrase.
    ASSERT_TRUE(drop(*data, 1));
    // The same data serves both drops, so a drop must not use it up.
    ASSERT_TRUE(drop(*data, 3));
    std::vector<std::shared_ptr<KxPhraseContainerBase>> placed;
    for (const auto& c : track->contents())
        if (c->containerClass() == KxContainerClass::Phrase)
            placed.push_back(std::static_pointer_cast<KxPhraseContainerBase>(c));
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0]->phrase(), placed[1]->phrase());
    EXPECT_EQ(placed[0]->noteDuration(), 2 * 3840);

    const auto beats = play();
    std::vector<int> downbeats;
    for (int bar = 1; bar <= 4; ++bar) {
        const auto chord = song->chordInBar(bar, 0, 0);
        ASSERT_TRUE(chord);
        const std::set<int> tones = tonesOf(*chord);
        const int root = chord->rootKxNote()->realNoteNumber() % 12;
        for (int beat = 0; beat < 4; ++beat) {
            const auto& on = beats[std::size_t((bar - 1) * 4 + beat)];
            // on[0] is read below, so an empty beat has to end the test here; two notes at once
            // would not be a walking line either.
            ASSERT_EQ(on.size(), 1u) << "bar " << bar << " beat " << beat;
            const int pc = on[0] % 12;
            if (beat == 0) {
                EXPECT_EQ(pc, root) << "bar " << bar << " starts on its root";
                downbeats.push_back(on[0]);
            } else if (beat < 3) {
                EXPECT_TRUE(tones.count(pc)) << "bar " << bar << " beat " << beat << " plays " << on[0];
            } else {
                // The last beat leads into the next chord's root by a
                // semitone, or stays on this chord.
                const auto next = song->chordInBar(std::min(bar + 1, 4), 0, 0);
                // Bar 4 has no successor and is held against its own root. In bar 2, over F, the
                // target is G (7), so 6 and 8 pass as well as the tones 5, 9 and 0.
                const int target = next->rootKxNote()->realNoteNumber() % 12;
                EXPECT_TRUE(tones.count(pc) || semitoneApart(pc, target))
                    << "bar " << bar << " beat 4 plays " << on[0];
            }
        }
    }
    // The bass moves with the chords: C, F, G, C.
    ASSERT_EQ(downbeats.size(), 4u);
    // Fixed numbers catch a wrong chord track, which the loop above, comparing with the song's own
    // chords, would let through.
    EXPECT_EQ(downbeats[0] % 12, 0);
    EXPECT_EQ(downbeats[1] % 12, 5);
    EXPECT_EQ(downbeats[2] % 12, 7);
    EXPECT_EQ(downbeats[3] % 12, 0);
}

TEST_F(PhraseDropPlayback, Screenshot) {
    saveWalkingBass();
    makeSong();
    // No palette is built in this test, so it creates the catalog itself before dropping.
    KxPhrase::createPhraseCatalog();
    vd::MemoryPasteboard pb;
    ASSERT_TRUE(KxPhraseDrag::writePath((library / "Jazz/Walk-A.vrdz4").string(), pb));
    std::unique_ptr<QMimeData> data(vd::mimeDataFromPasteboard(pb));
    ASSERT_TRUE(drop(*data, 1));
    ASSERT_TRUE(drop(*data, 3));
    row->clearSelection();
    QImage shot(row->size(), QImage::Format_ARGB32);
    shot.fill(Qt::white);
    {
        // The painter's scope ends before the image is saved, which finishes the painting.
        QPainter painter(&shot);
        row->render(painter);
    }
    const QString path = vdtest::screenshotPath("expert-row-phrase.png");
    ASSERT_TRUE(shot.save(path, "PNG")) << path.toStdString();

    // Each container is a blue block along its marker note's height from
    // its start to just before its end, labelled with the phrase's name in
    // white on it.
    auto blue = [](QColor c) { return c.blue() > 150 && c.red() < 120 && c.green() < 120; };
    auto white = [](QColor c) { return c.lightness() > 240; };
    for (const auto& c : track->contents()) {
        if (c->containerClass() != KxContainerClass::Phrase) continue;
        const auto& pc = static_cast<const KxPhraseContainerBase&>(*c);
        const vd::Rect r = pc.bounds();
        // Bounds measure y upward from the bottom edge, the image downward from the top. With a
        // height of 200, y 50 and a block 10 high, the top is 200 - 60 - 2 = 138, two pixels above
        // the block.
        const int top = shot.height() - int(r.y + r.height) - 2;
        const QRect band(int(r.x) + 4, top, int(r.width) - 12, int(r.height) + 4);
        // More than three pixel rows of the block's width must be blue: over 600 pixels for a
        // block 200 wide.
        EXPECT_GT(vdtest::countPixels(shot, blue, band), int(r.width) * 3) << "bar " << pc.bar();
        EXPECT_GT(vdtest::countPixels(shot, white, QRect(int(r.x) + 10, top, 40, int(r.height) + 4)), 10)
            << "the name on the block";
    }
    // Nothing blue above or below the blocks.
    const auto& first = static_cast<const KxPhraseContainerBase&>(*track->contents().front());
    const int blockTop = shot.height() - int(first.bounds().y + first.bounds().height) - 4;
    EXPECT_EQ(vdtest::countPixels(shot, blue, QRect(0, 40, shot.width(), blockTop - 40)), 0);
    // blockTop lies 4 pixels above the block, so adding its height and 10 starts this region 6
    // pixels below its lower edge.
    EXPECT_EQ(vdtest::countPixels(shot, blue, QRect(0, blockTop + int(first.bounds().height) + 10, shot.width(),
                                                    shot.height())),
              0);
}
