#include "meter/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QMenu>
#include <QPointer>
#include <array>
#include <optional>
#include <span>

#include "dialogs/pass_prompts.h"
#include "meter/bill.h"
#include "meter/inet.h"
#include "meter/running_copy.h"
#include "meter/session_cost.h"
#include "meter/tariff_bands.h"
#include "platform/clock.h"
#include "platform/controls.h"
#include "platform/instances.h"
#include "platform/log.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/services.h"
#include "settings/number_text.h"
#include "settings/reg1.h"
#include "settings/settings_store.h"
#include "shell/form6.h"
#include "shell/frm_tray_icon.h"
#include "shell/mnufrm.h"

using lt::SettingsStore;
namespace keys = lt::keys;

namespace {

// The "Options" section as a raw registry key: the first-run marker is read there.
const std::string kOptionsKey = "SOFTWARE\\VB and VBA Program Settings\\Linetick\\Options";
const std::string kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

constexpr std::uint32_t kDefaultText = keys::FirstRunNumber(keys::kFC);
constexpr std::uint32_t kDefaultBack = keys::FirstRunNumber(keys::kFBC);  // 192, 192, 192
constexpr int kClientWidth = 275;
constexpr int kClientHeight = 260;

const QString kZero = QStringLiteral("0");

bool IsOne(const lt::Setting& setting) {
    return SettingsStore::Get(setting) == QLatin1String("1");
}

// A stored colour reference, or the fallback when the text is not one.
std::uint32_t StoredColour(const lt::Setting& colour, std::uint32_t fallback) {
    const QString text = SettingsStore::Get(colour);
    const std::optional<double> n = lt::Parse(text);
    if (n && *n >= 0 && *n <= 0xFFFFFF && lt::Int(*n) == *n) return static_cast<std::uint32_t>(*n);
    qCInfo(lcMeter).noquote() << "colour" << lt::ToQString(colour.key) << "holds" << text
                              << "- using" << fallback;
    return fallback;
}

// The caption carries the running cost; a change is worth a line in the log.
void ShowCaption(QWidget* window, const QString& caption) {
    if (window->windowTitle() == caption) return;
    qCInfo(lcMeter).noquote() << "caption:" << caption;
    lt::SetCaption(window, caption);
}

void Message(const QString& text) {
    qCInfo(lcMeter).noquote() << "message:" << text;
    lt::MsgBox(text);
}

}  // namespace

Form1::Form1()
    : connectionCheck([this] {
          return Inet::DialUpConnected(
              [this](const QString& text) { watcherMessages.ShowError(text); });
      }) {
    setupUi(this);
    // Designer files hold whole point sizes only.
    QFont f = font();
    f.setPointSizeF(8.25);
    setFont(f);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The bands reach past the right and bottom edges and are clipped there.
    setFixedSize(kClientWidth, kClientHeight);
    // The labels keep their places and sizes and show plain text: a new text, every second
    // while a line is up, then asks the window for no new layout and is read for no markup.
    for (QLabel* label : findChildren<QLabel*>()) {
        label->setFixedSize(label->size());
        label->setTextFormat(Qt::PlainText);
    }
    lt::SetBackColour(this, kDefaultBack);
    setWindowState(Qt::WindowMinimized);
    // The window itself holds the keyboard focus when it opens, so the first Tab goes to
    // "File" rather than an unseen focus on "File" sending it on to "Hide".
    setFocusPolicy(Qt::ClickFocus);
    setFocus();
    // Online the window stays minimised on the screen while its fields change every second.
    lt::PaintOnlyWhileNotMinimised(this);

    connect(Label24, &lt::ClickableLabel::clicked, this, [this] { Label24_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(file_off, &lt::ClickableLabel::clicked, this, [this] { file_off_Click(); });
    connect(help_off, &lt::ClickableLabel::clicked, this, [this] { help_off_Click(); });
    connect(hide_off, &lt::ClickableLabel::clicked, this, [this] { hide_off_Click(); });
}

Form1::~Form1() {
    Form_Terminate();
}

bool Form1::Connected() const {
    return connectionCheck && connectionCheck();
}

void Form1::Form_Load() {
    lt::Instances& windows = lt::Instances::The();

    // The tray icon, reporting back to this window.
    frmTrayIcon& tray = windows.Get<frmTrayIcon>();
    tray.SetCallback(this);
    tray.Update(true);

    // A store that cannot be used keeps no setting and no call: say so, once.
    if (const auto problem = lt::HiveProblem())
        lt::MsgBox(QStringLiteral("Linetick cannot keep its settings in %1 (%2). Calls will not be "
                                  "added to the bill!")
                       .arg(QString::fromStdString(problem->path),
                            QString::fromStdString(problem->reason)));

    // The first-run marker, straight in the registry: present at all means not first.
    const std::string first(keys::kFirst.key);
    const bool firstMissing =
        Reg1::IsNothing(Reg1::FetchValue(HKEY_CURRENT_USER, kOptionsKey, first));
    Reg1::EnsureKey(HKEY_CURRENT_USER, kOptionsKey);
    Reg1::StoreValue(HKEY_CURRENT_USER, kOptionsKey, first, std::string(firstMissing ? "0" : "1"),
                     REG_SZ);

    // No session clock until a line is seen.
    Timer1.SetEnabled(false);

    // A first start writes the defaults and shows the notice; later starts load the colours.
    if (SettingsStore::Get(keys::kFirst) == kZero) {
        windows.Open<Form6>();
        Timer1.SetEnabled(false);
        Timer2.SetEnabled(false);
        Timer3.SetEnabled(false);
        lt::SetVisible(this, false);

        // The defaults in their order; the Run value goes in just before "AL", and the
        // first colours are set just before "FC" is stored.
        constexpr std::span<const lt::Setting> defaults(keys::kFirstRunDefaults);
        constexpr std::size_t kAtAL = keys::FirstRunPosition(keys::kAL);
        static_assert(defaults[kAtAL - 1] == keys::kPreload && defaults[kAtAL + 1] == keys::kFC);
        // All in one commit: another copy sees every default or none, and the disk is
        // synced once instead of once a value. The autostart entry follows the commit.
        SettingsStore::Transaction([this, defaults] {
            const auto saveDefault = [](const lt::Setting& s) {
                SettingsStore::Save(s, lt::ToQString(*s.firstRun));
            };
            for (const lt::Setting& s : defaults.first(kAtAL)) saveDefault(s);
            Reg1::StoreValue(HKEY_CURRENT_USER, kRunKey, "Linetick", lt::ProgramPath(), REG_SZ);
            saveDefault(keys::kAL);
            lt::SetTextColour(FC, kDefaultText);
            lt::SetTextColour(FBC, kDefaultBack);
            for (const lt::Setting& s : defaults.subspan(kAtAL + 1)) saveDefault(s);
        });
    } else {
        SettingsStore::Save(keys::kFirst, QStringLiteral("1"));
        lt::SetTextColour(FC, StoredColour(keys::kFC, kDefaultText));
        lt::SetTextColour(FBC, StoredColour(keys::kFBC, kDefaultBack));
    }

    // Another copy running on this hive.
    if (lt::meter::WarnOfAnotherCopy(SettingsStore::Get(keys::kAmion)))
        Message(QStringLiteral(
            "Linetick1.0 may already running, you may now have 2 or more copies running!"));
    if (SettingsStore::Get(keys::kAmion) == kZero)
        SettingsStore::Save(keys::kAmion, QStringLiteral("1"));

    lt::SetVisible(Command1, IsOne(keys::kOverride));
    Classify();
    // A line already up: the session counts from the first second.
    if (Connected()) {
        lt::SetVisible(this, true);
        Timer1.SetEnabled(true);
    }
    lt::SetVisible(FC, false);
    lt::SetVisible(FBC, false);
    ApplyColours();
    TotalBillRefresh();
    lt::SetVisible(file_on, false);
    lt::SetVisible(hide_on, false);
    lt::SetVisible(help_on, false);
}

void Form1::Classify() {
    // Date first, then the hour, as two readings of the clock.
    const lt::LocalTime date = lt::Now();
    const lt::LocalTime time = lt::Now();
    // Runs on every tick. All it writes follows from the day and the hour, and nothing
    // else writes those fields, so the same two readings again leave everything as it is.
    if (classifiedFor_ == std::pair{date.weekday, time.hour}) return;
    classifiedFor_ = {date.weekday, time.hour};
    lt::SetVisible(Label2, false);
    lt::SetText(Label2, lt::Text(date.weekday));
    lt::SetVisible(Label5, false);
    lt::SetText(Label5, lt::Text(time.hour));
    lt::SetText(Label6, Label5->text() + QStringLiteral(" Hundred Hours"));
    lt::SetVisible(Label9, false);
    lt::SetVisible(Label10, false);
    lt::SetVisible(TOL1, false);

    if (const auto day = lt::meter::DayByNumber(Label2->text())) {
        lt::SetText(Label3, day->name);
        lt::SetText(Label9, day->dayClass);
    }
    if (Label9->text() == QLatin1String("WeekDay") || Label9->text() == QLatin1String("Weekend")) {
        if (const auto band = lt::meter::BandByHour(Label5->text())) lt::SetText(Label10, *band);
    }
    lt::SetText(Label8, Label9->text() + '-' + Label10->text());
}

void Form1::Timer4_Timer() {
    Classify();
}

void Form1::Timer3_Timer() {
    ApplyColours();
}

void Form1::ApplyColours() {
    const std::uint32_t text = lt::TextColour(FC);
    const std::uint32_t back = lt::TextColour(FBC);
    // Runs on every tick: the 24 palettes are looked at only when a colour has changed.
    if (coloursShown_ == std::pair{text, back}) return;
    const std::array<QLabel*, 24> labels{Label1,  Label2,  Label3,  Label4,  Label5,  Label6,
                                         Label7,  Label8,  Label9,  Label10, Label11, Label12,
                                         Label13, Label14, Label15, Label16, Label17, Label18,
                                         Label19, Label20, Label21, Label22, Label23, Label24};
    for (QLabel* label : labels) lt::SetTextColour(label, text);
    lt::SetBackColour(this, back);
    coloursShown_ = {text, back};
}

void Form1::Timer1_Timer() {
    lt::SetText(Label12, lt::Text(lt::meter::NumberOr0(Label12->text()) + 1));
    lt::SetText(Label13, lt::Text(lt::meter::NumberOr0(Label12->text()) / 60));

    costReads_.Renew();
    lt::meter::PriceReading reading;
    const lt::meter::TickPrice price =
        lt::meter::PriceTick(Label8->text(), Label13->text(), Label15->text(),
                             [this, &reading](const lt::Setting& rate) {
                                 return reading.Note(rate, costReads_.Get(rate));
                             });
    recorder_.Tick(Label12->text(), !Timer2.Enabled(), reading);
    if (price.unparsable != lastBadPricing_) {
        if (!price.unparsable.isEmpty())
            qCInfo(lcMeter).noquote() << "cannot read" << price.unparsable << "- pricing at 0";
        lastBadPricing_ = price.unparsable;
    }

    // The pounds and the captions follow the cost alone, which changes every few seconds
    // at most: their texts are made again only then.
    if (Label15->text() != price.cost) {
        lt::SetText(Label15, price.cost);
        if (Label15->text() != kZero)
            lt::SetText(Label17, lt::Text(lt::meter::NumberOr0(Label15->text()) / 100));
        else
            lt::SetText(Label17, kZero);
    }
    // The call's running cost counts towards this month's budget.
    budgetWatch_.Check(Label15->text());

    if (price.cost == captionCost_ && windowTitle() == caption_) return;
    caption_ = QStringLiteral("Linetick ") + price.cost + 'p';
    captionCost_ = price.cost;
    ShowCaption(this, caption_);
    frmTrayIcon& tray = lt::Instances::The().Get<frmTrayIcon>();
    lt::SetCaption(&tray, caption_);
    tray.Update(true);
}

void Form1::Timer2_Timer() {
    // Also reached directly, not only through the timer: never re-entered while
    // a box of an earlier tick is open, so a dropped line is totalled once.
    if (watching_) return;
    watching_ = true;

    if (!Connected()) {
        ShowCaption(this, QStringLiteral("Linetick 1.0"));
        Timer1.SetEnabled(false);
        if (Label12->text() != kZero) CloseSession();
        lt::SetText(Label12, kZero);
        lt::SetText(Label13, kZero);
        lt::SetText(Label15, kZero);
        lt::SetText(Label17, kZero);
        // A minimised window leaves the screen and comes back through the tray icon;
        // with no tray to show the icon it stays in the taskbar instead.
        const bool minimised = lt::WindowState(this) == 1;
        lt::SetVisible(this, !minimised || !trayPresence.Available());
    }
    if (Connected()) {
        Timer1.SetEnabled(true);
        lt::SetVisible(this, true);
    }

    watching_ = false;
}

void Form1::CloseSession() {
    const QString pence = lt::meter::WholePence(Label15->text());
    SessionAdd();
    TotalBillRefresh();
    qCInfo(lcMeter).noquote() << "session closed:" << Label12->text() << "s," << pence
                              << "p, total now" << Label19->text() << "p";
    // Shown once this tick is over: the fields reset now, and the watcher and the clock
    // go on while the box is open.
    if (IsOne(keys::kShowCost))
        watcherMessages.PostCost(QStringLiteral("The last session cost ") + pence +
                                 QStringLiteral(" p"));
}

void Form1::SessionAdd() {
    if (!lt::meter::AddsToTheBill()) {
        qCInfo(lcMeter).noquote() << "another copy runs on this hive and adds the sessions;"
                                  << lt::meter::WholePence(Label15->text())
                                  << "p left to it, not added here";
        return;
    }
    // Not lost when the hive cannot take it: kept and added again until it can; the
    // call's row of the history commits with it.
    lt::history::Call row = recorder_.Row(lt::history::Ending::Closed, SessionFields());
    owedSessions.Add(Label15->text(), [row = std::move(row)] { lt::meter::WriteRow(row); });
}

lt::meter::SessionFields Form1::SessionFields() const {
    return {Label12->text(), Label13->text(), Label8->text(), Label15->text()};
}

void Form1::TotalBillRefresh() {
    const QString total = SettingsStore::Get(keys::kTotal);
    if (lt::Parse(total)) {
        lt::SetText(Label19, total);
    } else {
        qCInfo(lcMeter).noquote() << "stored total" << total << "is not a number; showing 0";
        lt::SetText(Label19, kZero);
    }
    lt::SetText(Label22, lt::meter::TotalPounds(Label19->text()));
    // A session added to the total is among this month's rows now, not counting any more.
    budgetWatch_.Check(kZero);
}

void Form1::BillClearing() {
    // The clearing is a row of the history too, with the total it cleared.
    SettingsStore::Transaction([] {
        const QString cleared = SettingsStore::Get(keys::kTotal);
        SettingsStore::Save(keys::kTotal, kZero);
        lt::meter::WriteRow(lt::meter::ClearRow(cleared));
    });
    lt::SetText(Label19, kZero);
    lt::SetText(Label22, kZero);
    Message(QStringLiteral("Cleared!"));
}

void Form1::Label24_Click() {
    if (IsOne(keys::kUsepass))
        lt::Instances::The().Open<Pass3>();
    else
        BillClearing();
}

void Form1::Command1_Click() {
    if (!Timer2.Enabled()) {
        // Back to watching: the watcher decides about the clock again.
        Timer1.SetEnabled(false);
        Timer2.SetEnabled(true);
    } else {
        // Override: the clock runs whether or not a line is up.
        Timer1.SetEnabled(true);
        Timer2.SetEnabled(false);
    }
}

void Form1::TrayIconCallback(int& message) {
    if (message != 515) return;  // left double click
    // Normal first, then visible: shown while still minimised, an X11 window is taken
    // back to minimised a moment later and the watcher would hide it again.
    lt::SetWindowState(this, 0);
    lt::SetVisible(this, true);
    // Shown but covered by other windows, it comes to the front as well.
    lt::ShowInFront(this);
}

namespace {

// Shows the pressed picture while the menu is up, and the resting one again after,
// whatever the chosen item did (it may even unload the window).
void PopUp(Form1* window, QLabel* resting, QLabel* pressed, QMenu& menu) {
    const QPointer<Form1> alive(window);
    // Hiding the resting picture passes its keyboard focus on; it takes it back after.
    const bool focused = resting->hasFocus();
    lt::SetVisible(resting, false);
    lt::SetVisible(pressed, true);
    lt::PopupMenu(menu);
    if (!alive) return;
    lt::SetVisible(resting, true);
    lt::SetVisible(pressed, false);
    if (focused) resting->setFocus(Qt::OtherFocusReason);
}

}  // namespace

void Form1::file_off_Click() {
    PopUp(this, file_off, file_on, lt::Instances::The().Get<mnufrm>().mnu_file);
}

void Form1::help_off_Click() {
    PopUp(this, help_off, help_on, lt::Instances::The().Get<mnufrm>().mnu_help);
}

void Form1::hide_off_Click() {
    lt::SetWindowState(this, 1);
}

void Form1::Form_Unload(int& Cancel) {
    (void)Cancel;  // the unload always goes ahead
    Shutdown(true);
}

void Form1::Form_Terminate() {
    Shutdown(true);
}

void Form1::ShutdownUnattended() {
    Shutdown(false);
}

void Form1::Shutdown(bool attended) {
    // Once per program end, whether the window is unloaded, closed or destroyed.
    if (shutdownDone_) return;
    shutdownDone_ = true;

    if (lt::Instances* windows = lt::Instances::Current()) {
        if (frmTrayIcon* tray = windows->Find<frmTrayIcon>()) tray->Update(false);
    }
    // A session still counting is kept in the history as not added.
    if (Label12->text() != kZero || Label15->text() != kZero)
        lt::meter::WriteRow(recorder_.Row(lt::history::Ending::ProgramEnded, SessionFields()));
    if (Label15->text() != kZero) {
        if (attended)
            Message(QStringLiteral("The Last Session Cost ") + Label15->text() +
                    QStringLiteral("Pence"));
        else  // nobody may be there to press OK
            qCInfo(lcMeter).noquote() << "ending with a session still counting:" << Label12->text()
                                      << "s," << Label15->text() << "p, not added to the total";
    }
    owedSessions.FinalTry();
    SettingsStore::Save(keys::kFC, QString::number(lt::TextColour(FC)));
    SettingsStore::Save(keys::kFBC, QString::number(lt::TextColour(FBC)));
    SettingsStore::Save(keys::kAmion, kZero);
}

void Form1::closeEvent(QCloseEvent* event) {
    // The window manager's close button (the window has no control box, but many draw
    // one): ask as "Hide/Exit" does, and never end here.
    if (event->spontaneous()) {
        event->ignore();
        qCInfo(lcUi) << "close request for the main window: asking to quit or hide";
        lt::Instances::The().Get<mnufrm>().mnu_file_exit_Click();
        return;
    }
    // Closed by the program itself: an unload.
    int cancel = 0;
    Form_Unload(cancel);
    event->accept();
    QCoreApplication::exit(0);
}
