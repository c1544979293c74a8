#pragma once
// The sentence table: the edit commands on the selected sentences (copy,
// cut, paste and delete through the system clipboard, with undo), the
// undoable row selection, and the space bar for the player.

#include <QString>
#include <string>

#include "app/KxCommandTarget.h"
#include "app/KxDocTableView.h"

class sentenceDataSource;

class KxSentenceTableView : public KxDocTableView, public KxCommandTarget {
public:
    static constexpr const char* kCopyType = "sentenceCopyIdentifier";

    explicit KxSentenceTableView(KxDocWindowController* controller, QWidget* parent = nullptr);

    void setDataSource(sentenceDataSource* source);

    void copy();
    void cut();
    // Sentences on the clipboard come from any program: all of them decode
    // and check out, or nothing is pasted.
    void paste();
    // `delete:` of the edit commands.
    void deleteSelected();
    void deleteForward() { deleteSelected(); }
    void deleteBackward() { deleteSelected(); }
    // The player's position, as the player window's arrows move it.
    void moveLeft();
    void moveRight();
    // The edit commands of the main menu: "cut:", "copy:", "paste:",
    // "delete:" and "selectAll:".
    bool handlesAction(const std::string& action) const override;
    bool validateMenuItem(const std::string& action, QString* title = nullptr) const override;
    void performAction(const std::string& action) override;

    // Undoable selection: undo selects the row selected before.
    void selectRow(int row, bool extend);
    void selectPossibleUndoRow(int row, bool extend);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void reloadModel() override;

private:
    void registerSelectionUndo(int row, bool extend);

    sentenceDataSource* _source = nullptr;
    int _shownSelection = -1;  // the row the undo of a selection goes back to
};
