#pragma once
// The help window: name and version, credits, contact details and the web link.
#include <QWidget>

#include "ui_form5.h"

class Form5 : public QWidget, public Ui::Form5Ui {
    Q_OBJECT
  public:
    Form5();

    void Command1_Click();
    void Label3_Click();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
