// The main window as the user and the other windows see it: start-up, the tariff
// bands, the session clock, the watcher, the bill and the end of the program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLockFile>
#include <QMenu>
#include <QPointer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/pass_prompts.h"
#include "meter/main_window.h"
#include "platform/controls.h"
#include "platform/instance_lock.h"
#include "platform/program.h"
#include "platform/registry.h"
#include "platform/xdg_paths.h"
#include "settings/reg1.h"
#include "settings/settings_store.h"
#include "shell/form6.h"
#include "shell/frm_tray_icon.h"
#include "tests/support/hive_watch.h"
#include "tests/support/log_capture.h"
#include "tests/support/ppp_link.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_fixture.h"

namespace {

using lt::SettingsStore;
namespace keys = lt::keys;
using lt::test::LogCapture;

// Spelled out in full for the tests that go through Reg1 instead of SettingsStore, to plant or
// remove a value before start-up.
const std::string kOptionsKey = "SOFTWARE\\VB and VBA Program Settings\\Linetick\\Options";
const std::string kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

QString Get(const char* section, const char* key) {
    return SettingsStore::Get(QString::fromLatin1(section), QString::fromLatin1(key));
}

void Set(const char* section, const char* key, const QString& value) {
    SettingsStore::Save(QString::fromLatin1(section), QString::fromLatin1(key), value);
}

void Set(const lt::Setting& setting, const QString& value) {
    SettingsStore::Save(setting, value);
}

// Tells a value that isn't there from one that is, which the text returned by Get doesn't show
// directly.
bool Stored(const char* section, const char* key) {
    return !Reg1::IsNothing(Reg1::FetchValue(
        HKEY_CURRENT_USER, SettingsStore::SectionKey(QString::fromLatin1(section)), key));
}

// The names of the values a section holds, as the hive lists them.
std::vector<std::string> StoredNames(std::string_view section) {
    // A section that can't be opened yields an empty list, the same as a section without values.
    std::vector<std::string> names;
    HKEY key = 0;
    const std::string path = SettingsStore::SectionKey(lt::ToQString(section));
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, Reg1::kAccess, &key) != ERROR_SUCCESS)
        return names;
    for (DWORD i = 0;; ++i) {
        char name[256];
        // The size has to be set again on each round: RegEnumValueA takes the buffer's size in it
        // and leaves the name's length there, without the terminating null. A size left over from
        // a short name would make the next longer one fail and end the list early.
        DWORD size = sizeof name;
        if (RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, size);
    }
    RegCloseKey(key);
    return names;
}

// Drives the main window without real time or a real line: timers are fired by hand, the fixture's
// clock supplies the time, and message boxes are collected in messages. Fire does nothing on a
// disabled timer, which several tests use to show that a timer stands still.
class MeterTest : public lt::test::UiFixture {
  protected:
    // A desktop with a tray, so a minimised window may leave the screen while offline.
    MeterTest() {
        owner.seams.trayAvailable = [] { return true; };
    }

    // The settings a finished first start leaves behind.
    static void SettledHive() {
        // First at "1" selects the normal start, without notice or defaults. The marker amion is
        // left out on purpose of the tests that plant it themselves. Tests that loop over cases
        // call this again each time, which undoes the settings changed by the case before.
        Set(keys::kFirst, "1");
        Set(keys::kFWC, "0");
        Set(keys::kAFC, "0");
        Set(keys::kWE, "1");
        Set(keys::kWDP, "4");
        Set(keys::kWDO, "1.5");
        Set(keys::kAuto, "0");
        Set(keys::kPreload, "1");
        Set(keys::kAL, "1");
        Set(keys::kFC, "0");
        Set(keys::kFBC, "12632256");
        Set(keys::kTotal, "0");
        Set(keys::kOverride, "0");
        Set(keys::kShowCost, "1");
        Set(keys::kPercent, "0");
        Set(keys::kPercentDis, "0");
        Set(keys::kUsepass, "0");
    }

    // Starts the program on the hive as it stands; the line is then driven by lineUp.
    Form1& Start() {
        // Get runs the whole start-up before connectionCheck is replaced, so lineUp has no
        // influence on what the window does at start. The tests for a line that is already up use
        // a real link instead.
        Form1& f = owner.Get<Form1>();
        // The check reads lineUp through this, so a test changes the line by assigning the flag;
        // the window notices at the next Timer2 tick.
        f.connectionCheck = [this] { return lineUp; };
        return f;
    }

    Form1& StartSettled() {
        SettledHive();
        return Start();
    }

    // The line comes up and the clock counts n seconds.
    void Session(Form1& f, int seconds) {
        // The watcher's tick has to come first, because it is what enables Timer1. The line is
        // still up on return; to end the session a test sets lineUp to false and fires Timer2. At
        // the settled 4p, 75 seconds are 1.25 minutes and cost 5p.
        lineUp = true;
        f.Timer2.Fire();
        for (int i = 0; i < seconds; ++i) f.Timer1.Fire();
    }

    // Find gives null when no such window exists, so this may be called only after the main window
    // has been started.
    QString TrayCaption() const { return owner.Find<frmTrayIcon>()->windowTitle(); }

    bool lineUp = false;
};

// ---- start-up --------------------------------------------------------------

TEST_F(MeterTest, FirstStartWritesTheDefaultsAndOpensTheNotice) {
    // The hive is empty here, and that is what makes this a first start.
    Form1& f = Start();

    const std::vector<std::pair<const char*, const char*>> options{
        {"First", "0"}, {"Preload", "1"}, {"AL", "1"}, {"Override", "0"}, {"Usepass", "0"}};
    const std::vector<std::pair<const char*, const char*>> costs{
        {"FWC", "0"},   {"AFC", "0"},      {"WE", "1"},      {"WDP", "4"},       {"WDO", "1.5"},
        {"Total", "0"}, {"ShowCost", "1"}, {"Percent", "0"}, {"PercentDis", "0"}};
    for (const auto& [key, value] : options) EXPECT_EQ(Get("Options", key), value) << key;
    for (const auto& [key, value] : costs) EXPECT_EQ(Get("Costs", key), value) << key;
    EXPECT_EQ(Get("Colours", "Auto"), "0");
    EXPECT_EQ(Get("Colours", "FC"), "0");
    EXPECT_EQ(Get("Colours", "FBC"), "12632256");

    const Reg1::Value run = Reg1::FetchValue(HKEY_CURRENT_USER, kRunKey, "Linetick");
    // The type is asserted first, since std::get on a variant holding something else would throw.
    ASSERT_TRUE(std::holds_alternative<std::string>(run));
    EXPECT_EQ(std::get<std::string>(run), lt::ProgramPath());

    // Neither value is part of a first start: the running marker appears only from a normal start
    // on.
    EXPECT_FALSE(Stored("Options", "amion"));
    EXPECT_FALSE(Stored("Options", "gocode"));

    // While the notice is open and no line is up, the main window stays hidden and its four timers
    // stand still. FirstStartWhileOnline shows the other branch.
    const Form6* notice = owner.Find<Form6>();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(f.isHidden());
    EXPECT_FALSE(f.Timer1.Enabled());
    EXPECT_FALSE(f.Timer2.Enabled());
    EXPECT_FALSE(f.Timer3.Enabled());
    EXPECT_FALSE(f.Timer4.Enabled());

    // Black on light grey.
    EXPECT_EQ(lt::TextColour(f.Label1), 0u);
    EXPECT_EQ(lt::BackColour(&f), 12632256u);
    EXPECT_TRUE(messages.isEmpty());
}

// What the table says a first run stores is what one does store: each default, and
// nothing besides in the three sections (so no setting the table leaves missing).
TEST_F(MeterTest, FirstStartStoresTheTablesDefaultsAndNothingElse) {
    Start();
    // Dereferences firstRun, so each entry of kFirstRunDefaults must carry a default.
    for (const lt::Setting& s : keys::kFirstRunDefaults)
        EXPECT_EQ(SettingsStore::Get(s), lt::ToQString(*s.firstRun))
            << std::string(s.section) << "/" << std::string(s.key);
    // The reverse direction: each name found in the hive must have an entry in the table. The loop
    // above would not notice an extra value.
    for (const std::string_view section : {keys::kOptions, keys::kCosts, keys::kColours})
        for (const std::string& name : StoredNames(section))
            EXPECT_TRUE(std::any_of(
                keys::kFirstRunDefaults.begin(), keys::kFirstRunDefaults.end(),
                [&](const lt::Setting& s) { return s.section == section && s.key == name; }))
                << std::string(section) << "/" << name << " is not a first-run default";
}

// Another copy, or the program killed half-way, never sees some defaults without the
// rest; the autostart entry comes only once they are all in.
TEST_F(MeterTest, FirstStartCommitsItsDefaultsAllAtOnce) {
    const std::filesystem::path autostart = lt::test::ConfigHome() + "/autostart/Linetick.desktop";
    // Empty until the notice is shown, so that the watch starts just ahead of the first default
    // being written.
    std::optional<lt::test::HiveWatch> hive;  // another copy's view
    std::optional<bool> committedMidway, autostartMidway;
    // Installed on the application, this filter sees the events of its objects in the order
    // start-up causes them, which gives the test a look at the hive in the middle of Start.
    // Returning false lets the events through unchanged.
    struct Spy : QObject {
        std::function<void(QObject*, QEvent*)> seen;
        bool eventFilter(QObject* o, QEvent* e) override {
            seen(o, e);
            return false;
        }
    } spy;
    spy.seen = [&](QObject* o, QEvent* e) {
        // The notice opens just before the defaults; the first colours come half-way.
        if (e->type() == QEvent::Show && dynamic_cast<Form6*>(o) && !hive)
            hive.emplace(lt::test::HiveFile());
        // Only the first palette change of FC after the notice counts. At that moment some
        // defaults are set and others are still to come, so a commit seen now would expose a
        // half-written set.
        if (e->type() == QEvent::PaletteChange && o->objectName() == "FC" && hive &&
            !committedMidway) {
            committedMidway = hive->Committed();
            autostartMidway = std::filesystem::exists(autostart);
        }
    };
    qApp->installEventFilter(&spy);
    Start();
    qApp->removeEventFilter(&spy);

    // If start-up no longer passes through the watched moment, the test stops here instead of
    // dereferencing empty optionals. A value here also means that hive was filled, because the
    // filter sets it only then.
    ASSERT_TRUE(committedMidway.has_value());
    EXPECT_FALSE(*committedMidway) << "defaults were committed before the colours were set";
    EXPECT_FALSE(*autostartMidway);
    // After Start both have happened: the defaults are committed and the autostart entry exists.
    EXPECT_TRUE(hive->Committed());
    EXPECT_TRUE(std::filesystem::exists(autostart));
}

TEST_F(MeterTest, AnAbandonedFirstStartMakesANormalStart) {
    // Leaves what a first start has stored by the time its notice is open: First at "0" and, in
    // this case, nothing else. The key has to be created before a value can be stored under it.
    Reg1::EnsureKey(HKEY_CURRENT_USER, kOptionsKey);
    Reg1::StoreValue(HKEY_CURRENT_USER, kOptionsKey, "First", std::string("0"), REG_SZ);
    Form1& f = Start();

    // Finding "0" is enough for a normal start, which moves First on to "1". No notice opens and
    // the watcher's timers run, although the costs were never stored.
    EXPECT_EQ(Get("Options", "First"), "1");
    EXPECT_EQ(owner.Find<Form6>(), nullptr);
    EXPECT_FALSE(Stored("Costs", "WDP"));  // no defaults written
    EXPECT_TRUE(f.Timer2.Enabled());
    EXPECT_TRUE(f.Timer3.Enabled());
    EXPECT_TRUE(f.Timer4.Enabled());
    EXPECT_FALSE(f.Timer1.Enabled());
    // What start-up left for the two colours and the total falls back to the defaults.
    EXPECT_EQ(lt::TextColour(f.FC), 0u);
    EXPECT_EQ(lt::TextColour(f.FBC), 12632256u);
    EXPECT_EQ(f.Label19->text(), "0");
    EXPECT_EQ(f.Label22->text(), "0");
}

TEST_F(MeterTest, NormalStartShowsTheRestingPicturesAndHidesTheHiddenFields) {
    Form1& f = StartSettled();
    // The casts give the list a single element type, which the braces need because the fields are
    // of different widget classes.
    for (const QWidget* w : {static_cast<QWidget*>(f.file_on), static_cast<QWidget*>(f.hide_on),
                             static_cast<QWidget*>(f.help_on), static_cast<QWidget*>(f.FC),
                             static_cast<QWidget*>(f.FBC), static_cast<QWidget*>(f.TOL1),
                             static_cast<QWidget*>(f.Label2), static_cast<QWidget*>(f.Label5),
                             static_cast<QWidget*>(f.Label9), static_cast<QWidget*>(f.Label10)})
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    for (const QWidget* w : {static_cast<QWidget*>(f.file_off), static_cast<QWidget*>(f.hide_off),
                             static_cast<QWidget*>(f.help_off), static_cast<QWidget*>(f.Label24)})
        EXPECT_FALSE(w->isHidden()) << w->objectName().toStdString();
    EXPECT_EQ(f.Label24->text(), "CLEAR");
    EXPECT_EQ(f.windowTitle(), "Linetick - Version 1.0");
    // State 1 is minimised, and 0 is the normal window that a double-click on the tray icon
    // restores.
    EXPECT_EQ(lt::WindowState(&f), 1);
    // The title bar offers neither closing nor minimising, and equal minimum and maximum sizes
    // keep the window from being resized.
    EXPECT_FALSE(f.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(f.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(f.minimumSize(), f.maximumSize());
    EXPECT_EQ(Get("Options", "First"), "1");
}

TEST_F(MeterTest, RunningInstanceMarker) {
    // None means that no InstanceLock exists when the window starts, Free that this copy got it,
    // and HeldByAnotherCopy that it was tried and refused. Only with None does the stored marker
    // decide about the warning.
    enum class Lock { None, Free, HeldByAnotherCopy };
    struct Case {
        const char* stored;  // nullptr: missing
        Lock lock;           // None: no lock could be taken, the marker decides
        bool warned;
        const char* after;  // nullptr: still missing
    };
    // Read a row as marker, lock, warning, marker afterwards. The stored "0" turns into "1" in
    // each lock state, while a marker that isn't there is not created, neither without a lock nor
    // beside another copy.
    const Case cases[] = {
        {"1", Lock::None, true, "1"},
        {nullptr, Lock::None, false, nullptr},
        {"0", Lock::None, false, "1"},
        // With the lock the warning means a live copy, whatever the marker says.
        {"1", Lock::HeldByAnotherCopy, true, "1"},
        {nullptr, Lock::HeldByAnotherCopy, true, nullptr},
        {"0", Lock::HeldByAnotherCopy, true, "1"},
        // A "1" with the lock free: the last copy was killed; nobody else runs.
        {"1", Lock::Free, false, "1"},
        {"0", Lock::Free, false, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.stored ? c.stored : "missing") << ", lock " << static_cast<int>(c.lock));
        SettledHive();
        // SettledHive doesn't touch the marker, and the previous case's shutdown has written one,
        // so it must go before this case plants its own.
        Reg1::RemoveValue(HKEY_CURRENT_USER, kOptionsKey, "amion");
        if (c.stored) Set("Options", "amion", c.stored);
        messages.clear();
        const QString lockPath = lt::InstanceLock::PathFor(lt::HivePath());
        // Declared inside the loop, so the file is released at the end of the case and the next
        // one starts with the lock free.
        QLockFile anotherCopy(lockPath);
        if (c.lock == Lock::HeldByAnotherCopy) {
            ASSERT_TRUE(anotherCopy.tryLock(0));
        }
        std::optional<lt::InstanceLock> thisCopy;
        // Must come before the window is created, because start-up is where the warning is
        // decided. In the held case the object exists without holding the lock.
        if (c.lock != Lock::None) thisCopy.emplace(lockPath);
        owner.Get<Form1>();
        const QStringList expected =
            c.warned ? QStringList{"Linetick1.0 may already running, you may now have 2 or more "
                                   "copies running!"}
                     : QStringList{};
        EXPECT_EQ(messages, expected);
        // Checked before UnloadAll, since the shutdown writes "0" to the marker.
        if (c.after) {
            EXPECT_EQ(Get("Options", "amion"), c.after);
        } else {
            EXPECT_FALSE(Stored("Options", "amion"));
        }
        owner.UnloadAll();
    }
}

TEST_F(MeterTest, OverrideButtonOnlyForExactlyOne) {
    struct Case {
        const char* stored;
        bool shown;
    };
    // The stored text is compared as it is: " 1" would pass if it were read as a number, but it
    // doesn't show the button.
    const Case cases[] = {{"1", true}, {"0", false}, {"", false}, {"word", false}, {" 1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        SettledHive();
        Set("Options", "Override", c.stored);
        Form1& f = owner.Get<Form1>();
        // isHidden asks about the button itself. isVisible would also be false whenever the window
        // around it is off the screen, which it may be here.
        EXPECT_EQ(!f.Command1->isHidden(), c.shown);
        EXPECT_EQ(f.Command1->text(), "Over-ride control");
        owner.UnloadAll();
    }
}

TEST_F(MeterTest, StoredTotalShownInPenceAndPounds) {
    struct Case {
        const char* stored;  // nullptr: missing
        const char* pence;
        const char* pounds;
    };
    // A total that is missing or not a number shows as nothing owed.
    const Case cases[] = {{"0", "0", "0"},
                          {"150", "150", "1"},
                          {"200", "200", "2"},
                          {"x", "0", "0"},
                          {nullptr, "0", "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "missing");
        SettledHive();
        // SettledHive has just stored a total of "0", so the case without one needs it removed
        // again.
        Reg1::RemoveValue(HKEY_CURRENT_USER, SettingsStore::SectionKey("Costs"), "Total");
        if (c.stored) Set("Costs", "Total", c.stored);
        Form1& f = owner.Get<Form1>();
        EXPECT_EQ(f.Label19->text(), c.pence);
        EXPECT_EQ(f.Label22->text(), c.pounds);
        owner.UnloadAll();
    }
}

TEST_F(MeterTest, StoredColoursOrTheirFallbacks) {
    struct Case {
        const char* fc;  // nullptr: missing
        const char* fbc;
        std::uint32_t text;
        std::uint32_t back;
    };
    // A colour counts if it is a number from 0 to 16777215. "-5" lies below that range and
    // "16777216" is one above it, so both fall back, like words and absent values. The last row
    // shows that 0 is a valid background and not a sign for the default.
    const Case cases[] = {
        {"255", "65535", 255, 65535}, {nullptr, nullptr, 0, 12632256},
        {"red", "grey", 0, 12632256}, {"-5", "16777216", 0, 12632256},
        {"33023", "0", 33023, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fc ? c.fc : "missing");
        SettledHive();
        const std::string colours = SettingsStore::SectionKey("Colours");
        Reg1::RemoveValue(HKEY_CURRENT_USER, colours, "FC");
        Reg1::RemoveValue(HKEY_CURRENT_USER, colours, "FBC");
        if (c.fc) Set("Colours", "FC", c.fc);
        if (c.fbc) Set("Colours", "FBC", c.fbc);
        Form1& f = owner.Get<Form1>();
        // FC and FBC are hidden fields that carry the two colours as their own text colour. From
        // there the labels get their text colour and the window its background, and the shutdown
        // tests show that they are stored from there too.
        EXPECT_EQ(lt::TextColour(f.FC), c.text);
        EXPECT_EQ(lt::TextColour(f.FBC), c.back);
        EXPECT_EQ(lt::TextColour(f.Label1), c.text);
        EXPECT_EQ(lt::TextColour(f.Label24), c.text);
        EXPECT_EQ(lt::BackColour(&f), c.back);
        owner.UnloadAll();
    }
}

TEST_F(MeterTest, CallTypeAtStartUpIsTheFirstTicksCallType) {
    // The fields are year, month, day, weekday, hour, minute and second, with weekdays counted
    // from Sunday as 1. The clock is set before the start because start-up itself must classify
    // the hour.
    clock = {2026, 12, 19, 7, 16, 30, 0};  // Saturday 16:30
    Form1& f = StartSettled();
    // Checked before a tick has fired, so the text can only come from start-up. The tick after it
    // must arrive at the same band.
    EXPECT_EQ(f.Label8->text(), "Weekend-Peak");
    f.Timer4.Fire();
    EXPECT_EQ(f.Label8->text(), "Weekend-Peak");
    EXPECT_EQ(f.Label3->text(), "Saturday");
}

TEST_F(MeterTest, NoLineAtStartUpLeavesTheClockStill) {
    Form1& f = StartSettled();
    // With no line at start-up Timer1 is disabled, so firing it must leave the seconds at 0.
    f.Timer1.Fire();
    EXPECT_EQ(f.Label12->text(), "0");
}

// A real dial-up link in a network namespace of the test's own.
class MeterOnlineTest : public MeterTest {
  protected:
    void SetUp() override {
        std::string why;
        // Needs rights that a machine may not grant. GTEST_SKIP leaves SetUp and the test body is
        // then not run, so such a machine reports a skip and not a failure.
        if (!lt::test::EnterPrivateNetwork(&why)) GTEST_SKIP() << why;
        link = lt::test::PppLink::create("ppp0", true, &why);
        // The order matters: link is tested first, and only an existing link is brought up and
        // then given a carrier.
        if (!link || !link->up() || !link->carrier(true))
            GTEST_SKIP() << "no PPP-type link: " << why;
    }
    std::optional<lt::test::PppLink> link;
};

TEST_F(MeterOnlineTest, LineUpAtStartUpShowsTheWindowAndRunsTheClock) {
    SettledHive();
    Form1& f = owner.Get<Form1>();
    // Visible and minimised at once: the window has its place in the taskbar but isn't opened.
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(lt::WindowState(&f), 1);
    ASSERT_TRUE(f.Timer1.Enabled());
    f.Timer1.Fire();
    EXPECT_EQ(f.Label12->text(), "1");
}

TEST_F(MeterOnlineTest, FirstStartWhileOnline) {
    Form1& f = owner.Get<Form1>();
    EXPECT_NE(owner.Find<Form6>(), nullptr);
    // The defaults are written although the line is up. Unlike the first start offline, the main
    // window shows and the clock runs beside the notice.
    EXPECT_EQ(Get("Costs", "WDP"), "4");
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.Timer1.Enabled());
}

// ---- tariff bands -----------------------------------------------------------

TEST_F(MeterTest, TariffBands) {
    struct Case {
        int weekday, hour, minute;
        const char* day;
        const char* hourText;
        const char* callType;
    };
    // In this order on one window: each tick corrects what the last one wrote.
    const Case cases[] = {
        {2, 7, 59, "Monday", "7 Hundred Hours", "WeekDay-Off-Peak"},
        {2, 8, 0, "Monday", "8 Hundred Hours", "WeekDay-Peak"},
        {2, 17, 59, "Monday", "17 Hundred Hours", "WeekDay-Peak"},
        {2, 18, 0, "Monday", "18 Hundred Hours", "WeekDay-Off-Peak"},
        {6, 23, 59, "Friday", "23 Hundred Hours", "WeekDay-Off-Peak"},
        {7, 0, 0, "Saturday", "0 Hundred Hours", "Weekend-Off-Peak"},
        {7, 7, 59, "Saturday", "7 Hundred Hours", "Weekend-Off-Peak"},
        {7, 8, 0, "Saturday", "8 Hundred Hours", "Weekend-Peak"},
        {7, 16, 30, "Saturday", "16 Hundred Hours", "Weekend-Peak"},
        {1, 17, 59, "Sunday", "17 Hundred Hours", "Weekend-Peak"},
        {1, 18, 0, "Sunday", "18 Hundred Hours", "Weekend-Off-Peak"},
        {3, 0, 30, "Tuesday", "0 Hundred Hours", "WeekDay-Off-Peak"},
        {4, 12, 0, "Wednesday", "12 Hundred Hours", "WeekDay-Peak"},
        {5, 9, 0, "Thursday", "9 Hundred Hours", "WeekDay-Peak"},
    };
    Form1& f = StartSettled();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.day) + " " + c.hourText);
        // Only weekday, hour and minute change while the date stays, so the day's name must follow
        // the weekday field and not be worked out from the date.
        clock.weekday = c.weekday;
        clock.hour = c.hour;
        clock.minute = c.minute;
        f.Timer4.Fire();
        EXPECT_EQ(f.Label3->text(), c.day);
        EXPECT_EQ(f.Label6->text(), c.hourText);
        EXPECT_EQ(f.Label8->text(), c.callType);
        // Label2 keeps the weekday's number for the program's own use and stays hidden, as does
        // Label10.
        EXPECT_EQ(f.Label2->text(), QString::number(c.weekday));
        EXPECT_TRUE(f.Label2->isHidden());
        EXPECT_TRUE(f.Label10->isHidden());
    }
}

TEST_F(MeterTest, IdleTicksRepaintNothing) {
    Form1& f = StartSettled();
    // A window that is minimised or hidden gets no paint events, which would make the count below
    // 0 for the wrong reason. The events of this first showing are handled before the counting
    // filter is installed.
    lt::SetWindowState(&f, 0);
    f.show();
    ProcessEvents();
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++count;
            return false;
        }
    } paints;
    // findChildren doesn't include the window itself, so it gets the filter separately on the next
    // line.
    for (QWidget* w : f.findChildren<QWidget*>()) w->installEventFilter(&paints);
    f.installEventFilter(&paints);
    for (int i = 0; i < 5; ++i) {
        // Nothing has changed between these ticks, so setting the same texts, caption and colours
        // again must not cause a repaint.
        f.Timer2.Fire();
        f.Timer3.Fire();
        f.Timer4.Fire();
        ProcessEvents();
    }
    EXPECT_EQ(paints.count, 0);

    // An hour later the classifier has something to show.
    clock.hour = 11;
    // The counter-check: a changed hour must be painted, which proves that the filter does see
    // paints and that the 0 above means something.
    f.Timer4.Fire();
    ProcessEvents();
    EXPECT_GT(paints.count, 0);
}

// ---- session clock and cost ----------------------------------------------------

struct Checkpoint {
    int ticks;  // seconds since the line came up
    const char* minutes;
    const char* cost;
    const char* pounds;
};

// rateKey names the one rate the case replaces, and it has to fit weekday and hour: WDP for
// weekday peak, WDO for weekday off-peak, WE for the whole weekend. percent switches the discount
// on with "1", and percentDis is its size.
struct PricingCase {
    const char* name;
    int weekday, hour;
    const char* rateKey;
    const char* rate;
    const char* percent;
    const char* percentDis;
    std::vector<Checkpoint> checkpoints;
};

// Without this printer GoogleTest would show the parameter of a failing case as raw bytes.
void PrintTo(const PricingCase& c, std::ostream* os) {
    *os << c.name;
}

// Two rules appear in the weekend figures at 1p a minute. With the discount switched off the cost
// is cut to whole pence, so 30 s cost 0. With it switched on the fraction stays, even at 0%: 30 s
// cost 0.5. At 61 s and 10%, 1.01666666666667 less a tenth of the previous tick's 1p gives
// 0.91666666666667.
class PricingTest : public MeterTest, public testing::WithParamInterface<PricingCase> {};

// On weekdays the cost is cut to whole pence: 14 s at 4p are 0.93 and show as 0, 15 s are exactly
// 1. At 3p, 20 s still show 0, because the minutes are the 15-digit text 0.333333333333333, and
// three times that stays just below 1. One second later 0.35 minutes make 1.05, shown as 1.
TEST_P(PricingTest, CostAfterTicks) {
    const PricingCase& c = GetParam();
    clock.weekday = c.weekday;
    clock.hour = c.hour;
    // Comes before the case's own settings, since it would overwrite them.
    SettledHive();
    Set("Costs", c.rateKey, c.rate);
    Set("Costs", "Percent", c.percent);
    Set("Costs", "PercentDis", c.percentDis);
    Form1& f = Start();
    lineUp = true;
    f.Timer2.Fire();
    int done = 0;
    for (const Checkpoint& p : c.checkpoints) {
        // The points of a case share one session, so their ticks are counted from its start and
        // must be listed in rising order; a point with fewer ticks would be checked too late.
        while (done < p.ticks) {
            f.Timer1.Fire();
            ++done;
        }
        SCOPED_TRACE(p.ticks);
        EXPECT_EQ(f.Label12->text(), QString::number(p.ticks));
        if (p.minutes) {
            EXPECT_EQ(f.Label13->text(), p.minutes);
        }
        EXPECT_EQ(f.Label15->text(), p.cost);
        if (p.pounds) {
            EXPECT_EQ(f.Label17->text(), p.pounds);
        }
        // The window and the tray icon carry the same caption, the cost as it stands in Label15
        // followed by "p".
        const QString caption = QStringLiteral("Linetick ") + p.cost + "p";
        EXPECT_EQ(f.windowTitle(), caption);
        EXPECT_EQ(TrayCaption(), caption);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tariffs, PricingTest,
    testing::Values(
        PricingCase{"Rate4",
                    2,
                    10,
                    "WDP",
                    "4",
                    "0",
                    "0",
                    {{14, nullptr, "0", "0"},
                     {15, "0.25", "1", "0.01"},
                     {60, "1", "4", "0.04"},
                     {90, "1.5", "6", "0.06"}}},
        PricingCase{"Rate3",
                    2,
                    10,
                    "WDP",
                    "3",
                    "0",
                    "0",
                    {{20, "0.333333333333333", "0", "0"}, {21, "0.35", "1", "0.01"}}},
        PricingCase{"FreeBand",
                    2,
                    20,
                    "WDO",
                    "0",
                    "1",
                    "10",
                    {{30, "0.5", "0", "0"}, {90, "1.5", "0", "0"}}},
        PricingCase{"OffPeakRate",
                    2,
                    20,
                    "WDO",
                    "1.5",
                    "0",
                    "0",
                    {{60, "1", "1", "0.01"}, {120, "2", "3", "0.03"}}},
        // Typed under a decimal-comma locale, or from a German Windows export.
        PricingCase{"DecimalCommaRate",
                    2,
                    20,
                    "WDO",
                    "1,5",
                    "0",
                    "0",
                    {{60, "1", "1", "0.01"}, {120, "2", "3", "0.03"}}},
        PricingCase{"WeekdayDiscount",
                    2,
                    10,
                    "WDP",
                    "4",
                    "1",
                    "10",
                    {{15, nullptr, "1", "0.01"},
                     {16, nullptr, "0.9", "0.009"},
                     {17, nullptr, "1", nullptr},
                     {18, nullptr, "0.9", nullptr},
                     {60, nullptr, "3.8", "0.038"},
                     {61, nullptr, "3.7", nullptr}}},
        PricingCase{"WeekendDiscount",
                    7,
                    10,
                    "WE",
                    "1",
                    "1",
                    "10",
                    {{30, nullptr, "0.5", "0.005"},
                     {60, "1", "1", "0.01"},
                     {61, "1.01666666666667", "0.91666666666667", nullptr}}},
        PricingCase{"WeekendOffPeakDiscount",
                    1,
                    20,
                    "WE",
                    "1",
                    "1",
                    "10",
                    {{30, nullptr, "0.5", nullptr}, {61, nullptr, "0.91666666666667", nullptr}}},
        PricingCase{"ZeroDiscountWeekday",
                    2,
                    10,
                    "WDP",
                    "4",
                    "1",
                    "0",
                    {{14, nullptr, "0", nullptr},
                     {15, nullptr, "1", nullptr},
                     {90, nullptr, "6", nullptr}}},
        PricingCase{"ZeroDiscountWeekend",
                    7,
                    10,
                    "WE",
                    "1",
                    "1",
                    "0",
                    {{30, nullptr, "0.5", nullptr}, {90, nullptr, "1.5", nullptr}}},
        PricingCase{"WeekendNoDiscountFloors",
                    7,
                    10,
                    "WE",
                    "1",
                    "0",
                    "10",
                    {{30, nullptr, "0", "0"}, {90, nullptr, "1", "0.01"}}},
        // A rate that is not a number prices at nothing and the clock goes on.
        PricingCase{"UnreadableRate",
                    2,
                    10,
                    "WDP",
                    "four",
                    "0",
                    "0",
                    {{15, "0.25", "0", "0"}, {60, "1", "0", "0"}}},
        PricingCase{"MissingRate", 2, 10, "WDP", "", "1", "10", {{60, "1", "0", "0"}}},
        PricingCase{"UnreadableDiscount", 2, 10, "WDP", "4", "1", "ten", {{60, "1", "0", "0"}}},
        // What Bill Options refuses prices at nothing too, however it was stored.
        PricingCase{"NegativeRate", 2, 10, "WDP", "-1", "0", "0", {{60, "1", "0", "0"}}},
        PricingCase{"HugeRate", 2, 10, "WDP", "1e308", "0", "0", {{60, "1", "0", "0"}}},
        PricingCase{"HighestRate", 7, 10, "WE", "10000", "0", "0", {{60, "1", "10000", "100"}}},
        PricingCase{"DiscountOverAHundred",
                    2,
                    10,
                    "WDP",
                    "4",
                    "1",
                    "250",
                    {{15, nullptr, "0", "0"}, {16, nullptr, "0", "0"}, {60, "1", "0", "0"}}}),
    [](const testing::TestParamInfo<PricingCase>& info) { return std::string(info.param.name); });

TEST_F(MeterTest, RateChangedDuringASessionAppliesFromTheNextTick) {
    Form1& f = StartSettled();
    Session(f, 30);
    EXPECT_EQ(f.Label15->text(), "2");
    // The rate is read anew on each tick and applied to the whole session: 31 s at 10p are 5.17,
    // shown as 5. The first 30 s are not kept at the old 4p.
    Set("Costs", "WDP", "10");
    f.Timer1.Fire();  // 31 s = 0.516666666666667 min at 10p
    EXPECT_EQ(f.Label15->text(), "5");
    Set("Costs", "WDP", "nonsense");
    f.Timer1.Fire();
    // An unreadable rate costs nothing for as long as it is stored, but the seconds go on. Once 4p
    // is back, 33 s make 0.55 minutes and 2.2p, shown as 2.
    EXPECT_EQ(f.Label15->text(), "0");
    EXPECT_EQ(f.Label12->text(), "32");
    Set("Costs", "WDP", "4");
    f.Timer1.Fire();  // 33 s: all minutes so far at 4p
    EXPECT_EQ(f.Label15->text(), "2");
}

TEST_F(MeterTest, AnUnusableRateIsLoggedOncePerText) {
    // Created before the window, so that messages from start-up are captured as well.
    const lt::test::LogCapture log;
    Form1& f = StartSettled();
    const auto logged = [](const char* text) {
        // filter keeps the lines that contain the text, so the shorter "WDP=" below also matches
        // the lines of both bad rates.
        return LogCapture::lines().filter(QString::fromLatin1(text)).size();
    };
    Set("Costs", "WDP", "1e308");
    // Three ticks on the same bad text must give one line. The second bad text is new and gets a
    // line of its own.
    Session(f, 3);
    Set("Costs", "WDP", "-1");
    for (int i = 0; i < 3; ++i) f.Timer1.Fire();
    Set("Costs", "WDP", "4");
    for (int i = 0; i < 9; ++i) f.Timer1.Fire();
    EXPECT_EQ(logged("WDP=1e308"), 1);
    EXPECT_EQ(logged("WDP=-1"), 1);
    // Two in total: the return to the valid 4 is not logged.
    EXPECT_EQ(logged("WDP="), 2);
    EXPECT_EQ(f.Label15->text(), "1");  // 15 s at 4p
}

TEST_F(MeterTest, RateChangedByAnotherCopyAppliesFromTheNextTick) {
    Form1& f = StartSettled();
    Session(f, 30);
    EXPECT_EQ(f.Label15->text(), "2");
    // The change comes from a separate process, so the window can't learn of it through its own
    // store and has to look at the hive again. With the old 4p still in use, 31 s would show 2 and
    // not 5.
    const QString tool = QString::fromStdString(lt::test::BuildDir()) + "/tools/linetick-reg";
    ASSERT_EQ(
        lt::test::Run(tool, {"add", "HKCU\\Software\\VB and VBA Program Settings\\Linetick\\Costs",
                             "/v", "WDP", "/d", "10", "/f"}),
        0);
    f.Timer1.Fire();  // 31 s = 0.516666666666667 min at 10p
    EXPECT_EQ(f.Label15->text(), "5");
}

TEST_F(MeterTest, UnreadableSecondsCountFromNothing) {
    Form1& f = StartSettled();
    f.Label12->setText("junk");
    // Called directly because Timer1 is disabled without a line, and firing it would do nothing.
    // Text that isn't a number counts as 0, so the first tick gives 1.
    f.Timer1_Timer();
    EXPECT_EQ(f.Label12->text(), "1");
}

// ---- connection watcher ----------------------------------------------------------

TEST_F(MeterTest, DroppedLineTotalsTheSessionAndResetsBeforeTheMessage) {
    Form1& f = StartSettled();
    f.show();
    Session(f, 75);
    EXPECT_EQ(f.windowTitle(), "Linetick 5p");

    QStringList fieldsWhileOpen;
    QString totalWhileOpen;
    // Runs while the box is open, so it records the state a user would find behind it: the session
    // is already in the total, the fields are back at 0 and the clock has stopped.
    onMessage = [&](const QString&) {
        fieldsWhileOpen = {f.Label12->text(), f.Label13->text(), f.Label15->text(),
                           f.Label17->text()};
        totalWhileOpen = Get("Costs", "Total");
        EXPECT_FALSE(f.Timer1.Enabled());
    };
    lineUp = false;
    f.Timer2.Fire();
    ProcessEvents();  // the box opens once the watcher's tick is over

    EXPECT_EQ(messages, QStringList{"The last session cost 5 p"});
    // Reset as soon as the session is added: a call made while the box is open counts
    // from nothing.
    EXPECT_EQ(fieldsWhileOpen, (QStringList{"0", "0", "0", "0"}));
    EXPECT_EQ(totalWhileOpen, "5");
    EXPECT_EQ(f.windowTitle(), "Linetick 1.0");
    EXPECT_EQ(Get("Costs", "Total"), "5");
    EXPECT_EQ(f.Label19->text(), "5");
    // Five pence show as 1 pound: a total from 1 to 99 pence is shown as 1 and not as 0.
    EXPECT_EQ(f.Label22->text(), "1");
    for (const QLabel* l : {f.Label12, f.Label13, f.Label15, f.Label17})
        EXPECT_EQ(l->text(), "0") << l->objectName().toStdString();
    EXPECT_FALSE(f.Timer1.Enabled());

    // Later offline ticks add nothing more.
    f.Timer2.Fire();
    EXPECT_EQ(Get("Costs", "Total"), "5");
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(MeterTest, SessionCostsAddedToTheTotal) {
    struct Case {
        const char* name;
        const char* total;  // nullptr: missing
        int ticks;
        const char* percent;
        const char* showCost;
        const char* after;
        const char* message;  // nullptr: none
    };
    // Under a penny, 16 s with the discount cost 0.9, so 0 is added, yet the box still opens and
    // says 0 p. An unreadable or absent total counts as 0, so 4p make it 4. Only ShowCost at "1"
    // opens the box; an empty one adds the session silently.
    const Case cases[] = {
        {"plain", "120", 60, "0", "1", "124", "The last session cost 4 p"},
        {"silent", "120", 60, "0", "0", "124", nullptr},
        {"missing switch", "120", 60, "0", "", "124", nullptr},
        {"under a penny", "120", 16, "1", "1", "120", "The last session cost 0 p"},
        {"unreadable total", "x", 60, "0", "1", "4", "The last session cost 4 p"},
        {"missing total", nullptr, 60, "0", "0", "4", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettledHive();
        Reg1::RemoveValue(HKEY_CURRENT_USER, SettingsStore::SectionKey("Costs"), "Total");
        if (c.total) Set("Costs", "Total", c.total);
        Set("Costs", "Percent", c.percent);
        Set("Costs", "PercentDis", "10");
        Set("Costs", "ShowCost", c.showCost);
        Form1& f = Start();
        Session(f, c.ticks);
        // Drops the messages of earlier cases, so that the comparison below sees this session's
        // alone.
        messages.clear();
        lineUp = false;
        f.Timer2.Fire();
        // The box opens only after the watcher's tick, so without this the list would still be
        // empty.
        ProcessEvents();
        EXPECT_EQ(Get("Costs", "Total"), c.after);
        EXPECT_EQ(f.Label19->text(), c.after);
        EXPECT_EQ(messages, c.message ? QStringList{c.message} : QStringList{});
        EXPECT_EQ(f.Label15->text(), "0");
        owner.UnloadAll();
    }
}

TEST_F(MeterTest, SessionAddTakesWholePence) {
    struct Case {
        const char* total;
        const char* cost;
        const char* after;
    };
    // The cost is read from Label15 and cut, not rounded: 37.99 adds 37 and 0.9 adds nothing.
    const Case cases[] = {{"120", "4", "124"},
                          {"120", "0.9", "120"},
                          {"x", "4", "4"},
                          {"0", "37.99", "37"},
                          {"", "2", "2"}};
    Form1& f = StartSettled();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.total) + " + " + c.cost);
        // The total changes under a window that is already open, so SessionAdd has to add to the
        // stored value and not to the one on its label.
        Set("Costs", "Total", c.total);
        f.Label15->setText(c.cost);
        f.SessionAdd();
        EXPECT_EQ(Get("Costs", "Total"), c.after);
    }
}

TEST_F(MeterTest, TotalInPounds) {
    struct Case {
        const char* pence;
        const char* pounds;
    };
    // Whole pounds, with one exception: 1 to 99 pence show as 1, so that a bill that isn't empty
    // doesn't look like one. From 100 on the pence are dropped, and 199 still shows 1.
    const Case cases[] = {{"0", "0"},     {"1", "1"},      {"50", "1"},  {"99", "1"},
                          {"100", "1"},   {"199", "1"},    {"200", "2"}, {"250", "2"},
                          {"1000", "10"}, {"12345", "123"}};
    Form1& f = StartSettled();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pence);
        Set("Costs", "Total", c.pence);
        f.TotalBillRefresh();
        EXPECT_EQ(f.Label19->text(), c.pence);
        EXPECT_EQ(f.Label22->text(), c.pounds);
    }
}

TEST_F(MeterTest, LineUpAndDownBeforeTheFirstSecondAddsNothing) {
    Form1& f = StartSettled();
    Set("Costs", "Total", "10");
    lineUp = true;
    f.Timer2.Fire();
    // The session is open, but its clock hasn't ticked, so the cost is still 0 when the line drops
    // and neither the total nor a message follows.
    EXPECT_TRUE(f.Timer1.Enabled());
    lineUp = false;
    f.Timer2.Fire();
    EXPECT_FALSE(f.Timer1.Enabled());
    EXPECT_EQ(Get("Costs", "Total"), "10");
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(MeterTest, VisibilityFollowsTheWindowStateWhileOffline) {
    struct Case {
        int state;
        bool visibleAfterDrop;
    };
    // Only the minimised window, state 1, leaves the screen when the line drops. States 0 and 2
    // stay visible.
    const Case cases[] = {{1, false}, {0, true}, {2, true}};
    Form1& f = StartSettled();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // The first case ends with the window hidden, and the same window serves the next one, so
        // it has to be shown again.
        f.show();
        lt::SetWindowState(&f, c.state);
        Session(f, 10);
        lineUp = false;
        f.Timer2.Fire();
        EXPECT_EQ(f.isVisible(), c.visibleAfterDrop);
        // Hiding must leave the window state as it was, because that is the state the window comes
        // back in.
        EXPECT_EQ(lt::WindowState(&f), c.state);
    }
}

TEST_F(MeterTest, WithoutATrayAMinimisedWindowStaysInTheTaskbar) {
    owner.seams.trayAvailable = nullptr;  // offscreen: no tray at all
    Form1& f = StartSettled();
    f.Timer2.Fire();
    EXPECT_TRUE(f.isVisible());
    // Asserted before use: a widget has a window handle only once its native window exists. The
    // widget and its native window are then both expected to be visible.
    ASSERT_NE(f.windowHandle(), nullptr);
    EXPECT_TRUE(f.windowHandle()->isVisible());
    EXPECT_EQ(lt::WindowState(&f), 1);

    // A dropped line does not take it away either.
    Session(f, 75);
    lineUp = false;
    f.Timer2.Fire();
    EXPECT_EQ(Get("Costs", "Total"), "5");
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(lt::WindowState(&f), 1);
}

TEST_F(MeterTest, AMinimisedWindowHidesWhileOfflineOnlyWhileATrayIsThere) {
    struct Step {
        const char* why;
        std::chrono::seconds later;
        bool tray;
        bool visible;
    };
    // A look for a tray holds for a while. The first is made at once, the tick one second later
    // still uses its answer, and the one 61 seconds after the first look finds the new tray. The
    // last step, again 60 seconds on, notices that it has gone.
    const Step steps[] = {
        {"no tray at start: in the taskbar", std::chrono::seconds(0), false, true},
        {"a tray starts: not looked for again yet", std::chrono::seconds(1), true, true},
        {"the next look finds it: hidden as with a tray", std::chrono::seconds(60), true, false},
        {"the tray goes: back in the taskbar at the next look", std::chrono::seconds(60), false,
         true},
    };
    bool tray = false;
    owner.seams.trayAvailable = [&] { return tray; };
    Form1& f = StartSettled();
    auto now = lt::TrayPresence::Clock::time_point{} + std::chrono::hours(1);
    // Replaces what start-up found, so that the first step makes a fresh look, and puts the
    // waiting time on a clock that the test moves by hand.
    f.trayPresence = lt::TrayPresence([&] { return now; });
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        // Time and tray both change before the tick, which is the only moment the window reacts to
        // them.
        now += s.later;
        tray = s.tray;
        f.Timer2.Fire();
        EXPECT_EQ(f.isVisible(), s.visible);
        EXPECT_EQ(lt::WindowState(&f), 1);
    }
}

TEST_F(MeterTest, LineUpBringsAHiddenWindowBackAsItWas) {
    Form1& f = StartSettled();
    f.Timer2.Fire();  // offline and minimised: leaves the screen
    EXPECT_FALSE(f.isVisible());
    lineUp = true;
    f.Timer2.Fire();
    EXPECT_TRUE(f.isVisible());
    // It returns minimised, as it left. Coming back when the line is up must not open it over the
    // user's work.
    EXPECT_EQ(lt::WindowState(&f), 1);
    EXPECT_TRUE(f.Timer1.Enabled());
}

TEST_F(MeterTest, WatcherIsNotReenteredWhileItsMessageIsOpen) {
    Form1& f = StartSettled();
    Set("Costs", "Total", "100");
    Session(f, 75);
    bool once = false;
    onMessage = [&](const QString&) {
        // Only the first message fires the nested ticks. If they wrongly opened another box, it
        // would be recorded without going round again, and the message count below would show it.
        if (std::exchange(once, true)) return;
        // Ticks that fall due meanwhile, through the timer and straight in.
        f.Timer2.Fire();
        f.Timer2_Timer();
    };
    lineUp = false;
    f.Timer2_Timer();
    ProcessEvents();
    EXPECT_EQ(messages, QStringList{"The last session cost 5 p"});
    // The 5p went in once, although two further ticks came while the box was open.
    EXPECT_EQ(Get("Costs", "Total"), "105");
    onMessage = nullptr;
    f.Timer2.Fire();  // and it runs again afterwards
    EXPECT_EQ(f.windowTitle(), "Linetick 1.0");
}

// ---- bill clearing and the over-ride button -----------------------------------------

TEST_F(MeterTest, ClearDuringASessionKeepsTheSessionCounting) {
    Form1& f = StartSettled();
    Set("Costs", "Total", "250");
    // Set changes only the stored value, so the labels need this to show 250 before the clearing.
    f.TotalBillRefresh();
    Session(f, 30);

    QStringList figuresWhileOpen;
    onMessage = [&](const QString&) {
        // Taken inside the box to show that the store and both labels are already at 0 when
        // "Cleared!" appears.
        figuresWhileOpen = {Get("Costs", "Total"), f.Label19->text(), f.Label22->text()};
    };
    f.Label24_Click();
    EXPECT_EQ(messages, QStringList{"Cleared!"});
    EXPECT_EQ(figuresWhileOpen, (QStringList{"0", "0", "0"}));
    EXPECT_EQ(f.Label12->text(), "30");
    EXPECT_TRUE(f.Timer1.Enabled());

    onMessage = nullptr;
    // Adds 45 ticks to the 30 before the clearing. The session is priced as a whole, so the new
    // total is 5, the cost of all 75 seconds, and not just of the part after the clearing.
    for (int i = 30; i < 75; ++i) f.Timer1.Fire();
    lineUp = false;
    f.Timer2.Fire();
    EXPECT_EQ(Get("Costs", "Total"), "5");
}

TEST_F(MeterTest, ClearWithThePasswordOnOnlyAsks) {
    Form1& f = StartSettled();
    // Set after the start, so the click has to read the switch from the store.
    Set("Options", "Usepass", "1");
    Set("Costs", "Total", "250");
    f.Label24_Click();
    const Pass3* prompt = owner.Find<Pass3>();
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(prompt->isVisible());
    // The click opens the prompt and does nothing else: the total stays and no box appears.
    EXPECT_EQ(Get("Costs", "Total"), "250");
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(MeterTest, OverrideRunsTheClockByHandAndBackToWatching) {
    Form1& f = StartSettled();
    f.Command1_Click();
    // Override swaps the two timers: the session clock runs although no line is up, and the
    // watcher is off, so it can't close the session for lack of a line.
    EXPECT_TRUE(f.Timer1.Enabled());
    EXPECT_FALSE(f.Timer2.Enabled());
    for (int i = 0; i < 60; ++i) f.Timer1.Fire();
    f.Timer2.Fire();  // the watcher stands still while overridden
    EXPECT_EQ(f.Label15->text(), "4");
    EXPECT_EQ(f.windowTitle(), "Linetick 4p");
    // Nothing is added while the override lasts; the 4p of 60 seconds stand only in the window.
    EXPECT_EQ(Get("Costs", "Total"), "0");

    f.Command1_Click();
    EXPECT_FALSE(f.Timer1.Enabled());
    EXPECT_TRUE(f.Timer2.Enabled());
    // Switching back stops the clock but keeps the seconds. It is the watcher's next tick that
    // finds no line, adds the session and resets the fields.
    EXPECT_EQ(f.Label12->text(), "60");
    f.Timer2.Fire();
    ProcessEvents();
    EXPECT_EQ(Get("Costs", "Total"), "4");
    EXPECT_EQ(messages, QStringList{"The last session cost 4 p"});
    EXPECT_EQ(f.Label12->text(), "0");
}

// ---- tray, image buttons ------------------------------------------------------------

TEST_F(MeterTest, OnlyADoubleClickOnTheTrayIconRestores) {
    // These are window message numbers for the mouse, and 515 is the double-click. It comes last,
    // after the messages that must leave the window alone.
    for (int message : {512, 513, 514, 516, 517, 518, 515}) {
        SCOPED_TRACE(message);
        Form1& f = StartSettled();
        f.Timer2.Fire();  // offline, minimised: hidden
        ASSERT_FALSE(f.isVisible());
        int m = message;
        f.TrayIconCallback(m);
        EXPECT_EQ(f.isVisible(), message == 515);
        // The double-click restores to the normal state 0, while the other messages leave it
        // minimised.
        EXPECT_EQ(lt::WindowState(&f), message == 515 ? 0 : 1);
        owner.UnloadAll();
    }
}

TEST_F(MeterTest, ADoubleClickOnTheTrayIconBringsACoveredWindowToTheFront) {
    Form1& f = StartSettled();
    lt::SetWindowState(&f, 0);
    f.show();
    QWidget cover;  // another program's window over it
    cover.show();
    cover.activateWindow();
    // Without this the test could pass although the main window had been active all along.
    ASSERT_TRUE(BecomesActive(&cover));

    int m = 515;
    f.TrayIconCallback(m);
    // The window was already visible and normal, so becoming active is the one change the
    // double-click has to make here.
    EXPECT_TRUE(BecomesActive(&f));
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(lt::WindowState(&f), 0);
}

TEST_F(MeterTest, ImageButtonsShowPressedWhileTheirMenuIsUp) {
    Form1& f = StartSettled();
    struct Case {
        const char* name;
        void (Form1::*click)();
        QLabel* resting;
        QLabel* pressed;
    };
    const Case cases[] = {{"File", &Form1::file_off_Click, f.file_off, f.file_on},
                          {"Help", &Form1::help_off_Click, f.help_off, f.help_on}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool pressedWhileUp = false;
        bool menuHasItems = false;
        // Stands in for the menu and runs at the moment it would be open, which is when the
        // pressed picture has to be in place of the resting one.
        owner.seams.popupMenu = [&](QMenu& menu) -> QAction* {
            pressedWhileUp = c.resting->isHidden() && !c.pressed->isHidden();
            menuHasItems = !menu.actions().isEmpty();
            return nullptr;  // dismissed with Escape
        };
        (f.*c.click)();
        // Both flags start as false, so these lines also fail if the click opens no menu at all.
        EXPECT_TRUE(pressedWhileUp);
        EXPECT_TRUE(menuHasItems);
        // A menu dismissed without a choice must still bring the resting picture back.
        EXPECT_FALSE(c.resting->isHidden());
        EXPECT_TRUE(c.pressed->isHidden());
    }
}

TEST_F(MeterTest, HideButtonOnlyMinimises) {
    Form1& f = StartSettled();
    lt::SetWindowState(&f, 0);
    f.show();
    f.hide_off_Click();
    EXPECT_EQ(lt::WindowState(&f), 1);
    EXPECT_TRUE(f.hide_on->isHidden());
    // Minimising isn't hiding: it is the watcher's next tick without a line that takes the window
    // off the screen.
    EXPECT_FALSE(f.isHidden());
}

// ---- shutdown ------------------------------------------------------------------------

TEST_F(MeterTest, ShutdownReportsTheSessionAndRecordsACleanEnd) {
    Form1& f = StartSettled();
    Set("Costs", "Total", "100");
    Set("Options", "amion", "1");
    // The colours are put on the hidden fields and not in the store, so finding 255 and 65535
    // there afterwards shows that the shutdown wrote them.
    lt::SetTextColour(f.FC, 255);
    lt::SetTextColour(f.FBC, 65535);
    f.Label15->setText("37");
    const frmTrayIcon* tray = owner.Find<frmTrayIcon>();
    ASSERT_NE(tray, nullptr);
    // If the icon weren't there at first, its absence in the handler below would prove nothing.
    ASSERT_TRUE(tray->IconAdded);
    bool iconGoneFirst = false;
    // The icon has to be gone before the box opens, so that no click on it can reach the window
    // while it is shutting down.
    onMessage = [&](const QString&) { iconGoneFirst = !tray->IconAdded; };

    owner.Unload<Form1>();
    ProcessEvents();  // the window is destroyed now: its terminate handler runs

    EXPECT_EQ(messages, QStringList{"The Last Session Cost 37Pence"});
    EXPECT_TRUE(iconGoneFirst);
    EXPECT_EQ(Get("Options", "amion"), "0");
    EXPECT_EQ(Get("Colours", "FC"), "255");
    EXPECT_EQ(Get("Colours", "FBC"), "65535");
    // The session's 37p are reported but not added: a session cut off by the program's end leaves
    // the total at 100.
    EXPECT_EQ(Get("Costs", "Total"), "100");
}

TEST_F(MeterTest, ShutdownRunsOncePerProgramEnd) {
    struct Ending {
        const char* name;
        void (*end)(Form1&);
    };
    // The first ending goes through both handlers in turn, the second through an ordinary close.
    // In both, the message and the cleared marker must come once.
    const Ending endings[] = {
        {"unload then terminate",
         [](Form1& f) {
             int cancel = 0;
             f.Form_Unload(cancel);
             // Left at 0, the unload is not refused.
             EXPECT_EQ(cancel, 0);
             f.Form_Terminate();
         }},
        {"closed by the program", [](Form1& f) { f.close(); }},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        Form1& f = StartSettled();
        f.Label15->setText("3");
        messages.clear();
        e.end(f);
        EXPECT_EQ(messages, QStringList{"The Last Session Cost 3Pence"});
        EXPECT_EQ(Get("Options", "amion"), "0");
        // A probe: a second shutdown would write "0" over it. The "1" that is still there after
        // the window's destruction, together with the message count of 1, shows that none ran.
        Set("Options", "amion", "1");
        owner.UnloadAll();  // destroys the window
        EXPECT_EQ(messages.size(), 1);
        EXPECT_EQ(Get("Options", "amion"), "1");
    }
}

TEST_F(MeterTest, ShutdownWithoutASessionShowsNothing) {
    Form1& f = StartSettled();
    // Only FC is changed, so the check also covers the FBC that the start read from the store and
    // the shutdown writes back unchanged.
    lt::SetTextColour(f.FC, 986895);
    owner.Unload<Form1>();
    // With a cost of 0 there is nothing to report, but the marker and the colours are written all
    // the same.
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(Get("Options", "amion"), "0");
    EXPECT_EQ(Get("Colours", "FC"), "986895");
    EXPECT_EQ(Get("Colours", "FBC"), "12632256");
}

}  // namespace
