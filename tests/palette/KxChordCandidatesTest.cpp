#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <random>
#include <cmath>
#include <set>
#include <thread>

#include "palette/KxCandidatesDatasource.h"
#include "palette/KxChordCandidates.h"
#include "platform/MainThread.h"
#include "theory/KxChord.h"
#include "theory/KxNote.h"

namespace {

struct Played {
    int number;
    int length;
};

KxAnalysisSnapshot snapshot(const std::string& key, int mode, std::initializer_list<Played> notes) {
    KxAnalysisSnapshot s;
    s.sentence = KxSentenceKey{key, mode};
    for (const Played& n : notes) s.notes.setNotesInf(std::uint8_t(n.number), 127, n.length, false, s.notes.noOfNotes());
    return s;
}

std::vector<int> voicing(const KxChord& chord) {
    std::vector<std::shared_ptr<KxNote>> notes;
    chord.componentKxNotes(notes);
    std::vector<int> numbers;
    for (const auto& n : notes) numbers.push_back(n->realNoteNumber());
    return numbers;
}

const KxCandidate* find(const std::vector<std::shared_ptr<KxCandidate>>& list, int row, int column,
                        const std::string& type) {
    for (const auto& c : list)
        if (c->row() == row && c->column() == column && c->chord()->chordType() + c->chord()->tension() == type)
            return c.get();
    return nullptr;
}

class ChordCandidates : public ::testing::Test {
protected:
    KxChordCandidates candidates;
    void build(const std::string& key, int mode) { ASSERT_TRUE(candidates.makeAllCandidates(KxSentenceKey{key, mode})); }
    const KxCandidate& top(int i = 0) { return *candidates.selectedCandidates().at(std::size_t(i)); }
};

}  // namespace

TEST(KxCandidate, EveryCellHasAWeightOfItsOwnAndTheTonicTriadWeighsMost) {
    std::set<int> weights;
    int heaviest = 0;
    for (int row = 1; row <= 12; ++row)
        for (int column = 1; column <= 17; ++column) {
            KxCandidate c;
            c.setRow(row, column);
            weights.insert(c.weight());
            heaviest = std::max(heaviest, c.weight());
        }
    EXPECT_EQ(weights.size(), 204u);
    KxCandidate tonic;
    tonic.setRow(7, 1);
    EXPECT_EQ(tonic.weight(), 257);
    EXPECT_EQ(heaviest, 257);
    KxCandidate outside;
    outside.setRow(13, 1);
    EXPECT_EQ(outside.weight(), 0);
}

TEST(KxCandidate, RecordsTheUpperVoicesAboveTheBass) {
    KxCandidate c;
    // G7(9): the root leaves the upper voices, the ninth A4 sits lowest.
    c.setChord(KxChord::createChordFromMatrixRow(8, "7(9)", "C "));
    ASSERT_EQ(c.noOfNotes(), 4);
    EXPECT_EQ(c.notesDegree(0), 10);  // A
    EXPECT_EQ(c.notesDegree(1), 12);  // B
    EXPECT_EQ(c.notesDegree(2), 3);   // D
    EXPECT_EQ(c.notesDegree(3), 6);   // F
    EXPECT_EQ(c.notesDegree(4), 0);
    EXPECT_EQ(c.notesDegree(-1), 0);
    EXPECT_TRUE(c.isTensionVoice(0));
    EXPECT_FALSE(c.isTensionVoice(1));
}

TEST_F(ChordCandidates, BuildsEveryChordTypeOfEveryCellOnceAndOnlyForANewKeyOrMode) {
    EXPECT_EQ(candidates.listKey(), (KxSentenceKey{"", -1}));
    EXPECT_FALSE(candidates.makeAllCandidates(std::nullopt));
    build("C ", 0);
    auto all = candidates.allCandidates();
    ASSERT_EQ(all.size(), 564u);
    // Row, column and list order; the first string of a column is the plain chord.
    EXPECT_EQ(all[0]->row(), 1);
    EXPECT_EQ(all[0]->chord()->chordNameInKey(), "Gb");
    EXPECT_FALSE(all[0]->isTension());
    EXPECT_TRUE(all[1]->isTension());  // Gb(9)
    EXPECT_EQ(all.back()->row(), 12);
    EXPECT_EQ(all.back()->column(), 17);

    EXPECT_FALSE(candidates.makeAllCandidates(KxSentenceKey{"C ", 0}));
    EXPECT_EQ(candidates.allCandidates()[0], all[0]);
    EXPECT_TRUE(candidates.makeAllCandidates(KxSentenceKey{"C ", 1}));
    EXPECT_TRUE(candidates.makeAllCandidates(KxSentenceKey{"A ", 1}));
    EXPECT_EQ(candidates.allCandidates()[0]->chord()->chordNameInKey(), "D#");
}

TEST_F(ChordCandidates, PlayedTriadInCMajorMakesTheTonicTheVoiceLedCurrentChord) {
    build("C ", 0);
    KxAnalysisSnapshot s = snapshot("C ", 0, {{60, 960}, {64, 960}, {79, 960}});
    auto result = candidates.analyzeChord(s);
    ASSERT_TRUE(result.analyzed);
    ASSERT_TRUE(result.bestChord);
    EXPECT_EQ(top().row(), 7);
    EXPECT_EQ(top().column(), 1);
    EXPECT_EQ(top().weight(), 257);
    EXPECT_EQ(top().fitness(), 1.0f);
    EXPECT_EQ(result.bestChord->chordNameInKey(), "C");
    ASSERT_EQ(candidates.selectedCandidates().size(), 15u);

    KxCandidatesDatasource table(&candidates);
    EXPECT_EQ(table.numberOfRows(), 15);
    EXPECT_EQ(std::get<double>(table.objectValue("fitness", 0)), 100.0);
    EXPECT_EQ(std::get<std::string>(table.objectValue("chord", 0)), "C");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(table.objectValue("fitness", 15)));

    // Smoothing off: the upper voices follow the played notes, G5 on top.
    const std::vector<int> led = voicing(*result.bestChord);
    EXPECT_EQ(led.back(), 79);
    EXPECT_NE(led, voicing(*top().chord()));  // the candidate itself keeps its voicing
    ASSERT_EQ(candidates.inputNotes().size(), 3u);
    EXPECT_EQ(candidates.inputNotes()[0]->realNoteNumber(), 60);  // in the order played

    // Smoothing on: led toward the previous chord instead.
    auto before = KxChord::createChordFromMatrixRow(8, 3, "C ");
    before->setNoteOcts({1, 1, 1, 1, 0, 0});
    s.beforeChord = before;
    s.smoothing = true;
    auto expected = top().chord()->copy();
    expected->smoothingBy(before.get());
    EXPECT_EQ(voicing(*candidates.analyzeChord(s).bestChord), voicing(*expected));
    EXPECT_EQ(candidates.voiceLedChord(top(), true, before.get())->chordNameInKey(), "C");
}

TEST_F(ChordCandidates, ModeDecidesBetweenEqualNotes) {
    struct Case {
        const char* key;
        int mode;
        std::vector<Played> notes;
        std::vector<std::string> best;  // in order
        float fitness;
    } cases[] = {
        // A written melody in C major: A long, C, E and G shorter. C6 and Am7
        // hold all four; the tonic's cell weighs more.
        {"C ", 0, {{69, 1920}, {72, 960}, {76, 480}, {79, 480}}, {"C6", "Am7"}, 1.0f},
        // The same melody in A minor: C6 and Am7 have no function there;
        // FM7(9), the tonic's substitute, holds all four over its own bass.
        {"A ", 1, {{69, 1920}, {72, 960}, {76, 480}, {79, 480}}, {"FM7(9)", "Am"}, 1.0f},
        // Played notes (step input, 960 each): the dominant seventh.
        {"C ", 0, {{55, 960}, {59, 960}, {62, 960}, {65, 960}}, {"G7"}, 1.0f},
        {"A ", 1, {{52, 960}, {56, 960}, {59, 960}, {62, 960}}, {"E7"}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " mode " + std::to_string(c.mode));
        ASSERT_TRUE(candidates.makeAllCandidates(KxSentenceKey{c.key, c.mode}) ||
                    candidates.listKey() == (KxSentenceKey{c.key, c.mode}));
        KxAnalysisSnapshot s;
        s.sentence = KxSentenceKey{c.key, c.mode};
        for (const Played& n : c.notes) s.notes.setNotesInf(std::uint8_t(n.number), 127, n.length, false, s.notes.noOfNotes());
        auto result = candidates.analyzeChord(s);
        for (std::size_t i = 0; i < c.best.size(); ++i)
            EXPECT_EQ(top(int(i)).chord()->chordNameInKey(), c.best[i]) << i;
        EXPECT_FLOAT_EQ(top().fitness(), c.fitness);
        EXPECT_EQ(result.bestChord->chordNameInKey(), c.best[0]);
    }
}

TEST_F(ChordCandidates, ScoringRules) {
    build("C ", 0);
    auto all = candidates.allCandidates();
    auto fitness = [&](std::initializer_list<Played> notes, int row, int column, const std::string& type) {
        candidates.analyzeChord(snapshot("C ", 0, notes));
        const KxCandidate* c = find(all, row, column, type);
        return c ? c->fitness() : -1.0f;
    };
    auto x06 = [](float f) { return float(double(f) * 0.6); };

    // Two notes of one pitch class hit one voice: both lengths count, the voice once.
    EXPECT_EQ(fitness({{60, 960}, {72, 960}, {64, 960}, {67, 960}}, 7, 1, ""), 1.0f);
    // The bass's pitch class counts in the total length only: C(9) has no C
    // above its bass; its lowest upper voice (D) and its tension are missed.
    EXPECT_EQ(fitness({{60, 960}, {64, 960}, {67, 960}}, 7, 1, "(9)"), x06(x06(2.0f / 3.0f * (2.0f / 3.0f))));
    // The lowest upper voice (C) missed.
    EXPECT_EQ(fitness({{64, 960}, {67, 960}}, 7, 1, ""), x06(1.0f * (2.0f / 3.0f)));
    // A tension variant without a tension hit, beside its plain form.
    EXPECT_EQ(fitness({{55, 960}, {59, 960}, {62, 960}, {65, 960}}, 8, 3, "7(9)"), x06(0.75f * 0.75f));
    EXPECT_EQ(fitness({{55, 960}, {59, 960}, {62, 960}, {65, 960}}, 8, 3, "7"), 1.0f);
    // With its ninth played it is not penalised.
    EXPECT_EQ(fitness({{59, 960}, {62, 960}, {65, 960}, {69, 960}}, 8, 3, "7(9)"), 1.0f);
    // A cell with no function in the mode scores half: bII M7 in C major.
    EXPECT_EQ(fitness({{61, 960}, {65, 960}, {68, 960}, {72, 960}}, 2, 5, "M7"), 1.0f);
    EXPECT_EQ(fitness({{61, 960}, {65, 960}, {68, 960}}, 2, 1, ""), 0.5f);
}

TEST_F(ChordCandidates, KeepsFifteenInOneStableOrder) {
    build("C ", 0);
    auto ranked = [&](std::initializer_list<Played> notes) {
        candidates.analyzeChord(snapshot("C ", 0, notes));
        std::vector<int> order;
        for (const auto& c : candidates.allCandidates()) order.push_back(c->buildIndex());
        return order;
    };
    const auto first = ranked({{61, 960}});  // C#: mostly zeros and ties
    ASSERT_EQ(candidates.selectedCandidates().size(), 15u);
    auto all = candidates.allCandidates();
    for (std::size_t i = 1; i < all.size(); ++i) {
        const int order = all[i - 1]->fitnessCompareWithWeight(*all[i]);
        ASSERT_LE(order, 0) << i;
        if (order == 0) {
            EXPECT_LT(all[i - 1]->buildIndex(), all[i]->buildIndex()) << i;
        }
    }
    ranked({{60, 960}, {64, 960}, {67, 960}, {71, 480}});
    EXPECT_EQ(ranked({{61, 960}}), first);  // the same notes, the same order, whatever came before
}

// The ranking by pitch-class masks against the direct scan it replaced:
// random held notes (doubled classes, zero and negative lengths, none at
// all) in several keys and modes, one after the other on two lists, so that
// the order a list carries into the next analysis is compared too.
TEST(ChordCandidateRanking, MatchesTheScanOverRandomNotes) {
    std::mt19937 random(20261217);
    KxChordCandidates fast, scan;
    const KxSentenceKey keys[] = {{"C ", 0}, {"A ", 1}, {"Eb", 0}, {"F#", 1}, {"Bb", 2}};
    for (const KxSentenceKey& key : keys) {
        fast.makeAllCandidates(key);
        scan.makeAllCandidates(key);
        for (int round = 0; round < 150; ++round) {
            KxAnalysisSnapshot s;
            s.sentence = key;
            const int count = round % 25 == 0 ? 0 : int(random() % 13);
            for (int i = 0; i < count; ++i) {
                const int number = 24 + int(random() % 84);
                const int length = round % 7 == 0 ? int(random() % 3) - 1 : 60 * int(random() % 64);
                s.notes.setNotesInf(std::uint8_t(number), 100, length, false, i);
            }
            SCOPED_TRACE(key.key + std::to_string(key.keyMode) + " round " + std::to_string(round));
            const auto a = fast.analyzeChord(s);
            const auto b = scan.analyzeChordByScan(s);
            const auto listA = fast.allCandidates(), listB = scan.allCandidates();
            ASSERT_EQ(listA.size(), listB.size());
            for (std::size_t i = 0; i < listA.size(); ++i) {
                ASSERT_EQ(listA[i]->buildIndex(), listB[i]->buildIndex()) << i;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(listA[i]->fitness()),
                          std::bit_cast<std::uint32_t>(listB[i]->fitness())) << i;
            }
            ASSERT_EQ(fast.selectedCandidates().size(), scan.selectedCandidates().size());
            ASSERT_EQ(bool(a.bestChord), bool(b.bestChord));
            if (a.bestChord) {
                ASSERT_EQ(voicing(*a.bestChord), voicing(*b.bestChord));
            }
        }
    }
}

TEST_F(ChordCandidates, LengthsThatSumToZeroCountAlike) {
    build("C ", 0);
    candidates.analyzeChord(snapshot("C ", 0, {{60, 0}, {64, 0}, {67, -5}}));
    for (const auto& c : candidates.allCandidates()) ASSERT_TRUE(std::isfinite(c->fitness()));
    EXPECT_EQ(top().chord()->chordNameInKey(), "C");
    EXPECT_EQ(top().fitness(), 1.0f);
}

TEST_F(ChordCandidates, NoNotesNoSentenceOrNoListLeaveNoBestChord) {
    KxAnalysisSnapshot none = snapshot("C ", 0, {{60, 960}});
    none.sentence.reset();
    EXPECT_FALSE(candidates.analyzeChord(none).analyzed);

    // No list built yet: nothing is kept.
    auto empty = candidates.analyzeChord(snapshot("C ", 0, {{60, 960}}));
    EXPECT_TRUE(empty.analyzed);
    EXPECT_FALSE(empty.bestChord);

    build("C ", 0);
    candidates.analyzeChord(snapshot("C ", 0, {{60, 960}}));
    ASSERT_FALSE(candidates.selectedCandidates().empty());
    auto silent = candidates.analyzeChord(snapshot("C ", 0, {}));
    EXPECT_TRUE(silent.analyzed);
    EXPECT_FALSE(silent.bestChord);
    EXPECT_TRUE(candidates.selectedCandidates().empty());
    EXPECT_TRUE(candidates.inputNotes().empty());
}

// A candidate thread started for the key before may run late and put back
// that key's list just before the palette analyses in the new key.
TEST_F(ChordCandidates, TheAnalysisInItsKeyRanksAgainstThatKeysListWhateverWasBuiltBefore) {
    const KxAnalysisSnapshot inA = snapshot("A ", 1, {{64, 960}, {68, 960}, {71, 960}, {74, 960}});
    for (const char* before : {"none", "C "}) {
        SCOPED_TRACE(before);
        if (before != std::string("none")) build(before, 0);
        const auto result = candidates.analyzeChordInItsKey(inA);
        ASSERT_TRUE(result.bestChord);
        EXPECT_EQ(result.bestChord->chordNameInKey(), "E7");
        EXPECT_EQ(candidates.listKey(), (KxSentenceKey{"A ", 1}));
    }
}

TEST(ChordCandidateThread, BuildsOffTheMainThreadAndReportsThroughIt) {
    vd::QueueDispatcher queue;
    vd::MainThread::setDispatcher(&queue);
    int reports = 0;
    {
        KxChordCandidates candidates;
        candidates.startMakeAllCandidates(std::nullopt, [&] { ++reports; });
        candidates.startMakeAllCandidates(KxSentenceKey{"G ", 0}, [&] { ++reports; });
        candidates.startMakeAllCandidates(KxSentenceKey{"G ", 0}, [&] { ++reports; });
        // An analysis meanwhile waits for a running build and never sees half a list.
        for (int i = 0; i < 20; ++i) {
            candidates.analyzeChord(snapshot("G ", 0, {{67, 960}, {71, 960}, {74, 960}}));
            const std::size_t kept = candidates.selectedCandidates().size();
            ASSERT_TRUE(kept == 0 || kept == 15);
        }
        candidates.waitForCandidateThreads();
        EXPECT_EQ(reports, 0);  // nothing runs on the main thread until it drains
        EXPECT_EQ(queue.drain(), 1);  // the second build of "G " found the list current
        EXPECT_EQ(reports, 1);
        EXPECT_EQ(candidates.allCandidates().size(), 564u);

        // Gone before its report arrives: the report does nothing.
        candidates.startMakeAllCandidates(KxSentenceKey{"D ", 1}, [&] { ++reports; });
    }
    queue.drain();
    EXPECT_EQ(reports, 1);
    vd::MainThread::setDispatcher(nullptr);
}
