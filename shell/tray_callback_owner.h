#pragma once
// What the tray window knows of the window it reports the icon's mouse messages to.

namespace lt {

// A window that takes the tray icon's mouse messages (WM_LBUTTONDOWN ...) one by one.
class TrayCallbackOwner {
  public:
    virtual void TrayIconCallback(int& message) = 0;

  protected:
    ~TrayCallbackOwner() = default;
};

}  // namespace lt
