#pragma once
// The song document: its sentences in sentence-table order, the performance
// order, the sentence counter, the sentence editor's window information,
// the print settings, the 32-part MIDI set-up and the LilyPond export
// configurations. It offers the undoable list operations of the sentence and
// performance tables, the new-sentence and join commands, the MIDI resets,
// and reads and writes its files for the document controller.
//
// All of it runs on the main thread. The playback thread reads the set-up
// (replaced whole, never changed under a reader) and the sentences it was
// given; changes to the two lists happen under the model lock.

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
#include "midi/KxPlayerDocumentProtocol.h"
#include "model/KxDocumentArchive.h"
#include "model/KxDocumentProtocol.h"
#include "model/KxMidiInfo.h"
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
    using SentenceList = std::vector<std::shared_ptr<KxSentence>>;
    using PerformanceList = std::vector<std::shared_ptr<KxPerformance>>;
    using LilyConfigList = std::vector<std::shared_ptr<KxLilyConfig>>;

    static constexpr const char* kPhraseTypePrefix = "ZaltPhraseFormat";
    static constexpr std::size_t kReservedEntries = 1024;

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
    std::shared_ptr<const KxMidiInfo> midiInfo() const override { return _midiInfo.load(); }
    // Undoable; makes the MIDI console reload when it shows this document,
    // and the open editor recompute its channel-overlap marks.
    void setMidiInfo(std::shared_ptr<KxMidiInfo> info) override;
    // The editor the session has open on this document, or null.
    KxSentenceEditorProtocol* sentenceEditor() const override;
    std::mutex& modelLock() const override { return _modelLock; }
    std::string displayName() const override { return KxDocumentBase::displayName(); }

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
    int sentenceNo() const { return _sentenceNo; }
    // Never undone.
    void updateSentenceNo();

    // ---- The list operations of the tables (undoable; they post
    // "sentenceDidChangeForController") ----
    // Inserts directly before the destination, or appends without one.
    void addSentence(const std::shared_ptr<KxSentence>& sentence, const std::shared_ptr<KxSentence>& destination);
    // destination: the sentence that followed, for the undo.
    void removeSentence(const std::shared_ptr<KxSentence>& sentence, const std::shared_ptr<KxSentence>& destination);
    // The performance operations stop the player and empty its list first.
    void addPerformanceOrder(const std::shared_ptr<KxPerformance>& entry,
                             const std::shared_ptr<KxPerformance>& destination);
    void removePerformanceOrder(const std::shared_ptr<KxPerformance>& entry,
                                const std::shared_ptr<KxPerformance>& destination);

    // ---- Window controllers ----
    // The document window adds the sentence editor it opens (at most one):
    // the document keeps its window and the editor session announces it.
    // False, with nothing changed, when the document has one already.
    bool addSentenceEditor(const std::shared_ptr<KxWindowController>& controller, KxOpenEditor* editor);
    KxWindowController* sentenceEditorController() const;
    KxWindowController* docWindowController() const;

    // ---- Commands ----
    void newSentence();
    // At least two entries, all of one key, mode and time signature (and a
    // joined sentence that fits a sentence's limits).
    bool isEnabledConvertPerformance() const;
    // The join of the performance order into one new sentence.
    void convertPerformanceOrderToSentence();
    void generateSentence();
    // Opens the LilyPond export on this document through the handler set at
    // start-up; beeps without one.
    void exportLily();
    static void setExportLilyHandler(std::function<void(MyDocument&)> handler);
    // The reset of a type (KxMIDIManager::sendGMsytemOn) once per run of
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
    template <class F>
    void registerUndo(F&& action);
    void postListChange(const void* object);
    bool isOpen(const KxWindowController* controller) const;
    void closeSentenceEditor();
    void midiDestinationsDidChange();
    // Takes the loaded lists; sentences no longer listed leave the document.
    void replaceLists(SentenceList sentences, PerformanceList performanceOrder);
    // Appends the track chunks of the Standard MIDI File; their count.
    int makeTracksData(Bytes& data) const;
    static std::shared_ptr<KxTrack> instrumentWith(const KxSentence& sentence, int part, int viewType);

    SentenceList _sentences;
    PerformanceList _performanceOrder;
    int _sentenceNo = 1;
    // The title a Standard MIDI File opened as this document carried: it
    // names the song written back until the document has a file of its own.
    std::string _importedTitle;
    std::shared_ptr<KxWindowInfo> _windowInfo;
    KxMidiInfoHolder _midiInfo;
    LilyConfigList _lilyConfigs;
    std::shared_ptr<KxPrintInfo> _printInfo;
    mutable std::mutex _modelLock;

    // Parts on no destination follow the first one that appears.
    vd::ObserverToken _midiSetupObserver;
    KxWindowController* _docWindowController = nullptr;
    KxWindowController* _editorController = nullptr;
};
