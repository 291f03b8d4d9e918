#pragma once
// The password control window: switches the parental password on or off and sets it.
#include <QWidget>

#include "platform/registry.h"
#include "platform/timer.h"
#include "ui_passcontrol.h"

class QCloseEvent;

class Passcontrol : public QWidget, public Ui::PasscontrolUi {
  public:
    Passcontrol();
    ~Passcontrol() override;
    Passcontrol(const Passcontrol&) = delete;
    Passcontrol& operator=(const Passcontrol&) = delete;

    // Mirrors the check box into "Options"/"Usepass" while the window is open.
    lt::Timer Timer1{1, [this] { Timer1_Timer(); }};

    void Form_Load();
    void Timer1_Timer();
    // "Exit": saves the typed password when the box is ticked, then closes.
    void Command1_Click();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void MirrorSwitch();

    // What the timer last left in "Usepass", and the store's stamp just after.
    QString usepassLeft_;
    lt::RegStamp leftAt_{-1, -1, -1};
};
