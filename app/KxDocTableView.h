#pragma once
// What the document window's two tables share: row selection, and reloading
// the rows without losing the selection where it still fits. Selection
// changes made by the program are kept apart from the user's.

#include <QTableView>
#include <vector>

class KxDocWindowController;

class KxDocTableView : public QTableView {
public:
    explicit KxDocTableView(KxDocWindowController* controller, QWidget* parent = nullptr);

    // Selected rows, in row order.
    std::vector<int> selectedRowNumbers() const;
    // The first selected row, or -1.
    int selectedRow() const;
    // Reloads the model's rows and selects again the rows that remain.
    void reloadData();
    // Changes the selection as the program, not the user.
    void selectRowQuietly(int row, bool extend);
    void deselectAllQuietly();

protected:
    // Reloads the rows through the model.
    virtual void reloadModel() = 0;
    bool isChangingSelection() const { return _quiet > 0; }

    KxDocWindowController* docWindowController;

private:
    int _quiet = 0;
};
