#pragma once
// The loading options window: whether the program starts when the user logs on.
#include <QWidget>

#include "ui_form4.h"

class QCloseEvent;

class Form4 : public QWidget, public Ui::Form4Ui {
    Q_OBJECT

  public:
    Form4();
    ~Form4() override;
    Form4(const Form4&) = delete;
    Form4& operator=(const Form4&) = delete;

    void Form_Load();
    // "OK": writes or removes the start-at-logon entry, saves the setting, closes.
    void Command1_Click();

  protected:
    // The title bar's close button closes the window and changes nothing.
    void closeEvent(QCloseEvent* event) override;
};
