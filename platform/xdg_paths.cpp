// The per-user folders under $XDG_CONFIG_HOME, made private to the user.
#include "platform/xdg_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace lt {

std::string ConfigHome() {
    std::string home;
    // A relative or empty value is ignored, as the XDG rules ask, and the home folder is used.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        home = xdg;
    } else {
        const char* h = std::getenv("HOME");
        if (h && h[0] != '\0') {
            home = h;
        } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
            home = pw->pw_dir;
        }
        while (home.size() > 1 && home.back() == '/') home.pop_back();
        home += "/.config";
    }
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home;
}

std::string HivePath() {
    return ConfigHome() + "/linetick/registry.db";
}

// A path without a slash comes back whole, as substr then gets npos.
std::string FolderOf(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

// Returns 0 or an errno value. Searching from pos + 1 skips the leading slash: "/a/b" is tried as
// "/a", then, once find gives npos, as "/a/b". Folders already there keep their mode.
int MakePrivateFolders(const std::string& folder) {
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = folder.find('/', pos + 1);
        const std::string part = folder.substr(0, pos);
        struct stat st {};
        if (::stat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return ENOTDIR;
            continue;
        }
        if (errno != ENOENT) return errno;
        // EEXIST is no failure: another process may have made the folder since the stat.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
        ::chmod(part.c_str(), 0700);  // whatever the umask
    }
    return 0;
}

// An empty optional means the folder passed; otherwise the text gives the reason. Only ownership
// and write bits count, so a folder others can read, such as mode 0755, still passes.
std::optional<std::string> WhyNotPrivate(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return std::strerror(errno);
    if (st.st_uid != ::geteuid()) return "its folder belongs to another user";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "other users may write to its folder";
    return std::nullopt;
}

}  // namespace lt
