#pragma once
// The sentence editor as the program has it: document windows open it, its
// notation rows show their notes engraved and its chord-note row reruns the
// engraving passes after chord changes. The composition root calls it once;
// the editor benchmark calls it to build the editor the program runs.

namespace KxEditorComposition {

void install();

}  // namespace KxEditorComposition
