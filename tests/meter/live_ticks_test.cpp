// The windows with their short timers ticked by the real hub, as the running program has
// them: what the user does or another copy writes shows at once, with no clock behind it.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>
#include <array>
#include <ctime>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "dialogs/colours.h"
#include "dialogs/form2.h"
#include "dialogs/passcontrol.h"
#include "meter/main_window.h"
#include "platform/controls.h"
#include "settings/settings_store.h"
#include "tests/support/ppp_link.h"
#include "tests/support/run_until.h"
#include "tests/support/seed.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_fixture.h"

namespace {

using lt::SettingsStore;
namespace keys = lt::keys;

using lt::test::RunUntil;

// The condition never holds, so the wait ends only at its limit. Timers and posted events get that
// long to run.
void Settle() {
    RunUntil([] { return false; }, 100);
}

// Another running copy of the program changes a setting.
void AnotherCopySaves(const lt::Setting& setting, const char* text) {
    // The write is made by the linetick-reg tool in a process of its own, so nothing in this
    // process learns of it except by reading the setting again.
    const QString tool = QString::fromStdString(lt::test::BuildDir()) + "/tools/linetick-reg";
    const QString key = QStringLiteral("HKCU\\Software\\VB and VBA Program Settings\\Linetick\\") +
                        lt::ToQString(setting.section);
    // A failed assert returns from this helper alone: the calling test is marked failed but goes
    // on.
    ASSERT_EQ(lt::test::Run(tool, {"add", key, "/v", lt::ToQString(setting.key), "/d",
                                   QString::fromLatin1(text), "/f"}),
              0);
}

// A click of the user's mouse, as the window system delivers it.
void UserClicks(QWidget* on) {
    // Six pixels in from the left at half height, where a check box has its indicator in a
    // left-to-right layout.
    const QPointF at(6, on->height() / 2.0);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // Qt reports the buttons still held after the event, so the left button is in that state
        // for the press and gone from it for the release.
        QMouseEvent event(type, at, on->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(on, &event);
    }
}

class LiveTicks : public lt::test::UiFixture {
  protected:
    // A desktop with a tray, so that a minimised window may leave the screen.
    LiveTicks() {
        owner.seams.trayAvailable = [] { return true; };
    }

    // A normal start, offline unless the line is brought up.
    Form1& Start(const std::map<lt::Setting, QString>& extra = {}) {
        // The settings are written before the form is asked for, so that its start finds them.
        lt::test::SeedNormalStart(extra);
        Form1& f = owner.Get<Form1>();
        // The check reads lineUp at each call, so a test raises or drops the line just by setting
        // the flag.
        f.connectionCheck = [this] { return lineUp; };
        Settle();
        return f;
    }

    // Stands for the line's state. Tests that change it call Hub().WakeNow() afterwards, so that
    // the change is looked at without waiting for a tick.
    bool lineUp = false;
};

TEST_F(LiveTicks, AWindowMinimisedOfflineLeavesTheScreenOnTheNextEvent) {
    Form1& f = Start();
    int doubleClick = 515;
    f.TrayIconCallback(doubleClick);  // brought back from the tray
    ProcessEvents();
    ASSERT_TRUE(f.isVisible());
    ASSERT_EQ(lt::WindowState(&f), 0);

    // The window was visible and in state 0 just before, so its leaving the screen can only come
    // from this step. No time is allowed for it beyond one round of events.
    lt::SetWindowState(&f, 1);  // the user minimises it
    ProcessEvents();
    EXPECT_FALSE(f.isVisible());

    // The line is still down here, so the window has to stay on screen although the program is as
    // offline as when it was hidden.
    f.TrayIconCallback(doubleClick);
    ProcessEvents();
    EXPECT_TRUE(f.isVisible()) << "the watcher hid it again";
}

// Local time from a given moment on, running with the real time since it was made.
class RunningClock {
  public:
    explicit RunningClock(std::time_t from) : from_(from) { since_.start(); }
    lt::LocalTime Read() const {
        // Whole seconds only: at 999 ms the time is still from_, at 1000 ms it is from_ + 1.
        const std::time_t now = from_ + since_.elapsed() / 1000;
        std::tm tm{};
        // Pairs with the timegm that made the starting moment, so the time zone of the machine
        // shifts nothing.
        gmtime_r(&now, &tm);
        // std::tm counts years from 1900, and months and weekdays from 0. LocalTime gets the full
        // year and counts from 1, so Sunday is 1 and December is 12.
        return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday + 1,
                tm.tm_hour,        tm.tm_min,     tm.tm_sec};
    }
    qint64 Elapsed() const { return since_.elapsed(); }

  private:
    std::time_t from_;
    QElapsedTimer since_;
};

// The clock starts at 23:59:59 on Sunday 20 December 2026 (tm_mon 11), so one second later the
// day, the hour and the call type all have to change together.
TEST_F(LiveTicks, DayHourAndCallTypeChangeAtTheHourWithin50ms) {
    std::tm sunday{};
    sunday.tm_year = 2026 - 1900;
    sunday.tm_mon = 11;
    sunday.tm_mday = 20;
    sunday.tm_hour = 23;
    sunday.tm_min = 59;
    sunday.tm_sec = 59;
    const RunningClock clock(timegm(&sunday));
    owner.seams.now = [&clock] { return clock.Read(); };
    Form1& f = Start();
    // Start and these two asserts must be through within the clock's first second, before it turns
    // to Monday.
    ASSERT_EQ(f.Label3->text(), "Sunday");
    ASSERT_EQ(f.Label8->text(), "Weekend-Off-Peak");

    // Ticked right after the classifier, so it sees the moment the fields changed.
    std::optional<qint64> changedAt;
    const lt::Timer after(1, [&] {
        // Only the first sighting is stored. Later ticks still find Monday but must not move the
        // time.
        if (!changedAt && f.Label3->text() == "Monday") changedAt = clock.Elapsed();
    });
    ASSERT_TRUE(RunUntil([&] { return changedAt.has_value(); }, 3000));
    // The clock reaches Monday at 1000 ms exactly, so a smaller figure would mean the label ran
    // ahead of it. The upper bound leaves 50 ms for the form to notice.
    EXPECT_GE(*changedAt, 1000);
    EXPECT_LT(*changedAt, 1050);
    EXPECT_EQ(f.Label6->text(), "0 Hundred Hours");
    EXPECT_EQ(f.Label8->text(), "WeekDay-Off-Peak");
}

// One way of choosing colours in the colour window, with the text and background values the main
// window must then have.
struct SchemeCase {
    const char* what;
    std::function<void(colours&)> choose;
    std::uint32_t text, back;
};

// GoogleTest finds this by its name and argument types and prints the case's label in place of its
// raw bytes.
void PrintTo(const SchemeCase& c, std::ostream* os) {
    *os << c.what;
}

class ColourScheme : public LiveTicks, public testing::WithParamInterface<SchemeCase> {};

TEST_P(ColourScheme, ChosenInTheColourWindowShowsAtOnce) {
    Form1& f = Start();
    int doubleClick = 515;
    f.TrayIconCallback(doubleClick);
    // Answers for the colour chooser without opening one. The second case expects this same
    // 16777215 as its text colour, while the preset case expects 255 and so must not pick it up.
    owner.seams.chooseColour = [](std::uint32_t, QWidget*) { return 16777215u; };
    colours& window = owner.Open<colours>();
    ProcessEvents();

    GetParam().choose(window);
    ProcessEvents();
    // Read from the main window, not from the colour window where the choice was made, so the
    // copying between them is what is tested.
    EXPECT_EQ(lt::TextColour(f.Label12), GetParam().text);
    EXPECT_EQ(lt::BackColour(&f), GetParam().back);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ColourScheme,
    testing::Values(SchemeCase{"preset", [](colours& c) { c.mnu_vyr->trigger(); }, 255, 65535},
                    SchemeCase{"chooser_with_auto_test",
                               [](colours& c) {
                                   // Ticked before the button is clicked, so that the click
                                   // already runs with the box set.
                                   lt::SetCheckValue(c.Check1, 1);
                                   c.Command1->click();
                               },
                               16777215, 12632256}),
    [](const testing::TestParamInfo<SchemeCase>& info) { return std::string(info.param.what); });

// The box number counts from 1 and is used only for the bill options window.
struct BoxCase {
    const char* what;
    bool billOptions;  // else Password Control
    int box;
    lt::Setting setting;
};

void PrintTo(const BoxCase& c, std::ostream* os) {
    *os << c.what;
}

class CheckBoxClicked : public LiveTicks, public testing::WithParamInterface<BoxCase> {
  protected:
    QCheckBox* Open() {
        const BoxCase& c = GetParam();
        if (c.billOptions) {
            Form2& w = owner.Open<Form2>();
            // Box 5, the discount, is index 4 and so Check5.
            return std::array{w.Check1, w.Check2, w.Check3, w.Check4, w.Check5}[c.box - 1];
        }
        return owner.Open<Passcontrol>().Check1;
    }
};

TEST_P(CheckBoxClicked, IsInTheHiveWithinOneEvent) {
    Start();
    QCheckBox* box = Open();
    Settle();
    // Makes sure that the 1 found after the click was not there before it.
    ASSERT_EQ(SettingsStore::Get(GetParam().setting), "0");

    UserClicks(box);
    ProcessEvents();
    EXPECT_EQ(SettingsStore::Get(GetParam().setting), "1");
}

INSTANTIATE_TEST_SUITE_P(Boxes, CheckBoxClicked,
                         testing::Values(BoxCase{"off_peak_free", true, 1, keys::kFWC},
                                         BoxCase{"all_day_free", true, 2, keys::kAFC},
                                         BoxCase{"discount", true, 5, keys::kPercent},
                                         BoxCase{"password", false, 1, keys::kUsepass}),
                         [](const testing::TestParamInfo<BoxCase>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, which is why the labels are written with underscores.
                             return std::string(info.param.what);
                         });

class AnotherCopy : public LiveTicks, public testing::WithParamInterface<BoxCase> {};

// The open window shows the switch as off, so the 1 written from outside must go back to 0. The
// box number plays no part here, since nothing is clicked.
TEST_P(AnotherCopy, ChangingAMirroredSwitchIsPutBackByTheOpenWindow) {
    Start();
    if (GetParam().billOptions)
        owner.Open<Form2>();
    else
        owner.Open<Passcontrol>();
    Settle();
    AnotherCopySaves(GetParam().setting, "1");
    EXPECT_TRUE(RunUntil([&] { return SettingsStore::Get(GetParam().setting) == "0"; }, 3000));
}

INSTANTIATE_TEST_SUITE_P(Switches, AnotherCopy,
                         testing::Values(BoxCase{"off_peak_free", true, 1, keys::kFWC},
                                         BoxCase{"all_day_free", true, 2, keys::kAFC},
                                         BoxCase{"password", false, 1, keys::kUsepass}),
                         [](const testing::TestParamInfo<BoxCase>& info) {
                             return std::string(info.param.what);
                         });

TEST_F(LiveTicks, TimersGoOnWhileAHandlersMessageBoxIsOpen) {
    Form1& f = Start({{keys::kTotal, "100"}});
    owner.Open<Form2>();
    lineUp = true;
    owner.Hub().WakeNow();
    ASSERT_TRUE(RunUntil([&] { return f.Timer1.Enabled(); }, 1000));
    // Each Fire counts one second: 75 s at 4p a minute is 5p, which takes the total from 100 to
    // 105.
    for (int i = 0; i < 75; ++i) f.Timer1.Fire();  // 5p at 4p a minute

    bool coloursCopied = false, switchPutBack = false;
    onMessage = [&](const QString&) {
        // While the watcher's box is open: a new colour, and another copy's write.
        lt::SetTextColour(f.FC, 255);
        // This wait runs an event loop inside the message handler, so the colour can reach Label12
        // only if the timers tick while the box is open.
        coloursCopied = RunUntil([&] { return lt::TextColour(f.Label12) == 255; }, 2000);
        AnotherCopySaves(keys::kFWC, "1");
        switchPutBack = RunUntil([] { return SettingsStore::Get(keys::kFWC) == "0"; }, 3000);
        // The watcher's own ticks meanwhile are dropped, not run inside the box.
        owner.Hub().WakeNow();
        // Gives a tick that was wrongly let through the time to show a second message, which the
        // exact comparison of the list below would catch.
        Settle();
    };
    lineUp = false;
    owner.Hub().WakeNow();
    ASSERT_TRUE(RunUntil([&] { return !messages.isEmpty(); }, 2000));
    EXPECT_TRUE(coloursCopied);
    EXPECT_TRUE(switchPutBack);
    EXPECT_EQ(messages, QStringList{"The last session cost 5 p"});
    EXPECT_EQ(SettingsStore::Get(keys::kTotal), "105");
}

// A real dial-up line in a network namespace of the test's own.
TEST_F(LiveTicks, ADroppedLineIsTotalledAtOnce) {
    std::string why;
    if (!lt::test::EnterPrivateNetwork(&why)) GTEST_SKIP() << why;
    auto link = lt::test::PppLink::create("ppp0", true, &why);
    if (!link || !link->up() || !link->carrier(true)) GTEST_SKIP() << "no PPP-type link: " << why;
    // All three rates are 60, a penny a second, so the cost is the same on whatever day and hour
    // the test runs.
    lt::test::SeedNormalStart({{keys::kWE, "60"}, {keys::kWDP, "60"}, {keys::kWDO, "60"}});
    // Taken straight from owner, not through Start, so the form keeps its own connection check and
    // sees the real link instead of lineUp.
    Form1& f = owner.Get<Form1>();
    ASSERT_TRUE(RunUntil([&] { return f.Timer1.Enabled(); }, 5000)) << "the line never came up";
    for (int i = 0; i < 3; ++i) f.Timer1.Fire();  // 3p

    // The link's change wakes the watcher: no tick of any clock is needed (how fast is
    // measured by the benchmark's link-down-to-total figure).
    ASSERT_TRUE(link->down());
    ASSERT_TRUE(RunUntil([] { return SettingsStore::Get(keys::kTotal) != "0"; }, 2000));
    EXPECT_EQ(SettingsStore::Get(keys::kTotal), "3");
    // Waited for separately, because the total may be stored before the message is shown.
    ASSERT_TRUE(RunUntil([&] { return !messages.isEmpty(); }, 2000));
    EXPECT_EQ(messages, QStringList{"The last session cost 3 p"});
}

}  // namespace
