#include "editor/KxEditorComposition.h"

#include "editor/KxSentenceEditor.h"
#include "engraving/ui/KxScoreDrawing.h"
#include "views/KxChordNoteView.h"

namespace KxEditorComposition {

void install() {
    // The document windows' double click and Song > Open Sentence Editor.
    KxSentenceEditor::install();
    // The editor's notation rows show their notes engraved.
    KxSentenceEditor::setEngraver(&KxScoreDrawing::engraveRow);
    KxSentenceEditor::setRowsEngraver(&KxScoreDrawing::engraveRows);
    // The rows answer the passes the model sends on a display switch or a
    // key shift.
    KxTrackView::setEngraving(&KxScoreDrawing::rowPasses);
    // The chord-note row reruns its passes after chord changes.
    KxChordNoteView::setPasses({[](KxChordNoteView& row, int bar, bool patternNotation) {
                                    KxScoreDrawing::chordChangedRow(row, bar, patternNotation);
                                },
                                [](KxChordNoteView& row, int bar) { KxScoreDrawing::noteImageRow(row, bar); }});
}

}  // namespace KxEditorComposition
