#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include <stdlib.h>

namespace vd::test {

// Points HOME and the XDG folders at a new folder of the run's own, so
// settings, recent files and saved window frames neither come from nor reach
// the user's. The folder goes at exit, after the statics made later (the
// program's, which write their settings last). False when none could be made.
inline bool usePrivateHome(const std::string& prefix) {
    static struct Home {
        std::string path;
        bool made = false;
        explicit Home(std::string pattern) : path(std::move(pattern)) {
            made = mkdtemp(path.data()) != nullptr;
        }
        ~Home() {
            std::error_code ignored;
            if (made) std::filesystem::remove_all(path, ignored);
        }
    } home("/tmp/" + prefix + "-home-XXXXXX");
    if (!home.made) {
        std::perror("no home folder for the program");
        return false;
    }
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        setenv(name, home.path.c_str(), 1);
    return true;
}

}  // namespace vd::test
