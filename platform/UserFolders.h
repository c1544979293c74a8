#pragma once
// The user's folders as the desktop names them (the XDG user directories of
// "user-dirs.dirs", read the way Qt's standard paths read them): the music
// folder holds the phrase library and the favourites, the documents folder is
// where the file dialogs and the LilyPond export start. On an English
// desktop they are "~/Music" and "~/Documents"; another language or the
// user's own choice gives other names.
#include <string>

namespace vd {

class UserFolders {
public:
    // $HOME, else the home folder of the user's account; "" when neither.
    static std::string home();
    // XDG_MUSIC_DIR, else the home folder followed by "/Music".
    static std::string music();
    // XDG_DOCUMENTS_DIR, else the home folder followed by "/Documents".
    static std::string documents();

private:
    static std::string userDirectory(const char* key, const char* fallback);
};

}  // namespace vd
