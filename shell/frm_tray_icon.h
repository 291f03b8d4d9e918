#pragma once
// The hidden tray window: it owns the notification-area icon, hands the shell its
// handle, icon, tooltip (its own caption) and menu, and passes the icon's mouse
// messages on to the main window.
#include <QPointer>
#include <QWidget>
#include <memory>

#include "platform/shellnotify.h"
#include "shell/tray_callback_owner.h"

class QMenu;

class frmTrayIcon : public QWidget, public lt::TrayMessageSink, public lt::TrayMenuSource {
    Q_OBJECT
  public:
    frmTrayIcon();
    ~frmTrayIcon() override;

    void Form_Load();
    void Form_Unload(int& Cancel);
    // The icon's callback: x carries the mouse message number in twips.
    void Form_MouseMove(int button, int shift, float x, float y) override;
    // The icon's menu, made on first use; its "Show Linetick" is the double click.
    QMenu* TrayMenu() override;

    void SetCallback(lt::TrayCallbackOwner* owner);
    // True adds the icon, or modifies it once added; false deletes it if added.
    void Update(const bool& on);

    // Held as the window it is, so a destroyed owner reads as none.
    QPointer<QWidget> CallbackOwner;
    NOTIFYICONDATAA NotifyData{};
    bool IconAdded = false;

  protected:
    // Hands one message to the owner's TrayIconCallback; no owner, nothing.
    virtual void ForwardToOwner(int& message);

  private:
    // Form_MouseMove's state between calls.
    bool InCallback = false;
    int TrayMessage = 0;

    std::unique_ptr<QMenu> menu_;
};
