/*
 * Keeps a song's sentences and performance order and runs changes to them as commands. The
 * outermost command on a song holds notifications and takes the model lock; nested ones only
 * count, so a method can call other commands freely. List edits register their inverse with the
 * undo manager, whose steps are run as commands too. Long work, such as decoding an archive or
 * joining the performance order into one sentence, is done on objects not yet listed, before the
 * command that swaps or lists them.
 */
#include "model/KxSong.h"

#include <algorithm>
#include <climits>
#include <unordered_set>

#include "model/DocumentArchive.h"
#include "model/KxChordContainer.h"
#include "model/KxLilyConfig.h"
#include "model/KxNoteContainer.h"
#include "model/KxPerformance.h"
#include "model/KxPrintInfo.h"
#include "model/KxSentence.h"
#include "model/KxSentenceEditorProtocol.h"
#include "model/KxTrack.h"
#include "model/KxWindowInfo.h"
#include "model/ModelNotifications.h"
#include "platform/NotificationCenter.h"

namespace {

constexpr int kChordNotesView = 1;

// Commands open on the main thread, over all songs.
int gOpenCommands = 0;

template <class T>
bool lists(const std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Inserts directly before the destination; at the end without one or when
// it is not listed.
template <class T>
void insertBefore(std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& item,
                  const std::shared_ptr<T>& destination) {
    auto at = destination ? std::find(list.begin(), list.end(), destination) : list.end();
    list.insert(at, item);
}

// A function-local static is built on first use, so no initialization order between source files
// matters. One observer serves all songs.
std::function<void(std::chrono::nanoseconds)>& holdObserver() {
    static std::function<void(std::chrono::nanoseconds)> observer;
    return observer;
}

std::function<std::string(int)>& sentenceNamer() {
    static std::function<std::string(int)> namer;
    return namer;
}

}  // namespace

// ---- Commands and the lock ----

KxSong::Command::Command(KxSong* song) : _song(song) {
    // A null song makes the whole command a no-op; the destructor tests the same pointer, so the
    // counts stay balanced.
    if (!_song) return;
    // Only the step from 0 to 1 holds posts and locks. Posts are held before the lock is taken and
    // released after it is given up, so that observers do not run under the lock.
    if (_song->_commandDepth++ == 0) {
        vd::NotificationCenter::defaultCenter().holdPosts();
#ifndef VERDANTO_SONG_UNLOCKED
        _song->_modelLock.lockForCommand();
#endif
        // Started once the lock is held, so the reported time leaves out the wait for it.
        _song->_holdStart = std::chrono::steady_clock::now();
    }
    ++gOpenCommands;
}

KxSong::Command::~Command() {
    if (!_song) return;
    // Lowered before the posts are released, so an observer that asks isCommandRunning() then gets
    // false unless another command is still open.
    --gOpenCommands;
    if (--_song->_commandDepth == 0) {
        // Measured before the unlock and the release of posts, so the time spent in notification
        // observers is not counted.
        const auto held = std::chrono::steady_clock::now() - _song->_holdStart;
#ifndef VERDANTO_SONG_UNLOCKED
        _song->_modelLock.unlock();
#endif
        vd::NotificationCenter::defaultCenter().releasePosts();
        if (auto& observer = holdObserver()) observer(std::chrono::duration_cast<std::chrono::nanoseconds>(held));
    }
}

bool KxSong::isCommandRunning() { return gOpenCommands > 0; }

void KxSong::setHoldObserver(std::function<void(std::chrono::nanoseconds)> observer) {
    holdObserver() = std::move(observer);
}

// Without a document the song acts as its own; without an undo manager it creates and owns one.
// _undo reads _ownUndo, so _ownUndo must stay declared before it.
KxSong::KxSong(KxDocumentProtocol* document, vd::UndoManager* undoManager)
    : _document(document ? document : this),
      _ownUndo(undoManager ? nullptr : std::make_unique<vd::UndoManager>()),
      _undo(undoManager ? undoManager : _ownUndo.get()),
      _windowInfo(std::make_shared<KxWindowInfo>()),
      _printInfo(std::make_shared<KxPrintInfo>()) {
    registerDocumentArchiveClasses();
    _sentences.reserve(kReservedEntries);
    _performanceOrder.reserve(kReservedEntries);
    // Stored at once, so that midiInfo has a value before any archive is loaded.
    _midiInfo.store(std::make_shared<KxMidiInfo>());
    // Undo and redo change the model like any command.
    _undo->setStepRunner([this](const std::function<void()>& step) { performCommand(step); });
}

KxSong::~KxSong() {
    // The runner captures this, and an undo manager passed in from outside can outlive the song.
    _undo->setStepRunner(nullptr);
    // Sentences that outlive the song (a player's list holds them) must not
    // reach back into it.
    for (const auto& s : _sentences)
        if (s->document() == _document) s->setDocument(nullptr);
}

KxSentenceEditorProtocol* KxSong::sentenceEditor() const {
    // The test stops a song that is its own document from asking itself again without end.
    return _document == this ? _editor : _document->sentenceEditor();
}

template <class F>
void KxSong::registerUndo(F&& action) {
    _undo->registerUndo(this, std::forward<F>(action));
}

void KxSong::postListChange(const void* object) {
    vd::NotificationCenter::defaultCenter().post(kSentenceDidChangeForControllerNotification, object);
}

void KxSong::postPerformanceOrderChange() {
    vd::NotificationCenter::defaultCenter().post(kPerformanceOrderDidChangeNotification, this);
}

void KxSong::adopt(KxSentence& sentence) const { sentence.setDocument(_document); }

// ---- Names ----

std::string KxSong::sentenceNameForNumber(int number) {
    // An installed namer replaces the built-in form, which gives "Sentence 3" for number 3.
    if (auto& namer = sentenceNamer()) return namer(number);
    return "Sentence " + std::to_string(number);
}

void KxSong::setSentenceNamer(std::function<std::string(int)> namer) { sentenceNamer() = std::move(namer); }

// ---- Contents ----

void KxSong::setSentences(SentenceList sentences) {
    // Replaces only the list: no undo step, no post, and the document pointers of the sentences
    // stay as they are.
    Command command(this);
    _sentences = std::move(sentences);
}

void KxSong::setPerformanceOrder(PerformanceList performanceOrder) {
    Command command(this);
    _performanceOrder = std::move(performanceOrder);
    postPerformanceOrderChange();
}

void KxSong::setLilyConfigs(LilyConfigList configs) {
    Command command(this);
    // The old list is captured before the move below. Undo calls this setter again, which
    // registers the way back as redo.
    registerUndo([this, old = _lilyConfigs] { setLilyConfigs(old); });
    _lilyConfigs = std::move(configs);
}

void KxSong::setWindowInfo(std::shared_ptr<KxWindowInfo> info) {
    // Null is ignored, so the object made in the constructor is only ever replaced by another one.
    if (info) _windowInfo = std::move(info);
}

void KxSong::setPrintInfo(std::shared_ptr<KxPrintInfo> info) {
    if (info) _printInfo = std::move(info);
}

void KxSong::setMidiInfo(std::shared_ptr<KxMidiInfo> info) {
    if (!info) return;
    Command command(this);
    registerUndo([this, old = _midiInfo.load()] { setMidiInfo(old); });
    _midiInfo.store(std::move(info));
    vd::NotificationCenter::defaultCenter().post(kSongMidiInfoDidChangeNotification, this);
    // Runs on undo and redo as well, since both come back through this setter. The editor is null
    // when none is open.
    if (KxSentenceEditorProtocol* editor = sentenceEditor()) editor->checkOverlap();
}

void KxSong::updateSentenceNo() {
    // Stops at INT_MAX, because a signed overflow would be undefined.
    if (_sentenceNo < INT_MAX) ++_sentenceNo;
}

// ---- List operations ----

void KxSong::addSentence(const std::shared_ptr<KxSentence>& sentence, const std::shared_ptr<KxSentence>& destination) {
    // A sentence is listed at most once, compared by pointer. Returning before the registration
    // means an ignored call leaves no undo step behind.
    if (!sentence || lists(_sentences, sentence)) return;
    Command command(this);
    registerUndo([this, sentence, destination] { removeSentence(sentence, destination); });
    // With the list A, C and destination C, adding B gives A, B, C; a null destination appends it.
    insertBefore(_sentences, sentence, destination);
    postListChange(nullptr);
}

void KxSong::removeSentence(const std::shared_ptr<KxSentence>& sentence,
                            const std::shared_ptr<KxSentence>& destination) {
    if (!sentence || !lists(_sentences, sentence)) return;
    Command command(this);
    // Here destination plays no part in the removal: it must be the sentence that follows, or null
    // for the last, so that undo restores the place. The action also keeps the removed sentence
    // alive.
    registerUndo([this, sentence, destination] { addSentence(sentence, destination); });
    std::erase(_sentences, sentence);
    postListChange(sentence.get());
}

void KxSong::addPerformanceOrder(const std::shared_ptr<KxPerformance>& entry,
                                 const std::shared_ptr<KxPerformance>& destination) {
    // The check is on entries, not sentences: a sentence is repeated in the order through separate
    // entries.
    if (!entry || lists(_performanceOrder, entry)) return;
    Command command(this);
    registerUndo([this, entry, destination] { removePerformanceOrder(entry, destination); });
    insertBefore(_performanceOrder, entry, destination);
    postPerformanceOrderChange();
    postListChange(nullptr);
}

void KxSong::removePerformanceOrder(const std::shared_ptr<KxPerformance>& entry,
                                    const std::shared_ptr<KxPerformance>& destination) {
    if (!entry || !lists(_performanceOrder, entry)) return;
    Command command(this);
    // As with sentences, destination must be the entry after the removed one for undo to restore
    // the order.
    registerUndo([this, entry, destination] { addPerformanceOrder(entry, destination); });
    std::erase(_performanceOrder, entry);
    postPerformanceOrderChange();
    postListChange(nullptr);
}

// ---- Commands ----

std::shared_ptr<KxSentence> KxSong::newSentence() {
    Command command(this);
    auto sentence = std::make_shared<KxSentence>();
    // Adopted before it is named, since a sentence without a document registers no undo.
    adopt(*sentence);
    sentence->setSentenceName(sentenceNameForNumber(_sentenceNo));
    addSentence(sentence, nullptr);
    // The number is not taken back by undo: after undoing "Sentence 4", the next new sentence is
    // "Sentence 5".
    updateSentenceNo();
    return sentence;
}

bool KxSong::isEnabledConvertPerformance() const {
    // A join needs at least two entries whose sentences exist and agree in key, mode and time
    // signature with the first.
    if (_performanceOrder.size() < 2) return false;
    auto first = _performanceOrder.front()->sentence();
    if (!first) return false;
    long long bars = 0;
    for (const auto& entry : _performanceOrder) {
        auto s = entry->sentence();
        if (!s || s->rootKey() != first->rootKey() || s->keyMode() != first->keyMode() ||
            s->numeratorOfTimeSig() != first->numeratorOfTimeSig() ||
            s->denominatorOfTimeSig() != first->denominatorOfTimeSig())
            return false;
        bars += s->noOfBars();
        // Summed in 64 bits and checked at each entry, so the narrowing to int in the return is
        // exact.
        if (bars > INT_MAX) return false;
    }
    // A join longer than a sentence may be could not take its bar count and
    // would leave the copied contents beyond its last bar.
    return KxSentence::isValidShape(first->numeratorOfTimeSig(), first->denominatorOfTimeSig(), int(bars));
}

std::shared_ptr<KxTrack> KxSong::instrumentWith(const KxSentence& sentence, int part, int viewType) {
    // Part and view type together identify a track; the first match in display order wins.
    for (const auto& t : sentence.instruments())
        if (t->trackNo() == part && t->viewType() == viewType) return t;
    return nullptr;
}

std::shared_ptr<KxSentence> KxSong::convertPerformanceOrderToSentence() {
    if (!isEnabledConvertPerformance()) return nullptr;
    SentenceList order;
    for (const auto& entry : _performanceOrder) order.push_back(entry->sentence());

    // The joined sentence is built before it is listed: no one else can
    // reach it yet, so the copying (the long part) runs without the lock and
    // the command only lists it. Its undo is taking it out again.
    // 1. An independent copy of the first sentence becomes the new one.
    const auto& first = order.front();
    auto joined = first->copy();
    if (!joined) return nullptr;
    adopt(*joined);
    // The adopted copy now reaches the undo manager, so its setters would record every building
    // step. Registration is back on before the naming and listing below, which must be undoable.
    _undo->disableUndoRegistration();
    buildJoin(*joined, order);
    _undo->enableUndoRegistration();

    Command command(this);
    joined->setSentenceName(sentenceNameForNumber(_sentenceNo));
    addSentence(joined, nullptr);
    updateSentenceNo();
    return joined;
}

void KxSong::buildJoin(KxSentence& joinedSentence, const SentenceList& order) {
    KxSentence* joined = &joinedSentence;

    // 2. It grows to the bars of every entry; its instrument tracks follow.
    const int numerator = joined->numeratorOfTimeSig();
    const int denominator = joined->denominatorOfTimeSig();
    // Read before the bar count changes: it is the former value for the instrument update and the
    // offset of the second entry. Entries of 8, 4 and 8 bars give 8 here and a total of 20.
    const int firstBars = joined->noOfBars();
    int total = 0;
    for (const auto& s : order) total += s->noOfBars();
    joined->setNoOfBars(total);
    // Only the instrument half runs. The chord track gets its further bars from the chords copied
    // in step 5.
    joined->instrumentsUpdatebforeNumerator(numerator, denominator, firstBars);

    // 3. The chord-notes tracks keep only what the first sentence had; the
    // others derive their patterns again.
    for (const auto& t : KxSentence::TrackList(joined->instruments())) {
        if (t->viewType() == kChordNotesView) {
            // Iterates over a copy of the list, since removeContents changes the original. Bars
            // count from 1, so with 8 first bars everything from bar 9 on goes and makes room for
            // the copies of step 5.
            for (const auto& c : KxTrack::ContainerList(t->contents()))
                if (c->bar() > firstBars) t->removeContents(c);
        } else {
            t->recapturePatternContainer();
        }
    }

    // 4. A track for every part and view type that only later entries have.
    for (std::size_t i = 1; i < order.size(); ++i) {
        for (const auto& source : order[i]->instruments()) {
            // Also finds tracks added earlier in this loop, so a part and view type shared by
            // several later entries gets one track.
            if (instrumentWith(*joined, source->trackNo(), source->viewType())) continue;
            auto track = std::make_shared<KxTrack>();
            track->setSentence(joined);
            track->setTitle(source->title());
            track->setTrackNo(source->trackNo());
            track->setKeyShift(source->keyShift());
            track->setViewType(source->viewType());
            track->setStaffType(source->staffType(), true);
            track->setNoteDisp(false);
            track->initTrack();
            const auto& tracks = joined->instruments();
            // The last track as reference puts the new one at the end; null on an empty list puts
            // it at the front.
            joined->addInstrument(track, tracks.empty() ? nullptr : tracks.back());
            joined->updateInstrumentNo();
        }
    }

    // 5. Copies of every later entry's chords and contents, each at its
    // entry's bar offset; every occurrence of a sentence is copied anew.
    int offset = firstBars;
    for (std::size_t i = 1; i < order.size(); ++i) {
        const KxSentence& s = *order[i];
        KxTrack& chords = *joined->chordTrack();
        // Chords go in before the instrument contents, so the entry's chords are in place when the
        // containers below capture theirs.
        for (const auto& c : s.chordTrack()->contents()) {
            auto copy = c->copy();
            static_cast<KxChordContainer&>(*copy).setSentence(joined);
            // Bar 1 of the second entry lands on bar 9 after 8 first bars; if that entry has 4
            // bars, bar 1 of the third lands on 8 + 4 + 1 = 13. Beat, position and length are
            // kept.
            copy->setBar_noUndo(offset + c->bar(), c->beat(), c->position(), c->noteDuration());
            chords.addContents(copy);
        }
        for (const auto& source : s.instruments()) {
            // Never null, because step 4 made a track for each missing pair. Source tracks with
            // the same part and view type share one target.
            auto target = instrumentWith(*joined, source->trackNo(), source->viewType());
            for (const auto& c : source->contents()) {
                auto copy = c->copy();
                static_cast<KxNoteContainer&>(*copy).setTrack(target.get());
                copy->setBar_noUndo(offset + c->bar(), c->beat(), c->position(), c->noteDuration());
                // Captured only after the copy has its new track and place, since a pattern's
                // notes depend on the chord in force there.
                copy->captureContents();
                target->addContents(copy);
            }
        }
        offset += s.noOfBars();
    }
}

// ---- Archive ----

KxDocumentArchive::Contents KxSong::contents() const {
    KxDocumentArchive::Contents c;
    // Copies the lists of pointers, not the sentences, so the result shares its objects with the
    // song.
    c.sentences = _sentences;
    c.performanceOrder = _performanceOrder;
    c.windowInfo = _windowInfo;
    c.sentenceNo = _sentenceNo;
    c.printInfo = _printInfo;
    c.midiInfo = _midiInfo.load();
    c.lilyConfigs = _lilyConfigs;
    return c;
}

KxSong::Bytes KxSong::archivedData(std::string& error) const {
    error.clear();
    return KxDocumentArchive::archivedData(contents(), &error);
}

void KxSong::replaceLists(SentenceList sentences, PerformanceList performanceOrder) {
    std::unordered_set<const KxSentence*> kept;
    for (const auto& s : sentences) kept.insert(s.get());
    SentenceList gone;
    // Holds the old sentences until the end of the function, so they are still alive when their
    // document is cleared below.
    gone.swap(_sentences);
    _sentences = std::move(sentences);
    _performanceOrder = std::move(performanceOrder);
    postPerformanceOrderChange();
    // Sentences that are also in the new list keep their document, as do those that belong to a
    // different one.
    for (const auto& s : gone)
        if (!kept.count(s.get()) && s->document() == _document) s->setDocument(nullptr);
}

bool KxSong::loadArchive(std::span<const std::uint8_t> data, std::string& error,
                         KxDocumentArchive::Removals* removed) {
    auto decoded = KxDocumentArchive::decode(data, error);
    // Nothing has been changed yet, so a failed decode leaves the song as it was.
    if (!decoded) return false;
    KxDocumentArchive::Contents& c = *decoded;
    // The decoded sentences are no one else's yet: they are repaired before
    // the command, which only swaps them in.
    KxDocumentArchive::repair(c, _document, removed);
    Command command(this);
    replaceLists(c.sentences, c.performanceOrder);
    // Missing window info or MIDI info leaves the current one in force, while missing print info
    // is replaced by a fresh default.
    if (c.windowInfo) setWindowInfo(c.windowInfo);
    _sentenceNo = c.sentenceNo;
    setPrintInfo(c.printInfo ? c.printInfo : std::make_shared<KxPrintInfo>());
    if (c.midiInfo) {
        setMidiInfo(c.midiInfo);
        c.midiInfo->refresh();
    }
    setLilyConfigs(std::move(c.lilyConfigs));
    return true;
}

void KxSong::takeImportedSentences(const SentenceList& decoded) {
    Command command(this);
    SentenceList sentences;
    PerformanceList order;
    for (const auto& s : decoded) {
        if (!s) continue;
        adopt(*s);
        // Numbering continues from the song's counter: at 3, two sentences become 3 and 4. Null
        // items are skipped and use up no number.
        s->setSentenceName(sentenceNameForNumber(_sentenceNo));
        updateSentenceNo();
        // Each imported sentence gets one entry, so the performance order first plays them once in
        // list order.
        order.push_back(std::make_shared<KxPerformance>(s));
        sentences.push_back(s);
    }
    replaceLists(std::move(sentences), std::move(order));
}

void KxSong::appendConvertedSentence(const std::shared_ptr<KxSentence>& sentence) {
    if (!sentence) return;
    Command command(this);
    adopt(*sentence);
    // Naming posts a list change, but the command holds it until the end, when the sentence is
    // already listed. The append itself registers no undo step.
    sentence->setSentenceName(sentenceNameForNumber(_sentenceNo));
    _sentences.push_back(sentence);
    updateSentenceNo();
}
