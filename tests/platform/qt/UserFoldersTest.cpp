/*
 * Checks where the music and documents folders are found, for several states of the desktop's
 * user-dirs.dirs file. HOME points into a temporary folder, and each case writes its own
 * configuration there before asking for the folders. The answers are compared both with fixed
 * paths and with what Qt reports in the same environment. Scoped helpers restore the environment
 * afterwards.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/UserFolders.h"

namespace {

// Sets an environment variable for one scope (unset with nullopt).
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : _name(name) {
        // Copied at once, because a later setenv may overwrite the text getenv points to. An empty
        // optional means the variable was unset, which differs from being set to an empty text.
        if (const char* old = std::getenv(name)) _old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (_old)
            ::setenv(_name, _old->c_str(), 1);
        else
            ::unsetenv(_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used here
    // do.
    const char* _name;
    std::optional<std::string> _old;
};

}  // namespace

// The folders are those Qt's standard paths name, so that the phrase
// library, the favourites and the file dialogs agree with the desktop.
TEST(UserFolders, AreTheDesktopsMusicAndDocumentsFolders) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string home = tmp.path().toStdString();
    ScopedEnv homeEnv("HOME", home);
    const struct {
        bool ownConfigHome;    // XDG_CONFIG_HOME set, or ~/.config
        const char* dirsFile;  // user-dirs.dirs; null for none
        std::string music, documents;
    } cases[] = {
        {false, nullptr, home + "/Music", home + "/Documents"},
        {true, nullptr, home + "/Music", home + "/Documents"},
        {false, "XDG_MUSIC_DIR=\"$HOME/Musik\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente/\"\n", home + "/Musik",
         home + "/Dokumente"},
        {true, "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSIC_DIR=\"/srv/music\"\n",
         "/srv/music", home + "/Documents"},
        {false, "XDG_MUSIC_DIR=\"$HOME/a\"\nXDG_MUSIC_DIR=\"$HOME/b\"\n", home + "/b", home + "/Documents"},
    };
    // The cases show that a closing slash is dropped, an absolute path is taken as it stands, a
    // folder without an entry falls back to its English name under HOME, and the later of two
    // entries wins.
    for (const auto& c : cases) {
        const QString config = tmp.path() + (c.ownConfigHome ? "/xdg-config" : "/.config");
        // Cases share these two folders, so a file left by an earlier one would change the result.
        QDir(config).removeRecursively();
        QDir().mkpath(config);
        if (c.dirsFile) {
            // The inner block closes the file, which writes out its buffer before the lookups read
            // it.
            QFile file(config + "/user-dirs.dirs");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.dirsFile);
        }
        // Unset in the other cases, so that a value from the surrounding session cannot lead the
        // lookup away from ~/.config.
        ScopedEnv configEnv("XDG_CONFIG_HOME",
                            c.ownConfigHome ? std::optional<std::string>(config.toStdString()) : std::nullopt);
        const std::string label = c.dirsFile ? c.dirsFile : "(no user-dirs.dirs)";
        EXPECT_EQ(vd::UserFolders::music(), c.music) << label;
        EXPECT_EQ(vd::UserFolders::documents(), c.documents) << label;
        EXPECT_EQ(vd::UserFolders::music(), QStandardPaths::writableLocation(QStandardPaths::MusicLocation).toStdString())
            << label;
        EXPECT_EQ(vd::UserFolders::documents(),
                  QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString())
            << label;
    }
}
