#pragma once
// The instrument order sheet: the sentence's tracks in a table that reorders
// them as the user drags; the sheet itself only shows and closes.

#include <functional>

#include "editor/KxSheet.h"

class KxInstrumentDataSource;
class KxSentence;
class QTableView;

class KxOrderInstrumentsSheet : public KxSheet {
public:
    explicit KxOrderInstrumentsSheet(QWidget* window);
    // Where the instruments table is shown.
    QWidget* instrumentsArea() const { return _table; }

    // The sentence whose tracks are ordered (null while none).
    void setSentenceSource(std::function<KxSentence*()> sentence);
    // Shows the tracks afresh, none selected.
    void reloadInstruments();

    QTableView* o_instrumentsTable = nullptr;
    KxInstrumentDataSource* instrumentSource() const { return _source; }

private:
    QWidget* _table = nullptr;
    KxInstrumentDataSource* _source = nullptr;
};
