/*
 * Searches a folder and its subfolders for shared libraries, loads those that pass the ownership
 * and permission checks, and hands each plug-in the menu item. Loading a library already runs its
 * code in this process, so walk() calls isTrustedPluginFile() before it creates the loader. An
 * entry that is refused or fails goes into the skipped list with its reason, and the walk carries
 * on with the next one.
 */
#include "app/KxPluginLoader.h"

#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>
#include <QtDebug>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "app/KxPluginInterface.h"

namespace {

// The plug-in folder is depth 0. Folders at depth 32 are still read, but those inside them are
// skipped, which bounds the recursion.
constexpr int kMaxDepth = 32;

bool isWithin(const QString& path, const QString& root) {
    if (root == "/") return path.startsWith('/');
    // The slash keeps siblings apart: "/opt/plug2" is not within "/opt/plug". The root folder has
    // its own case above because adding a slash to it would give "//".
    return path == root || path.startsWith(root + '/');
}

QString parentOf(const QString& path) {
    const auto slash = path.lastIndexOf('/');
    // "/a/b" gives "/a", and both "/a" and "/" give "/", so a climb through parents always arrives
    // at the root.
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// Returns false so that a caller can store the reason and refuse in one statement; why may be
// null.
bool fail(QString* why, const QString& text) {
    if (why) *why = text;
    return false;
}

// Root or the user may own it, and no one else may write to it. A sticky
// folder (where no one can rename or remove what others own) may be
// writable by others when `sticky` allows it.
bool checkOwnership(const QString& path, bool wantDirectory, bool sticky, QString* why) {
    struct stat st {};
    // stat() follows links, so what is judged is the target and not the link.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return fail(why, path + ": " + QString::fromLocal8Bit(std::strerror(errno)));
    if (wantDirectory ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        return fail(why, path + (wantDirectory ? ": not a folder" : ": not a regular file"));
    if (st.st_uid != 0 && st.st_uid != ::getuid()) return fail(why, path + ": owned by another user");
    // Group write counts as well: mode 0775 is refused everywhere, while a folder with mode 1777
    // passes where sticky is true. A regular file never gets that exception.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !(sticky && wantDirectory && (st.st_mode & S_ISVTX)))
        return fail(why, path + ": writable by others");
    return true;
}

// Every folder from dir up to the root. Those inside strictRoot may not be
// writable by others at all; above it a sticky folder is allowed.
bool checkFolders(const QString& dir, const QString& strictRoot, QString* why) {
    // Needs an absolute path with its links resolved, or the climb would check the wrong parents.
    // With dir "/opt/p/sub" and strictRoot "/opt/p", the first two folders are held to the strict
    // rule, and "/opt" and "/" may be sticky.
    for (QString d = dir;; d = parentOf(d)) {
        if (!checkOwnership(d, true, !isWithin(d, strictRoot), why)) return false;
        if (d == "/") return true;
    }
}

void walk(const QString& dir, int depth, const QString& folder, QAction* menuItem,
          KxPluginLoader::Result& result) {
    // Hidden and system entries, broken links among them, are listed so that they can be reported
    // as skipped. Sorting by name gives a repeatable load order.
    const auto entries =
        QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        const QString path = entry.absoluteFilePath();
        if (name.startsWith('.')) {
            result.skipped << path + ": hidden";
            continue;
        }
        if (entry.isDir()) {
            // Following linked folders could lead out of the plug-in folder or round in a circle.
            if (entry.isSymLink())
                result.skipped << path + ": a linked folder is not followed";
            else if (depth >= kMaxDepth)
                result.skipped << path + ": too deep";
            else
                walk(path, depth + 1, folder, menuItem, result);
            continue;
        }
        // Only the part after the last dot counts, and case matters: "libx.so.1" has the suffix
        // "1" and is skipped.
        if (entry.suffix() != QLatin1String("so")) {
            result.skipped << path + ": not a shared library";
            continue;
        }
        QString why;
        if (!KxPluginLoader::isTrustedPluginFile(path, folder, &why)) {
            qWarning().noquote() << "plug-in not loaded:" << why;
            result.skipped << path + ": " + why;
            continue;
        }
        // The loader gets the path with links resolved, as the check does. It is a local object,
        // but its destruction does not unload the library, so an accepted plug-in stays in memory.
        QPluginLoader loader(entry.canonicalFilePath());
        QObject* root = loader.instance();
        if (!root) {
            qWarning().noquote() << "plug-in not loaded:" << path << loader.errorString();
            result.skipped << path + ": " + loader.errorString();
            continue;
        }
        auto* plugin = qobject_cast<KxPluginInterface*>(root);
        if (!plugin) {
            // Unloading deletes the root object, so root must not be used after this.
            loader.unload();
            qWarning().noquote() << "plug-in not loaded:" << path << "does not take the plug-in menu item";
            result.skipped << path + ": does not take the plug-in menu item";
            continue;
        }
        plugin->setMenuItem(menuItem);
        result.loaded << path;
    }
}

}  // namespace

bool KxPluginLoader::isTrustedPluginFile(const QString& path, const QString& folder, QString* why) {
    // A canonical path is empty when the target does not exist, which is how missing folders and
    // broken links are noticed here and below.
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty()) return fail(why, folder + ": no such folder");
    // The folder holding the entry, up to the plug-in folder and beyond.
    const QString entryFolder = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    // It is the folder holding the entry that must lie inside, not the file a link leads to; that
    // file may be elsewhere and is checked separately below.
    if (entryFolder.isEmpty() || !isWithin(entryFolder, root)) return fail(why, path + ": outside the plug-in folder");
    if (!checkFolders(entryFolder, root, why)) return false;
    // The file itself, after any links, and the folders above it.
    const QString file = QFileInfo(path).canonicalFilePath();
    if (file.isEmpty()) return fail(why, path + ": cannot be resolved");
    if (!checkOwnership(file, false, false, why)) return false;
    const QString fileFolder = parentOf(file);
    // For a file outside the plug-in folder its own folder becomes the strict one. If a link leads
    // to "/srv/lib/a.so", "/srv/lib" may not be writable by others even when sticky, while "/srv"
    // and "/" may be if they are.
    return checkFolders(fileFolder, isWithin(fileFolder, root) ? root : fileFolder, why);
}

KxPluginLoader::Result KxPluginLoader::loadPlugins(const QString& folder, QAction* menuItem) {
    Result result;
    // A missing folder is no error: both lists come back empty.
    if (!QFileInfo(folder).isDir()) return result;
    walk(QFileInfo(folder).absoluteFilePath(), 0, folder, menuItem, result);
    return result;
}
