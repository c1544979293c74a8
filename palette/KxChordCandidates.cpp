/*
 * Builds the candidate list for a key, ranks it against a snapshot's notes and hands out a
 * voice-led copy of the winner. A build appends each candidate together with a compact scoring
 * record, and the build index ties the two together once ranking has moved the candidates about.
 * An analysis holds the build lock from the optional build through the ranking, then leads the
 * best chord after the locks are released. Worker threads are tracked under a lock of their own.
 */
#include "palette/KxChordCandidates.h"

#include <algorithm>
#include <array>
#include <bit>

#include "platform/MainThread.h"
#include "theory/KxChord.h"
#include "theory/KxNote.h"

namespace {

constexpr int kMatrixRows = 12;
constexpr int kMatrixColumns = 17;

// The ranking's total order: the comparison of fitness and weight, then the
// build order, so that equal scores always come out the same way.
float fitnessOf(int matchedLength, int total, int matchedVoices, int voices, bool missedTension, bool missedLowest,
                bool withoutFunction) {
    // With 3 of 4 length units and 2 of 4 voices matched the base is 0.75 × 0.5 = 0.375; a missed
    // tension makes it about 0.225, a missed lowest voice as well about 0.135. Both rankings score
    // here with the same steps, so their roundings agree.
    float fitness = 0;
    if (total > 0 && voices > 0) fitness = float(matchedLength) / float(total) * (float(matchedVoices) / float(voices));
    if (missedTension) fitness = float(double(fitness) * 0.6);
    if (missedLowest) fitness = float(double(fitness) * 0.6);
    if (withoutFunction) fitness = fitness * 0.5f;
    // Every factor is 0 or more; a 0 is made +0 so that a score's bits order as its value.
    return fitness == 0 ? 0.0f : fitness;
}

// Build indexes are unique within a list, so no two candidates tie and std::sort, which is not
// stable, still has just one possible result.
bool ranksBefore(const std::shared_ptr<KxCandidate>& a, const std::shared_ptr<KxCandidate>& b) {
    const int order = a->fitnessCompareWithWeight(*b);
    if (order != 0) return order < 0;
    return a->buildIndex() < b->buildIndex();
}

}  // namespace

// When two voices share a degree, say voices 0 and 3 on degree 5 with voice 3 a tension and voice
// 0 not, voice 3 sets tension bit 5 and voice 0 clears it, matching the scan, which stops at voice
// 0.
KxChordCandidates::Scoring KxChordCandidates::scoringOf(const KxCandidate& candidate) {
    Scoring s;
    s.voices = std::uint8_t(candidate.noOfNotes());
    for (int k = candidate.noOfNotes() - 1; k >= 0; --k) {
        // From the top down, so that the lowest voice of a class decides.
        const unsigned bit = 1u << candidate.notesDegree(k);
        s.degrees |= std::uint16_t(bit);
        if (candidate.isTensionVoice(k))
            s.tensionDegrees |= std::uint16_t(bit);
        else
            s.tensionDegrees &= std::uint16_t(~bit);
    }
    // Bit 0 never sounds: a candidate without voices misses its lowest.
    s.lowestDegree = candidate.noOfNotes() > 0 ? candidate.notesDegree(0) : 0;
    s.isTension = candidate.isTension();
    s.cell = std::uint8_t((candidate.row() - 1) * kMatrixColumns + candidate.column() - 1);
    s.weight = candidate.weight();
    return s;
}

KxChordCandidates::KxChordCandidates() = default;

KxChordCandidates::~KxChordCandidates() {
    // The threads work on this object, so they must end before its members go. Reports still
    // queued for the main thread then find _alive expired and do nothing; this relies on
    // destruction on the main thread too.
    waitForCandidateThreads();
    _alive.reset();
}

void KxChordCandidates::startMakeAllCandidates(std::optional<KxSentenceKey> sentence, std::function<void()> rebuilt) {
    if (!sentence) return;
    std::lock_guard workers(_workersLock);
    reapFinishedThreads();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<int> alive = _alive;
    std::thread thread([this, sentence = std::move(sentence), rebuilt = std::move(rebuilt), finished, alive] {
        const bool didRebuild = makeAllCandidates(sentence);
        if (didRebuild && rebuilt)
            vd::MainThread::runOnMain([alive, rebuilt] {
                if (!alive.expired()) rebuilt();
            });
        finished->store(true);
    });
    _workers.push_back({std::move(thread), std::move(finished)});
}

// The caller holds _workersLock. Running threads are moved to the front and the rest joined before
// the erase, since destroying a std::thread that is still joinable ends the program.
void KxChordCandidates::reapFinishedThreads() {
    auto done = std::partition(_workers.begin(), _workers.end(), [](const Worker& w) { return !w.finished->load(); });
    for (auto it = done; it != _workers.end(); ++it) it->thread.join();
    _workers.erase(done, _workers.end());
}

// Takes the workers out under the lock and joins them outside it, so that another start need not
// wait for these builds; threads started after the swap are not joined here.
void KxChordCandidates::waitForCandidateThreads() {
    std::vector<Worker> workers;
    {
        std::lock_guard lock(_workersLock);
        workers.swap(_workers);
    }
    for (Worker& w : workers) w.thread.join();
}

bool KxChordCandidates::makeAllCandidates(const std::optional<KxSentenceKey>& sentence) {
    if (!sentence) return false;
    std::lock_guard build(_makeAllCandidatesLock);
    return buildHoldingLock(*sentence);
}

bool KxChordCandidates::buildHoldingLock(const KxSentenceKey& sentence) {
    // Before the first build the stored mode is -1, so a sentence of mode 0 or 1 gets past this
    // test even with an empty key.
    if (sentence.key == _curKey && sentence.keyMode == _curKeyMode) return false;

    _allCandidates.clear();
    _scoring.clear();
    _curKey = sentence.key;
    _curKeyMode = sentence.keyMode;
    for (int row = 1; row <= kMatrixRows; ++row)
        for (int column = 1; column <= kMatrixColumns; ++column) {
            const std::vector<std::string>& types = KxChord::tensionTypesOfMatrxColumn(column);
            for (std::size_t i = 0; i < types.size(); ++i) {
                auto candidate = std::make_shared<KxCandidate>();
                candidate->setRow(row, column);
                candidate->setChord(KxChord::createChordFromMatrixRow(row, types[i], _curKey));
                candidate->setTension(i > 0);
                // Taken before either append, so the index is the candidate's place in _scoring
                // for as long as this list lives.
                candidate->setBuildIndex(int(_allCandidates.size()));
                _scoring.push_back(scoringOf(*candidate));
                _allCandidates.push_back(std::move(candidate));
            }
        }
    return true;
}

// Ranks the list as it stands, even one built for another key; the snapshot's key and mode then
// decide just which cells count as functional.
KxChordCandidates::AnalysisResult KxChordCandidates::analyzeChord(const KxAnalysisSnapshot& snapshot) {
    return analyze(snapshot, false, false);
}

KxChordCandidates::AnalysisResult KxChordCandidates::analyzeChordInItsKey(const KxAnalysisSnapshot& snapshot) {
    return analyze(snapshot, false, true);
}

KxChordCandidates::AnalysisResult KxChordCandidates::analyzeChordByScan(const KxAnalysisSnapshot& snapshot) {
    return analyze(snapshot, true, false);
}

KxChordCandidates::AnalysisResult KxChordCandidates::analyze(const KxAnalysisSnapshot& snapshot, bool byScan,
                                                             bool buildForItsKey) {
    AnalysisResult result;
    if (!snapshot.sentence) return result;
    result.analyzed = true;
    const KxNotesForAnalyze& notes = snapshot.notes;
    const int count = notes.noOfNotes();
    const int mode = snapshot.sentence->keyMode;
    const std::string& key = snapshot.sentence->key;

    {
        std::lock_guard build(_makeAllCandidatesLock);
        if (buildForItsKey) buildHoldingLock(*snapshot.sentence);
        // Taken after any build, so a table that draws under analyzeLock() is not held up while
        // the list is made.
        std::lock_guard analyze(_analyzeLock);

        _inputNotes.clear();
        for (int i = 0; i < count; ++i)
            _inputNotes.push_back(std::make_shared<KxNote>(int(notes.noteNoAtIndex(i)), 127, KxNote::kPlain));

        // Neither maker of the notes stores a length of 0 or less; should
        // one arrive anyway, it counts as no time, and notes that all lack a
        // length count alike rather than give 0 / 0.
        std::array<int, KxNotesForAnalyze::kCapacity> length{};
        int total = 0;
        for (int i = 0; i < count; ++i) total += length[std::size_t(i)] = std::max(0, int(notes.noteLenghAtIndex(i)));
        // Lengths 480, 240 and -5 count as 480, 240 and 0, total 720; three lengths of 0 become 1,
        // 1 and 1, total 3. With no notes the total stays 0 and fitnessOf gives 0.
        if (total == 0) {
            for (int i = 0; i < count; ++i) length[std::size_t(i)] = 1;
            total = count;
        }

        if (byScan)
            rankByScan(notes, length.data(), total, mode, key);
        else
            rankByDegrees(notes, length.data(), total, mode, key);

        _selectedCandidates.clear();
        if (count > 0 && !_allCandidates.empty()) {
            const std::size_t kept = std::min<std::size_t>(kKept, _allCandidates.size());
            _selectedCandidates.assign(_allCandidates.begin(), _allCandidates.begin() + std::ptrdiff_t(kept));
            result.bestChord = _allCandidates.front()->chord()->copy();
        }
    }

    // Outside both locks: it needs the copy, the snapshot and _inputNotes, which the main thread
    // owns, so a waiting build can go on.
    if (result.bestChord) leadChord(*result.bestChord, snapshot.smoothing, snapshot.beforeChord.get());
    return result;
}

void KxChordCandidates::rankByScan(const KxNotesForAnalyze& notes, const int* length, int total, int mode,
                                   const std::string& key) {
    const int count = notes.noOfNotes();
    for (const std::shared_ptr<KxCandidate>& candidate : _allCandidates) {
        const int voices = candidate->noOfNotes();
        std::array<bool, KxCandidate::kVoices> hit{};
        int matchedLength = 0;
        int matchedVoices = 0;
        bool tensionHit = false;
        bool lowestHit = false;
        for (int i = 0; i < count; ++i) {
            const std::uint8_t degree = notes.degreeAtIndex(i);
            int k = 0;
            while (k < voices && candidate->notesDegree(k) != degree) ++k;
            if (k == voices) continue;
            // A repeated note adds its length again but no voice: degrees 1, 1 and 5 of length 1
            // against voices 1, 5 and 8 match 3 of 3 length units but 2 of 3 voices, a fitness of
            // about 0.67 before penalties.
            if (!hit[std::size_t(k)]) ++matchedVoices;
            matchedLength += length[i];
            if (candidate->isTensionVoice(k)) tensionHit = true;
            hit[std::size_t(k)] = true;
            if (k == 0) lowestHit = true;
        }
        const bool functional = KxChord::isFunctionalFromMatorixRow(candidate->row(), candidate->column(), mode, key);
        candidate->setFitness(fitnessOf(matchedLength, total, matchedVoices, voices, candidate->isTension() && !tensionHit,
                                        !lowestHit, !functional));
    }
    if (count > 0) std::sort(_allCandidates.begin(), _allCandidates.end(), ranksBefore);
}

// The scan's rule restated by pitch class: a note hits the first voice of its
// pitch class, so what a candidate scores depends only on which classes sound
// and for how long. The classes become bits, each candidate's score a few
// mask operations, and the ranking a sort of plain keys.
void KxChordCandidates::rankByDegrees(const KxNotesForAnalyze& notes, const int* length, int total, int mode,
                                      const std::string& key) {
    const int count = notes.noOfNotes();
    std::array<int, 13> lengthOfDegree{};
    unsigned sounding = 0;
    for (int i = 0; i < count; ++i) {
        const int degree = notes.degreeAtIndex(i);
        // The note's length is still part of total, so it lowers the score as a miss does in the
        // scan.
        if (degree < 1 || degree > 12) continue;  // no voice has such a class
        sounding |= 1u << degree;
        lengthOfDegree[std::size_t(degree)] += length[i];
    }
    std::array<bool, kMatrixRows * kMatrixColumns> functional{};
    for (int row = 1; row <= kMatrixRows; ++row)
        for (int column = 1; column <= kMatrixColumns; ++column)
            functional[std::size_t((row - 1) * kMatrixColumns + column - 1)] =
                KxChord::isFunctionalFromMatorixRow(row, column, mode, key);

    const std::size_t n = _scoring.size();
    _fitnessScratch.resize(n);
    _keyScratch.resize(n);
    for (std::size_t b = 0; b < n; ++b) {
        const Scoring& s = _scoring[b];
        const unsigned matched = sounding & s.degrees;
        int matchedLength = 0;
        // Each pass takes the lowest set bit and clears it: with bits 1 and 5 set it adds the
        // lengths of degrees 1 and 5.
        for (unsigned bits = matched; bits != 0; bits &= bits - 1)
            matchedLength += lengthOfDegree[std::size_t(std::countr_zero(bits))];
        const float fitness = fitnessOf(matchedLength, total, std::popcount(matched), s.voices,
                                        s.isTension && (matched & s.tensionDegrees) == 0,
                                        (sounding & (1u << s.lowestDegree)) == 0,
                                        !functional[s.cell]);
        _fitnessScratch[b] = fitness;
        // Fitness is never negative (nor -0: see fitnessOf), so its bits
        // order as the values do.
        _keyScratch[b] = {~std::bit_cast<std::uint32_t>(fitness), -s.weight, int(b)};
    }

    if (count == 0) {
        // Nothing to rank: the list keeps its order, as the scan leaves it.
        for (const std::shared_ptr<KxCandidate>& c : _allCandidates)
            c->setFitness(_fitnessScratch[std::size_t(c->buildIndex())]);
        return;
    }
    // Ascending order puts the best first because the fitness bits are inverted: 1.0 becomes
    // 0xC07FFFFF and 0.5 becomes 0xC0FFFFFF, the larger key.
    std::sort(_keyScratch.begin(), _keyScratch.end());
    std::vector<int>& rankOf = _rankScratch;
    rankOf.resize(n);
    // Inverts the sorted order: build indexes 2, 0, 1 in the keys give rankOf[2] = 0, rankOf[0] =
    // 1 and rankOf[1] = 2.
    for (std::size_t r = 0; r < n; ++r) rankOf[std::size_t(_keyScratch[r].buildIndex)] = int(r);
    std::vector<std::shared_ptr<KxCandidate>> ranked(n);
    // Moving leaves null pointers behind, but the ranks are a permutation, so every slot of ranked
    // is filled before the swap.
    for (std::shared_ptr<KxCandidate>& c : _allCandidates) {
        const auto b = std::size_t(c->buildIndex());
        c->setFitness(_fitnessScratch[b]);
        ranked[std::size_t(rankOf[b])] = std::move(c);
    }
    _allCandidates.swap(ranked);
}

std::shared_ptr<KxChord> KxChordCandidates::voiceLedChord(const KxCandidate& candidate, bool smoothing,
                                                          const KxChord* beforeChord) const {
    if (!candidate.chord()) return nullptr;
    auto chord = candidate.chord()->copy();
    leadChord(*chord, smoothing, beforeChord);
    return chord;
}

void KxChordCandidates::leadChord(KxChord& chord, bool smoothing, const KxChord* beforeChord) const {
    if (smoothing) {
        chord.smoothingBy(beforeChord);
        return;
    }
    // The lead sorts what it is given; the notes of the analysis keep their order.
    std::vector<std::shared_ptr<KxNote>> notes = _inputNotes;
    chord.smoothingByNotesArray(&notes);
}

KxSentenceKey KxChordCandidates::listKey() const {
    std::lock_guard build(_makeAllCandidatesLock);
    return {_curKey, _curKeyMode};
}

std::vector<std::shared_ptr<KxCandidate>> KxChordCandidates::allCandidates() const {
    std::lock_guard build(_makeAllCandidatesLock);
    // The vector is copied under the lock, but the candidates stay shared, and a later ranking
    // changes their fitness.
    return _allCandidates;
}
