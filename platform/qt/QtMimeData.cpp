/*
 * Copies bytes between a pasteboard and MIME data, translating type names on the way; a type
 * without data or a format without a matching type is skipped.
 */
#include "platform/qt/QtMimeData.h"

#include <QMimeData>

namespace vd {

QMimeData* mimeDataFromPasteboard(const Pasteboard& pasteboard) {
    auto* data = new QMimeData;
    for (const std::string& type : pasteboard.types())
        if (const auto bytes = pasteboard.dataForType(type))
            data->setData(QString::fromStdString(Pasteboard::mimeTypeForType(type)),
                          QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size())));
    return data;
}

void pasteboardFromMimeData(const QMimeData* data, MemoryPasteboard& pasteboard) {
    // Clearing comes before the null check, so null data leaves an empty pasteboard and not the
    // old contents.
    pasteboard.clearContents();
    if (!data) return;
    for (const QString& format : data->formats()) {
        const auto type = Pasteboard::typeForMimeType(format.toStdString());
        if (!type) continue;
        const QByteArray bytes = data->data(format);
        pasteboard.setData(*type, Pasteboard::Bytes(bytes.begin(), bytes.end()));
    }
}

}  // namespace vd
