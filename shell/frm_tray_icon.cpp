/*
 * Puts an icon in the notification area and relays its mouse messages to an owner window. Update
 * fills NotifyData from the window's own caption and icon, so a change to either reaches the shell
 * only at the next Update(true); IconAdded decides between adding, modifying and deleting. In the
 * other direction Form_MouseMove decodes the message number, drops nested calls and hands button
 * messages to ForwardToOwner, which does nothing until SetCallback has named an owner.
 */
#include "shell/frm_tray_icon.h"

#include <QByteArray>
#include <QIcon>
#include <QMenu>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "platform/log.h"
#include "resources/picture.h"
#include "shell/tray_menu.h"

namespace {

constexpr DWORD kIconId = 1;
constexpr std::size_t kTipBytes = sizeof(NOTIFYICONDATAA::szTip) - 1;  // room for the NUL

QIcon ProgramIcon() {
    QIcon icon;
    icon.addPixmap(lt::Picture(":/icons/linetick-32.png"));
    icon.addPixmap(lt::Picture(":/icons/linetick-16.png"));
    return icon;
}

// The caption as tip bytes: at most 63, never ending inside a character.
QByteArray TipBytes(const QString& caption) {
    QByteArray bytes = caption.toUtf8();
    if (static_cast<std::size_t>(bytes.size()) <= kTipBytes) return bytes;
    // bytes[end] is the first byte to be cut off. While it is a UTF-8 continuation byte, the cut
    // moves back: with a three-byte character at offsets 62 to 64, end goes from 63 to 62 and the
    // whole character is dropped.
    qsizetype end = static_cast<qsizetype>(kTipBytes);
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) --end;
    bytes.truncate(end);
    return bytes;
}

// Raises a flag for the length of a scope and lowers it however the scope ends.
class FlagScope {
  public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

  private:
    bool& flag_;
};

}  // namespace

frmTrayIcon::frmTrayIcon() {
    // Never shown: no border, no taskbar entry.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("Linetick 1.0"));
    setWindowIcon(ProgramIcon());
}

frmTrayIcon::~frmTrayIcon() = default;

void frmTrayIcon::Form_Load() {
    IconAdded = false;
}

void frmTrayIcon::Form_Unload(int& Cancel) {
    static_cast<void>(Cancel);  // never cancels
    Update(false);
}

void frmTrayIcon::Form_MouseMove(int button, int shift, float x, float y) {
    static_cast<void>(button);
    static_cast<void>(shift);
    static_cast<void>(y);
    // Undoes the caller's scaling; rounding rather than truncating keeps a float slightly below
    // the whole number from turning into the message before it.
    TrayMessage = static_cast<int>(std::lround(x / static_cast<float>(TwipsPerPixelX)));
    // The owner's handler may pump messages; a click arriving meanwhile is dropped.
    if (InCallback) return;
    // Raised only after the check above, so a dropped nested call cannot lower the flag that the
    // outer call still relies on.
    const FlagScope guard(InCallback);
    // Lets through the left and right button messages, 0x201 to 0x206; plain WM_MOUSEMOVE, 0x200,
    // falls just below.
    if (TrayMessage < WM_LBUTTONDOWN || TrayMessage > WM_RBUTTONDBLCLK) return;
    try {
        ForwardToOwner(TrayMessage);
    } catch (const std::exception& e) {
        qCWarning(lcShell) << "tray message" << TrayMessage << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcShell) << "tray message" << TrayMessage << "failed";
    }
}

QMenu* frmTrayIcon::TrayMenu() {
    if (!menu_) {
        // The menu item takes the same path as a real double click, scaled to twips here and back
        // in Form_MouseMove, so the nesting guard and the exception handling cover it too.
        menu_ = lt::MakeTrayMenu([this] {
            Form_MouseMove(0, 0, static_cast<float>(WM_LBUTTONDBLCLK * TwipsPerPixelX), 0);
        });
    }
    return menu_.get();
}

void frmTrayIcon::ForwardToOwner(int& message) {
    if (auto* owner = dynamic_cast<lt::TrayCallbackOwner*>(CallbackOwner.data()))
        owner->TrayIconCallback(message);
}

void frmTrayIcon::SetCallback(lt::TrayCallbackOwner* owner) {
    // A cross-cast to the owner's window side; an owner that is null or no QWidget leaves no
    // callback target.
    CallbackOwner = dynamic_cast<QWidget*>(owner);
}

void frmTrayIcon::Update(const bool& on) {
    if (on) {
        NotifyData.cbSize = sizeof(NOTIFYICONDATAA);
        NotifyData.hWnd = lt::WindowHandle(this);
        NotifyData.uID = kIconId;
        NotifyData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        NotifyData.uCallbackMessage = WM_MOUSEMOVE;
        if (windowIcon().isNull()) setWindowIcon(ProgramIcon());
        NotifyData.hIcon = lt::IconHandle(windowIcon());
        const QByteArray tip = TipBytes(windowTitle());
        // Clears the whole field first, so a shorter tip leaves no tail of the previous one and
        // the copied bytes always end in a NUL.
        std::fill(std::begin(NotifyData.szTip), std::end(NotifyData.szTip), '\0');
        std::memcpy(NotifyData.szTip, tip.constData(), static_cast<std::size_t>(tip.size()));
        // The shell's answer is not examined: a failed add still counts as added.
        Shell_NotifyIconA(IconAdded ? NIM_MODIFY : NIM_ADD, &NotifyData);
        IconAdded = true;
    } else {
        if (IconAdded) {
            NotifyData.cbSize = sizeof(NOTIFYICONDATAA);
            NotifyData.hWnd = lt::WindowHandle(this);
            NotifyData.uID = kIconId;
            Shell_NotifyIconA(NIM_DELETE, &NotifyData);
        }
        IconAdded = false;
    }
}
