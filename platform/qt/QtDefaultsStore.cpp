/*
 * Keeps typed defaults in QSettings, whose INI format hands values back as text once they are read
 * from disk. setValue turns the variant into a QVariant, and value turns it back, telling integers
 * by their spelling. A value can therefore return as another type than it was stored with.
 */
#include "platform/qt/QtDefaultsStore.h"

namespace vd {

QtDefaultsStore::QtDefaultsStore()
    : _settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Verdanto", "Verdanto")) {}

QtDefaultsStore::QtDefaultsStore(const QString& iniPath)
    : _settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

std::optional<DefaultsValue> QtDefaultsStore::value(const std::string& key) const {
    QString k = QString::fromStdString(key);
    if (!_settings->contains(k)) return std::nullopt;
    QVariant v = _settings->value(k);
    // INI files keep no types: integers come back as text. Text that reads
    // wholly as an integer is an integer; everything else stays text.
    switch (v.typeId()) {
    case QMetaType::Bool:
        return DefaultsValue(v.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return DefaultsValue(std::int64_t(v.toLongLong()));
    case QMetaType::Double:
        return DefaultsValue(v.toDouble());
    default: {
        QString s = v.toString();
        bool ok = false;
        qlonglong n = s.toLongLong(&ok);
        // Writing the number out again must give the same text: "42" becomes an integer, while
        // "007" parses as 7, is spelled "7" and stays text. A string stored as "42" also comes
        // back as an integer.
        if (ok && QString::number(n) == s) return DefaultsValue(std::int64_t(n));
        return DefaultsValue(s.toStdString());
    }
    }
}

void QtDefaultsStore::setValue(const std::string& key, const DefaultsValue& value) {
    QVariant v = std::visit(
        [](const auto& x) -> QVariant {
            using T = std::decay_t<decltype(x)>;
            // QVariant has no constructor for std::string, and where std::int64_t is long the call
            // would be ambiguous, so both are converted by hand.
            if constexpr (std::is_same_v<T, std::string>)
                return QString::fromStdString(x);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return QVariant(qlonglong(x));
            else
                return QVariant(x);
        },
        value);
    _settings->setValue(QString::fromStdString(key), v);
}

void QtDefaultsStore::remove(const std::string& key) { _settings->remove(QString::fromStdString(key)); }

// Writes pending changes out now and takes in those other processes made to the file.
void QtDefaultsStore::sync() { _settings->sync(); }

}  // namespace vd
