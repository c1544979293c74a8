// The editor's phrase-palette command and closing, with the real palette
// linked as the program links it.

#include "EditorTestSupport.h"
#include "phrases/ui/KxPhrasePalette.h"
#include "phrases/ui/KxPhrasePaletteEditorLink.h"

using namespace editortest;

namespace {

using EditorPhrasePalette = EditorTest;

TEST_F(EditorPhrasePalette, TheCommandShowsAndHidesItAndClosingTheEditorClosesIt) {
    int shown = 0;
    // The callback runs only when the palette has to be shown. Hiding it with the second command
    // leaves the count alone, so three commands end with shown at 2.
    KxPhrasePaletteEditorLink::install([&] {
        ++shown;
        KxPhrasePalette::sharedInstance().showWindow();
    });
    auto s = sentence("Verse", 4, 4, 4);
    MyDocument* doc = open({s});
    KxSentenceEditor* e = openEditor(doc);
    ASSERT_TRUE(e);
    // Closing before it was ever made makes none.
    ASSERT_FALSE(KxPhrasePalette::checkSharedInstance());
    ASSERT_TRUE(e->validateMenuItem("showPhrasePalette:"));
    e->performAction("showPhrasePalette:");
    EXPECT_EQ(shown, 1);
    ASSERT_TRUE(KxPhrasePalette::checkSharedInstance());
    KxPhrasePalette& palette = KxPhrasePalette::sharedInstance();
    EXPECT_TRUE(palette.isVisible());
    e->performAction("showPhrasePalette:");
    EXPECT_FALSE(palette.isVisible());
    e->performAction("showPhrasePalette:");
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(palette.isVisible());
    EXPECT_EQ(palette.sentenceEditor(), static_cast<KxSentenceEditorProtocol*>(e));

    // The palette is one shared instance that outlives the editor, so closing must both hide it
    // and clear its editor pointer, which would otherwise dangle.
    EXPECT_TRUE(e->performClose());
    flush();
    EXPECT_FALSE(palette.isVisible());
    EXPECT_EQ(palette.sentenceEditor(), nullptr) << "it let go of the closed editor";
    // The installed callback captures the local counter by reference, so it has to go before the
    // test returns.
    KxPhrasePaletteEditorLink::uninstall();
}

}  // namespace
