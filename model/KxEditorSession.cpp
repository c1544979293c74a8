/*
 * Tracks which sentence editors are open, each paired with its document, and which one is main,
 * and announces changes through a notification center. Opening, activating and closing change this
 * shared state first and post afterwards, so an observer that queries the session sees the new
 * state. Each notification carries the editor and document pointers in its user info, and observe
 * unpacks them before calling a handler. The pairs are raw pointers, so an editor must be closed
 * here before it or its document is destroyed.
 */
#include "model/KxEditorSession.h"

#include <algorithm>
#include <any>
#include <utility>

#include "model/KxDocumentProtocol.h"
#include "model/KxOpenEditor.h"

namespace {

constexpr const char* kEditorKey = "editor";
constexpr const char* kDocumentKey = "document";

}  // namespace

namespace {
// Made on first use; ended by the program after the documents and windows
// that open, close and follow editors, never by a static destructor.
KxEditorSession* gShared = nullptr;
}  // namespace

KxEditorSession& KxEditorSession::shared() {
    if (!gShared) gShared = new KxEditorSession;
    return *gShared;
}

// The pointer is already null when the delete runs, so a second call deletes null and does
// nothing. A later shared() would make a new session.
void KxEditorSession::endShared() { delete std::exchange(gShared, nullptr); }

KxEditorSession::KxEditorSession(vd::NotificationCenter& center) : _center(center) {}

bool KxEditorSession::open(KxOpenEditor& editor, KxDocumentProtocol& document) {
    // Keeps the pairing one to one, since the lookups in both directions return the first match.
    if (editorOf(&document) || isOpen(&editor)) return false;
    _open.push_back({&editor, &document});
    _main = &editor;
    post(kSentenceEditorDidOpenNotification, _open.back());
    return true;
}

void KxEditorSession::activate(KxOpenEditor& editor) {
    KxDocumentProtocol* document = documentOf(&editor);
    if (!document || _main == &editor) return;
    _main = &editor;
    post(kSentenceEditorDidBecomeMainNotification, {&editor, document});
}

void KxEditorSession::close(KxOpenEditor& editor) {
    auto it = std::find_if(_open.begin(), _open.end(), [&](const Entry& e) { return e.editor == &editor; });
    if (it == _open.end()) return;
    // Copied because the erase below invalidates the iterator, while the post still needs both
    // pointers.
    const Entry entry = *it;
    // Forgotten first: an observer asking the session during the close, or
    // closing again, finds it gone.
    _open.erase(it);
    // No other editor is promoted: main stays null until the next open or activate.
    if (_main == &editor) _main = nullptr;
    post(kSentenceEditorWillCloseNotification, entry);
}

void KxEditorSession::closeEditorOf(const KxDocumentProtocol& document) {
    if (KxOpenEditor* editor = editorOf(&document)) close(*editor);
}

KxOpenEditor* KxEditorSession::editorOf(const KxDocumentProtocol* document) const {
    for (const Entry& e : _open)
        if (e.document == document) return e.editor;
    return nullptr;
}

KxDocumentProtocol* KxEditorSession::documentOf(const KxOpenEditor* editor) const {
    for (const Entry& e : _open)
        if (e.editor == editor) return e.document;
    return nullptr;
}

vd::ObserverToken KxEditorSession::observe(const char* name, Handler handler) {
    return vd::ObserverToken(_center, _center.addObserver(name, nullptr, [handler = std::move(handler)](
                                                                            const vd::Notification& n) {
        KxOpenEditor* editor = editorIn(n);
        KxDocumentProtocol* document = documentIn(n);
        if (editor && document) handler(*editor, *document);
    }));
}

KxOpenEditor* KxEditorSession::editorIn(const vd::Notification& notification) {
    auto it = notification.userInfo.find(kEditorKey);
    if (it == notification.userInfo.end()) return nullptr;
    // The pointer form of any_cast gives null on a type mismatch instead of throwing. It matches
    // the exact type, so post must store a plain KxOpenEditor*.
    auto* editor = std::any_cast<KxOpenEditor*>(&it->second);
    return editor ? *editor : nullptr;
}

KxDocumentProtocol* KxEditorSession::documentIn(const vd::Notification& notification) {
    auto it = notification.userInfo.find(kDocumentKey);
    if (it == notification.userInfo.end()) return nullptr;
    auto* document = std::any_cast<KxDocumentProtocol*>(&it->second);
    return document ? *document : nullptr;
}

void KxEditorSession::post(const char* name, const Entry& entry) {
    _center.post(name, static_cast<const void*>(entry.document),
                 {{kEditorKey, std::any(entry.editor)}, {kDocumentKey, std::any(entry.document)}});
}
