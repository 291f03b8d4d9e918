#pragma once
// The first-run notice: the user agrees to its terms, then sets up the call charges.
#include <QWidget>

#include "resources/picture.h"
#include "ui_form6.h"

class Form6 : public QWidget, public Ui::Form6Ui {
    Q_OBJECT
  public:
    Form6();

    void Form_Load();
    void Command1_Click();

  protected:
    void closeEvent(QCloseEvent* event) override;
};
