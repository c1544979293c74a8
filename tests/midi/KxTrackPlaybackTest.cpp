/*
 * Drives the playback of a track step by step on the test's own thread and checks mainly the
 * messages that reach the fake back-end. A run has a fixed order: initMIDINotes takes the start
 * bar and sends the program in force, then for each beat makeMIDINotes gathers with the marker at
 * tick -1 and sendMIDINotes sends what was gathered. The marker carries bar, beat, stamp and the
 * first-beat flag between these calls, while the tempo in force lives in the sentence, where
 * gathering can change it. The last test compares what two ways of gathering collect, without
 * sending.
 */
#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include "PlayerTestSupport.h"
#include "midi/KxPlaymarker.h"
#include "midi/KxTrackPlayback.h"
#include "model/KxContainerAuditionOutput.h"
#include "theory/KxStaff.h"

namespace {

using miditest::Bytes;
using miditest::Message;
using namespace playertest;

// A base other than zero, so that a message timed from a beat cannot be mistaken for one sent with
// stamp 0.
constexpr std::uint64_t kT0 = 7'000'000'000ull;

class KxTrackPlaybackTest : public miditest::MidiFixture {
protected:
    void SetUp() override {
        MidiFixture::SetUp();
        doc = std::make_unique<FakeDocument>();
        sentence = makeSentence(*doc, 1, 4, 4, 8, 120);
        track = sentence->instruments()[0];
        channel = track->channel();
        // Tests start from an empty log, without anything sent while the sentence was built.
        fake_->clearEvents();
    }

    // Runs the start of a run at a bar, then gathers and sends beats of it;
    // returns the messages of the track's channel (the expression of the
    // dynamics steps left out).
    std::vector<Message> playFrom(int startBar, int beats, KxTrackPlayback::Conditions conditions = {}) {
        // A new playback object for each call, so nothing gathered or remembered in an earlier run
        // carries over.
        KxTrackPlayback playback(track);
        KxPlaymarker marker;
        // Tempo marks change curTempo and the sentence outlives the run, so it is put back to the
        // sentence's own tempo first. Without this a second playFrom would begin at the tempo the
        // first one ended on.
        sentence->setCurTempo(sentence->tempo());
        marker.setPlayBar(startBar, 0, 0, 0);
        playback.initMIDINotes(marker);
        int bar = startBar, beat = 0;
        for (int i = 0; i < beats; ++i) {
            marker.setPlayBar(bar, beat, -1, stampOf(bar, beat));
            marker.setFirst(i == 0);
            playback.makeMIDINotes(marker, conditions);
            marker.setPlayBar(bar, beat, 0, stampOf(bar, beat));
            // The tempo is read after gathering, because a tempo mark in this beat may just have
            // changed it.
            playback.sendMIDINotes(marker, sentence->curTempo());
            // Counts in four beats to the bar, as the fixture's 4/4 sentence needs: playFrom(2, 5)
            // covers bar 2 and the first beat of bar 3.
            if (++beat == 4) beat = 0, ++bar;
        }
        std::vector<Message> out;
        for (auto& m : sentTo(dest_))
            if ((m.bytes[0] & 0x0F) == channel && !(m.bytes[0] == (0xB0 | channel) && m.bytes[1] == 11))
                out.push_back(m);
        return out;
    }
    // Beat starts 0.5 s apart (120 bpm), bar 1 at kT0.
    static std::uint64_t stampOf(int bar, int beat) { return kT0 + std::uint64_t((bar - 1) * 4 + beat) * 500'000'000; }
    // Drops the stamps, for tests that compare only content and order.
    static std::vector<Bytes> bytesOf(const std::vector<Message>& messages) {
        std::vector<Bytes> out;
        for (auto& m : messages) out.push_back(m.bytes);
        return out;
    }
    std::uint8_t st(int status) const { return std::uint8_t(status | channel); }

    // Declared before the sentence and so destroyed after it: the sentence is given only a plain
    // pointer to the document.
    std::unique_ptr<FakeDocument> doc;
    std::shared_ptr<KxSentence> sentence;
    std::shared_ptr<KxTrack> track;
    int channel = 0;
};

TEST_F(KxTrackPlaybackTest, ANoteFromBeforeTheStartSoundsForWhatRemains) {
    // Four beats from bar 2 beat 2 reach to bar 3 beat 2, so a start at bar 3 leaves 1920 ticks.
    // The gate of nine tenths makes that 1728 ticks, which is 0.9 s at 120 bpm.
    addNote(*track, 2, 2, 0, 3840);
    auto messages = playFrom(3, 4);
    ASSERT_EQ(messages.size(), 5u);  // the program's three, then the carried note
    EXPECT_EQ(messages[3].bytes, (Bytes{st(0x90), 60, 100}));
    EXPECT_EQ(messages[3].stamp, stampOf(3, 0));
    EXPECT_EQ(messages[4].bytes, (Bytes{st(0x80), 60, 100}));
    EXPECT_EQ(messages[4].stamp, stampOf(3, 0) + span(1920 * 9 / 10));
}

TEST_F(KxTrackPlaybackTest, ANoteTiedIntoTheStartBarSoundsFromThere) {
    // Tie 1 opens the chain and tie 3 closes it. The first note ends exactly where bar 3 begins,
    // so a start there has only the closing note left, and that one must then sound by itself.
    addNote(*track, 2, 0, 0, 3840)->setTie(1);
    addNote(*track, 3, 0, 0, 960)->setTie(3);
    auto fromThree = bytesOf(playFrom(3, 1));
    EXPECT_EQ(fromThree, (std::vector<Bytes>{{st(0xB0), 0, 0}, {st(0xB0), 32, 0}, {st(0xC0), 0},
                                             {st(0x90), 60, 100}, {st(0x80), 60, 100}}));
    fake_->clearEvents();
    // From bar 2 the chain sounds once: on in bar 2, off at the end of the tie in bar 3.
    auto fromTwo = playFrom(2, 5);
    int ons = 0, offs = 0;
    for (auto& m : fromTwo) {
        ons += (m.bytes[0] & 0xF0) == 0x90;
        offs += (m.bytes[0] & 0xF0) == 0x80;
    }
    EXPECT_EQ(ons, 1);
    EXPECT_EQ(offs, 1);
    // The gate shortens only the last note of the chain: 960 * 9 / 10 = 864 ticks into bar 3, or
    // 4704 from the chain's start. Nine tenths of the whole 4800 would end it at 4320.
    EXPECT_EQ(fromTwo.back().stamp, stampOf(3, 0) + span(864));
}

TEST_F(KxTrackPlaybackTest, ACollapsedTrackKeepsTheTempoAndSendsNoNotes) {
    addValue(*track, 1, 1, KxContainer::kTempo, 140);
    addNote(*track, 1, 1, 0, 960);
    track->setExpand(false);
    auto messages = playFrom(1, 4);
    EXPECT_EQ(bytesOf(messages), (std::vector<Bytes>{{st(0xB0), 0, 0}, {st(0xB0), 32, 0}, {st(0xC0), 0}}))
        << "only the program at the start";
    // The mark of 140 at beat 1 lies inside the four beats played, yet the collapsed track leaves
    // the sentence at 120.
    EXPECT_EQ(sentence->curTempo(), 120);
    track->setExpand(true);
    // playFrom resets curTempo to 120, so the 140 below can come only from the mark. The log is
    // not cleared, as just the tempo is checked.
    playFrom(1, 4);
    EXPECT_EQ(sentence->curTempo(), 140);
}

TEST_F(KxTrackPlaybackTest, AnArmedTrackIsSilentWhileRecordingUnlessOverdubbing) {
    addValue(*track, 1, 0, 13, 90);  // MainVolume(M) before the start bar
    addValue(*track, 2, 0, KxContainer::kTempo, 150);
    addNote(*track, 2, 0, 0, 960);
    track->setChannelForRecording(1);
    // The two conditions are recording and overdubbing. With the first alone the armed track holds
    // back its volume, its note and its tempo mark.
    auto silent = playFrom(2, 1, {true, false});
    EXPECT_EQ(silent.size(), 3u) << "the program only";
    EXPECT_EQ(sentence->curTempo(), 120);
    fake_->clearEvents();
    auto overdub = playFrom(2, 1, {true, true});
    // The volume of bar 1 is sent ahead of the note, since it is still in force at the start in
    // bar 2.
    EXPECT_EQ(bytesOf(overdub), (std::vector<Bytes>{{st(0xB0), 0, 0}, {st(0xB0), 32, 0}, {st(0xC0), 0},
                                                    {st(0xB0), 7, 90}, {st(0x90), 60, 100}, {st(0x80), 60, 100}}));
    EXPECT_EQ(sentence->curTempo(), 150);
}

TEST_F(KxTrackPlaybackTest, MessagesInForceAtTheStartBarAreSentFirst) {
    addValue(*track, 2, 0, 13, 50);
    addValue(*track, 5, 1, 13, 70);
    addValue(*track, 3, 0, 15, 20);  // Pan(M)
    auto fromSix = bytesOf(playFrom(6, 1));
    // Of the two volumes only the later, 70 from bar 5, is sent. It comes out before the pan of
    // bar 3, so the order here does not follow the places of the marks in the song.
    EXPECT_EQ(fromSix, (std::vector<Bytes>{{st(0xB0), 0, 0}, {st(0xB0), 32, 0}, {st(0xC0), 0}, {st(0xB0), 7, 70},
                                           {st(0xB0), 10, 20}}));
    fake_->clearEvents();
    // Five beats just reach bar 2, so its volume of 50 is sent as an ordinary event of that beat;
    // the marks in bars 3 and 5 lie beyond the run.
    auto fromOne = bytesOf(playFrom(1, 5));
    EXPECT_EQ(fromOne, (std::vector<Bytes>{{st(0xB0), 0, 0}, {st(0xB0), 32, 0}, {st(0xC0), 0}, {st(0xB0), 7, 50}}))
        << "nothing before it is reached";
}

TEST_F(KxTrackPlaybackTest, TheStartSendsProgramSysExAndTempoInForce) {
    auto program = makeNote(*track, 2, 0, 0, 0, 60, KxContainer::kProgramChange);
    program->setPrgChange(40, 1, 2);
    track->addContents(program);
    auto sysex = makeNote(*track, 1, 3, 0, 0, 60, KxContainer::kSysEx);
    // The data is given without its frame; F0 and F7 are added when it is sent.
    sysex->setSysExData(Bytes{0x7E, 0x01});
    track->addContents(sysex);
    addValue(*track, 2, 1, KxContainer::kTempo, 100);
    // With zero beats the loop in playFrom does not run, so whatever is sent comes from
    // initMIDINotes alone.
    auto messages = bytesOf(playFrom(3, 0));
    EXPECT_EQ(messages, (std::vector<Bytes>{{st(0xB0), 0, 1}, {st(0xB0), 32, 2}, {st(0xC0), 40}}));
    // playFrom keeps messages whose low four status bits equal the channel. F0 has 0 there, so the
    // SysEx is looked up in the whole log of the destination.
    auto all = sentTo(dest_);
    EXPECT_EQ(all.back().bytes, (Bytes{0xF0, 0x7E, 0x01, 0xF7}));
    EXPECT_EQ(sentence->curTempo(), 100);
}

TEST_F(KxTrackPlaybackTest, APatternSlotSoundsItsNotesWithItsOwnGateAndVelocity) {
    auto slot = std::make_shared<KxPatternContainer>();
    slot->setKind(KxContainer::kNote);
    // A velocity coefficient in percent, applied to each note of the slot: 100 gives 50 and 80
    // gives 40.
    slot->setVcoeff(50);
    // This accent halves the gate: the slot of 960 ticks is released after 480, not after the 864
    // of a plain note.
    slot->setAccent(1);
    slot->setBar_noUndo(1, 0, 0, 960);
    slot->setTrack(track.get());
    track->addContents(slot);
    slot->setNotes({std::make_shared<KxNote>(64, 100, 2), std::make_shared<KxNote>(67, 80, 2)});
    auto messages = playFrom(1, 1);
    // Three messages for the program, then two note-ons and two note-offs.
    ASSERT_EQ(messages.size(), 7u);
    EXPECT_EQ(messages[3].bytes, (Bytes{st(0x90), 64, 50}));
    EXPECT_EQ(messages[4].bytes, (Bytes{st(0x90), 67, 40}));
    EXPECT_EQ(messages[6].bytes, (Bytes{st(0x80), 67, 40}));
    EXPECT_EQ(messages[6].stamp, stampOf(1, 0) + span(480));
}

TEST_F(KxTrackPlaybackTest, WhatLeavesTheTrackIsNeverSent) {
    auto volume = addValue(*track, 1, 0, 13, 50);
    KxTrackPlayback playback(track);
    KxPlaymarker marker;
    marker.setPlayBar(2, 0, 0, 0);
    playback.initMIDINotes(marker);
    // Makes sure the volume really is held as the message in force; otherwise its absence at the
    // end would prove nothing.
    ASSERT_EQ(track->initMIDIMessage(KxStaff::getMidiStsInfoNo(13)), volume);
    auto note = addNote(*track, 2, 0, 0, 960);
    track->removeContents(volume);
    // An undo step would keep the removed container alive. Clearing the steps and resetting the
    // test's own pointer leaves no reference here that could hide a stale use.
    doc->undo.removeAllActions();
    volume.reset();
    marker.setPlayBar(2, 0, -1, kT0);
    marker.setFirst(true);
    playback.makeMIDINotes(marker, {});
    // The gathered beat is a copy: the note may go before it is sent.
    track->removeContents(note);
    doc->undo.removeAllActions();
    note.reset();
    // Cleared after gathering, so the program sent by initMIDINotes is gone and the check sees
    // only what sendMIDINotes sends.
    fake_->clearEvents();
    marker.setPlayBar(2, 0, 0, kT0);
    playback.sendMIDINotes(marker, 120);
    std::vector<Bytes> notes;
    for (auto& m : sentTo(dest_))
        if (m.bytes[0] != (0xB0 | channel) || m.bytes[1] != 11) notes.push_back(m.bytes);
    EXPECT_EQ(notes, (std::vector<Bytes>{{st(0x90), 60, 100}, {st(0x80), 60, 100}}));
}

TEST_F(KxTrackPlaybackTest, DynamicsSendExpressionOncePerChangeAndAgainAtAPerformanceStart) {
    auto forte = makeNote(*track, 1, 1, 0, 0, 60, KxContainer::kDynamics);
    forte->setDynamic(6);
    track->addContents(forte);
    KxTrackPlayback playback(track);
    KxPlaymarker marker;
    marker.setPlayBar(1, 0, 0, 0);
    playback.initMIDINotes(marker);
    std::vector<int> values;
    for (int beat = 0; beat < 4; ++beat) {
        fake_->clearEvents();
        marker.setPlayBar(1, beat, -1, stampOf(1, beat));
        // Beat 3 is flagged as first although the run goes on, which stands for the start of a new
        // performance at an unchanged level.
        marker.setFirst(beat == 0 || beat == 3);
        playback.makeMIDINotes(marker, {});
        playback.sendMIDINotes(marker, 120);
        for (auto& m : sentTo(dest_))
            if (m.bytes[0] == (0xB0 | channel) && m.bytes[1] == 11) values.push_back(m.bytes[2]);
    }
    // mezzo forte (70 %) at the start, forte (90 %) at its mark, forte again
    // at the start of a new performance.
    EXPECT_EQ(values, (std::vector<int>{70 * 127 / 100, 90 * 127 / 100, 90 * 127 / 100}));
}

TEST_F(KxTrackPlaybackTest, SilencingFlushesEveryDestinationBeforeAnyAllSoundOff) {
    // One part is listed twice on purpose. Three distinct parts with two messages each,
    // controllers 120 and 121, give the six expected below; without merging there would be eight.
    KxTrackPlayback::stopParts({{other_, 3}, {dest_, 1}, {dest_, 2}, {dest_, 1}}, KxMIDIManager::sharedInstance());
    EXPECT_EQ(fake_->flushes().size(), 2u);
    auto messages = sent();
    ASSERT_EQ(messages.size(), 6u);
    for (auto& m : messages) EXPECT_TRUE(m.bytes[1] == 120 || m.bytes[1] == 121);
}

TEST_F(KxTrackPlaybackTest, ClickToHearGoesOutAsTimedNotes) {
    // No audition output installed: the shared manager plays the containers.
    auto c = addNote(*track, 1, 2, 0, 960, 62);
    fake_->clearEvents();
    c->clickNoteOnAtBar(1, 2, 0);
    c->clickNoteOff();
    std::vector<Bytes> notes;
    for (auto& m : sentTo(dest_))
        if ((m.bytes[0] & 0xE0) == 0x80) {
            notes.push_back(m.bytes);
            EXPECT_EQ(m.stamp, 0u);
        }
    EXPECT_EQ(notes, (std::vector<Bytes>{{st(0x90), 62, 100}, {st(0x80), 62, 100}}));
}

}  // namespace

namespace {

// Turns a gathered container into a comparable tuple, with its notes as pairs of number and
// velocity. A field left out here is not compared by the test below, so a new one has to be added.
auto fieldsOf(const KxPlayContainer& p) {
    std::vector<std::pair<int, int>> notes;
    for (const auto& n : p.notes) notes.push_back({n.noteNumber, n.velocity});
    return std::tuple(p.kind, p.tick, p.duration, p.accent, p.slur, p.tie, p.vcoeff, p.pitchBendType,
                      p.pitchBendLength, p.pitchBendDepth, p.chainDuration, p.dynamic, p.dynamicValue, p.prgChange,
                      p.bank00, p.bank32, notes, p.sysExData);
}

// A track of random contents: notes and rests in both clef halves (some
// tied with a bend, some long enough to cross bars), dynamics levels and
// hairpins on and off the 120-tick steps, program changes, tempo marks and
// messages.
void fillAtRandom(KxTrack& track, int bars, int beats, int beatTicks, std::mt19937& random) {
    // Gives 0 to n - 1. n must be above zero, so beatTicks has to be at least 60 for the grid
    // positions.
    auto any = [&](int n) { return int(random() % unsigned(n)); };
    for (int bar = 1; bar <= bars; ++bar)
        for (int beat = 0; beat < beats; ++beat)
            for (int i = any(7); i > 0; --i) {
                // About a third of the positions fall anywhere in the beat, the rest on a 60-tick
                // grid.
                const int position = any(3) == 0 ? any(beatTicks) : any(beatTicks / 60) * 60;
                // Of twenty rolls, ten give a note, two a rest, four a dynamics mark, one a
                // program change, one a tempo mark and two a volume message.
                const int roll = any(20);
                std::shared_ptr<KxNoteContainer> c;
                if (roll < 12) {
                    // About one in six lasts 960 to 7680 ticks, up to two bars of 4/4; the others
                    // last 60 to 960.
                    c = makeNote(track, bar, beat, position, any(6) == 0 ? 960 * (1 + any(8)) : 60 * (1 + any(16)),
                                 36 + any(48), roll < 10 ? KxContainer::kNote : KxContainer::kRest);
                    c->setInGclef(any(2) == 0);
                    if (any(5) == 0) {
                        c->setTie(1 + any(3));
                        c->setPitchBendType(std::uint8_t(any(3)));
                    }
                } else if (roll < 16) {
                    c = makeNote(track, bar, beat, position, 0, 60, KxContainer::kDynamics);
                    c->setDynamic(any(10));  // levels 0 to 7, the hairpins 8 and 9
                    c->setInGclef(any(2) == 0);
                } else if (roll < 17) {
                    c = makeNote(track, bar, beat, position, 240, 60, KxContainer::kProgramChange);
                    c->setPrgChange(std::uint8_t(any(128)), 0, 0);
                } else if (roll < 18) {
                    c = makeNote(track, bar, beat, position, 0, 60, KxContainer::kTempo);
                    // A tempo mark keeps its beats per minute in the dynamic field, here 40 to
                    // 199.
                    c->setDynamic(40 + any(160));
                } else {
                    c = makeNote(track, bar, beat, position, 0, 60, 7);  // a volume message
                    c->setDynamic(any(128));
                }
                track.addContents(c);
            }
}

}  // namespace

// Gathering against the direct rule it replaced, beat by beat, on random
// sentences of several time signatures, on first beats and others, and
// again after edits that change which containers are dynamics marks.
TEST_F(KxTrackPlaybackTest, GatheringMatchesTheScanOnRandomSentences) {
    // The fixed seed makes a failure repeatable with the same build.
    std::mt19937 random(32);
    const std::pair<int, int> signatures[] = {{4, 4}, {3, 4}, {6, 8}, {5, 4}, {2, 2}};
    for (auto [numerator, denominator] : signatures) {
        const int bars = 6;
        auto s = makeSentence(*doc, 3, numerator, denominator, bars, 120);
        for (const auto& t : s->instruments()) fillAtRandom(*t, bars, numerator, s->beatDuration(), random);

        auto compareAll = [&](const std::string& stage) {
            for (const auto& t : s->instruments()) {
                // Each way of gathering has its own playback object and gets the same calls in the
                // same order, so state carried from beat to beat can be compared as well.
                KxTrackPlayback fast(t), scan(t);
                KxPlaymarker marker;
                marker.setPlayBar(1, 0, 0, 0);
                fast.initMIDINotes(marker);
                scan.initMIDINotes(marker);
                for (int bar = 1; bar <= bars; ++bar)
                    for (int beat = 0; beat < numerator; ++beat)
                        for (bool first : {false, true}) {
                            SCOPED_TRACE(stage + " " + std::to_string(numerator) + "/" + std::to_string(denominator) +
                                         " track " + std::to_string(t->trackNo()) + " bar " + std::to_string(bar) +
                                         " beat " + std::to_string(beat) + (first ? " first" : ""));
                            marker.setPlayBar(bar, beat, -1, 0);
                            marker.setFirst(first);
                            scan.makeMIDINotesByScan(marker, {});
                            // Both objects work on the one curTempo of the sentence, so the scan's
                            // result must be saved before the fast gathering runs.
                            const int scanTempo = s->curTempo();
                            fast.makeMIDINotes(marker, {});
                            EXPECT_EQ(s->curTempo(), scanTempo);
                            // The sizes must agree before the loop indexes both lists. A failed
                            // ASSERT leaves only this lambda, so the later stages still run.
                            ASSERT_EQ(fast.midiNotes().size(), scan.midiNotes().size());
                            for (std::size_t i = 0; i < fast.midiNotes().size(); ++i)
                                ASSERT_EQ(fieldsOf(fast.midiNotes()[i]), fieldsOf(scan.midiNotes()[i])) << i;
                        }
            }
        };
        compareAll("as made");

        // A note becomes a mark, a mark a note, one mark leaves, the order is redone.
        auto& track = *s->instruments()[1];
        std::shared_ptr<KxNoteContainer> note, mark;
        for (const auto& c : track.contents()) {
            // The cast holds because fillAtRandom adds nothing but KxNoteContainer objects.
            auto n = std::static_pointer_cast<KxNoteContainer>(c);
            if (!note && n->kind() == KxContainer::kNote) note = n;
            if (!mark && n->kind() == KxContainer::kDynamics) mark = n;
        }
        ASSERT_TRUE(note && mark);
        // The kinds change in place, with no removal or adding, so gathering must notice a new
        // mark from the kind change itself.
        note->setKind(KxContainer::kDynamics);
        note->setDynamic(1);
        mark->setKind(KxContainer::kNote);
        compareAll("after kind changes");
        // Skips the note turned into a mark above, so that an original mark leaves, and stops at
        // once rather than walking on through contents that have just changed.
        for (const auto& c : track.contents())
            if (c->kind() == KxContainer::kDynamics && c != note) {
                track.removeContents(c);
                break;
            }
        track.reorderContents();
        compareAll("after a removal");
    }
}
