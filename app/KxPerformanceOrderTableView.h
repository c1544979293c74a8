#pragma once
// The performance-order table: deleting the selected entries, with undo.

#include <QString>
#include <string>

#include "app/KxDocTableView.h"

class performanceOrderDataSource;

class KxPerformanceOrderTableView : public KxDocTableView {
public:
    explicit KxPerformanceOrderTableView(KxDocWindowController* controller, QWidget* parent = nullptr);

    void setDataSource(performanceOrderDataSource* source);

    void deleteSelected();
    void deleteForward() { deleteSelected(); }
    void deleteBackward() { deleteSelected(); }
    bool validateMenuItem(const std::string& action, QString* title = nullptr) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reloadModel() override;

private:
    performanceOrderDataSource* _source = nullptr;
};
