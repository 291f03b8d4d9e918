#pragma once
// The notification area, as shell32's Shell_NotifyIconA offers it, over QSystemTrayIcon.
#include <QIcon>
#include <QString>
#include <cstdint>

#include "platform/win32_types.h"

class QMenu;
class QWidget;

inline constexpr DWORD NIM_ADD = 0;
inline constexpr DWORD NIM_MODIFY = 1;
inline constexpr DWORD NIM_DELETE = 2;
inline constexpr DWORD NIF_MESSAGE = 1;
inline constexpr DWORD NIF_ICON = 2;
inline constexpr DWORD NIF_TIP = 4;

inline constexpr int WM_MOUSEMOVE = 0x200;
inline constexpr int WM_LBUTTONDOWN = 0x201;
inline constexpr int WM_LBUTTONUP = 0x202;
inline constexpr int WM_LBUTTONDBLCLK = 0x203;
inline constexpr int WM_RBUTTONDOWN = 0x204;
inline constexpr int WM_RBUTTONUP = 0x205;
inline constexpr int WM_RBUTTONDBLCLK = 0x206;

// Horizontal twips per pixel at 96 dpi.
inline constexpr int TwipsPerPixelX = 15;

struct NOTIFYICONDATAA {
    DWORD cbSize;
    DWORD hWnd;
    DWORD uID;
    DWORD uFlags;
    DWORD uCallbackMessage;
    DWORD hIcon;
    char szTip[64];
};
static_assert(sizeof(NOTIFYICONDATAA) == 88);

BOOL Shell_NotifyIconA(DWORD dwMessage, NOTIFYICONDATAA* lpData);

namespace lt {
// A window that takes the icon's callback message, as a mouse move whose x
// carries the mouse message number in twips.
class TrayMessageSink {
  public:
    virtual void Form_MouseMove(int button, int shift, float x, float y) = 0;

  protected:
    ~TrayMessageSink() = default;
};

// A window that offers a menu on its icons, for the desktop to show on the icon (a right
// click; on some hosts the only way in). The window keeps the menu.
class TrayMenuSource {
  public:
    virtual QMenu* TrayMenu() = 0;

  protected:
    ~TrayMenuSource() = default;
};

// 32-bit handles for our widgets and icons, handed out on first use.
DWORD WindowHandle(QWidget* w);
QWidget* WindowFromHandle(DWORD hWnd);
DWORD IconHandle(const QIcon& icon);
QIcon IconFromHandle(DWORD hIcon);

// A message in a balloon at the first of our icons on show in the notification area.
// False when none is on show, or the desktop draws no balloons.
bool ShowTrayBalloon(const QString& title, const QString& text);
}  // namespace lt
