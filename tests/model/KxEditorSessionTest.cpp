/*
 * Checks the session that pairs each open editor with one document, remembers the main editor and
 * announces opening, activation and closing. Queries such as editorOf() and documentOf() read the
 * pairing that open() and close() change, and observers hear of changes through a notification
 * center. The first two tests use the process-wide shared session and so must close what they
 * open; the last one builds a session on a center of its own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/KxDocumentProtocol.h"
#include "model/KxEditorSession.h"
#include "model/KxMidiInfo.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "tests/support/FakeSentenceEditor.h"

namespace {

class Document : public KxDocumentProtocol {
public:
    vd::UndoManager* undoManager() const override { return &undo; }
    std::shared_ptr<const KxMidiInfo> midiInfo() const override { return nullptr; }
    // The way the program's document answers: through the session.
    KxSentenceEditorProtocol* sentenceEditor() const override { return KxEditorSession::shared().editorOf(this); }
    // Mutable because the const undoManager() hands out a non-const pointer to it.
    mutable vd::UndoManager undo;
};

// Records each announcement as "name:editor-index:document-index".
class Log {
public:
    // The place of an editor or document in these lists is the number printed for it in an entry.
    Log(std::vector<const KxOpenEditor*> editors, std::vector<const KxDocumentProtocol*> documents)
        : _editors(std::move(editors)), _documents(std::move(documents)) {
        // The callbacks capture this, so a Log has to stay where it was built while its tokens
        // live.
        auto& session = KxEditorSession::shared();
        for (const char* name : {kSentenceEditorDidOpenNotification, kSentenceEditorDidBecomeMainNotification,
                                 kSentenceEditorWillCloseNotification})
            _tokens.push_back(session.observe(name, [this, name](KxOpenEditor& e, KxDocumentProtocol& d) {
                entries.push_back(std::string(name) + ":" + index(_editors, &e) + ":" + index(_documents, &d));
            }));
    }
    // Hands over the entries and leaves the list empty, so each call covers only what was
    // announced since the last one.
    std::vector<std::string> take() { return std::exchange(entries, {}); }
    std::vector<std::string> entries;

private:
    // Compares addresses; an object that is not in the list prints as a question mark.
    template <class T>
    static std::string index(const std::vector<const T*>& list, const T* p) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i] == p) return std::to_string(i);
        return "?";
    }
    std::vector<const KxOpenEditor*> _editors;
    std::vector<const KxDocumentProtocol*> _documents;
    std::vector<vd::ObserverToken> _tokens;
};

}  // namespace

TEST(KxEditorSessionTest, OpeningAndClosingIsAnnouncedOnceEach) {
    auto& session = KxEditorSession::shared();
    Document a, b;
    FakeSentenceEditor e0, e1, e2;
    Log log({&e0, &e1, &e2}, {&a, &b});

    EXPECT_TRUE(session.open(e0, a));
    EXPECT_FALSE(session.open(e1, a)) << "one editor per document";
    EXPECT_FALSE(session.open(e0, b)) << "an editor serves one document";
    EXPECT_TRUE(session.open(e1, b));
    EXPECT_EQ(log.take(), (std::vector<std::string>{"SentenceEditorDidOpen:0:0", "SentenceEditorDidOpen:1:1"}));
    EXPECT_EQ(a.sentenceEditor(), &e0);
    EXPECT_EQ(session.documentOf(&e1), &b);
    // The latest editor to open is main, although no become-main entry was logged for it.
    EXPECT_EQ(session.mainEditor(), &e1);

    session.activate(e0);
    session.activate(e0);  // already main
    session.activate(e2);  // not open
    EXPECT_EQ(log.take(), (std::vector<std::string>{"SentenceEditorDidBecomeMain:0:0"}));
    EXPECT_EQ(session.mainEditor(), &e0);

    session.close(e0);
    session.close(e0);  // the editor and its document may both close it
    session.closeEditorOf(a);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"SentenceEditorwillClose:0:0"}));
    EXPECT_EQ(a.sentenceEditor(), nullptr);
    // Editor e1 is still open here, yet the session does not promote it to main.
    EXPECT_EQ(session.mainEditor(), nullptr) << "the main editor closed";
    EXPECT_FALSE(session.isOpen(&e0));

    // A document gets a new editor once the old one is gone.
    EXPECT_TRUE(session.open(e2, a));
    session.closeEditorOf(b);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"SentenceEditorDidOpen:2:0", "SentenceEditorwillClose:1:1"}));
    // The shared session outlives these local editors and documents, so the last pair has to be
    // closed before they go out of scope.
    session.close(e2);
}

TEST(KxEditorSessionTest, TheCloseIsPostedWhileTheEditorIsWholeAndAfterTheSessionForgotIt) {
    auto& session = KxEditorSession::shared();
    Document doc;
    FakeSentenceEditor editor;
    // Only the address of this int is used, as a recognisable sentence pointer that is not null;
    // nothing reads it as a sentence.
    int sentenceSeen = 0;
    editor.sentence = reinterpret_cast<KxSentenceProtocol*>(&sentenceSeen);
    // Starts as true so that the test fails if the callback never runs.
    bool stillListed = true;
    KxSentenceProtocol* asked = nullptr;
    auto token = session.observe(kSentenceEditorWillCloseNotification,
                                 [&](KxOpenEditor& e, KxDocumentProtocol& d) {
                                     asked = e.selectedSentence();
                                     stillListed = session.editorOf(&d) != nullptr;
                                     // The pair is already gone from the session, so the nested
                                     // close finds nothing to do and cannot post in a loop.
                                     session.close(e);  // closing again from an observer is harmless
                                 });
    ASSERT_TRUE(session.open(editor, doc));
    session.close(editor);
    EXPECT_EQ(asked, editor.sentence);
    EXPECT_FALSE(stillListed);
}

TEST(KxEditorSessionTest, AnnouncementsCarryTheDocumentAsObjectAndTokensEndObserving) {
    vd::NotificationCenter center;
    KxEditorSession session(center);
    Document doc, other;
    FakeSentenceEditor editor;
    std::vector<const void*> objects;
    std::vector<KxOpenEditor*> editors;
    // This observer asks for posts about doc only; the one below passes null as the object and
    // hears the openings of both documents.
    auto raw = vd::ObserverToken(center, center.addObserver(kSentenceEditorWillCloseNotification, &doc,
                                                            [&](const vd::Notification& n) {
                                                                objects.push_back(n.object);
                                                                editors.push_back(KxEditorSession::editorIn(n));
                                                            }));
    int opens = 0;
    vd::ObserverToken token = vd::ObserverToken(
        center, center.addObserver(kSentenceEditorDidOpenNotification, nullptr, [&](const vd::Notification&) { ++opens; }));
    ASSERT_TRUE(session.open(editor, doc));
    session.close(editor);
    ASSERT_TRUE(session.open(editor, other));
    session.close(editor);  // filtered out by the object
    // The object of a post is the document as a KxDocumentProtocol pointer. Void pointers compare
    // without a base conversion, so the cast has to come first.
    EXPECT_EQ(objects, (std::vector<const void*>{static_cast<const KxDocumentProtocol*>(&doc)}));
    EXPECT_EQ(editors, (std::vector<KxOpenEditor*>{&editor}));
    EXPECT_EQ(opens, 2);

    token.reset();
    // This opening comes after the reset, so the count stays at the 2 from doc and other.
    ASSERT_TRUE(session.open(editor, doc));
    session.close(editor);
    EXPECT_EQ(opens, 2);

    // Anything else posted under the name carries no editor.
    vd::Notification plain{kSentenceEditorWillCloseNotification, nullptr, {}};
    EXPECT_EQ(KxEditorSession::editorIn(plain), nullptr);
    EXPECT_EQ(KxEditorSession::documentIn(plain), nullptr);
}
