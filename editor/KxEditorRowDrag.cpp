/*
 * Pairs dragged row numbers with a random marker and gives them back only to a reader with the
 * same marker. A payload must therefore be read through the object that wrote it, or a copy, and
 * under the same drag type.
 */
#include "editor/KxEditorRowDrag.h"

#include <QMimeData>
#include <QRandomGenerator>
#include <array>

#include "platform/Pasteboard.h"

KxEditorRowDrag::KxEditorRowDrag() {
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    // Copies the 16 bytes (four words of 32 bits), so the local array may go.
    _marker = QByteArray(reinterpret_cast<const char*>(words.data()), qsizetype(sizeof(words)));
}

QString KxEditorRowDrag::markerType(const char* dragType) {
    return QString::fromStdString(vd::Pasteboard::mimeTypeForType(std::string(dragType) + "-source"));
}

QMimeData* KxEditorRowDrag::write(const char* dragType, std::vector<int> rows) const {
    if (rows.empty()) return nullptr;
    QMimeData* data = KxTableRows::mimeDataForRows(dragType, std::move(rows));
    data->setData(markerType(dragType), _marker);
    return data;
}

std::optional<KxTableRows::Run> KxEditorRowDrag::read(const QMimeData* data, const char* dragType,
                                                      int rowCount) const {
    // The marker is compared before the row numbers are parsed at all.
    if (!data || !data->hasFormat(markerType(dragType)) || data->data(markerType(dragType)) != _marker)
        return std::nullopt;
    return KxTableRows::runFromMimeData(data, dragType, rowCount);
}
