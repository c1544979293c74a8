/*
 * Connects one song to its windows, menu commands and file formats. A command arrives by name in
 * performAction, is checked against the same rules the menu uses, and then acts on the song or on
 * the shared MIDI services. Writing asks the song for its archive or builds a Standard MIDI File
 * track by track; reading picks a decoder by type name, hands the result to the song and then
 * closes the sentence editor. The window controllers are remembered as raw pointers beside the
 * base class's list and are looked up in that list before use. Failures in reading and writing
 * come back as translated text in an error argument.
 */
#include "app/MyDocument.h"

#include <QCoreApplication>
#include <QString>
#include <algorithm>
#include <climits>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "app/KxDocumentTypes.h"
#include "app/KxDocWindowController.h"
#include "app/KxMidiServices.h"
#include "app/KxSentenceTableView.h"
#include "app/KxTransport.h"
#include "app/KxWindowController.h"
#include "app/MyAppDelegate.h"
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

// Everything is looked up under the fixed context "MyDocument", so the free functions here share
// one set of translations with the class. The key tells apart equal source texts; null means there
// is none.
std::string tr(const char* text, const char* key = nullptr) {
    return QCoreApplication::translate("MyDocument", text, key).toStdString();
}

// One line per sentence, track and bar, in the order the repairs met them;
// a file mended by the thousand says how many more there were.
std::string removedContentNotice(const KxDocumentArchive::Removals& removed) {
    // An empty result means nothing was removed, and readers store it as it is, so a load without
    // repairs also clears an earlier notice.
    if (removed.empty()) return {};
    constexpr std::size_t kShownLines = 12;
    // One distinct place and how often it was met. The pointer leads into the caller's list, which
    // must stay unchanged while the text is built.
    struct Line {
        const KxDocumentArchive::Removal* where;
        int count;
    };
    std::vector<Line> lines;
    for (const auto& r : removed) {
        // Equal removals fold into the line of the first one, which keeps the order of first
        // meeting. Three removals in bar 8 of one track become a single line ending in "(3)".
        auto same = std::find_if(lines.begin(), lines.end(), [&r](const Line& l) { return *l.where == r; });
        if (same != lines.end()) ++same->count;
        else lines.push_back({&r, 1});
    }
    auto quoted = [](const std::string& name) { return "\u201C" + name + "\u201D"; };
    std::string text = tr("What lay past the end of its sentence was removed:");
    for (std::size_t i = 0; i < std::min(lines.size(), kShownLines); ++i) {
        const auto& r = *lines[i].where;
        text += "\n" + tr("Sentence") + " " + quoted(r.sentence) + ", " +
                (r.track.empty() ? tr("chord track") : tr("track") + " " + quoted(r.track)) + ", " + tr("bar") + " " +
                std::to_string(r.bar);
        if (lines[i].count > 1) text += " (" + std::to_string(lines[i].count) + ")";
    }
    // The remainder counts distinct places, not single removals: with 15 places, 12 are listed and
    // the text says that 3 more follow.
    if (lines.size() > kShownLines)
        text += "\n" + QCoreApplication::translate("MyDocument", "and %1 more places.")
                           .arg(qsizetype(lines.size() - kShownLines))
                           .toStdString();
    return text + "\n" + tr("Saving keeps the song as it is now.");
}

// Accepts the prefix followed by exactly one digit from 1 to 5. The length is compared first, so a
// bare prefix or one followed by "12" is refused, and back() is never reached on an empty string.
bool isPhraseType(const std::string& type) {
    const std::string prefix = MyDocument::kPhraseTypePrefix;
    return type.size() == prefix.size() + 1 && type.compare(0, prefix.size(), prefix) == 0 &&
           type.back() >= '1' && type.back() <= '5';
}

}  // namespace

// The song is given this document and its undo manager. The sentence namer is set on the class
// rather than on this song, so each new document sets it again; it captures nothing and therefore
// stays valid after the document is gone.
MyDocument::MyDocument() : _song(this, KxDocumentBase::undoManager()) {
    // Sentence names follow the user's language.
    KxSong::setSentenceNamer([](int number) { return sentenceNameForNumber(number); });
    auto& center = vd::NotificationCenter::defaultCenter();
    // A song made before the back-end listed a destination would stay
    // silent on no destination; it follows the first one once there is one.
    _midiSetupObserver = KxMidiServices::shared().observeDestinations([this] { midiDestinationsDidChange(); });
    _songMidiInfoObserver = vd::ObserverToken(
        center, center.addObserver(kSongMidiInfoDidChangeNotification, &_song,
                                   [this](const vd::Notification&) { reloadConsole(); }));
    // The player's list is the performance order: closing its window stops
    // playback and empties the list. It runs after the command that changed
    // the order, with the model lock released.
    _performanceOrderObserver = vd::ObserverToken(
        center, center.addObserver(kPerformanceOrderDidChangeNotification, &_song, [](const vd::Notification&) {
            KxTransport::shared().closeWindow();
        }));
}

// The console is reloaded only when the song really took up a destination; a song without MIDI
// settings or one that keeps its destination is left alone.
void MyDocument::midiDestinationsDidChange() {
    const auto info = _song.mutableMidiInfo();
    if (info && info->followFirstDestination(KxMidiServices::shared().destinations())) reloadConsole();
}

void MyDocument::reloadConsole() { midiInfoDidChangeForConsole(); }

MyDocument::~MyDocument() {
    // The editor's window goes with the document: it is announced closed
    // while both are still whole.
    KxEditorSession::shared().closeEditorOf(*this);
}

std::string MyDocument::sentenceNameForNumber(int number) {
    return QCoreApplication::translate("MyDocument", "Sentence %1", "SentenceName").arg(number).toStdString();
}

// ---- Window controllers ----

void MyDocument::makeWindowControllers() {
    // The raw pointer is read before the shared pointer is given away. The controller list does
    // the owning; the member only remembers which entry is the document window.
    auto window = std::make_shared<KxDocWindowController>();
    _docWindowController = window.get();
    addWindowController(std::move(window));
}

// Only addresses are compared and the argument is never dereferenced, so a remembered pointer may
// be passed even after its controller has left the list.
bool MyDocument::isOpen(const KxWindowController* controller) const {
    if (!controller) return false;
    const auto& all = windowControllers();
    return std::any_of(all.begin(), all.end(), [controller](const auto& c) { return c.get() == controller; });
}

bool MyDocument::addSentenceEditor(const std::shared_ptr<KxWindowController>& controller,
                                   KxOpenEditor* editor) {
    // One editor per document: a second is refused while the session still reports one. The
    // session is asked before anything is recorded, so a refusal leaves the pointer and the
    // controller list as they were.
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

// A sheet goes to the sentence editor if it is open, otherwise to the document window, and only
// then to the base class's choice.
KxWindowController* MyDocument::windowControllerForSheet() const {
    if (KxWindowController* editor = sentenceEditorController()) return editor;
    if (KxWindowController* window = docWindowController()) return window;
    return KxDocumentBase::windowControllerForSheet();
}

void MyDocument::closeSentenceEditor() {
    // The controller may be null, as when a file is read with no editor open; the session is still
    // told and the pointer is still cleared. When there is one, it is closed before it is taken
    // out of the list.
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
    const auto sentence = _song.newSentence();
    // The new row is selected, as the window selects what it adds: the
    // editor's command then opens the new sentence.
    if (auto* window = static_cast<KxDocWindowController*>(docWindowController()); window && window->isWindowLoaded()) {
        // The tables are reloaded first so that the new row exists when it is selected. The row is
        // the sentence's index in the song, so one placed after two others selects row 2.
        window->reloadTables();
        const auto at = std::find(sentences().begin(), sentences().end(), sentence);
        if (at != sentences().end()) window->sentenceTable()->selectRow(int(at - sentences().begin()), false);
    }
    undoManager()->setActionName(tr("New Sentence"));
}

void MyDocument::generateSentence() {
    // The check is repeated here so that a direct call, which does not pass through performAction,
    // also does nothing when the order cannot be joined.
    if (!isEnabledConvertPerformance()) return;
    _song.convertPerformanceOrderToSentence();
    undoManager()->setActionName(tr("Join Sentence"));
}

namespace {
// The export lives above the document; start-up hands it in.
std::function<void(MyDocument&)>& exportLilyHandler() {
    // Kept in a function so that it is constructed on first use, whatever the start-up order. One
    // handler serves all documents; until one is set, or after an empty one is, the export only
    // beeps.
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
    KxMidiServices& manager = KxMidiServices::shared();
    // Neighbouring parts on the same destination get one message between them: ids 5, 5, 7 send to
    // 5 and then 7. Only the previous id is remembered, so 5, 7, 5 sends to 5 twice. Starting from
    // 0 skips leading parts whose id is 0.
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
    KxMidiServices& manager = KxMidiServices::shared();
    // Unlike the system reset, no part is skipped for sharing a destination, because these
    // messages go to a channel and each part brings its own.
    for (int part = 0; part < KxMidiInfo::kPartCount; ++part) {
        const auto dest = std::uint32_t(info->destId(part));
        manager.sendAllNoteOff(dest, info->channel(part));
        manager.resetAllController(dest, info->channel(part));
    }
    // Only a MIDI input the program runs (its launch hook is set) holds notes
    // to forget; asking for the instance would otherwise start one.
    if (MyAppDelegate::hooks().createMidiInput) KxMidiServices::shared().resetBuffer();
}

namespace {
constexpr std::string_view kResetPrefix = "setGMsystem:";

// The reset type of "setGMsystem:N", or -1.
int resetType(const std::string& action) {
    // The length test leaves room for one character after the prefix, and only 0 to 4 count:
    // "setGMsystem:3" gives 3, while "setGMsystem:5" and "setGMsystem:12" give -1. Since 0 is a
    // valid type, callers must test for >= 0.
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
    // A name outside handlesAction is refused before validateAction is asked, which matters
    // because validateAction answers true for names it does not know.
    return handlesAction(action) && validateAction(action);
}

void MyDocument::performAction(const std::string& action) {
    // This check also makes the final else below correct: whatever passes it and matches no
    // earlier branch is a reset with a valid type. An action added to handlesAction needs its own
    // branch, or it would reach setGMsystem with -1.
    if (!validateMenuItem(action)) return;
    // Each is a command of the song (the join builds its sentence before its
    // command takes the lock).
    if (action == "newSentence:") newSentence();
    else if (action == "generateSentence:") generateSentence();
    else if (action == "allNoteOff:") allNoteOff();
    else if (action == "exportLily:") exportLily();
    else setGMsystem(resetType(action));
}

bool MyDocument::validateAction(const std::string& action) const {
    if (action == "saveDocumentTo:") return !performanceOrder().empty();
    if (action == "generateSentence:") return isEnabledConvertPerformance();
    return true;
}

// ---- Writing ----

KxDocumentArchive::Contents MyDocument::contents() const { return _song.contents(); }

vd::ArchiveValue MyDocument::drawDocumentDictionary() const { return KxDocumentArchive::documentDictionary(contents()); }

bool MyDocument::dataOfType(const std::string& typeName, Bytes& data, std::string& error) {
    if (typeName == KxDocumentTypes::kNativeType) {
        std::string why;
        data = _song.archivedData(why);
        // Failure is told by the reason text and not by the bytes, and data has already been
        // overwritten by then, so a caller must not use it after false.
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
    // Saving in the native format empties the undo history, so nothing done before the save can be
    // undone. Writing a MIDI file leaves the history intact.
    if (typeName == KxDocumentTypes::kNativeType) undoManager()->removeAllActions();
}

// Appends the track chunks to data and returns their number for the file header, or 0 without a
// converter. The conductor track comes first, then chord names if there are any, then each part
// that yields a track: with chords and three sounding parts the result is 5.
int MyDocument::makeTracksData(Bytes& data) const {
    KxSMFConversion* smf = KxSMFConversion::shared();
    if (!smf) return 0;
    auto append = [&data](const Bytes& chunk) { data.insert(data.end(), chunk.begin(), chunk.end()); };
    // The title read from an imported MIDI file is used only while the document has no file name
    // of its own; once it has one, or if the import had no title, the display name is written.
    const bool ownName = !fileName().empty() || _importedTitle.empty();
    append(smf->makeConductorTrack(performanceOrder(), ownName ? displayName() : _importedTitle));
    int count = 1;
    if (auto chords = smf->makeChordNameTrack(performanceOrder())) {
        append(*chords);
        count = 2;
    }
    const auto info = midiInfo();
    for (int part = 0; part < KxMidiInfo::kPartCount; ++part) {
        if (auto track = smf->makeTrackData(performanceOrder(), part, *info)) {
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
    // The tracks are built before the header because the header needs their count; they are then
    // appended behind it.
    Bytes tracks;
    const int count = makeTracksData(tracks);
    data = KxSMFConversion::shared()->makeHeaderData(count);
    data.insert(data.end(), tracks.begin(), tracks.end());
    return true;
}

// ---- Reading ----

bool MyDocument::readFromData(const Bytes& data, const std::string& typeName, std::string& error) {
    return loadDataRepresentation(data, typeName, error);
}

bool MyDocument::loadDataRepresentation(const Bytes& data, const std::string& typeName, std::string& error) {
    if (typeName == KxDocumentTypes::kSMFType) return SMFloadDataRepresentation(data, error);
    if (isPhraseType(typeName)) return phraseDataRepresentation(data, error);
    if (typeName != KxDocumentTypes::kNativeType) {
        error = tr("Verdanto cannot open documents of this type.");
        return false;
    }

    std::string why;
    KxDocumentArchive::Removals removed;
    if (!_song.loadArchive(data, why, &removed)) {
        error = tr("The file could not be read: ") + why;
        return false;
    }
    // Reached only after a successful load, so a failed one leaves both the earlier notice and the
    // open editor untouched.
    _readNotice = removedContentNotice(removed);
    closeSentenceEditor();
    return true;
}

// Hands the notice out once: the stored text is emptied, and a second call returns an empty
// string.
std::string MyDocument::takeReadNotice() { return std::exchange(_readNotice, {}); }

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
    // The song and the remembered title change only once decoding has succeeded. The title is kept
    // for makeTracksData, which may write it back on export.
    _song.takeImportedSentences(*decoded);
    _importedTitle = std::move(title);
    closeSentenceEditor();
    return true;
}

// Decodes the phrase, converts it to a sentence and appends that to the song. Each step has its
// own error text, and both can fail only before the song is touched.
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
    _song.appendConvertedSentence(sentence);
    closeSentenceEditor();
    return true;
}
