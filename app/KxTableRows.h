#pragma once
// The row drags of the document window's tables: the payload (an archive of
// the dragged row numbers) and the checks both tables make on it. A drag
// payload can come from any program, so it is read like a file.

#include <QModelIndexList>
#include <QString>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

class QMimeData;

namespace KxTableRows {

// The MIME type under which a drag type name travels.
QString mimeType(const char* dragType);

// The rows of the valid indexes of a drag, in the order given.
std::vector<int> rowsOf(const QModelIndexList& indexes);

// The archive of the row numbers, in row order.
QMimeData* mimeDataForRows(const char* dragType, std::vector<int> rows);

// The dragged run: its first row and length. Nothing when the payload is
// missing, does not decode, or is not a run of consecutive rows inside a
// table of rowCount rows.
struct Run {
    int first = 0;
    int count = 0;
};
std::optional<Run> runFromMimeData(const QMimeData* data, const char* dragType, int rowCount);

// Whether dropping the run above row would move anything: dropping it above
// any of its own rows or just below it leaves the order as it is.
bool dropMovesRun(const Run& run, int row);

}  // namespace KxTableRows

namespace KxTableRows {

// The item that follows item in list at this moment, or null (the last, or
// not listed): what a removal hands its undo so that it goes back there.
template <class T>
std::shared_ptr<T> follower(const std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end() || it + 1 == list.end()) return nullptr;
    return *(it + 1);
}

}  // namespace KxTableRows
