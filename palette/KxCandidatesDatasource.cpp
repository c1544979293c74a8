/*
 * Reads the candidate table's cells straight from the kept list, so a new analysis shows at the
 * next query.
 */
#include "palette/KxCandidatesDatasource.h"

#include "palette/KxChordCandidates.h"
#include "theory/KxChord.h"

int KxCandidatesDatasource::numberOfRows() const {
    return o_chordPalette ? int(o_chordPalette->selectedCandidates().size()) : 0;
}

KxCandidatesDatasource::Value KxCandidatesDatasource::objectValue(const std::string& columnIdentifier, int row) const {
    // With a null list numberOfRows is 0, so this test also guards the dereference below.
    if (row < 0 || row >= numberOfRows()) return {};
    const KxCandidate& candidate = *o_chordPalette->selectedCandidates()[std::size_t(row)];
    if (columnIdentifier == "fitness") return double(candidate.fitness()) * 100.0;
    if (!candidate.chord()) return {};
    return candidate.chord()->chordNameInKey();
}
