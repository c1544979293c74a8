#pragma once
// Two chords on a small grand staff, 3 points to a diatonic step, y up: place
// 0 (left, veiled) the previous chord, place 1 the container's chord or the
// palette's current chord. Whole notes; a second moves its upper note to the
// right of the lower one; accidentals stand left of the chord, staggered when
// they would touch; ledger lines run under every head outside the staves.
// Main thread.

#include <QWidget>
#include <array>
#include <memory>
#include <vector>

class KxChord;
class KxNote;
class YUpPainter;

class KxChordStaffView : public QWidget {
public:
    static constexpr int kWidth = 124;
    static constexpr int kHeight = 140;
    // The notation images are drawn for 4 units to a step; this staff has 3.
    static constexpr double kImageScale = 0.75;

    struct PlacedNote {
        double x = 0;  // the head's left edge
        double y = 0;  // the head's centre
        int accidental = 0;
        double accidentalX = 0;
        bool treble = false;
    };
    struct Ledger {
        double x1 = 0, x2 = 0, y = 0;
        bool operator==(const Ledger&) const = default;
    };
    struct Layout {
        std::vector<PlacedNote> notes;
        std::vector<Ledger> ledgers;
    };

    explicit KxChordStaffView(QWidget* parent = nullptr);

    // Keeps the chord (or none) in place 0 or 1 and redraws; other places are ignored.
    void setSourceChordAtIndex(int place, std::shared_ptr<KxChord> chord);
    std::shared_ptr<KxChord> sourceChord(int place) const;

    // Where notes (lowest first) go with their heads at noteX.
    static Layout layoutNotes(const std::vector<std::shared_ptr<KxNote>>& ascending, double noteX);
    // The y of a note's centre: the treble staff from G3 (staff height 19) up.
    static double noteY(int staffHeight);

    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawChord(YUpPainter& painter, const KxChord& chord, double barX, double noteX);

    std::array<std::shared_ptr<KxChord>, 2> _sourceChord;
};
