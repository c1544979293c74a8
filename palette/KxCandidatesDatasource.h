#pragma once
// The rows of the candidate table: the kept candidates, best first. The
// column "fitness" shows the score × 100, every other column the chord's
// symbol in its key. Main thread, like the analysis that fills the list.

#include <string>
#include <variant>

class KxChordCandidates;

class KxCandidatesDatasource {
public:
    using Value = std::variant<std::monostate, double, std::string>;

    explicit KxCandidatesDatasource(const KxChordCandidates* candidates = nullptr) : o_chordPalette(candidates) {}
    void setCandidates(const KxChordCandidates* candidates) { o_chordPalette = candidates; }

    int numberOfRows() const;
    // Nothing for a row outside the list.
    Value objectValue(const std::string& columnIdentifier, int row) const;

private:
    const KxChordCandidates* o_chordPalette;
};
