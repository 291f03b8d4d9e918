#pragma once
// How the desktop's tray host reports clicks on our icons, and how those reports
// become the mouse messages a tray window expects (shell32's callback numbers).
#include <QSystemTrayIcon>
#include <vector>

#include "platform/win32_types.h"

namespace lt {

enum class TrayHost {
    XEmbed,          // a system tray on the X server: reports single and double clicks
    StatusNotifier,  // a StatusNotifierItem host over D-Bus: single activations only
};

// The mouse messages (WM_LBUTTONDOWN ...) that one activation stands for, in order.
std::vector<int> TrayMessages(QSystemTrayIcon::ActivationReason reason, TrayHost host);

// Delivers the messages to the icon (hWnd, uID) as the shell does: the icon's callback
// message to its window, which takes it as a mouse move with the number in x.
void SendTrayMessages(DWORD hWnd, DWORD uID, const std::vector<int>& messages);

}  // namespace lt
