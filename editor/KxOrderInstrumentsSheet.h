#pragma once
// The instrument order sheet: the sentence's tracks in a table that reorders
// them as the user drags; the sheet itself only shows and closes.

#include "editor/KxSheet.h"

class KxOrderInstrumentsSheet : public KxSheet {
public:
    explicit KxOrderInstrumentsSheet(QWidget* window);
    // Where the instruments table is shown.
    QWidget* instrumentsArea() const { return _table; }

private:
    QWidget* _table = nullptr;
};
