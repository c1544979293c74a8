#pragma once
// The two backgrounds of the chord matrix, "majorguide" and "minorguide":
// the grid of 12 degree rows in fifths order and 17 chord-type columns, the
// column headings above it, the roman degrees at its right, and the cells
// that have a harmonic function in the mode marked by function: T tonic,
// S subdominant, Sm subdominant minor, D dominant, (D) a secondary dominant;
// substitutes in a lighter shade. Transparent left of the grid, where the
// view writes the degrees' note names in the key. Drawn once, on first use.

#include <QImage>
#include <QString>

class KxChordMatrixGuide {
public:
    KxChordMatrixGuide() = delete;

    // The view's geometry, y-up: 20 × 20 cells from x 40 and y 0.
    static constexpr int kCell = 20;
    static constexpr int kRows = 12;
    static constexpr int kColumns = 17;
    static constexpr int kGridLeft = 40;
    static constexpr int kGridRight = kGridLeft + kColumns * kCell;  // 380
    static constexpr int kGridTop = kRows * kCell;                   // 240
    static constexpr int kWidth = kGridRight + 30;
    static constexpr int kHeight = kGridTop + 44;

    enum class Function { None, Tonic, SubDominant, SubDominantMinor, Dominant, SecondaryDominant };
    struct Mark {
        Function function = Function::None;
        bool substitute = false;
    };

    // The mark of a guide text ("  Tonic", "  substitute_Dominant", ...).
    static Mark markOfGuide(const std::string& guideText);
    // "majorguide" or "minorguide"; a null image for any other name.
    static const QImage& imageNamed(const QString& name);
    static const QImage& guideForMode(int mode);
    // The fill of a marked cell.
    static QColor cellColor(const Mark& mark);
    // The heading of a column: its chord type, "maj" for the plain triad.
    static QString columnHeading(int column);

private:
    static QImage draw(int mode);
};
