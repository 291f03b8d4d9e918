#pragma once
// Start at logon: the Run value "Linetick" mirrored as the XDG autostart entry
// $XDG_CONFIG_HOME/autostart/Linetick.desktop.
#include <optional>
#include <string>
#include <string_view>

namespace lt {

// The program a Run command line names: the text inside the leading double quotes
// (nothing may follow them), or the whole text when it does not start with a quote.
// Nothing for an empty text, an unclosed quote or text after the closing quote.
std::optional<std::string> RunCommandProgram(std::string_view commandLine);

// The Exec value, as written in the entry file, that runs exactly program and
// nothing else: the path in double quotes with " ` $ \ escaped by a backslash and
// % doubled, then escaped as a key-file string (\ doubled, \n \t \r).
std::string DesktopExecLine(std::string_view program);

// The whole entry file that starts program at logon.
std::string AutostartEntryText(std::string_view program);

// $XDG_CONFIG_HOME/autostart/Linetick.desktop
std::string AutostartEntryPath();

// Makes the entry match the Run value's data: written for a command line that
// names a program, removed otherwise. Failures are logged; true when the entry
// is as wanted.
bool MirrorRunValue(const std::optional<std::string>& commandLine);

}  // namespace lt
