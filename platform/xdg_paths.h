#pragma once
// The per-user folders under $XDG_CONFIG_HOME where the hive and the autostart entry live.
#include <optional>
#include <string>

namespace lt {

// $XDG_CONFIG_HOME, or $HOME/.config when that is unset, empty or relative.
std::string ConfigHome();

// Where the hive lives for the current environment.
std::string HivePath();

// The folder part of path: everything before its last '/'.
std::string FolderOf(const std::string& path);

// Makes folder and every missing folder above it, each new one 0700. 0 or an errno.
int MakePrivateFolders(const std::string& folder);

// Why folder is no place for the user's private files: it belongs to someone else, or
// its group or others may write to it, so they could swap what is in it (ssh refuses
// its folder for the same). Nothing when it is the user's own.
std::optional<std::string> WhyNotPrivate(const std::string& folder);

}  // namespace lt
