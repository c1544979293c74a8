#pragma once
// The song: its sentences in sentence-table order, the performance order, the
// sentence counter, the 32-part MIDI set-up, the window and print records and
// the LilyPond export configurations; the model lock; the undo manager; the
// archive; the undoable list operations and the join of the performance order.
//
// Threads. Only the main thread changes the song. It does so inside a command
// (KxSong::Command, performCommand): the outermost command takes the model
// lock, nested ones do not, so operations may call each other freely. Undo and
// redo run as commands too (the undo manager's step runner). While a command
// runs, notifications are held back and delivered once the lock is released,
// so no observer or window runs under the lock. Nothing inside a command may
// wait for another thread (the playback thread waits for this lock): a
// command that needs the player stopped posts, and the player is driven by
// whoever observes it, after the command.
//
// The playback thread takes the lock around each beat's gathering (modelLock).
//
// Qt-free: the document in app/ wraps a song for the window and file
// machinery, gives it its translated sentence names and follows it through the
// notifications of ModelNotifications.h.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/KxDocumentArchive.h"
#include "model/KxDocumentProtocol.h"
#include "model/KxMidiInfo.h"
#include "model/KxModelLock.h"
#include "platform/UndoManager.h"

class KxLilyConfig;
class KxPerformance;
class KxPrintInfo;
class KxSentence;
class KxSentenceEditorProtocol;
class KxTrack;
class KxWindowInfo;

class KxSong final : public KxDocumentProtocol {
public:
    using SentenceList = std::vector<std::shared_ptr<KxSentence>>;
    using PerformanceList = std::vector<std::shared_ptr<KxPerformance>>;
    using LilyConfigList = std::vector<std::shared_ptr<KxLilyConfig>>;
    using Bytes = std::vector<std::uint8_t>;

    static constexpr std::size_t kReservedEntries = 1024;

    // The lock and the held notifications of one user command, an undo or a
    // redo; nests (only the outermost takes the lock). A null song makes an
    // empty scope (a sentence without a document). Main thread only.
    class [[nodiscard]] Command {
    public:
        explicit Command(KxSong* song);
        explicit Command(KxSong& song) : Command(&song) {}
        ~Command();
        Command(const Command&) = delete;
        Command& operator=(const Command&) = delete;

    private:
        KxSong* _song;
    };

    // document: what the song's sentences are given as their document (the
    // app's document, which answers for the open editor); the song itself
    // without one. undoManager: the document's; the song's own without one.
    explicit KxSong(KxDocumentProtocol* document = nullptr, vd::UndoManager* undoManager = nullptr);
    ~KxSong() override;
    KxSong(const KxSong&) = delete;
    KxSong& operator=(const KxSong&) = delete;

    // Runs fn as one command.
    template <class F>
    decltype(auto) performCommand(F&& fn) {
        Command command(this);
        return std::forward<F>(fn)();
    }
    // Whether a command of any song is running (the main thread asks before
    // it waits for another thread).
    static bool isCommandRunning();
    // Told, after each outermost command, how long it held the lock (for
    // measurements; main thread).
    static void setHoldObserver(std::function<void(std::chrono::nanoseconds)> observer);
    // Whether this song's command holds the lock now.
    bool isInCommand() const { return _commandDepth > 0; }
    // The lock itself: the playback thread takes it for each beat.
    KxModelLock& modelLock() const { return _modelLock; }

    // ---- KxDocumentProtocol ----
    vd::UndoManager* undoManager() const override { return _undo; }
    std::shared_ptr<const KxMidiInfo> midiInfo() const override { return _midiInfo.load(); }
    KxSentenceEditorProtocol* sentenceEditor() const override;
    KxSong* song() const override { return const_cast<KxSong*>(this); }
    KxDocumentProtocol* document() const { return _document; }
    // The editor a song of its own answers with (a wrapped song asks its
    // document).
    void setSentenceEditor(KxSentenceEditorProtocol* editor) { _editor = editor; }

    // ---- Names ----
    // The name of a new sentence from the counter; the app installs a
    // translated one.
    static std::string sentenceNameForNumber(int number);
    static void setSentenceNamer(std::function<std::string(int)> namer);

    // ---- Contents ----
    const SentenceList& sentences() const { return _sentences; }
    // Plain replacements, without undo.
    void setSentences(SentenceList sentences);
    const PerformanceList& performanceOrder() const { return _performanceOrder; }
    void setPerformanceOrder(PerformanceList performanceOrder);
    const LilyConfigList& lilyConfigs() const { return _lilyConfigs; }
    // Undoable.
    void setLilyConfigs(LilyConfigList configs);
    const std::shared_ptr<KxWindowInfo>& windowInfo() const { return _windowInfo; }
    void setWindowInfo(std::shared_ptr<KxWindowInfo> info);
    const std::shared_ptr<KxPrintInfo>& printInfo() const { return _printInfo; }
    void setPrintInfo(std::shared_ptr<KxPrintInfo> info);
    std::shared_ptr<KxMidiInfo> mutableMidiInfo() const { return _midiInfo.load(); }
    // Undoable; posts "SongMidiInfoDidChange" and has the open editor
    // recompute its channel-overlap marks.
    void setMidiInfo(std::shared_ptr<KxMidiInfo> info);
    int sentenceNo() const { return _sentenceNo; }
    // Never undone.
    void updateSentenceNo();

    // ---- List operations (undoable; they post "sentenceDidChangeForController",
    // the performance ones also "PerformanceOrderDidChange") ----
    // Inserts directly before the destination, or appends without one.
    void addSentence(const std::shared_ptr<KxSentence>& sentence, const std::shared_ptr<KxSentence>& destination);
    // destination: the sentence that followed, for the undo.
    void removeSentence(const std::shared_ptr<KxSentence>& sentence, const std::shared_ptr<KxSentence>& destination);
    void addPerformanceOrder(const std::shared_ptr<KxPerformance>& entry,
                             const std::shared_ptr<KxPerformance>& destination);
    void removePerformanceOrder(const std::shared_ptr<KxPerformance>& entry,
                                const std::shared_ptr<KxPerformance>& destination);

    // ---- Commands ----
    // A new empty sentence named from the counter, appended; it is returned.
    std::shared_ptr<KxSentence> newSentence();
    // At least two entries, all of one key, mode and time signature (and a
    // joined sentence that fits a sentence's limits).
    bool isEnabledConvertPerformance() const;
    // The join of the performance order into one new sentence, appended; it
    // is returned (null when the join is not possible).
    std::shared_ptr<KxSentence> convertPerformanceOrderToSentence();

    // ---- Archive ----
    KxDocumentArchive::Contents contents() const;
    // The native file's bytes; empty, with why.
    Bytes archivedData(std::string& error) const;
    // Decodes a native file and takes its contents; false, with why, and the
    // song untouched when it does not decode. What the repairs of a
    // damaged file took out is added to removed when given.
    bool loadArchive(std::span<const std::uint8_t> data, std::string& error,
                     KxDocumentArchive::Removals* removed = nullptr);
    // Takes decoded sentences that came from outside (a Standard MIDI File):
    // each is named from the counter and gets a performance entry; they
    // replace the lists.
    void takeImportedSentences(const SentenceList& sentences);
    // Appends a sentence made from a phrase file, named from the counter.
    void appendConvertedSentence(const std::shared_ptr<KxSentence>& sentence);

private:
    template <class F>
    void registerUndo(F&& action);
    void postListChange(const void* object);
    void postPerformanceOrderChange();
    // Takes the loaded lists; sentences no longer listed leave the song.
    void replaceLists(SentenceList sentences, PerformanceList performanceOrder);
    void adopt(KxSentence& sentence) const;
    // Steps 2 to 5 of the join on the copy of the first entry.
    static void buildJoin(KxSentence& joined, const SentenceList& order);
    static std::shared_ptr<KxTrack> instrumentWith(const KxSentence& sentence, int part, int viewType);

    KxDocumentProtocol* _document;
    std::unique_ptr<vd::UndoManager> _ownUndo;
    vd::UndoManager* _undo;
    KxSentenceEditorProtocol* _editor = nullptr;

    SentenceList _sentences;
    PerformanceList _performanceOrder;
    int _sentenceNo = 1;
    std::shared_ptr<KxWindowInfo> _windowInfo;
    KxMidiInfoHolder _midiInfo;
    LilyConfigList _lilyConfigs;
    std::shared_ptr<KxPrintInfo> _printInfo;

    mutable KxModelLock _modelLock;
    int _commandDepth = 0;  // main thread only
    std::chrono::steady_clock::time_point _holdStart;
};
