/*
 * Finds the user's folders from the environment, the account entry and the desktop's
 * user-dirs.dirs file. Each lookup reads the file anew, and a missing file or key leads to the
 * fallback name under the home folder.
 */
#include "platform/UserFolders.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace vd {

std::string UserFolders::home() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

std::string UserFolders::music() { return userDirectory("MUSIC", "Music"); }

std::string UserFolders::documents() { return userDirectory("DOCUMENTS", "Documents"); }

std::string UserFolders::userDirectory(const char* key, const char* fallback) {
    const std::string homeFolder = home();
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        config = xdg;
    else
        config = homeFolder + "/.config";
    // Lines such as XDG_MUSIC_DIR="$HOME/Music"; the last one for the key
    // holds.
    std::ifstream dirs(config + "/user-dirs.dirs");
    // The prefix must start the line, so lines commented out with # are passed over.
    const std::string prefix = std::string("XDG_") + key + "_DIR=";
    std::string line, found;
    bool have = false;
    while (std::getline(dirs, line)) {
        if (line.rfind(prefix, 0) != 0) continue;
        std::string value = line.substr(prefix.size());
        // With the home folder /home/u, the quoted value "$HOME/Musik/" loses its quotes, then the
        // five characters of $HOME are replaced, then the last slash goes: /home/u/Musik. A lone
        // "/" is kept.
        if (value.size() > 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0) value = homeFolder + value.substr(5);
        if (value.size() > 1 && value.back() == '/') value.pop_back();
        found = value;
        have = true;
    }
    if (have && !found.empty()) return found;
    return homeFolder + "/" + fallback;
}

}  // namespace vd
