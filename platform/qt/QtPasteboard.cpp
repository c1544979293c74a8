/*
 * Reads and writes the system clipboard through Qt and keeps the translated list of types in
 * _types. Both writers and the clipboard's change signal reset that list, and the next call of
 * types builds it again. The bytes are not kept: dataForType asks the clipboard each time.
 */
#include "platform/qt/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace vd {

QtPasteboard::QtPasteboard() : _context(std::make_unique<QObject>()) {
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, _context.get(), [this] { _types.reset(); });
}

QtPasteboard::~QtPasteboard() = default;

void QtPasteboard::clearContents() {
    _types.reset();
    QGuiApplication::clipboard()->setMimeData(new QMimeData);
}

void QtPasteboard::setData(const std::string& type, const Bytes& data) {
    _types.reset();
    // Add to what is there: a writer sets several types after one clear.
    auto* mime = new QMimeData;
    // The clipboard owns the old object and replaces it in setMimeData, so its formats, foreign
    // ones included, are copied first. The new type is set after them and wins over an older entry
    // of the same format.
    if (const QMimeData* old = QGuiApplication::clipboard()->mimeData())
        for (const QString& f : old->formats()) mime->setData(f, old->data(f));
    mime->setData(QString::fromStdString(mimeTypeForType(type)),
                  QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size())));
    QGuiApplication::clipboard()->setMimeData(mime);
}

std::optional<Pasteboard::Bytes> QtPasteboard::dataForType(const std::string& type) const {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    QString f = QString::fromStdString(mimeTypeForType(type));
    if (!mime || !mime->hasFormat(f)) return std::nullopt;
    QByteArray b = mime->data(f);
    return Bytes(b.begin(), b.end());
}

std::vector<std::string> QtPasteboard::types() const {
    if (_types) return *_types;
    std::vector<std::string> out;
    if (const QMimeData* mime = QGuiApplication::clipboard()->mimeData())
        for (const QString& f : mime->formats())
            if (auto t = typeForMimeType(f.toStdString())) out.push_back(*t);
    // An empty list is kept too, since a set optional, not its length, marks the answer as known.
    _types = out;
    return out;
}

}  // namespace vd
