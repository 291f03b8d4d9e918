#pragma once
// The call-charges window "Bill Options": the three per-minute rates, the two
// free-calls options, the percentage discount and the extra options, with a
// "&Pre-Set" menu of common tariffs.
#include <QMainWindow>
#include <QString>
#include <map>
#include <vector>

#include "platform/registry.h"
#include "platform/timer.h"
#include "settings/setting_keys.h"
#include "ui_form2.h"

class QCloseEvent;

class Form2 : public QMainWindow, public Ui::Form2Ui {
    Q_OBJECT

  public:
    Form2();
    ~Form2() override;
    Form2(const Form2&) = delete;
    Form2& operator=(const Form2&) = delete;

    // Keeps the free options, the discount switch and the live rates in step with
    // the check boxes while the window is open.
    lt::Timer Timer1{1, [this] { Timer1_Timer(); }};

    void Form_Load();
    void Timer1_Timer();
    // "Save and Exit".
    void Command1_Click();
    void Form_Unload(int& Cancel);

    // The "&Pre-Set" items: each fills the three rate boxes and stores nothing.
    void mnu_norm_bt_Click();
    void mnu_bt_together_Click();
    void mnu_aol_flatrate_Click();
    void mnu_local_tel_Click();
    void mnu_free_0800_Click();

  protected:
    // The window closes only through "Save and Exit" (or at program end).
    void closeEvent(QCloseEvent* event) override;

  private:
    void SetRates(const QString& weekend, const QString& peak, const QString& offPeak);
    // The first box, in box order, whose text this click would store but which is
    // not acceptable; its message, or the empty text when all are fine.
    QString RefusalFor() const;

    // The texts the timer last left in the settings, good while the store's stamp is
    // unchanged: an untouched window then costs no reads, no locks and no writes.
    struct KnownSettings {
        std::map<lt::Setting, QString> texts;
        lt::RegStamp at{-1, -1, -1};
    };
    KnownSettings known_;
};
