#pragma once
// The open sentence editors, one per document at most, and the one place
// that announces their opening, their becoming the editor the user works in
// and their closing.
//
// Everyone else (the document, the player and its window, the MIDI input,
// the chord palette) follows these announcements instead of being handed the
// editor: an observer that keeps the editor pointer lets go of it on
// "SentenceEditorwillClose", which is posted while the editor is still whole.
// After close() returns no one may use it.
//
// The announcements go through a vd::NotificationCenter (the default one in
// the program); each carries the editor's document as its object (so an
// observer may filter by document) and the editor in its user info. Main
// thread only.

#include <functional>
#include <vector>

#include "platform/NotificationCenter.h"

class KxDocumentProtocol;
class KxOpenEditor;

// An editor was opened on a document's sentence.
inline constexpr const char* kSentenceEditorDidOpenNotification = "SentenceEditorDidOpen";
// An open editor's window became the one the user works in.
inline constexpr const char* kSentenceEditorDidBecomeMainNotification = "SentenceEditorDidBecomeMain";
// An editor is closing; it is still valid while this is delivered.
inline constexpr const char* kSentenceEditorWillCloseNotification = "SentenceEditorwillClose";

class KxEditorSession {
public:
    // The program's session, posting to the default notification centre.
    static KxEditorSession& shared();
    // Ends the program's session once no document, window or engine part
    // follows it.
    static void endShared();

    explicit KxEditorSession(vd::NotificationCenter& center = vd::NotificationCenter::defaultCenter());
    KxEditorSession(const KxEditorSession&) = delete;
    KxEditorSession& operator=(const KxEditorSession&) = delete;

    // Records the editor as its document's one editor, makes it the main one
    // and announces "SentenceEditorDidOpen". False, with nothing changed and
    // nothing posted, when the document already has an editor or this editor
    // is already open.
    bool open(KxOpenEditor& editor, KxDocumentProtocol& document);
    // Makes an open editor the main one and announces
    // "SentenceEditorDidBecomeMain"; nothing for one that is not open or
    // already main.
    void activate(KxOpenEditor& editor);
    // Announces "SentenceEditorwillClose", then forgets the editor. Closing
    // an editor that is not open does nothing, so the editor and its
    // document may both close it.
    void close(KxOpenEditor& editor);
    // Closes the document's editor, if it has one (the document is going).
    void closeEditorOf(const KxDocumentProtocol& document);

    // The document's open editor, or null.
    KxOpenEditor* editorOf(const KxDocumentProtocol* document) const;
    // The open editor's document, or null.
    KxDocumentProtocol* documentOf(const KxOpenEditor* editor) const;
    // The editor last opened or activated while it stays open, else null.
    KxOpenEditor* mainEditor() const { return _main; }
    bool isOpen(const KxOpenEditor* editor) const { return documentOf(editor) != nullptr; }

    // Registers handler for one of the three names above; the token removes it.
    using Handler = std::function<void(KxOpenEditor& editor, KxDocumentProtocol& document)>;
    vd::ObserverToken observe(const char* name, Handler handler);

    // The editor and document an announcement carries (null for any other
    // notification).
    static KxOpenEditor* editorIn(const vd::Notification& notification);
    static KxDocumentProtocol* documentIn(const vd::Notification& notification);

private:
    struct Entry {
        KxOpenEditor* editor;
        KxDocumentProtocol* document;
    };
    void post(const char* name, const Entry& entry);

    vd::NotificationCenter& _center;
    std::vector<Entry> _open;
    KxOpenEditor* _main = nullptr;
};
