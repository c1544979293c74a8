#pragma once
// The chord palette's candidates: one for each chord-type string of each cell
// of the chord matrix in one key and mode (564 in all), the scoring of all of
// them against notes, and the kept list of the fifteen best.
//
// Threads. A build runs on a candidate thread of its own and holds
// _makeAllCandidatesLock from the key comparison to the last append, so
// concurrent builds run one after the other and a later one finds the list
// current. An analysis runs on the main thread and takes
// _makeAllCandidatesLock, then _analyzeLock (never the reverse), so it waits
// for a running build and always works on a complete list. A thread started
// for an earlier key may run late, after the key changed, and put back that
// key's list: the palette's analysis checks the list's key under the same
// hold of the lock as it ranks. The kept list and
// the notes of the last analysis belong to the main thread. A candidate thread
// never waits for the main thread: it hands its report over with
// vd::MainThread::runOnMain.

#include <atomic>
#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "palette/KxCandidate.h"
#include "palette/KxCandidateSnapshot.h"

class KxChord;
class KxNote;

class KxChordCandidates {
public:
    static constexpr int kKept = 15;

    struct AnalysisResult {
        // False when there was no sentence: nothing changed.
        bool analyzed = false;
        // A copy of the best candidate's chord, voice-led; null with no notes
        // or no candidates (the current chord then becomes none).
        std::shared_ptr<KxChord> bestChord;
    };

    KxChordCandidates();
    // Joins every candidate thread still running.
    ~KxChordCandidates();
    KxChordCandidates(const KxChordCandidates&) = delete;
    KxChordCandidates& operator=(const KxChordCandidates&) = delete;

    // Main thread: starts a candidate thread on makeAllCandidates. Without a
    // sentence no thread starts. When the thread has rebuilt the list,
    // `rebuilt` runs on the main thread (not after this object is gone).
    void startMakeAllCandidates(std::optional<KxSentenceKey> sentence, std::function<void()> rebuilt = {});
    // Joins the candidate threads started so far.
    void waitForCandidateThreads();

    // Builds the list for a key and mode unless it already belongs to them;
    // true when it was rebuilt. Any thread.
    bool makeAllCandidates(const std::optional<KxSentenceKey>& sentence);

    // Main thread: scores every candidate against the snapshot's notes, keeps
    // the fifteen best and voice-leads a copy of the best chord.
    AnalysisResult analyzeChord(const KxAnalysisSnapshot& snapshot);
    // The same, against the list of the snapshot's own key and mode, built
    // first when the list belongs to another or to none.
    AnalysisResult analyzeChordInItsKey(const KxAnalysisSnapshot& snapshot);
    // The same analysis by the direct rule: every note looked up among every
    // candidate's voices, the list sorted by comparing candidates. Slower;
    // kept as the reference that analyzeChord is checked and measured against.
    AnalysisResult analyzeChordByScan(const KxAnalysisSnapshot& snapshot);

    // A copy of a kept candidate's chord, voice-led as the best chord is:
    // toward the previous chord with smoothing on, else toward the notes of
    // the last analysis (used when a candidate row is clicked).
    std::shared_ptr<KxChord> voiceLedChord(const KxCandidate& candidate, bool smoothing,
                                           const KxChord* beforeChord) const;

    // Main thread.
    const std::vector<std::shared_ptr<KxCandidate>>& selectedCandidates() const { return _selectedCandidates; }
    const std::vector<std::shared_ptr<KxNote>>& inputNotes() const { return _inputNotes; }
    // Held while the candidate table draws its rows.
    std::mutex& analyzeLock() { return _analyzeLock; }

    // The key and mode of the list ("" and -1 before the first build), and
    // the list itself; for tests and the benchmark, under the build lock.
    KxSentenceKey listKey() const;
    std::vector<std::shared_ptr<KxCandidate>> allCandidates() const;

private:
    // What the scoring reads of a candidate, by build index: the pitch
    // classes of its voices as bits (bit d for degree d, 1 to 12), those
    // whose first voice is a tension, and the degree of its lowest voice.
    struct Scoring {
        std::uint16_t degrees = 0;
        std::uint16_t tensionDegrees = 0;
        std::uint8_t lowestDegree = 0;
        std::uint8_t voices = 0;
        bool isTension = false;
        std::uint8_t cell = 0;  // (row - 1) x 17 + column - 1
        int weight = 0;
    };

    // The ranking's order as plain values: higher fitness (its bits
    // inverted), then higher weight, then the build order.
    struct RankKey {
        std::uint32_t fitnessBits;
        int negativeWeight;
        int buildIndex;
        auto operator<=>(const RankKey&) const = default;
    };

    static Scoring scoringOf(const KxCandidate& candidate);
    AnalysisResult analyze(const KxAnalysisSnapshot& snapshot, bool byScan, bool buildForItsKey);
    // makeAllCandidates with _makeAllCandidatesLock held.
    bool buildHoldingLock(const KxSentenceKey& sentence);
    void rankByScan(const KxNotesForAnalyze& notes, const int* length, int total, int mode, const std::string& key);
    void rankByDegrees(const KxNotesForAnalyze& notes, const int* length, int total, int mode, const std::string& key);
    void leadChord(KxChord& chord, bool smoothing, const KxChord* beforeChord) const;
    void reapFinishedThreads();

    mutable std::mutex _makeAllCandidatesLock;
    std::mutex _analyzeLock;
    std::vector<std::shared_ptr<KxCandidate>> _allCandidates;
    std::vector<Scoring> _scoring;
    // Reused by each ranking, so that it allocates nothing but the new order.
    std::vector<float> _fitnessScratch;
    std::vector<RankKey> _keyScratch;
    std::vector<int> _rankScratch;
    std::vector<std::shared_ptr<KxCandidate>> _selectedCandidates;
    std::vector<std::shared_ptr<KxNote>> _inputNotes;
    std::string _curKey;
    int _curKeyMode = -1;

    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::mutex _workersLock;
    std::vector<Worker> _workers;
    // Reports queued for the main thread check this before touching anything.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};
