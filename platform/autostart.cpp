// The XDG autostart entry that follows the Run value: its text, written and removed.
#include "platform/autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/log.h"
#include "platform/unique_fd.h"
#include "platform/xdg_paths.h"

namespace lt {
namespace {

// The entry is the user's own business: nobody else needs to read it.
constexpr mode_t kEntryMode = 0600;
// Far more than any entry this program writes.
constexpr off_t kMaxEntryBytes = 64 * 1024;

bool HasControlCharacter(std::string_view text) {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') return true;
    }
    return false;
}

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Writes a temporary file beside path, makes it durable and renames it into place,
// so a crash leaves either the old entry or the new one.
bool ReplaceFile(const std::string& path, std::string_view text) {
    const std::string folder = FolderOf(path);
    if (const int err = MakePrivateFolders(folder); err != 0) {
        qCWarning(lcRegistry) << "cannot make the autostart folder" << folder.c_str() << ":"
                              << std::strerror(err);
        return false;
    }
    std::string temp = path + ".XXXXXX";
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.Get() < 0) {
        qCWarning(lcRegistry) << "cannot write the autostart entry in" << folder.c_str() << ":"
                              << std::strerror(errno);
        return false;
    }
    const bool written = ::fchmod(fd.Get(), kEntryMode) == 0 && WriteAll(fd.Get(), text) &&
                         ::fsync(fd.Get()) == 0 && ::close(fd.Release()) == 0;
    if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
        qCWarning(lcRegistry) << "cannot write the autostart entry" << path.c_str() << ":"
                              << std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0) ::fsync(dir.Get());
    return true;
}

bool RemoveFile(const std::string& path) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    qCWarning(lcRegistry) << "cannot remove the autostart entry" << path.c_str() << ":"
                          << std::strerror(errno);
    return false;
}

// The entry as it stands, when it is a regular file of a sensible size. Anything else
// in its place (a link, a FIFO, a device, a folder) is never opened through nor read:
// a FIFO would hang the start and a link to /dev/zero would never end. It is then
// treated as an entry that is not ours, and replaced.
std::optional<std::string> ReadEntry(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxEntryBytes)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(kMaxEntryBytes) + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd.Get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > static_cast<std::size_t>(kMaxEntryBytes)) return std::nullopt;  // grew meanwhile
    text.resize(got);
    return text;
}

}  // namespace

std::optional<std::string> RunCommandProgram(std::string_view commandLine) {
    if (commandLine.empty()) return std::nullopt;
    if (commandLine.front() != '"') return std::string(commandLine);
    const std::size_t close = commandLine.find('"', 1);
    if (close == std::string_view::npos || close + 1 != commandLine.size() || close == 1)
        return std::nullopt;
    return std::string(commandLine.substr(1, close - 1));
}

namespace {

// The program the entry is to start, if the command line names exactly one.
std::optional<std::string> ProgramToStart(const std::optional<std::string>& commandLine) {
    if (!commandLine) return std::nullopt;
    std::optional<std::string> program = RunCommandProgram(*commandLine);
    if (program && !HasControlCharacter(*program)) return program;
    // Never start something other than exactly the named file.
    qCWarning(lcRegistry) << "the start-at-logon command line names no single program;"
                          << "no autostart entry";
    return std::nullopt;
}

}  // namespace

std::string DesktopExecLine(std::string_view program) {
    // Quoting for the Exec key's own rules first...
    std::string quoted = "\"";
    for (const char c : program) {
        switch (c) {
            case '"':
            case '`':
            case '$':
            case '\\':
                quoted += '\\';
                quoted += c;
                break;
            case '%':
                quoted += "%%";
                break;
            default:
                quoted += c;
        }
    }
    quoted += '"';
    // ...then the key file's escapes for a string value.
    std::string line;
    for (const char c : quoted) {
        switch (c) {
            case '\\':
                line += "\\\\";
                break;
            case '\n':
                line += "\\n";
                break;
            case '\t':
                line += "\\t";
                break;
            case '\r':
                line += "\\r";
                break;
            default:
                line += c;
        }
    }
    return line;
}

namespace {

// A key-file string value: the text as it is, with only the key file's own escapes (blanks
// at either end too, which a reader may otherwise drop).
std::string KeyFileString(std::string_view text) {
    std::string value;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case '\\':
                value += "\\\\";
                break;
            case '\n':
                value += "\\n";
                break;
            case '\t':
                value += "\\t";
                break;
            case '\r':
                value += "\\r";
                break;
            case ' ':
                value += i == 0 || i + 1 == text.size() ? "\\s" : " ";
                break;
            default:
                value += c;
        }
    }
    return value;
}

}  // namespace

std::string AutostartEntryText(std::string_view program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Linetick\n"
           "Comment=Dial-up call cost meter\n"
           "Exec=" +
           DesktopExecLine(program) +
           "\n"
           // A plain path, so that a desktop skips the entry once the program is gone.
           "TryExec=" +
           KeyFileString(program) +
           "\n"
           "Icon=linetick\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n"
           "NoDisplay=false\n";
}

std::string AutostartEntryPath() {
    return ConfigHome() + "/autostart/Linetick.desktop";
}

bool MirrorRunValue(const std::optional<std::string>& commandLine) {
    const std::string path = AutostartEntryPath();
    const std::optional<std::string> program = ProgramToStart(commandLine);
    if (!program) return RemoveFile(path);
    const std::string text = AutostartEntryText(*program);
    if (ReadEntry(path) == text) return true;
    return ReplaceFile(path, text);
}

}  // namespace lt
