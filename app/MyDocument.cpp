#include "app/MyDocument.h"

#include <QCoreApplication>
#include <QString>
#include <algorithm>
#include <climits>
#include <string_view>
#include <unordered_set>

#include "app/KxDocumentTypes.h"
#include "app/KxMidiConsole.h"
#include "app/KxDocWindowController.h"
#include "app/KxWindowController.h"
#include "app/MyAppDelegate.h"
#include "midi/KxMIDIInput.h"
#include "app/KxPlayerWindow.h"
#include "midi/KxPlayer.h"
#include "midi/output/KxMIDIManager.h"
#include "midi/smf/KxSMFWriter.h"
#include "model/DocumentArchive.h"
#include "model/KxChordContainer.h"
#include "model/KxLilyConfig.h"
#include "model/KxNoteContainer.h"
#include "model/KxPerformance.h"
#include "model/KxPhraseConversion.h"
#include "model/KxPhraseProtocol.h"
#include "model/KxPrintInfo.h"
#include "model/KxSMFConversion.h"
#include "model/KxSentence.h"
#include "model/KxEditorSession.h"
#include "model/KxOpenEditor.h"
#include "model/KxTrack.h"
#include "model/KxWindowInfo.h"
#include "model/ModelNotifications.h"
#include "platform/Beep.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

namespace {

std::string tr(const char* text, const char* key = nullptr) {
    return QCoreApplication::translate("MyDocument", text, key).toStdString();
}

constexpr int kChordNotesView = 1;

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

bool isPhraseType(const std::string& type) {
    const std::string prefix = MyDocument::kPhraseTypePrefix;
    return type.size() == prefix.size() + 1 && type.compare(0, prefix.size(), prefix) == 0 &&
           type.back() >= '1' && type.back() <= '5';
}

}  // namespace

MyDocument::MyDocument()
    : _windowInfo(std::make_shared<KxWindowInfo>()), _printInfo(std::make_shared<KxPrintInfo>()) {
    registerDocumentArchiveClasses();
    _sentences.reserve(kReservedEntries);
    _performanceOrder.reserve(kReservedEntries);
    // Stored without an undo step (the document starts with none) and
    // without a console reload: the console cannot show this document yet,
    // and reloading another one's set-up would send it again.
    _midiInfo.store(std::make_shared<KxMidiInfo>());
    // A song made before the back-end listed a destination would stay
    // silent on no destination; it follows the first one once there is one.
    auto& center = vd::NotificationCenter::defaultCenter();
    _midiSetupObserver = vd::ObserverToken(
        center, center.addObserver(kMIDIDidChangeNotification, &KxMIDIManager::sharedInstance(),
                                   [this](const vd::Notification&) { midiDestinationsDidChange(); }));
}

void MyDocument::midiDestinationsDidChange() {
    const auto info = _midiInfo.load();
    if (!info || !info->followFirstDestination(KxMIDIManager::sharedInstance().destinations())) return;
    KxMidiConsole& console = KxMidiConsole::sharedInstance();
    if (console.document() == static_cast<KxMidiConsoleDocument*>(this)) {
        console.updateMidiInfo();
        console.setUpView();
    }
}

MyDocument::~MyDocument() {
    // The editor's window goes with the document: it is announced closed
    // while both are still whole.
    KxEditorSession::shared().closeEditorOf(*this);
    // Sentences that outlive the document (a player's list holds them) must
    // not reach back into it.
    for (const auto& s : _sentences)
        if (s->document() == this) s->setDocument(nullptr);
}

std::string MyDocument::sentenceNameForNumber(int number) {
    return QCoreApplication::translate("MyDocument", "Sentence %1", "SentenceName").arg(number).toStdString();
}

template <class F>
void MyDocument::registerUndo(F&& action) {
    undoManager()->registerUndo(this, std::forward<F>(action));
}

void MyDocument::postListChange(const void* object) {
    vd::NotificationCenter::defaultCenter().post(kSentenceDidChangeForControllerNotification, object);
}

// ---- Contents ----

void MyDocument::setSentences(SentenceList sentences) {
    std::lock_guard lock(_modelLock);
    _sentences = std::move(sentences);
}

void MyDocument::setPerformanceOrder(PerformanceList performanceOrder) {
    std::lock_guard lock(_modelLock);
    _performanceOrder = std::move(performanceOrder);
}

void MyDocument::setLilyConfigs(LilyConfigList configs) {
    registerUndo([this, old = _lilyConfigs] { setLilyConfigs(old); });
    _lilyConfigs = std::move(configs);
}

void MyDocument::setWindowInfo(std::shared_ptr<KxWindowInfo> info) {
    if (info) _windowInfo = std::move(info);
}

void MyDocument::setPrintInfo(std::shared_ptr<KxPrintInfo> info) {
    if (info) _printInfo = std::move(info);
}

void MyDocument::setMidiInfo(std::shared_ptr<KxMidiInfo> info) {
    if (!info) return;
    registerUndo([this, old = _midiInfo.load()] { setMidiInfo(old); });
    _midiInfo.store(std::move(info));
    // A console showing another document keeps its working copy.
    KxMidiConsole& console = KxMidiConsole::sharedInstance();
    if (console.document() == static_cast<KxMidiConsoleDocument*>(this)) {
        console.updateMidiInfo();
        console.setUpView();
    }
    if (KxSentenceEditorProtocol* editor = sentenceEditor()) editor->checkOverlap();
}

void MyDocument::updateSentenceNo() {
    if (_sentenceNo < INT_MAX) ++_sentenceNo;
}

// ---- List operations ----

void MyDocument::addSentence(const std::shared_ptr<KxSentence>& sentence,
                             const std::shared_ptr<KxSentence>& destination) {
    if (!sentence || lists(_sentences, sentence)) return;
    registerUndo([this, sentence, destination] { removeSentence(sentence, destination); });
    {
        std::lock_guard lock(_modelLock);
        insertBefore(_sentences, sentence, destination);
    }
    postListChange(nullptr);
}

void MyDocument::removeSentence(const std::shared_ptr<KxSentence>& sentence,
                                const std::shared_ptr<KxSentence>& destination) {
    if (!sentence || !lists(_sentences, sentence)) return;
    registerUndo([this, sentence, destination] { addSentence(sentence, destination); });
    {
        std::lock_guard lock(_modelLock);
        std::erase(_sentences, sentence);
    }
    postListChange(sentence.get());
}

void MyDocument::addPerformanceOrder(const std::shared_ptr<KxPerformance>& entry,
                                     const std::shared_ptr<KxPerformance>& destination) {
    if (!entry || lists(_performanceOrder, entry)) return;
    registerUndo([this, entry, destination] { removePerformanceOrder(entry, destination); });
    {
        std::lock_guard lock(_modelLock);
        insertBefore(_performanceOrder, entry, destination);
    }
    // The player's list is this order: closing its window stops playback
    // and empties the list.
    KxPlayerWindow::sharedInstance().closeWindow();
    postListChange(nullptr);
}

void MyDocument::removePerformanceOrder(const std::shared_ptr<KxPerformance>& entry,
                                        const std::shared_ptr<KxPerformance>& destination) {
    if (!entry || !lists(_performanceOrder, entry)) return;
    registerUndo([this, entry, destination] { addPerformanceOrder(entry, destination); });
    {
        std::lock_guard lock(_modelLock);
        std::erase(_performanceOrder, entry);
    }
    // The player's list is this order: closing its window stops playback
    // and empties the list.
    KxPlayerWindow::sharedInstance().closeWindow();
    postListChange(nullptr);
}

// ---- Window controllers ----

void MyDocument::makeWindowControllers() {
    auto window = std::make_shared<KxDocWindowController>();
    _docWindowController = window.get();
    addWindowController(std::move(window));
}

bool MyDocument::isOpen(const KxWindowController* controller) const {
    if (!controller) return false;
    const auto& all = windowControllers();
    return std::any_of(all.begin(), all.end(), [controller](const auto& c) { return c.get() == controller; });
}

bool MyDocument::addSentenceEditor(const std::shared_ptr<KxWindowController>& controller,
                                   KxOpenEditor* editor) {
    if (!controller || !editor || sentenceEditor()) return false;
    if (!KxEditorSession::shared().open(*editor, *this)) return false;
    _editorController = controller.get();
    addWindowController(controller);
    return true;
}

KxSentenceEditorProtocol* MyDocument::sentenceEditor() const { return KxEditorSession::shared().editorOf(this); }

KxWindowController* MyDocument::sentenceEditorController() const {
    return isOpen(_editorController) ? _editorController : nullptr;
}

KxWindowController* MyDocument::docWindowController() const {
    return isOpen(_docWindowController) ? _docWindowController : nullptr;
}

KxWindowController* MyDocument::windowControllerForSheet() const {
    if (KxWindowController* editor = sentenceEditorController()) return editor;
    if (KxWindowController* window = docWindowController()) return window;
    return KxDocumentBase::windowControllerForSheet();
}

void MyDocument::closeSentenceEditor() {
    KxWindowController* editor = sentenceEditorController();
    KxEditorSession::shared().closeEditorOf(*this);
    if (editor) {
        editor->close();
        removeWindowController(editor);
    }
    _editorController = nullptr;
}

// ---- Commands ----

void MyDocument::newSentence() {
    auto sentence = std::make_shared<KxSentence>();
    sentence->setDocument(this);
    sentence->setSentenceName(sentenceNameForNumber(_sentenceNo));
    addSentence(sentence, nullptr);
    updateSentenceNo();
    undoManager()->setActionName(tr("New Sentence"));
}

bool MyDocument::isEnabledConvertPerformance() const {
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
        if (bars > INT_MAX) return false;
    }
    // A join longer than a sentence may be could not take its bar count and
    // would leave the copied contents beyond its last bar.
    return KxSentence::isValidShape(first->numeratorOfTimeSig(), first->denominatorOfTimeSig(), int(bars));
}

std::shared_ptr<KxTrack> MyDocument::instrumentWith(const KxSentence& sentence, int part, int viewType) {
    for (const auto& t : sentence.instruments())
        if (t->trackNo() == part && t->viewType() == viewType) return t;
    return nullptr;
}

void MyDocument::convertPerformanceOrderToSentence() {
    if (!isEnabledConvertPerformance()) return;
    SentenceList order;
    for (const auto& entry : _performanceOrder) order.push_back(entry->sentence());

    // 1. An independent copy of the first sentence becomes the new one.
    const auto& first = order.front();
    auto joined = first->copy();
    if (!joined) return;
    joined->setDocument(this);
    joined->setSentenceName(sentenceNameForNumber(_sentenceNo));
    addSentence(joined, nullptr);
    updateSentenceNo();

    // 2. It grows to the bars of every entry; its instrument tracks follow.
    const int numerator = joined->numeratorOfTimeSig();
    const int denominator = joined->denominatorOfTimeSig();
    const int firstBars = joined->noOfBars();
    int total = 0;
    for (const auto& s : order) total += s->noOfBars();
    joined->setNoOfBars(total);
    joined->instrumentsUpdatebforeNumerator(numerator, denominator, firstBars);

    // 3. The chord-notes tracks keep only what the first sentence had; the
    // others derive their patterns again.
    for (const auto& t : KxSentence::TrackList(joined->instruments())) {
        if (t->viewType() == kChordNotesView) {
            for (const auto& c : KxTrack::ContainerList(t->contents()))
                if (c->bar() > firstBars) t->removeContents(c);
        } else {
            t->recapturePatternContainer();
        }
    }

    // 4. A track for every part and view type that only later entries have.
    for (std::size_t i = 1; i < order.size(); ++i) {
        for (const auto& source : order[i]->instruments()) {
            if (instrumentWith(*joined, source->trackNo(), source->viewType())) continue;
            auto track = std::make_shared<KxTrack>();
            track->setSentence(joined.get());
            track->setTitle(source->title());
            track->setTrackNo(source->trackNo());
            track->setKeyShift(source->keyShift());
            track->setViewType(source->viewType());
            track->setStaffType(source->staffType(), true);
            track->setNoteDisp(false);
            track->initTrack();
            const auto& tracks = joined->instruments();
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
        for (const auto& c : s.chordTrack()->contents()) {
            auto copy = c->copy();
            static_cast<KxChordContainer&>(*copy).setSentence(joined.get());
            copy->setBar_noUndo(offset + c->bar(), c->beat(), c->position(), c->noteDuration());
            chords.addContents(copy);
        }
        for (const auto& source : s.instruments()) {
            auto target = instrumentWith(*joined, source->trackNo(), source->viewType());
            for (const auto& c : source->contents()) {
                auto copy = c->copy();
                static_cast<KxNoteContainer&>(*copy).setTrack(target.get());
                copy->setBar_noUndo(offset + c->bar(), c->beat(), c->position(), c->noteDuration());
                copy->captureContents();
                target->addContents(copy);
            }
        }
        offset += s.noOfBars();
    }
}

void MyDocument::generateSentence() {
    if (!isEnabledConvertPerformance()) return;
    convertPerformanceOrderToSentence();
    undoManager()->setActionName(tr("Join Sentence"));
}

namespace {
// The export lives above the document; start-up hands it in.
std::function<void(MyDocument&)>& exportLilyHandler() {
    static std::function<void(MyDocument&)> handler;
    return handler;
}
}  // namespace

void MyDocument::setExportLilyHandler(std::function<void(MyDocument&)> handler) {
    exportLilyHandler() = std::move(handler);
}

void MyDocument::exportLily() {
    if (auto& handler = exportLilyHandler()) handler(*this);
    else vd::Beep::beep();
}

void MyDocument::setGMsystem(int type) {
    auto info = midiInfo();
    KxMIDIManager& manager = KxMIDIManager::sharedInstance();
    std::int32_t last = 0;
    for (int part = 0; part < KxMidiInfo::kPartCount; ++part) {
        const std::int32_t dest = info->destId(part);
        if (dest == last) continue;
        last = dest;
        manager.sendGMsytemOn(std::uint32_t(dest), type);
    }
}

void MyDocument::allNoteOff() {
    auto info = midiInfo();
    KxMIDIManager& manager = KxMIDIManager::sharedInstance();
    for (int part = 0; part < KxMidiInfo::kPartCount; ++part) {
        const auto dest = std::uint32_t(info->destId(part));
        manager.sendAllNoteOff(dest, info->channel(part));
        manager.resetAllController(dest, info->channel(part));
    }
    // Only a MIDI input the program runs (its launch hook is set) holds notes
    // to forget; asking for the instance would otherwise start one.
    if (MyAppDelegate::hooks().createMidiInput) KxMIDIInput::sharedInstance().resetBuffer();
}

namespace {
constexpr std::string_view kResetPrefix = "setGMsystem:";

// The reset type of "setGMsystem:N", or -1.
int resetType(const std::string& action) {
    if (action.size() != kResetPrefix.size() + 1 || action.compare(0, kResetPrefix.size(), kResetPrefix) != 0) return -1;
    const char digit = action.back();
    return digit >= '0' && digit <= '4' ? digit - '0' : -1;
}
}  // namespace

bool MyDocument::handlesAction(const std::string& action) const {
    return action == "newSentence:" || action == "generateSentence:" || action == "allNoteOff:" ||
           action == "exportLily:" || resetType(action) >= 0;
}

bool MyDocument::validateMenuItem(const std::string& action, QString*) const {
    return handlesAction(action) && validateAction(action);
}

void MyDocument::performAction(const std::string& action) {
    if (!validateMenuItem(action)) return;
    if (action == "newSentence:") newSentence();
    else if (action == "generateSentence:") generateSentence();
    else if (action == "allNoteOff:") allNoteOff();
    else if (action == "exportLily:") exportLily();
    else setGMsystem(resetType(action));
}

bool MyDocument::validateAction(const std::string& action) const {
    if (action == "saveDocumentTo:") return !_performanceOrder.empty();
    if (action == "generateSentence:") return isEnabledConvertPerformance();
    return true;
}

// ---- Writing ----

KxDocumentArchive::Contents MyDocument::contents() const {
    KxDocumentArchive::Contents c;
    c.sentences = _sentences;
    c.performanceOrder = _performanceOrder;
    c.windowInfo = _windowInfo;
    c.sentenceNo = _sentenceNo;
    c.printInfo = _printInfo;
    c.midiInfo = _midiInfo.load();
    c.lilyConfigs = _lilyConfigs;
    return c;
}

vd::ArchiveValue MyDocument::drawDocumentDictionary() const { return KxDocumentArchive::documentDictionary(contents()); }

bool MyDocument::dataOfType(const std::string& typeName, Bytes& data, std::string& error) {
    if (typeName == KxDocumentTypes::kNativeType) {
        std::string why;
        data = KxDocumentArchive::archivedData(contents(), &why);
        if (!why.empty()) {
            error = tr("The song could not be archived: ") + why;
            return false;
        }
        return true;
    }
    if (typeName == KxDocumentTypes::kSMFType) return SMFRepresentation(data, error);
    error = tr("Verdanto cannot write documents of this type.");
    return false;
}

void MyDocument::didWriteType(const std::string& typeName) {
    if (typeName == KxDocumentTypes::kNativeType) undoManager()->removeAllActions();
}

int MyDocument::makeTracksData(Bytes& data) const {
    KxSMFConversion* smf = KxSMFConversion::shared();
    if (!smf) return 0;
    auto append = [&data](const Bytes& chunk) { data.insert(data.end(), chunk.begin(), chunk.end()); };
    const bool ownName = !fileName().empty() || _importedTitle.empty();
    append(smf->makeConductorTrack(_performanceOrder, ownName ? displayName() : _importedTitle));
    int count = 1;
    if (auto chords = smf->makeChordNameTrack(_performanceOrder)) {
        append(*chords);
        count = 2;
    }
    const auto info = midiInfo();
    for (int part = 0; part < KxMidiInfo::kPartCount; ++part) {
        if (auto track = smf->makeTrackData(_performanceOrder, part, *info)) {
            append(*track);
            ++count;
        }
    }
    return count;
}

bool MyDocument::SMFRepresentation(Bytes& data, std::string& error) const {
    if (!KxSMFConversion::shared()) {
        error = tr("Standard MIDI Files are not available in this version of Verdanto.");
        return false;
    }
    Bytes tracks;
    const int count = makeTracksData(tracks);
    data = KxSMFWriter::makeHeaderData(count);
    data.insert(data.end(), tracks.begin(), tracks.end());
    return true;
}

// ---- Reading ----

bool MyDocument::readFromData(const Bytes& data, const std::string& typeName, std::string& error) {
    return loadDataRepresentation(data, typeName, error);
}

void MyDocument::replaceLists(SentenceList sentences, PerformanceList performanceOrder) {
    std::unordered_set<const KxSentence*> kept;
    for (const auto& s : sentences) kept.insert(s.get());
    SentenceList gone;
    {
        std::lock_guard lock(_modelLock);
        gone.swap(_sentences);
        _sentences = std::move(sentences);
        _performanceOrder = std::move(performanceOrder);
    }
    for (const auto& s : gone)
        if (!kept.count(s.get()) && s->document() == this) s->setDocument(nullptr);
}

bool MyDocument::loadDataRepresentation(const Bytes& data, const std::string& typeName, std::string& error) {
    if (typeName == KxDocumentTypes::kSMFType) return SMFloadDataRepresentation(data, error);
    if (isPhraseType(typeName)) return phraseDataRepresentation(data, error);
    if (typeName != KxDocumentTypes::kNativeType) {
        error = tr("Verdanto cannot open documents of this type.");
        return false;
    }

    std::string why;
    auto decoded = KxDocumentArchive::decode(data, why);
    if (!decoded) {
        error = tr("The file could not be read: ") + why;
        return false;
    }
    KxDocumentArchive::Contents& c = *decoded;
    KxDocumentArchive::repair(c, this);
    replaceLists(c.sentences, c.performanceOrder);
    if (c.windowInfo) setWindowInfo(c.windowInfo);
    _sentenceNo = c.sentenceNo;
    setPrintInfo(c.printInfo ? c.printInfo : std::make_shared<KxPrintInfo>());
    if (c.midiInfo) {
        setMidiInfo(c.midiInfo);
        c.midiInfo->refresh();
    }
    setLilyConfigs(std::move(c.lilyConfigs));
    closeSentenceEditor();
    return true;
}

bool MyDocument::SMFloadDataRepresentation(const Bytes& data, std::string& error) {
    KxSMFConversion* smf = KxSMFConversion::shared();
    if (!smf) {
        error = tr("Standard MIDI Files are not available in this version of Verdanto.");
        return false;
    }
    std::string why, title;
    auto decoded = smf->SMFdecode(data, this, why, title);
    if (!decoded) {
        error = tr("The file is not a valid Standard MIDI File: ") + why;
        return false;
    }
    SentenceList sentences;
    PerformanceList order;
    for (const auto& s : *decoded) {
        if (!s) continue;
        s->setDocument(this);
        s->setSentenceName(sentenceNameForNumber(_sentenceNo));
        updateSentenceNo();
        order.push_back(std::make_shared<KxPerformance>(s));
        sentences.push_back(s);
    }
    replaceLists(std::move(sentences), std::move(order));
    _importedTitle = std::move(title);
    closeSentenceEditor();
    return true;
}

bool MyDocument::phraseDataRepresentation(const Bytes& data, std::string& error) {
    KxPhraseConversion* conversion = KxPhraseConversion::shared();
    if (!conversion) {
        error = tr("Phrase files cannot be opened in this version of Verdanto.");
        return false;
    }
    std::string why;
    auto phrase = KxDocumentArchive::decodePhrase(data, why);
    if (!phrase) {
        error = tr("The phrase file could not be read: ") + why;
        return false;
    }
    auto sentence = conversion->convertToSentenceFrom(phrase, this);
    if (!sentence) {
        error = tr("The phrase could not be made into a sentence.");
        return false;
    }
    sentence->setDocument(this);
    sentence->setSentenceName(sentenceNameForNumber(_sentenceNo));
    {
        std::lock_guard lock(_modelLock);
        _sentences.push_back(sentence);
    }
    updateSentenceNo();
    closeSentenceEditor();
    return true;
}
