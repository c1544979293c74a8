/*
 * Finds resource files by trying language folders before the common folder. resourcePath picks the
 * root anew on each call, and pathForResource builds its candidate paths below it and returns the
 * first that is a file.
 */
#include "app/KxResources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

namespace {

QString& overridePath() {
    // Built on first use, so it does not depend on the order of static initialization. An empty
    // path means no override.
    static QString path;
    return path;
}

}  // namespace

QString KxResources::resourcePath() {
    if (!overridePath().isEmpty()) return overridePath();
    const QString installed = QCoreApplication::applicationDirPath() + "/../share/verdanto";
    if (QFileInfo(installed).isDir()) return QDir(installed).canonicalPath();
    return QStringLiteral(VERDANTO_SOURCE_RESOURCES);
}

void KxResources::setResourcePath(const QString& path) { overridePath() = path; }

QString KxResources::pathForResource(const QString& name, const QString& type, const QString& folder) {
    QDir base(resourcePath());
    if (!folder.isEmpty()) base.setPath(base.filePath(folder));
    const QString file = type.isEmpty() ? name : name + "." + type;
    QStringList candidates;
    for (const QString& language : QLocale().uiLanguages()) {
        // Language tags name folders: anything but letters, digits, '-' and '_' is not one.
        if (language.isEmpty() || language.contains(QRegularExpression("[^A-Za-z0-9_-]"))) continue;
        // A tag such as "de-AT" adds "de-AT" and then "de", so the regional folder wins over the
        // general one.
        candidates << language;
        const QString shortName = language.section('-', 0, 0);
        if (shortName != language) candidates << shortName;
    }
    for (const QString& language : candidates) {
        const QString path = base.filePath(language + "/" + file);
        if (QFileInfo(path).isFile()) return path;
    }
    const QString path = base.filePath(file);
    return QFileInfo(path).isFile() ? path : QString();
}
