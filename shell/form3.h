/*
 * The choice made with the two radio buttons takes effect only in Command1_Click, which unloads
 * the dialog first.
 */
#pragma once
// The quit-or-hide dialog.
#include <QWidget>

#include "ui_form3.h"

class Form3 : public QWidget, public Ui::Form3Ui {
    Q_OBJECT
  public:
    Form3();

    void Form_Load();
    void Option1_Click();
    void Option2_Click();
    void Command1_Click();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void FitToFont();
};
