#pragma once
// The song document: a KxSong (sentences, performance order, MIDI set-up,
// export configurations, model lock, undo and archive) wrapped for the window
// and file machinery. It names the song's commands for the Edit menu, runs
// the document's menu commands as song commands, reads and writes the file
// types, sends the MIDI resets, keeps its windows (the sentence editor among
// them) and follows the song's notifications: a new MIDI set-up reloads the
// MIDI console, a changed performance order closes the player window.
//
// All of it runs on the main thread; see KxSong for the threads.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/KxDocumentBase.h"
#include "app/KxCommandTarget.h"
#include "app/KxMidiConsoleDocument.h"
#include "model/KxPlayerDocumentProtocol.h"
#include "model/KxDocumentArchive.h"
#include "model/KxDocumentProtocol.h"
#include "model/KxMidiInfo.h"
#include "model/KxSong.h"
#include "platform/NotificationCenter.h"

class KxLilyConfig;
class KxPerformance;
class KxPrintInfo;
class KxSentence;
class KxOpenEditor;
class KxSentenceEditorProtocol;
class KxTrack;
class KxWindowController;
class KxWindowInfo;

class MyDocument : public KxDocumentBase,
                   public KxDocumentProtocol,
                   public KxPlayerDocumentProtocol,
                   public KxMidiConsoleDocument,
                   public KxCommandTarget {
public:
    using SentenceList = KxSong::SentenceList;
    using PerformanceList = KxSong::PerformanceList;
    using LilyConfigList = KxSong::LilyConfigList;

    static constexpr const char* kPhraseTypePrefix = "ZaltPhraseFormat";
    static constexpr std::size_t kReservedEntries = KxSong::kReservedEntries;

    // No sentence, the counter at 1, a new window information, the default
    // MIDI set-up and print settings, no export configuration.
    MyDocument();
    ~MyDocument() override;

    // The name of a new sentence from the counter ("SentenceName").
    static std::string sentenceNameForNumber(int number);

    // ---- KxDocumentBase ----
    // "VerdantoFormat", "StandardMIDIFileFormat" and "ZaltPhraseFormat1" to
    // "ZaltPhraseFormat5". A file that does not decode is not opened: false,
    // with why, and the document stays as it was.
    bool readFromData(const Bytes& data, const std::string& typeName, std::string& error) override;
    // The song file held content past the end of a sentence, which reading
    // removed: where it was (sentence, track, bar).
    std::string takeReadNotice() override;
    // "VerdantoFormat" and "StandardMIDIFileFormat".
    bool dataOfType(const std::string& typeName, Bytes& data, std::string& error) override;
    // Once the native file is safely written, nothing before it can be undone.
    void didWriteType(const std::string& typeName) override;
    void makeWindowControllers() override;
    bool validateAction(const std::string& action) const override;
    // The sentence editor's window while it is open, else the document window.
    KxWindowController* windowControllerForSheet() const override;
    // The MIDI console lets go of it.
    void documentDidClose() override { midiConsoleDocumentDidClose(); }

    // ---- KxDocumentProtocol, KxPlayerDocumentProtocol, KxMidiConsoleDocument ----
    vd::UndoManager* undoManager() const override { return KxDocumentBase::undoManager(); }
    vd::UndoManager* documentUndoManager() const override { return undoManager(); }
    std::shared_ptr<const KxMidiInfo> midiInfo() const override { return _song.midiInfo(); }
    // Undoable; makes the MIDI console reload when it shows this document,
    // and the open editor recompute its channel-overlap marks.
    void setMidiInfo(std::shared_ptr<KxMidiInfo> info) override { _song.setMidiInfo(std::move(info)); }
    // The editor the session has open on this document, or null.
    KxSentenceEditorProtocol* sentenceEditor() const override;
    KxModelLock& modelLock() const override { return _song.modelLock(); }
    std::string displayName() const override { return KxDocumentBase::displayName(); }

    // ---- The song (forwarded; see KxSong) ----
    KxSong* song() const override { return &_song; }
    const SentenceList& sentences() const { return _song.sentences(); }
    void setSentences(SentenceList sentences) { _song.setSentences(std::move(sentences)); }
    const PerformanceList& performanceOrder() const { return _song.performanceOrder(); }
    void setPerformanceOrder(PerformanceList order) { _song.setPerformanceOrder(std::move(order)); }
    const LilyConfigList& lilyConfigs() const { return _song.lilyConfigs(); }
    void setLilyConfigs(LilyConfigList configs) { _song.setLilyConfigs(std::move(configs)); }
    const std::shared_ptr<KxWindowInfo>& windowInfo() const { return _song.windowInfo(); }
    void setWindowInfo(std::shared_ptr<KxWindowInfo> info) { _song.setWindowInfo(std::move(info)); }
    const std::shared_ptr<KxPrintInfo>& printInfo() const { return _song.printInfo(); }
    void setPrintInfo(std::shared_ptr<KxPrintInfo> info) { _song.setPrintInfo(std::move(info)); }
    int sentenceNo() const { return _song.sentenceNo(); }
    void updateSentenceNo() { _song.updateSentenceNo(); }
    void addSentence(const std::shared_ptr<KxSentence>& sentence, const std::shared_ptr<KxSentence>& destination) {
        _song.addSentence(sentence, destination);
    }
    void removeSentence(const std::shared_ptr<KxSentence>& sentence, const std::shared_ptr<KxSentence>& destination) {
        _song.removeSentence(sentence, destination);
    }
    // The player's list is this order: a change closes the player window,
    // which stops playback and empties the list (after the command).
    void addPerformanceOrder(const std::shared_ptr<KxPerformance>& entry,
                             const std::shared_ptr<KxPerformance>& destination) {
        _song.addPerformanceOrder(entry, destination);
    }
    void removePerformanceOrder(const std::shared_ptr<KxPerformance>& entry,
                                const std::shared_ptr<KxPerformance>& destination) {
        _song.removePerformanceOrder(entry, destination);
    }

    // ---- Window controllers ----
    // The document window adds the sentence editor it opens (at most one):
    // the document keeps its window and the editor session announces it.
    // False, with nothing changed, when the document has one already.
    bool addSentenceEditor(const std::shared_ptr<KxWindowController>& controller, KxOpenEditor* editor);
    KxWindowController* sentenceEditorController() const;
    KxWindowController* docWindowController() const;

    // ---- Commands ----
    void newSentence();
    bool isEnabledConvertPerformance() const { return _song.isEnabledConvertPerformance(); }
    void convertPerformanceOrderToSentence() { _song.convertPerformanceOrderToSentence(); }
    void generateSentence();
    // Opens the LilyPond export on this document through the handler set at
    // start-up; beeps without one.
    void exportLily();
    static void setExportLilyHandler(std::function<void(MyDocument&)> handler);
    // The reset of a type (KxMidiServices::sendGMsytemOn) once per run of
    // parts on the same destination.
    void setGMsystem(int type);
    // All sound off and reset controllers to every part's destination and
    // channel, then the MIDI input forgets the notes it holds.
    void allNoteOff();

    // The document's menu commands: "newSentence:", "generateSentence:",
    // "allNoteOff:" and the resets "setGMsystem:0" to "setGMsystem:4" (the
    // number is the reset type).
    bool handlesAction(const std::string& action) const override;
    bool validateMenuItem(const std::string& action, QString* title = nullptr) const override;
    void performAction(const std::string& action) override;

    // ---- Files ----
    KxDocumentArchive::Contents contents() const;
    vd::ArchiveValue drawDocumentDictionary() const;
    bool SMFRepresentation(Bytes& data, std::string& error) const;
    bool loadDataRepresentation(const Bytes& data, const std::string& typeName, std::string& error);
    bool SMFloadDataRepresentation(const Bytes& data, std::string& error);
    bool phraseDataRepresentation(const Bytes& data, std::string& error);

private:
    bool isOpen(const KxWindowController* controller) const;
    void closeSentenceEditor();
    void midiDestinationsDidChange();
    void reloadConsole();
    // Appends the track chunks of the Standard MIDI File; their count.
    int makeTracksData(Bytes& data) const;

    // Declared first: the song's sentences reach back into the document.
    mutable KxSong _song;
    // The title a Standard MIDI File opened as this document carried: it
    // names the song written back until the document has a file of its own.
    std::string _importedTitle;
    std::string _readNotice;

    // Parts on no destination follow the first one that appears.
    vd::ObserverToken _midiSetupObserver;
    vd::ObserverToken _songMidiInfoObserver;
    vd::ObserverToken _performanceOrderObserver;
    KxWindowController* _docWindowController = nullptr;
    KxWindowController* _editorController = nullptr;
};
