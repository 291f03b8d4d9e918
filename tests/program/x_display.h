#pragma once
// An X display of the test's own (Xvfb), with a real window manager (openbox) where asked,
// and what that window manager shows and does (wmctrl).
#include <QProcess>
#include <QString>
#include <string>
#include <vector>

namespace lt::test {

class XDisplay {
  public:
    // False, with whyNot, where the X server or the window manager cannot be started.
    bool Start(bool windowManager, std::string* whyNot);
    ~XDisplay();

    // The DISPLAY value, ":12".
    const QString& Name() const { return name_; }

    struct Window {
        QString id;  // "0x00800003"
        QString caption;
    };
    // The windows the window manager manages for a process.
    std::vector<Window> WindowsOf(qint64 pid) const;
    // The window manager's close, as its close button gives it.
    bool Close(const QString& id) const;

  private:
    QProcess server_;
    QProcess windowManager_;
    QString name_;
};

}  // namespace lt::test
