#pragma once
// A table of the export panel. Dragging rows puts the archive of their row
// numbers under the table's own drag type; drops land only between rows and
// are judged by the controller, which is told the dragged run (already
// checked against the row count of the table it came from) and the row above
// which it falls. A table given a delete handler removes its selected row on
// the delete keys and on Edit › Delete, which it enables only while a row is
// selected; it answers no to the other edit commands.

#include <QTableWidget>
#include <functional>
#include <string>
#include <vector>

#include "app/KxCommandTarget.h"
#include "app/KxTableRows.h"

class LilyTableView : public QTableWidget, public KxCommandTarget {
    Q_OBJECT
public:
    // Answers whether the drop is taken; perform false only asks.
    using DropHandler = std::function<bool(const std::string& type, const KxTableRows::Run& run, int row, bool perform)>;
    // The number of rows of the table a drag type comes from.
    using SourceRows = std::function<int(const std::string& type)>;

    LilyTableView(const char* dragType, std::vector<std::string> acceptedTypes, QWidget* parent = nullptr);

    void setDropHandler(DropHandler handler) { _onDrop = std::move(handler); }
    void setSourceRows(SourceRows rows) { _sourceRows = std::move(rows); }
    void setDeleteHandler(std::function<void()> handler) { _onDelete = std::move(handler); }

    // The payload a drag of these rows carries; nothing for no rows.
    QMimeData* mimeDataForRows(std::vector<int> rows) const;
    // The drop of such a payload above this row (rowCount(): below the last),
    // as a drag would do it.
    bool dropMimeData(const QMimeData* data, int row, bool perform);
    // The row a drop at this point falls above: never onto a row.
    int dropRowAt(const QPoint& pos) const;

    // ---- The edit commands ----
    bool handlesAction(const std::string& action) const override { return isEditAction(action); }
    bool validateMenuItem(const std::string& action, QString* title = nullptr) const override;
    void performAction(const std::string& action) override;

protected:
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QTableWidgetItem*>& items) const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The model's rows are the controller's: a move never removes them here.
    void startDrag(Qt::DropActions supportedActions) override;

private:
    const char* _dragType;
    std::vector<std::string> _accepted;
    DropHandler _onDrop;
    SourceRows _sourceRows;
    std::function<void()> _onDelete;
};
