#pragma once
// Desktop services behind seams: popup menus, the colour chooser, the web opener, the
// save dialog.
#include <QString>
#include <cstdint>
#include <optional>

class QMenu;
class QAction;
class QWidget;
class QUrl;

namespace lt {
// Pops the menu up at the mouse pointer and waits; the chosen action or nullptr.
// The chosen action's handler has run when this returns.
QAction* PopupMenu(QMenu& menu);
// The modal colour chooser, starting at initial; nothing when cancelled.
std::optional<std::uint32_t> ChooseColour(std::uint32_t initial, QWidget* parent);
// Opens a web address with the desktop's opener (xdg-open), never through a shell.
bool OpenUrl(const QUrl& url);
// The desktop's modal save dialog, starting at the suggested path and showing the files
// the filter names (as "CSV files (*.csv)"); the chosen path, or the empty text when
// cancelled. The dialog asks before a chosen file is replaced.
QString SaveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                     const QString& filter);
}  // namespace lt
