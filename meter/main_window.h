#pragma once
// The main window: the meter's face and its memory. The whole running state of the
// meter lives in the texts of these labels and in the text colours of FC and FBC.
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "meter/budget_watch.h"
#include "meter/call_recorder.h"
#include "meter/owed_sessions.h"
#include "meter/watcher_messages.h"
#include "platform/timer.h"
#include "platform/tray_presence.h"
#include "resources/picture.h"
#include "settings/stamped_reads.h"
#include "shell/tray_callback_owner.h"
#include "ui_form1.h"

class QCloseEvent;

class Form1 : public QWidget, public Ui::Form1Ui, public lt::TrayCallbackOwner {
    Q_OBJECT

  public:
    Form1();
    ~Form1() override;
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    // Session clock, connection watcher, colour refresher, tariff band classifier.
    lt::Timer Timer1{1000, [this] { Timer1_Timer(); }, true};
    lt::Timer Timer2{5, [this] { Timer2_Timer(); }};
    lt::Timer Timer3{1, [this] { Timer3_Timer(); }};
    lt::Timer Timer4{1, [this] { Timer4_Timer(); }};

    // Whether a dial-up line is up; Inet::DialUpConnected unless a test replaces it.
    std::function<bool()> connectionCheck;
    // Whether a hidden window could come back through the tray icon.
    lt::TrayPresence trayPresence;

    // The watcher's boxes, which never hold the watcher up.
    lt::meter::WatcherMessages watcherMessages;
    // Sessions the hive has not taken yet; the total is shown again once it has.
    lt::meter::OwedSessions owedSessions{[this] { TotalBillRefresh(); }};

    void Form_Load();
    void Form_Unload(int& Cancel);
    void Form_Terminate();
    // The shutdown steps for an end that nobody may be there to see (an end signal, the
    // desktop's logout): a session still counting goes to the log, not a message box.
    void ShutdownUnattended();

    void Timer1_Timer();
    void Timer2_Timer();
    void Timer3_Timer();
    void Timer4_Timer();

    void TrayIconCallback(int& message) override;

    void Label24_Click();
    void Command1_Click();
    void file_off_Click();
    void help_off_Click();
    void hide_off_Click();

    // The total bill.
    void SessionAdd();
    void TotalBillRefresh();
    void BillClearing();

    // One colour refresh: the scheme colours onto the labels and the background.
    void ApplyColours();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    bool Connected() const;
    lt::meter::SessionFields SessionFields() const;
    void Classify();
    void Shutdown(bool attended);
    void CloseSession();

    bool shutdownDone_ = false;
    bool watching_ = false;  // a watcher tick is running (maybe waiting in a box)
    // The last unparsable pricing text logged, so a bad rate is logged once, not every tick.
    QString lastBadPricing_;
    // The session clock's rates and switches, read again once the hive has changed.
    lt::StampedReads costReads_;
    // The caption the session clock last gave the windows, and the cost it was made from.
    QString captionCost_;
    QString caption_;
    // The text and back colours the labels and window were last given.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> coloursShown_;
    // The weekday and hour the tariff fields were last worked out for.
    std::optional<std::pair<int, int>> classifiedFor_;
    // What the call history keeps of the session beyond the labels.
    lt::meter::CallRecorder recorder_;
    // This month's cost against the budget.
    lt::meter::BudgetWatch budgetWatch_;
};
