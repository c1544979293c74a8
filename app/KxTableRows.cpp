/*
 * Packs the dragged rows of a table into an archived list of integers and turns such a payload
 * back into a run, refusing one that does not describe a run. mimeDataForRows and runFromMimeData
 * agree on the type name and on ascending order; dropMovesRun then judges the place of the drop.
 */
#include "app/KxTableRows.h"

#include <QMimeData>
#include <algorithm>

#include "platform/Archive.h"
#include "platform/Pasteboard.h"

namespace KxTableRows {

std::vector<int> rowsOf(const QModelIndexList& indexes) {
    std::vector<int> rows;
    for (const QModelIndex& index : indexes)
        if (index.isValid()) rows.push_back(index.row());
    return rows;
}

QString mimeType(const char* dragType) {
    return QString::fromStdString(vd::Pasteboard::mimeTypeForType(dragType));
}

QMimeData* mimeDataForRows(const char* dragType, std::vector<int> rows) {
    // A selection across several columns repeats its rows, and runFromMimeData takes neither
    // repeats nor disorder. std::unique drops only neighbours, so the sort comes first: {4, 2, 4,
    // 3} travels as {2, 3, 4}.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    vd::ArchiveValue::List list;
    for (int row : rows) list.push_back(vd::ArchiveValue::integer(row));
    const auto bytes = vd::ArchiveWriter::archivedData(vd::ArchiveValue(std::move(list)));
    auto* data = new QMimeData;
    data->setData(mimeType(dragType), QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    return data;
}

std::optional<Run> runFromMimeData(const QMimeData* data, const char* dragType, int rowCount) {
    if (!data) return std::nullopt;
    const QString type = mimeType(dragType);
    if (!data->hasFormat(type)) return std::nullopt;
    const QByteArray raw = data->data(type);
    const auto result = vd::ArchiveReader::unarchive(
        std::span(reinterpret_cast<const std::uint8_t*>(raw.constData()), std::size_t(raw.size())));
    if (!result.ok()) return std::nullopt;
    const auto* list = result.root.list();
    if (!list || list->empty() || list->size() > std::size_t(rowCount)) return std::nullopt;
    Run run;
    for (const auto& value : *list) {
        const auto* number = value.number();
        if (!number || number->kind != vd::ArchiveNumber::Kind::Integer) return std::nullopt;
        const std::int64_t row = number->i;
        // Checked in 64 bits, before the cast to int below could cut a large number down to a
        // valid row.
        if (row < 0 || row >= rowCount) return std::nullopt;
        if (run.count == 0) run.first = int(row);
        else if (row != run.first + run.count) return std::nullopt;  // rows must follow one another
        ++run.count;
    }
    return run;
}

bool dropMovesRun(const Run& run, int row) {
    // For rows 2 to 4 (first 2, count 3), drops at 2 to 5 change nothing; 1 and 6 move the run.
    return row < run.first || row > run.first + run.count;
}

}  // namespace KxTableRows
