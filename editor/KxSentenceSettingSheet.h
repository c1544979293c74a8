#pragma once
// The sentence setting sheet: key and mode, time signature and bar count of
// a sentence, and whether a key change moves the notes too.
//
// The time signature is chosen from two rows of cells: the denominator cell
// (2, 4 or 8) decides which numerator cells may be chosen. A sentence whose
// time signature has no cells (an imported 5/8) keeps it unless the user
// picks cells.

#include <QStringList>
#include <array>

#include "editor/KxSheet.h"

class KxSentence;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

class KxSentenceSettingSheet : public KxSheet {
public:
    // The numerator values of the eight cells, by column.
    static constexpr std::array<int, 8> kNumerators{2, 3, 4, 5, 6, 7, 9, 12};
    static constexpr std::array<int, 3> kDenominators{2, 4, 8};
    // The key pop-up's lists in menu order.
    static QStringList majorKeys();
    static QStringList minorKeys();

    explicit KxSentenceSettingSheet(QWidget* window);

    // Fills the controls from the sentence.
    void initSettingSheet(const KxSentence& sentence);
    // The mode cells' action: the key list of the mode, its "C " or "A ".
    void chgMode();
    // The denominator cells' action: enables the numerators that fit.
    void selectDenominator();

    // What the sheet holds now. The time signature is the sentence's own
    // while it has no cells and none were picked.
    int numerator() const;
    int denominator() const;
    std::optional<int> noOfBars() const;
    std::string rootKey() const;
    int keyMode() const;
    int withNote() const;

    QComboBox* o_rootKey = nullptr;
    QButtonGroup* o_keyMode = nullptr;
    QButtonGroup* o_numerator = nullptr;
    QButtonGroup* o_denominator = nullptr;
    QLineEdit* o_noOfBars = nullptr;
    QCheckBox* o_withNote = nullptr;
    QRadioButton* numeratorCell(int column) const;
    QRadioButton* denominatorCell(int tag) const;

protected:
    bool validate() const override;

private:
    void fillKeys(const QStringList& keys);
    int _keptNumerator = 0, _keptDenominator = 0;
};
