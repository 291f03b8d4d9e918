#pragma once
// The hidden tray window: it owns the notification-area icon, hands the shell its
// handle, icon and tooltip (its own caption), and passes the icon's mouse messages
// on to the main window.
#include <QPointer>
#include <QWidget>

#include "platform/shellnotify.h"
#include "shell/tray_callback_owner.h"

class frmTrayIcon : public QWidget, public lt::TrayMessageSink {
    Q_OBJECT
  public:
    frmTrayIcon();
    ~frmTrayIcon() override;

    void Form_Load();
    void Form_Unload(int& Cancel);
    // The icon's callback: x carries the mouse message number in twips.
    void Form_MouseMove(int button, int shift, float x, float y) override;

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
};
