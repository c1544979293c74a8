/*
 * Joins the document table view with the menu's command interface, so that one selection serves
 * both the keyboard and the File and Edit commands sent to it. A data source has to be set before
 * the table has rows to show or reload.
 */
#pragma once
// The performance-order table: deleting the selected entries, with undo.

#include <QString>
#include <string>

#include "app/KxCommandTarget.h"
#include "app/KxDocTableView.h"

class performanceOrderDataSource;

class KxPerformanceOrderTableView : public KxDocTableView, public KxCommandTarget {
public:
    explicit KxPerformanceOrderTableView(KxDocWindowController* controller, QWidget* parent = nullptr);

    void setDataSource(performanceOrderDataSource* source);

    void deleteSelected();
    // Direction makes no difference here: both forms remove the selected rows and leave their
    // neighbours alone.
    void deleteForward() { deleteSelected(); }
    void deleteBackward() { deleteSelected(); }
    // "delete:" and "selectAll:" of the main menu.
    bool handlesAction(const std::string& action) const override;
    bool validateMenuItem(const std::string& action, QString* title = nullptr) const override;
    void performAction(const std::string& action) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Override of the base table's reload, passed on to the data source.
    void reloadModel() override;

private:
    // Null until setDataSource(); the view does not delete it.
    performanceOrderDataSource* _source = nullptr;
};
