#pragma once
// The tempo sheet: a tempo in BPM to put in as a mark at the focused row's
// selected beat.

#include "editor/KxSheet.h"

class QLineEdit;

class KxChangeTempoSheet : public KxSheet {
public:
    // The tempi a sentence or a tempo mark may take.
    static constexpr int kMinTempo = 30;
    static constexpr int kMaxTempo = 300;
    static bool isValidTempo(int bpm) { return bpm >= kMinTempo && bpm <= kMaxTempo; }

    explicit KxChangeTempoSheet(QWidget* window);

    // The field starts at the sentence's tempo.
    void initChangeTempoSheet(int tempo);
    std::optional<int> tempo() const { return intValue(o_changeTempo); }

    QLineEdit* o_changeTempo = nullptr;

protected:
    bool validate() const override;
};
