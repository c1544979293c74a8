#pragma once
#include <QString>

// Where the program's resources (help pages, templates, images, the desktop
// and MIME declarations) are found: "share/verdanto" beside the program's
// folder when installed, else the source tree's resources folder.
class KxResources {
public:
    static QString resourcePath();
    // Replaces the folder (tests).
    static void setResourcePath(const QString& path);
    // A resource by name and type, looked up first in the folders of the
    // user's languages ("help/de/keyboardCommands.html"), then in the folder
    // itself; empty when there is none.
    static QString pathForResource(const QString& name, const QString& type, const QString& folder = {});
};
