#pragma once
#include <QString>
#include <QStringList>

class QAction;

// Loads the plug-ins of a folder and its subfolders. Loading what is there
// is the feature, so only what no one but root and the user could have put
// there is loaded: the file and every folder from the plug-in folder down to
// it must be owned by root or the user and writable by nobody else, and the
// folders above the plug-in folder may not let anyone else replace it.
// Entries whose names begin with "." are skipped, folders included; so is
// every file whose extension is not exactly "so".
class KxPluginLoader {
public:
    struct Result {
        QStringList loaded;   // paths of the plug-ins that got the menu item
        QStringList skipped;  // "path: why", for every entry not loaded
    };

    static Result loadPlugins(const QString& folder, QAction* menuItem);

    // Whether a file may be loaded as a plug-in of folder; why not otherwise.
    static bool isTrustedPluginFile(const QString& path, const QString& folder, QString* why = nullptr);
};
