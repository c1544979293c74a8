#include "phrases/ui/KxPhrasePaletteEditorLink.h"

#include "editor/KxSentenceEditor.h"
#include "phrases/ui/KxPhrasePalette.h"

namespace {
constexpr const char* kAction = "showPhrasePalette:";
}

void KxPhrasePaletteEditorLink::install(std::function<void()> show) {
    KxSentenceEditor::setWindowToggle(kAction, [show = std::move(show)] {
        if (KxPhrasePalette::checkSharedInstance() && KxPhrasePalette::sharedInstance().isVisible())
            KxPhrasePalette::sharedInstance().close();
        else if (show)
            show();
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
