#pragma once
// The row drags of the editor's tables. The payload is the archive of the
// dragged row numbers under the table's drag type; beside it travels a
// marker that only the source table knows, drawn at random when the source
// is made. A drop takes only payloads carrying the marker it expects, so a
// drag from another program (or from another window's table, whose rows are
// other rows) is refused however well formed, and the rows must still be one
// block of consecutive rows inside the source table.

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "app/KxTableRows.h"

class QMimeData;

class KxEditorRowDrag {
public:
    // A source with a fresh marker.
    KxEditorRowDrag();

    // The payload of the rows under the drag type with this source's marker;
    // null for no rows.
    QMimeData* write(const char* dragType, std::vector<int> rows) const;
    // The dragged block when the payload is this source's and names
    // consecutive rows of a table of rowCount rows; nothing otherwise.
    std::optional<KxTableRows::Run> read(const QMimeData* data, const char* dragType, int rowCount) const;

    // The MIME type of the marker that goes with a drag type.
    static QString markerType(const char* dragType);
    const QByteArray& marker() const { return _marker; }

private:
    QByteArray _marker;
};
