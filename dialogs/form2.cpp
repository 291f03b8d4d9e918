#include "dialogs/form2.h"

#include <QCloseEvent>
#include <algorithm>

#include "meter/main_window.h"
#include "meter/session_cost.h"
#include "platform/controls.h"
#include "platform/instances.h"
#include "platform/log.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "settings/number_text.h"
#include "settings/owed_writes.h"
#include "settings/settings_store.h"
#include "shell/frm_tray_icon.h"

using lt::CheckValue;
using lt::SetCheckValue;
using lt::SetEnabled;
using lt::SetText;
using lt::SettingsStore;
namespace keys = lt::keys;

namespace {

// Kept by the window owner: writes still owed when "Save and Exit" closes the window go
// on being tried after it.
lt::OwedWrites& Owed() {
    return lt::Instances::The().Keep<lt::OwedWrites>();
}

// What the program means a setting to hold: a text still owed, else the stored one.
QString Meant(const lt::Setting& setting) {
    return Owed().Get(setting);
}

// The meter's own bounds: a longer text or a larger rate is refused rather than
// stored for the meter to price at 0 every second.
bool IsRate(const QString& text) {
    return lt::meter::RateIn(text).has_value();
}

bool IsPercentage(const QString& text) {
    return lt::meter::DiscountIn(text).has_value();
}

// A stored check-box state: 0, 1 or 2; anything else, a missing value included,
// shows the box clear.
int CheckState(const QString& stored) {
    const std::optional<double> v = lt::Parse(stored);
    if (v && (*v == 1 || *v == 2)) return static_cast<int>(*v);
    return 0;
}

QString CheckText(const QCheckBox* box) {
    switch (CheckValue(box)) {
        case 1:
            return QStringLiteral("1");
        case 2:
            return QStringLiteral("2");
        default:
            return QStringLiteral("0");
    }
}

// What one tick of the timer leaves in the settings. A tick may save the same
// setting several times over; only its last text is what anyone can see after
// the tick, and a setting that already holds that text is left alone, so a
// window that sits untouched writes nothing at all.
template <class Known>
class TickWrites {
  public:
    explicit TickWrites(Known& known) : known_(known) { entries_.reserve(12); }

    void Save(const lt::Setting& setting, const QString& text) {
        for (Entry& e : entries_) {
            if (e.setting == setting) {
                e.text = text;
                return;
            }
        }
        entries_.push_back({setting, text});
    }

    // What the tick has saved so far, else what the setting is meant to hold.
    QString Get(const lt::Setting& setting) const {
        for (const Entry& e : entries_)
            if (e.setting == setting) return e.text;
        return Meant(setting);
    }

    void Commit() const {
        // Nothing to do while the store is as this window last left it and the tick
        // wants the same texts again. An empty text is always saved: a missing value
        // reads as empty too, and the value should exist afterwards.
        if (SettingsStore::ChangeStamp() == known_.at &&
            std::all_of(entries_.begin(), entries_.end(), [this](const Entry& e) {
                const auto it = known_.texts.find(e.setting);
                return !e.text.isEmpty() && it != known_.texts.end() && it->second == e.text;
            }))
            return;
        known_.at = lt::RegStamp{-1, -1, -1};
        known_.texts.clear();
        // The option and the rates it frees go in together or not at all. What the hive
        // does not take is not known as written: it stays owed, and the next tick asks
        // again.
        lt::RegStamp at;
        if (!Owed().Write(entries_, &at)) return;
        for (const Entry& e : entries_) known_.texts[e.setting] = e.text;
        known_.at = at;
    }

  private:
    using Entry = lt::SettingText;
    Known& known_;
    std::vector<Entry> entries_;
};

}  // namespace

Form2::Form2() {
    setupUi(this);
    lt::PressOnEnter(this, Command1);
    // A title bar without close, minimise or maximise button, kept off the taskbar.
    // On X11 Qt asks for moving and resizing only, never for no function at all,
    // which window managers would read as every function.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(size());

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(mnu_norm_bt, &QAction::triggered, this, [this] { mnu_norm_bt_Click(); });
    connect(mnu_bt_together, &QAction::triggered, this, [this] { mnu_bt_together_Click(); });
    connect(mnu_aol_flatrate, &QAction::triggered, this, [this] { mnu_aol_flatrate_Click(); });
    connect(mnu_local_tel, &QAction::triggered, this, [this] { mnu_local_tel_Click(); });
    connect(mnu_free_0800, &QAction::triggered, this, [this] { mnu_free_0800_Click(); });
}

Form2::~Form2() = default;

void Form2::Form_Load() {
    SetText(Text1, Meant(keys::kWE));
    SetText(Text2, Meant(keys::kWDP));
    SetText(Text3, Meant(keys::kWDO));
    SetCheckValue(Check1, CheckState(Meant(keys::kFWC)));
    SetCheckValue(Check2, CheckState(Meant(keys::kAFC)));
    SetCheckValue(Check3, CheckState(Meant(keys::kOverride)));
    SetCheckValue(Check4, CheckState(Meant(keys::kShowCost)));

    if (Meant(keys::kPercent) == QLatin1String("1")) {
        SetCheckValue(Check5, 1);
        SetEnabled(Text4, true);
        SetText(Text4, Meant(keys::kPercentDis));
    } else {
        SetEnabled(Text4, false);
    }

    // Opened while a free option holds the live rates at "0": the boxes it makes
    // free show the remembered rates, so that clearing the option later gives the
    // user's own rates back rather than the zeros. The boxes start disabled, as
    // the first tick would leave them.
    const auto remembered = [](QLineEdit* box, const lt::Setting& rate) {
        const QString old = Meant(rate);
        if (!old.isEmpty()) SetText(box, old);
        SetEnabled(box, false);
    };
    if (CheckValue(Check1) == 1) {
        remembered(Text1, keys::kWEOld);
        remembered(Text3, keys::kWDOOld);
    } else if (CheckValue(Check2) == 1) {
        remembered(Text1, keys::kWEOld);
        remembered(Text2, keys::kWDPOld);
        remembered(Text3, keys::kWDOOld);
    }
}

void Form2::Timer1_Timer() {
    TickWrites w(known_);
    w.Save(keys::kFWC, CheckText(Check1));
    w.Save(keys::kAFC, CheckText(Check2));

    if (CheckValue(Check5) == 1) {
        w.Save(keys::kPercent, QStringLiteral("1"));
        SetEnabled(Text4, true);
    } else {
        w.Save(keys::kPercent, QStringLiteral("0"));
        SetEnabled(Text4, false);
    }

    // The off-peak and weekend option first: it wins over the all-day option.
    if (CheckValue(Check1) == 1) {
        SetCheckValue(Check2, 0);
        w.Save(keys::kAFC, QStringLiteral("0"));
        w.Save(keys::kWEOld, Text1->text());
        w.Save(keys::kWDOOld, Text3->text());
        w.Save(keys::kWE, QStringLiteral("0"));
        w.Save(keys::kWDO, QStringLiteral("0"));
        SetEnabled(Text1, false);
        SetEnabled(Text3, false);
        SetEnabled(Text2, true);
    }

    if (CheckValue(Check2) == 1) {
        SetCheckValue(Check1, 0);
        w.Save(keys::kFWC, QStringLiteral("0"));
        w.Save(keys::kWEOld, Text1->text());
        w.Save(keys::kWDPOld, Text2->text());
        w.Save(keys::kWDOOld, Text3->text());
        w.Save(keys::kWE, QStringLiteral("0"));
        w.Save(keys::kWDP, QStringLiteral("0"));
        w.Save(keys::kWDO, QStringLiteral("0"));
        SetEnabled(Text1, false);
        SetEnabled(Text2, false);
        SetEnabled(Text3, false);
    }

    if (CheckValue(Check1) == 0 && CheckValue(Check2) == 0) {
        // A disabled weekend box means a free option has just been cleared; a
        // disabled peak box too means it was the all-day one.
        if (!Text1->isEnabled()) {
            const QString we = w.Get(keys::kWEOld);
            const QString wdo = w.Get(keys::kWDOOld);
            if (!Text2->isEnabled()) {
                const QString wdp = w.Get(keys::kWDPOld);
                SetText(Text1, we);
                SetText(Text2, wdp);
                SetText(Text3, wdo);
                w.Save(keys::kWE, we);
                w.Save(keys::kWDO, wdo);
                w.Save(keys::kWDP, wdp);
            } else {
                SetText(Text1, we);
                SetText(Text3, wdo);
                w.Save(keys::kWE, we);
                w.Save(keys::kWDO, wdo);
            }
        }
        SetEnabled(Text1, true);
        SetEnabled(Text2, true);
        SetEnabled(Text3, true);
    }

    w.Save(keys::kFWC, CheckText(Check1));
    w.Save(keys::kAFC, CheckText(Check2));
    w.Commit();
}

QString Form2::RefusalFor() const {
    const bool offPeakFree = CheckValue(Check1) == 1;
    const bool allFree = !offPeakFree && CheckValue(Check2) == 1;
    if (!offPeakFree && !allFree && !IsRate(Text1->text()))
        return QStringLiteral("Weekend call cost is not a number!");
    if (!allFree && !IsRate(Text2->text()))
        return QStringLiteral("Weekday Peak call cost is not a number!");
    if (!offPeakFree && !allFree && !IsRate(Text3->text()))
        return QStringLiteral("Weekday Off-Peak call cost is not a number!");
    if (Text4->isEnabled() && !IsPercentage(Text4->text()))
        return QStringLiteral("Percentage discount is not a number from 0 to 100!");
    return QString();
}

void Form2::Command1_Click() {
    if (Text1->text().isEmpty()) {
        lt::MsgBox(QStringLiteral("No Weekend call cost!"));
        return;
    }
    if (Text2->text().isEmpty()) {
        lt::MsgBox(QStringLiteral("No Weekday Peak call cost!"));
        return;
    }
    if (Text3->text().isEmpty()) {
        lt::MsgBox(QStringLiteral("No Weekday Off-Peak call cost!"));
        return;
    }
    if (const QString refusal = RefusalFor(); !refusal.isEmpty()) {
        lt::MsgBox(refusal);
        return;
    }

    // One transaction, so another running copy sees the whole click or none of it; kept
    // and written after the window has gone when the hive cannot take it now.
    std::vector<lt::SettingText> click;
    if (CheckValue(Check1) == 1) {
        click.push_back({keys::kWDP, Text2->text()});
    } else if (CheckValue(Check2) == 1) {
        // Every rate is free: none is stored.
    } else {
        click.push_back({keys::kWE, Text1->text()});
        click.push_back({keys::kWDP, Text2->text()});
        click.push_back({keys::kWDO, Text3->text()});
    }
    click.push_back({keys::kFWC, CheckText(Check1)});
    click.push_back({keys::kAFC, CheckText(Check2)});
    if (Text4->isEnabled()) click.push_back({keys::kPercentDis, Text4->text()});
    click.push_back({keys::kShowCost, CheckText(Check4)});
    click.push_back({keys::kOverride, CheckText(Check3)});
    lt::OwedWrites& owed = Owed();
    const bool stored = owed.Write(click);
    qCInfo(lcDialogs).noquote() << (stored ? "call charges saved:" : "call charges kept to save:")
                                << "weekend" << Text1->text() << "peak" << Text2->text()
                                << "off-peak" << Text3->text();

    auto& windows = lt::Instances::The();
    if (Form1* form1 = windows.Find<Form1>())
        lt::SetVisible(form1->Command1, owed.Get(keys::kOverride) == QLatin1String("1"));

    if (owed.Get(keys::kFirst) != QLatin1String("0")) {
        windows.Unload<Form2>();
        return;
    }

    // The end of the first run: the user starts the program again, normally.
    lt::MsgBox(QStringLiteral("Linetick needs to be restarted!"));
    SettingsStore::Save(keys::kAmion, QStringLiteral("0"));
    windows.Unload<Form2>();
    windows.Unload<frmTrayIcon>();
    SettingsStore::Save(keys::kFirst, QStringLiteral("1"));
    // Ending at once runs nothing more: what is owed gets its last try now.
    owed.FinalTry();
    lt::EndAtOnce(0);
}

void Form2::Form_Unload(int& /*Cancel*/) {
    Timer1.SetEnabled(false);
}

void Form2::SetRates(const QString& weekend, const QString& peak, const QString& offPeak) {
    SetText(Text1, weekend);
    SetText(Text2, peak);
    SetText(Text3, offPeak);
}

void Form2::mnu_norm_bt_Click() {
    SetRates(QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("1.5"));
}

void Form2::mnu_bt_together_Click() {
    SetRates(QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("1"));
}

void Form2::mnu_aol_flatrate_Click() {
    SetRates(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"));
}

void Form2::mnu_local_tel_Click() {
    SetRates(QStringLiteral("0"), QStringLiteral("4"), QStringLiteral("0"));
}

void Form2::mnu_free_0800_Click() {
    SetRates(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"));
}

void Form2::closeEvent(QCloseEvent* event) {
    // The program ends by leaving its event loop or at once, neither of which asks
    // its windows to close, so every close request here is the user's.
    qCDebug(lcDialogs) << "close request for Bill Options ignored";
    event->ignore();
}
