#pragma once
// The tray icon's menu: "Show Linetick", "Call History", then the "File" and "Help" menus'
// items.
#include <QMenu>
#include <functional>
#include <memory>

namespace lt {

// Desktops that show an icon only with a menu, or that never report a double click, reach
// the program through it. "Show Linetick" runs show; every other item runs the handler of
// its twin in the "File" or "Help" menu, password gates included; "Call History" opens
// the call history's window.
std::unique_ptr<QMenu> MakeTrayMenu(std::function<void()> show);

}  // namespace lt
