#include "palette/KxChordCandidates.h"

#include <algorithm>
#include <array>

#include "platform/MainThread.h"
#include "theory/KxChord.h"
#include "theory/KxNote.h"

namespace {

constexpr int kMatrixRows = 12;
constexpr int kMatrixColumns = 17;

// The ranking's total order: the comparison of fitness and weight, then the
// build order, so that equal scores always come out the same way.
bool ranksBefore(const std::shared_ptr<KxCandidate>& a, const std::shared_ptr<KxCandidate>& b) {
    const int order = a->fitnessCompareWithWeight(*b);
    if (order != 0) return order < 0;
    return a->buildIndex() < b->buildIndex();
}

}  // namespace

KxChordCandidates::KxChordCandidates() = default;

KxChordCandidates::~KxChordCandidates() {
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

void KxChordCandidates::reapFinishedThreads() {
    auto done = std::partition(_workers.begin(), _workers.end(), [](const Worker& w) { return !w.finished->load(); });
    for (auto it = done; it != _workers.end(); ++it) it->thread.join();
    _workers.erase(done, _workers.end());
}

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
    if (sentence->key == _curKey && sentence->keyMode == _curKeyMode) return false;

    _allCandidates.clear();
    _curKey = sentence->key;
    _curKeyMode = sentence->keyMode;
    for (int row = 1; row <= kMatrixRows; ++row)
        for (int column = 1; column <= kMatrixColumns; ++column) {
            const std::vector<std::string>& types = KxChord::tensionTypesOfMatrxColumn(column);
            for (std::size_t i = 0; i < types.size(); ++i) {
                auto candidate = std::make_shared<KxCandidate>();
                candidate->setRow(row, column);
                candidate->setChord(KxChord::createChordFromMatrixRow(row, types[i], _curKey));
                candidate->setTension(i > 0);
                candidate->setBuildIndex(int(_allCandidates.size()));
                _allCandidates.push_back(std::move(candidate));
            }
        }
    return true;
}

KxChordCandidates::AnalysisResult KxChordCandidates::analyzeChord(const KxAnalysisSnapshot& snapshot) {
    AnalysisResult result;
    if (!snapshot.sentence) return result;
    result.analyzed = true;
    const KxNotesForAnalyze& notes = snapshot.notes;
    const int count = notes.noOfNotes();
    const int mode = snapshot.sentence->keyMode;
    const std::string& key = snapshot.sentence->key;

    {
        std::lock_guard build(_makeAllCandidatesLock);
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
        if (total == 0) {
            for (int i = 0; i < count; ++i) length[std::size_t(i)] = 1;
            total = count;
        }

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
                if (!hit[std::size_t(k)]) ++matchedVoices;
                matchedLength += length[std::size_t(i)];
                if (candidate->isTensionVoice(k)) tensionHit = true;
                hit[std::size_t(k)] = true;
                if (k == 0) lowestHit = true;
            }
            float fitness = 0;
            if (total > 0 && voices > 0)
                fitness = float(matchedLength) / float(total) * (float(matchedVoices) / float(voices));
            if (candidate->isTension() && !tensionHit) fitness = float(double(fitness) * 0.6);
            if (!lowestHit) fitness = float(double(fitness) * 0.6);
            if (!KxChord::isFunctionalFromMatorixRow(candidate->row(), candidate->column(), mode, key))
                fitness = fitness * 0.5f;
            candidate->setFitness(fitness);
        }

        _selectedCandidates.clear();
        if (count > 0 && !_allCandidates.empty()) {
            std::sort(_allCandidates.begin(), _allCandidates.end(), ranksBefore);
            const std::size_t kept = std::min<std::size_t>(kKept, _allCandidates.size());
            _selectedCandidates.assign(_allCandidates.begin(), _allCandidates.begin() + std::ptrdiff_t(kept));
            result.bestChord = _allCandidates.front()->chord()->copy();
        }
    }

    if (result.bestChord) leadChord(*result.bestChord, snapshot.smoothing, snapshot.beforeChord.get());
    return result;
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
    return _allCandidates;
}
