/*
 * Registers two callbacks with the sentence editor under one action name, a toggle and a closer;
 * both ask whether the shared palette exists before they touch it, because asking for the instance
 * would create it.
 */
#include "phrases/ui/KxPhrasePaletteEditorLink.h"

#include "editor/KxSentenceEditor.h"
#include "phrases/ui/KxPhrasePalette.h"
#include "platform/qt/ToolWindows.h"

namespace {
constexpr const char* kAction = "showPhrasePalette:";
}

void KxPhrasePaletteEditorLink::install(std::function<void()> show) {
    KxSentenceEditor::setWindowToggle(kAction, [show = std::move(show)] {
        auto showPalette = [&show] {
            if (show) show();
        };
        // With no palette made yet there is nothing to raise or close, so the command goes
        // straight to showing.
        if (!KxPhrasePalette::checkSharedInstance()) return showPalette();
        KxPhrasePalette& palette = KxPhrasePalette::sharedInstance();
        vd::showOrBringToFrontOrClose(&palette, showPalette, [&palette] { palette.raise(); },
                                      [&palette] { palette.close(); });
    });
    // Never made just to be closed.
    KxSentenceEditor::setWindowCloser(kAction, [] {
        if (KxPhrasePalette::checkSharedInstance()) KxPhrasePalette::sharedInstance().close();
    });
}

void KxPhrasePaletteEditorLink::uninstall() {
    KxSentenceEditor::setWindowToggle(kAction, nullptr);
    KxSentenceEditor::setWindowCloser(kAction, nullptr);
}
