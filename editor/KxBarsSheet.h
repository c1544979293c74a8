#pragma once
// The add-bars and delete-bars sheets: a count of bars and whether only the
// focused track takes the change. Which counts are accepted depends on the
// place and the sentence, which the editor gives as a check.

#include <functional>

#include "editor/KxSheet.h"

class QCheckBox;
class QLineEdit;

class KxBarsSheet : public KxSheet {
public:
    enum class Kind { Add, Delete };
    // At most this many bars are added at once.
    static constexpr int kMaxAddBars = 63;

    KxBarsSheet(QWidget* window, Kind kind);

    Kind kind() const { return _kind; }
    // The count starts at 0 and the check box off; accepts counts the check
    // approves.
    void initBarsSheet(std::function<bool(int count)> accepts);
    std::optional<int> count() const { return intValue(o_no); }
    bool onlySelected() const;

    QLineEdit* o_no = nullptr;
    QCheckBox* o_onlySelected = nullptr;

protected:
    bool validate() const override;

private:
    Kind _kind;
    std::function<bool(int)> _accepts;
};
