// The call-charges window: opening, the free options, the presets, "Save and Exit"
// with its refusals, the end of the first run, and a quiet hive while it sits open.
#include "dialogs/form2.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QWindow>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "meter/main_window.h"
#include "platform/controls.h"
#include "platform/shellnotify.h"
#include "settings/settings_store.h"
#include "shell/frm_tray_icon.h"
#include "tests/support/hive_watch.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_fixture.h"

namespace {

using lt::CheckValue;
using lt::SettingsStore;

// The tests seed the "Costs" and "Options" settings, open the call-charges window, act as the
// user, and compare settings, boxes and messages. Settings are written along two paths. A tick of
// Timer1 brings the free options, the discount switch and the rates they affect in line with the
// check boxes; "Save and Exit" checks the typed texts and stores them. While a free option covers
// a rate, its live setting is "0" and the box's text is kept under the matching "_old" key, from
// which clearing the option restores it. Tick() fires the timer by hand at chosen points.
QString Cost(const char* key) {
    return SettingsStore::Get("Costs", key);
}
QString Option(const char* key) {
    return SettingsStore::Get("Options", key);
}
void SetCost(const char* key, const QString& text) {
    SettingsStore::Save("Costs", key, text);
}

// Every setting the window reads or writes, for "nothing changed" checks.
std::map<QString, QString> Snapshot() {
    // A setting that was never saved reads as an empty text, so a snapshot does not tell a missing
    // setting from an empty one.
    std::map<QString, QString> all;
    for (const char* key : {"WE", "WDP", "WDO", "FWC", "AFC", "WE_old", "WDP_old", "WDO_old",
                            "Percent", "PercentDis", "ShowCost"})
        all[QStringLiteral("Costs/") + key] = Cost(key);
    for (const char* key : {"Override", "First", "amion"})
        all[QStringLiteral("Options/") + key] = Option(key);
    return all;
}

// The settings as the first run leaves them.
const std::pair<const char*, const char*> kDefaults[] = {
    {"WE", "1"},  {"WDP", "4"},     {"WDO", "1.5"},      {"FWC", "0"},
    {"AFC", "0"}, {"Percent", "0"}, {"PercentDis", "0"}, {"ShowCost", "1"}};

// The fixture starts from a finished first run with the default rates. Tests for another state
// overwrite these settings before they open the window, since the fields are filled on opening.
class Form2Test : public lt::test::UiFixture {
  protected:
    Form2Test() {
        // The default locale belongs to the whole process. It is fixed here so that the results do
        // not depend on the machine, and the destructor puts the C locale back so that later tests
        // do not inherit it.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        for (const auto& [key, text] : kDefaults) SetCost(key, text);
        SettingsStore::Save("Options", "Override", "0");
        // With "0" here, a successful "Save and Exit" would take the first-run path, show the
        // restart message and end the program.
        SettingsStore::Save("Options", "First", "1");
    }
    ~Form2Test() override { QLocale::setDefault(QLocale::c()); }

    Form2& Open() { return owner.Open<Form2>(); }
    Form2* Loaded() const { return owner.Find<Form2>(); }
    // The window must be loaded: the pointer from Find is used without a check, so a tick after a
    // successful save is not possible.
    void Tick(int times = 1) {
        for (int i = 0; i < times; ++i) owner.Find<Form2>()->Timer1.Fire();
    }
    // Ticks a free option (1 off-peak and weekend, 2 all day) and the discount switch, lets
    // the timer run, then types the rates (and the discount, when given) and ticks both
    // display switches.
    void Fill(Form2& f, const QString& t1, const QString& t2, const QString& t3, int freeOption,
              bool discount, const std::optional<QString>& t4) {
        // The switches go first and get their tick before the typing. The typed texts are then
        // still unseen by the timer when the caller presses the button, so what is stored from
        // them comes from the click.
        if (freeOption == 1) f.Check1->click();
        if (freeOption == 2) f.Check2->click();
        if (discount) f.Check5->click();
        Tick();
        f.Text1->setText(t1);
        f.Text2->setText(t2);
        f.Text3->setText(t3);
        if (t4) f.Text4->setText(*t4);
        // These clicks flip the seeded states: "Override" goes from "0" to ticked and "ShowCost"
        // from "1" to clear. No tick follows, so a later "1" and "0" in the settings show that the
        // button stored them.
        f.Check3->click();
        f.Check4->click();
    }
};

// ---- Opening ----------------------------------------------------------------

struct LoadCase {
    // The costs are laid over the fixture's defaults, so a case lists just what differs. The
    // expected texts and check states are full rows in the order of the controls' numbers.
    const char* name;
    std::vector<std::pair<const char*, const char*>> costs;  // saved before opening
    const char* override_;
    std::array<QString, 4> texts;  // Text1..Text4
    std::array<int, 5> checks;     // Check1..Check5
    bool text4Enabled;
};

class Form2Load : public Form2Test, public testing::WithParamInterface<LoadCase> {};

TEST_P(Form2Load, FillsEveryFieldFromTheSettingsAndShowsNoMessage) {
    const LoadCase& c = GetParam();
    for (const auto& [key, text] : c.costs) SetCost(key, text);
    SettingsStore::Save("Options", "Override", c.override_);

    Form2& f = Open();
    const std::array<QLineEdit*, 4> boxes{f.Text1, f.Text2, f.Text3, f.Text4};
    const std::array<QCheckBox*, 5> checks{f.Check1, f.Check2, f.Check3, f.Check4, f.Check5};
    for (std::size_t i = 0; i < boxes.size(); ++i) EXPECT_EQ(boxes[i]->text(), c.texts[i]) << i;
    for (std::size_t i = 0; i < checks.size(); ++i)
        EXPECT_EQ(CheckValue(checks[i]), c.checks[i]) << i;
    // The test fires no tick of its own before this, so opening the window has to set the enabled
    // state to match the discount switch.
    EXPECT_EQ(f.Text4->isEnabled(), c.text4Enabled);
    // Settings that cannot be read as a check-box state must be passed over silently; a message on
    // opening would show up here.
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Settings, Form2Load,
    testing::Values(
        LoadCase{"Defaults", {}, "0", {"1", "4", "1.5", "0"}, {0, 0, 0, 1, 0}, false},
        LoadCase{"TypedRatesAndExtras", {{"WE", "2.25"}, {"WDP", "7"}, {"WDO", "0.5"}, {"ShowCost", "0"}},
                 "1", {"2.25", "7", "0.5", "0"}, {0, 0, 1, 0, 0}, false},
        LoadCase{"DiscountOn", {{"Percent", "1"}, {"PercentDis", "12.5"}},
                 "0", {"1", "4", "1.5", "12.5"}, {0, 0, 0, 1, 1}, true},
        // Only the exact "1" switches the discount on.
        LoadCase{"DiscountNotExactlyOne", {{"Percent", "1.0"}, {"PercentDis", "12.5"}},
                 "0", {"1", "4", "1.5", "0"}, {0, 0, 0, 1, 0}, false},
        LoadCase{"GreyedStates", {{"ShowCost", "2"}}, "2", {"1", "4", "1.5", "0"}, {0, 0, 2, 2, 0}, false},
        // Empty (read as missing) or not a check-box state: the box shows clear.
        LoadCase{"EmptyOrNonNumeric", {{"FWC", "x"}, {"AFC", ""}, {"ShowCost", "yes"}},
                 "", {"1", "4", "1.5", "0"}, {0, 0, 0, 0, 0}, false},
        LoadCase{"OutOfRange", {{"FWC", "3"}, {"AFC", "-1"}, {"ShowCost", "1.5"}},
                 "7", {"1", "4", "1.5", "0"}, {0, 0, 0, 0, 0}, false},
        // Opened while a free option holds the live rates at "0": the boxes it
        // makes free show the remembered rates.
        LoadCase{"OffPeakFreeShowsRememberedRates",
                 {{"FWC", "1"}, {"WE", "0"}, {"WDO", "0"}, {"WE_old", "2"}, {"WDO_old", "0.5"}},
                 "0", {"2", "4", "0.5", "0"}, {1, 0, 0, 1, 0}, false},
        LoadCase{"AllDayFreeShowsRememberedRates",
                 {{"AFC", "1"}, {"WE", "0"}, {"WDP", "0"}, {"WDO", "0"},
                  {"WE_old", "2"}, {"WDP_old", "6"}, {"WDO_old", "0.5"}},
                 "0", {"2", "6", "0.5", "0"}, {0, 1, 0, 1, 0}, false},
        LoadCase{"FreeWithoutRememberedRatesShowsLive",
                 {{"AFC", "1"}, {"WE", "0"}, {"WDP", "0"}, {"WDO", "0"}},
                 "0", {"0", "0", "0", "0"}, {0, 1, 0, 1, 0}, false}),
    [](const testing::TestParamInfo<LoadCase>& info) { return info.param.name; });
// clang-format on

TEST_F(Form2Test, OpensAsAFixedToolWindowWithTheProgramsCaptions) {
    Form2& f = Open();
    EXPECT_EQ(f.windowTitle(), "Bill Options");
    EXPECT_TRUE(f.windowFlags().testFlag(Qt::Tool));
    EXPECT_FALSE(f.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(f.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_EQ(f.minimumSize(), f.maximumSize());  // so it cannot be maximised either
    // The default button is what Enter presses, which the two Enter tests below depend on.
    EXPECT_TRUE(f.Command1->isDefault());
    EXPECT_TRUE(f.Command1->font().bold());
    EXPECT_FALSE(f.Text4->isEnabled());
    EXPECT_EQ(f.Text4->text(), "0");
    const std::vector<std::pair<QString, QString>> captions{
        {f.Frame1->title(), "General"},
        {f.Label1->text(), "Weekend Calls Cost"},
        {f.Label2->text(), "Pence per Minute"},
        {f.Label3->text(), "Week Day Peak Calls Cost"},
        {f.Label4->text(), "Pence per Minute"},
        {f.Label5->text(), "Week Day Off-Peak Calls Cost"},
        {f.Label6->text(), "Pence per Minute"},
        {f.Label7->text(), "Minimum call charges will apply!"},
        {f.Frame2->title(), "Special Settings"},
        {f.Check1->text(), "Free Off Peak/Weekend Internet Calls"},
        {f.Check2->text(), "24 Hour Free Interet Access"},
        {f.Check5->text(), "Percentage Discount"},
        {f.Frame3->title(), "Extra Options"},
        {f.Check3->text(), "Show an Over-ride button"},
        {f.Check4->text(), "After Disconnection, tell you the cost"},
        {f.Command1->text(), "Save and Exit"},
        {f.mnu_preset->title(), "&Pre-Set"},
        {f.mnu_norm_bt->text(), "&Normal BT Options"},
        {f.mnu_bt_together->text(), "&BT Togther"},
        {f.mnu_aol_flatrate->text(), "&AOL 1p Flat Rate"},
        {f.mnu_local_tel->text(), "Local Tel (Free Off-Peak)"},
        {f.mnu_free_0800->text(), "&0800 Number or Free Phone Calls"},
    };
    for (const auto& [shown, wanted] : captions) EXPECT_EQ(shown, wanted);
    // The lists are compared as pointers in order, so a missing, extra or moved item fails even if
    // the captions are right.
    EXPECT_EQ(f.mnu_preset->actions(),
              (QList<QAction*>{f.mnu_norm_bt, f.mnu_bt_together, f.mnu_aol_flatrate,
                               f.mnu_local_tel, f.mnu_free_0800}));
    EXPECT_EQ(f.Timer1.Interval(), 1);
    EXPECT_TRUE(f.Timer1.Enabled());
}

TEST_F(Form2Test, ACloseRequestIsIgnored) {
    Form2& f = Open();
    // Pending events are handled before the snapshot, so that work left over from opening is not
    // mistaken for an effect of the close request.
    ProcessEvents();
    const auto before = Snapshot();
    // A widget has no window handle until its native window exists, and the next line would then
    // use a null pointer.
    ASSERT_NE(f.windowHandle(), nullptr);
    f.windowHandle()->close();  // as the window manager asks
    // The same refusal is tried from inside the program, as close() on the widget takes a
    // different way in from a close of the native window.
    f.close();
    ProcessEvents();
    EXPECT_EQ(Loaded(), &f);
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(Snapshot(), before);
}

// ---- The timer: free options, discount, presets -------------------------------

struct Expect {
    // The keys are pointers and are compared by address, so the map is fit for walking through but
    // not for looking up a key by its text. Settings that a case does not list are not checked.
    std::map<const char*, QString> costs;  // settings that must read so
    std::array<QString, 3> texts;          // Text1..Text3
    std::array<bool, 3> enabled;
    int c1, c2;
};

struct StepCase {
    const char* name;
    // The cases are plain data made outside the fixture, where its protected Tick() cannot be
    // called, so the test hands it in as a callback.
    std::function<void(Form2&, const std::function<void()>& tick)> steps;
    Expect expect;
};

class Form2Steps : public Form2Test, public testing::WithParamInterface<StepCase> {};

TEST_P(Form2Steps, KeepTheSettingsInStep) {
    const StepCase& c = GetParam();
    Form2& f = Open();
    // Just the state after the last step is compared. A case that ends with a click but no tick
    // would be checked before the settings have caught up.
    c.steps(f, [this] { Tick(); });
    const Expect& e = c.expect;
    for (const auto& [key, text] : e.costs) EXPECT_EQ(Cost(key), text) << key;
    const std::array<QLineEdit*, 3> boxes{f.Text1, f.Text2, f.Text3};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(boxes[i]->text(), e.texts[i]) << i;
        EXPECT_EQ(boxes[i]->isEnabled(), e.enabled[i]) << i;
    }
    EXPECT_EQ(CheckValue(f.Check1), e.c1);
    EXPECT_EQ(CheckValue(f.Check2), e.c2);
    // The timer path never asks or refuses; even an empty box is carried along without a message.
    EXPECT_TRUE(messages.isEmpty());
}

void Type(QLineEdit* box, const char* text) {
    box->setText(text);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    FreeOptions, Form2Steps,
    testing::Values(
        StepCase{"UntouchedChangesNothing", [](Form2&, auto tick) { tick(); tick(); },
                 {{{"WE", "1"}, {"WDP", "4"}, {"WDO", "1.5"}, {"FWC", "0"}, {"AFC", "0"},
                   {"Percent", "0"}, {"WE_old", ""}},
                  {"1", "4", "1.5"}, {true, true, true}, 0, 0}},
        StepCase{"OffPeakFreeWithinOneTick",
                 [](Form2& f, auto tick) { f.Check1->click(); tick(); },
                 {{{"WE", "0"}, {"WDP", "4"}, {"WDO", "0"}, {"WE_old", "1"}, {"WDO_old", "1.5"},
                   {"WDP_old", ""}, {"FWC", "1"}, {"AFC", "0"}},
                  {"1", "4", "1.5"}, {false, true, false}, 1, 0}},
        StepCase{"AllDayTickedUnderOffPeakIsUndone",
                 [](Form2& f, auto tick) { f.Check1->click(); tick(); f.Check2->click(); tick(); },
                 {{{"WE", "0"}, {"WDP", "4"}, {"WDO", "0"}, {"FWC", "1"}, {"AFC", "0"},
                   {"WDP_old", ""}},
                  {"1", "4", "1.5"}, {false, true, false}, 1, 0}},
        StepCase{"AllDayAlone",
                 [](Form2& f, auto tick) { f.Check2->click(); tick(); },
                 {{{"WE", "0"}, {"WDP", "0"}, {"WDO", "0"}, {"WE_old", "1"}, {"WDP_old", "4"},
                   {"WDO_old", "1.5"}, {"FWC", "0"}, {"AFC", "1"}},
                  {"1", "4", "1.5"}, {false, false, false}, 0, 1}},
        StepCase{"ClearingAllDayPutsEachRateBackInItsOwnBox",
                 [](Form2& f, auto tick) {
                     // Three different rates, none of them a default, so that two rates swapped on
                     // the way to the "_old" settings and back would show.
                     Type(f.Text1, "2"); Type(f.Text2, "5"); Type(f.Text3, "0.5");
                     f.Check2->click(); tick();
                     // The first click and tick move 2, 5 and 0.5 to the "_old" settings and set
                     // the live rates to "0"; this second pair brings them back.
                     f.Check2->click(); tick();
                 },
                 {{{"WE", "2"}, {"WDP", "5"}, {"WDO", "0.5"}, {"AFC", "0"}, {"FWC", "0"}},
                  {"2", "5", "0.5"}, {true, true, true}, 0, 0}},
        StepCase{"ClearingOffPeakPutsItsRatesBack",
                 [](Form2& f, auto tick) {
                     // These are the two rates that the off-peak and weekend option covers. The
                     // peak rate keeps its live "4" throughout.
                     Type(f.Text1, "2"); Type(f.Text3, "0.5");
                     f.Check1->click(); tick();
                     Type(f.Text2, "9");  // typed but not saved
                     // Clearing restores the covered rates alone. The "9" stays in its box and
                     // "WDP" still reads "4", because a tick does not store a typed rate that no
                     // free option has touched.
                     f.Check1->click(); tick();
                 },
                 {{{"WE", "2"}, {"WDP", "4"}, {"WDO", "0.5"}, {"FWC", "0"}},
                  {"2", "9", "0.5"}, {true, true, true}, 0, 0}},
        StepCase{"AllDayToOffPeakEnablesPeakButItsRateStaysFree",
                 [](Form2& f, auto tick) { f.Check2->click(); tick(); f.Check1->click(); tick(); },
                 {{{"WE", "0"}, {"WDP", "0"}, {"WDO", "0"}, {"FWC", "1"}, {"AFC", "0"},
                   {"WDP_old", "4"}},
                  {"1", "4", "1.5"}, {false, true, false}, 1, 0}},
        StepCase{"PresetWhileFreeChangesBoxesNotLiveRates",
                 [](Form2& f, auto tick) {
                     f.Check2->click(); tick();
                     // The preset fills the disabled boxes with 1, 3 and 1. The tick passes them
                     // on to the "_old" settings, and the live rates remain "0" because the calls
                     // are still free.
                     f.mnu_bt_together->trigger(); tick();
                 },
                 {{{"WE", "0"}, {"WDP", "0"}, {"WDO", "0"}, {"WE_old", "1"}, {"WDP_old", "3"},
                   {"WDO_old", "1"}},
                  {"1", "3", "1"}, {false, false, false}, 0, 1}},
        StepCase{"ClearingAfterAPresetGivesThePresetsRates",
                 [](Form2& f, auto tick) {
                     f.Check1->click(); tick();
                     // This tick replaces the remembered 1 and 1.5 with the preset's 0 and 0, so
                     // clearing the option gives "0" twice and not the rates from before the
                     // preset.
                     f.mnu_local_tel->trigger(); tick();
                     f.Check1->click(); tick();
                 },
                 {{{"WE", "0"}, {"WDP", "4"}, {"WDO", "0"}, {"WE_old", "0"}, {"WDO_old", "0"}},
                  {"0", "4", "0"}, {true, true, true}, 0, 0}},
        // An empty box is remembered as empty and given back as it was.
        StepCase{"EmptyBoxIsRememberedAsEmpty",
                 [](Form2& f, auto tick) {
                     Type(f.Text1, "");
                     // The empty text is remembered next to "1.5". Treating it as "nothing
                     // remembered" on clearing would leave "WE" at the free option's "0" instead
                     // of giving back the empty text.
                     f.Check1->click(); tick();
                     f.Check1->click(); tick();
                 },
                 {{{"WE", ""}, {"WE_old", ""}, {"WDO", "1.5"}},
                  {"", "4", "1.5"}, {true, true, true}, 0, 0}}),
    [](const testing::TestParamInfo<StepCase>& info) { return info.param.name; });
// clang-format on

TEST_F(Form2Test, OpenedWhileOffPeakFreeGivesTheRememberedRatesBackWhenCleared) {
    for (const auto& [key, text] : std::vector<std::pair<const char*, const char*>>{
             {"FWC", "1"}, {"WE", "0"}, {"WDO", "0"}, {"WE_old", "2"}, {"WDO_old", "0.5"}})
        SetCost(key, text);
    Form2& f = Open();
    // A tick copies the box to "WE_old" while the option is on. That keeps the "2" because the
    // window opened with the remembered rate in the box; had it shown the live "0", this tick
    // would have wiped the remembered rate.
    Tick();
    EXPECT_EQ(Cost("WE_old"), "2");
    EXPECT_EQ(Cost("WE"), "0");
    f.Check1->click();
    Tick();
    EXPECT_EQ(Cost("WE"), "2");
    EXPECT_EQ(Cost("WDO"), "0.5");
    EXPECT_TRUE(f.Text1->isEnabled());
}

TEST_F(Form2Test, DiscountBoxIsEnabledExactlyWhileItsSwitchIsTicked) {
    Form2& f = Open();
    // The third step has no click, to show that a second tick on an unchanged switch neither
    // disables the box nor clears "Percent".
    struct Step {
        bool click;
        bool enabled;
        const char* percent;
    };
    // The box follows the switch at the next tick, and "Percent" with it.
    for (const Step& s : {Step{false, false, "0"}, Step{true, true, "1"}, Step{false, true, "1"},
                          Step{true, false, "0"}}) {
        if (s.click) f.Check5->click();
        Tick();
        EXPECT_EQ(f.Text4->isEnabled(), s.enabled);
        EXPECT_EQ(Cost("Percent"), s.percent);
    }
    EXPECT_EQ(Cost("PercentDis"), "0");  // only "Save and Exit" stores the discount
}

// The member pointers name the base class that holds the controls, and they can be applied to a
// Form2 directly.
struct PresetCase {
    const char* name;
    QAction* Ui::Form2Ui::*item;
    QString t1, t2, t3;
};

class Form2Presets : public Form2Test, public testing::WithParamInterface<PresetCase> {};

TEST_P(Form2Presets, FillTheBoxesAndStoreNothing) {
    const PresetCase& c = GetParam();
    Form2& f = Open();
    // The nines match no preset. Without them the default rates 1, 4 and 1.5 would already equal
    // the first preset, and a menu item that did nothing would pass.
    Type(f.Text1, "9");
    Type(f.Text2, "9");
    Type(f.Text3, "9");
    Tick();
    // No tick comes between this snapshot and the second one, so the comparison is about the menu
    // item alone. What a later tick does with the new texts is covered by the steps above.
    const auto before = Snapshot();
    (f.*c.item)->trigger();
    EXPECT_EQ(f.Text1->text(), c.t1);
    EXPECT_EQ(f.Text2->text(), c.t2);
    EXPECT_EQ(f.Text3->text(), c.t3);
    EXPECT_EQ(Snapshot(), before);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Items, Form2Presets,
    testing::Values(PresetCase{"NormalBT", &Ui::Form2Ui::mnu_norm_bt, "1", "4", "1.5"},
                    PresetCase{"BTTogether", &Ui::Form2Ui::mnu_bt_together, "1", "3", "1"},
                    PresetCase{"AOLFlatRate", &Ui::Form2Ui::mnu_aol_flatrate, "1", "1", "1"},
                    PresetCase{"LocalTel", &Ui::Form2Ui::mnu_local_tel, "0", "4", "0"},
                    PresetCase{"Free0800", &Ui::Form2Ui::mnu_free_0800, "0", "0", "0"}),
    [](const testing::TestParamInfo<PresetCase>& info) { return info.param.name; });
// clang-format on

// ---- "Save and Exit" ----------------------------------------------------------

struct RefusalCase {
    // A message text identifies both the box and the reason. The order of the checks is part of
    // what is tested: empty boxes first, then numbers from the first box to the third, then the
    // discount.
    const char* name;
    QString t1, t2, t3;
    int freeOption;  // 0 none, 1 off-peak and weekend, 2 all day
    const char* t4;  // nullptr: discount switched off
    const char* message;
};

class Form2Refusals : public Form2Test, public testing::WithParamInterface<RefusalCase> {};

TEST_P(Form2Refusals, AnswerOneMessageKeepTheWindowAndStoreNothing) {
    const RefusalCase& c = GetParam();
    Form2& f = Open();
    // The display switches would show the button, were they stored.
    Fill(f, c.t1, c.t2, c.t3, c.freeOption, c.t4 != nullptr,
         c.t4 ? std::optional<QString>(c.t4) : std::nullopt);
    // Taken after Fill, whose tick has already stored the free option and the discount switch.
    // From here on a difference can come just from the refused click, which must not store even
    // the boxes that were good.
    const auto before = Snapshot();

    f.Command1_Click();
    // The whole list is compared, so a second message after the first one fails the test as well.
    EXPECT_EQ(messages, QStringList{c.message});
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Loaded(), &f);
    EXPECT_FALSE(endedWith.has_value());
}

// Its value is 1, well inside the allowed range, so a range check alone would let it through. It
// is the length of 10,001 characters that has to be refused.
const QString Long = QString(10000, QChar('0')) + "1";  // parses, but no rate is that long

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Boxes, Form2Refusals,
    testing::Values(
        RefusalCase{"WeekendEmpty", "", "4", "1.5", 0, nullptr, "No Weekend call cost!"},
        RefusalCase{"WeekendAndPeakEmpty", "", "", "1.5", 0, nullptr, "No Weekend call cost!"},
        RefusalCase{"PeakEmpty", "1", "", "", 0, nullptr, "No Weekday Peak call cost!"},
        RefusalCase{"OffPeakEmpty", "1", "4", "", 0, nullptr, "No Weekday Off-Peak call cost!"},
        // Empty boxes are refused even where the click stores no rate, and first.
        RefusalCase{"EmptyWhileAllDayFree", "1", "", "1.5", 2, nullptr, "No Weekday Peak call cost!"},
        RefusalCase{"EmptyBeforeNotANumber", "x", "4", "", 0, nullptr, "No Weekday Off-Peak call cost!"},
        RefusalCase{"Letters", "abc", "4", "1.5", 0, nullptr, "Weekend call cost is not a number!"},
        // One decimal comma or full stop makes a number in every locale; two do not.
        RefusalCase{"TwoDecimalCommas", "1", "1,5,0", "1.5", 0, nullptr, "Weekday Peak call cost is not a number!"},
        RefusalCase{"PointThenComma", "1", "4", "1.5,0", 0, nullptr, "Weekday Off-Peak call cost is not a number!"},
        RefusalCase{"BlankInside", "1 5", "4", "1.5", 0, nullptr, "Weekend call cost is not a number!"},
        RefusalCase{"Negative", "1", "4", "-1", 0, nullptr, "Weekday Off-Peak call cost is not a number!"},
        // The meter prices nothing above 10,000p a minute.
        RefusalCase{"AboveTheHighestRate", "1", "10001", "1.5", 0, nullptr, "Weekday Peak call cost is not a number!"},
        RefusalCase{"JustAboveTheHighestRate", "10000.5", "4", "1.5", 0, nullptr, "Weekend call cost is not a number!"},
        RefusalCase{"HugeRate", "1", "4", "1e308", 0, nullptr, "Weekday Off-Peak call cost is not a number!"},
        RefusalCase{"TooLargeForANumber", "1e400", "4", "1.5", 0, nullptr, "Weekend call cost is not a number!"},
        RefusalCase{"NaN", "1", "NaN", "1.5", 0, nullptr, "Weekday Peak call cost is not a number!"},
        RefusalCase{"Infinity", "1", "4", "inf", 0, nullptr, "Weekday Off-Peak call cost is not a number!"},
        RefusalCase{"TenThousandCharacters", Long, "4", "1.5", 0, nullptr, "Weekend call cost is not a number!"},
        RefusalCase{"WithANul", "1", QString("1") + QChar(0), "1.5", 0, nullptr, "Weekday Peak call cost is not a number!"},
        RefusalCase{"NonAsciiDigit", "1", "4", QString::fromUtf8("\u0661"), 0, nullptr, "Weekday Off-Peak call cost is not a number!"},
        RefusalCase{"FirstBadBoxInBoxOrder", "x", "y", "z", 0, nullptr, "Weekend call cost is not a number!"},
        // Only the boxes the click stores are checked.
        RefusalCase{"OffPeakFreeChecksPeakOnly", "x", "y", "z", 1, nullptr, "Weekday Peak call cost is not a number!"},
        RefusalCase{"DiscountTooHigh", "1", "4", "1.5", 0, "150", "Percentage discount is not a number from 0 to 100!"},
        RefusalCase{"DiscountEmpty", "1", "4", "1.5", 0, "", "Percentage discount is not a number from 0 to 100!"},
        RefusalCase{"DiscountNegative", "1", "4", "1.5", 2, "-5", "Percentage discount is not a number from 0 to 100!"},
        RefusalCase{"DiscountLetters", "1", "4", "1.5", 1, "ten", "Percentage discount is not a number from 0 to 100!"},
        RefusalCase{"RateBeforeDiscount", "1", "4", "x", 0, "150", "Weekday Off-Peak call cost is not a number!"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });
// clang-format on

struct SaveCase {
    // As with the steps, a case lists the settings it cares about. The letters typed under a free
    // option are deliberate: boxes that are not stored must not be checked either.
    const char* name;
    QString t1, t2, t3;
    int freeOption;
    const char* t4;  // nullptr: discount switched off (a typed text is not stored)
    std::map<const char*, QString> costs;
};

class Form2Saves : public Form2Test, public testing::WithParamInterface<SaveCase> {};

TEST_P(Form2Saves, StoreWhatTheClickStoresAndClose) {
    const SaveCase& c = GetParam();
    Form2& f = Open();
    // With the discount off, "33" is still typed into the disabled box. The first case then
    // expects "PercentDis" to stay "0", which shows that the text was ignored.
    Fill(f, c.t1, c.t2, c.t3, c.freeOption, c.t4 != nullptr, QString(c.t4 ? c.t4 : "33"));

    f.Command1_Click();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    for (const auto& [key, text] : c.costs) EXPECT_EQ(Cost(key), text) << key;
    // Both values are the opposite of the seeds, because Fill clicked each display switch once.
    EXPECT_EQ(Cost("ShowCost"), "0");
    EXPECT_EQ(Option("Override"), "1");
    EXPECT_EQ(Loaded(), nullptr);
    // The window is read through its reference after it has been unloaded, so the object has to
    // outlive the click that closes it.
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(endedWith.has_value());
    // After a normal start, saving must neither end the program nor touch the first-run setting.
    EXPECT_EQ(Option("First"), "1");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Options, Form2Saves,
    testing::Values(
        SaveCase{"AllRates", "2", "5.5", "0", 0, nullptr,
                 {{"WE", "2"}, {"WDP", "5.5"}, {"WDO", "0"}, {"FWC", "0"}, {"AFC", "0"},
                  {"PercentDis", "0"}, {"Percent", "0"}}},
        // Rates are stored as typed; blanks around a number do not make it one less.
        SaveCase{"StoredAsTyped", " 2 ", "5.50", "1e1", 0, nullptr,
                 {{"WE", " 2 "}, {"WDP", "5.50"}, {"WDO", "1e1"}}},
        SaveCase{"OffPeakFreeStoresPeakOnly", "x", "6", "y", 1, nullptr,
                 {{"WE", "0"}, {"WDP", "6"}, {"WDO", "0"}, {"FWC", "1"}, {"AFC", "0"}}},
        SaveCase{"AllDayFreeStoresNoRate", "x", "y", "z", 2, nullptr,
                 {{"WE", "0"}, {"WDP", "0"}, {"WDO", "0"}, {"FWC", "0"}, {"AFC", "1"}}},
        SaveCase{"DiscountStoredWhileEnabled", "1", "4", "1.5", 0, "12.5",
                 {{"PercentDis", "12.5"}, {"Percent", "1"}}},
        SaveCase{"DiscountBounds", "1", "4", "1.5", 0, "100", {{"PercentDis", "100"}}},
        SaveCase{"HighestRate", "10000", "4", "1.5", 0, nullptr, {{"WE", "10000"}}},
        SaveCase{"DiscountZero", "1", "4", "1.5", 0, "0", {{"PercentDis", "0"}}}),
    [](const testing::TestParamInfo<SaveCase>& info) { return info.param.name; });
// clang-format on

TEST_F(Form2Test, ADecimalCommaOrFullStopIsARateInEveryLocale) {
    // One locale writes decimals with a full stop and the other with a comma, so each rate is
    // tried both as the local form and as the foreign one.
    const QLocale locales[] = {QLocale(QLocale::English, QLocale::UnitedKingdom),
                               QLocale(QLocale::German, QLocale::Germany)};
    for (const QLocale& locale : locales) {
        QLocale::setDefault(locale);
        for (const char* rate : {"1,5", "1.5", ",5"}) {
            SCOPED_TRACE(locale.name().toStdString() + ' ' + rate);
            Form2& f = Open();
            f.Text2->setText(rate);
            f.Command1_Click();
            EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
            // The text goes into the settings unconverted: ",5" stays ",5" and does not become
            // "0.5". Code that reads a rate back has to expect either sign.
            EXPECT_EQ(Cost("WDP"), rate);  // stored as typed
            EXPECT_EQ(Loaded(), nullptr);
            // A message from one round would otherwise make the following rounds fail too.
            messages.clear();
        }
    }
}

TEST_F(Form2Test, EnterPressesSaveAndExit) {
    Form2& f = Open();
    f.Text2->setText("7");
    f.Text2->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the results can be checked straight away.
    // The key is given to the text box but has to end up pressing the default button.
    QCoreApplication::sendEvent(f.Text2, &enter);
    EXPECT_EQ(Cost("WDP"), "7");
    EXPECT_EQ(Loaded(), nullptr);
}

TEST_F(Form2Test, EnterWithAnEmptyBoxAnswersItsMessage) {
    Form2& f = Open();
    f.Text3->setText("");
    // This is the Enter key of the number pad, a different key code from Return, and it is sent to
    // a check box instead of a text box.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    QCoreApplication::sendEvent(f.Check4, &enter);
    EXPECT_EQ(messages, QStringList{"No Weekday Off-Peak call cost!"});
    EXPECT_EQ(Loaded(), &f);
}

TEST_F(Form2Test, SaveSetsTheMainWindowsOverrideButton) {
    Form1& main = owner.Get<Form1>();
    // Loading the main window may add messages of its own, and these are dropped so that the check
    // at the end is about saving alone.
    messages.clear();
    // The button has to be shown, hidden and shown again on the same main window, so both
    // directions of the change are covered.
    for (const bool shown : {true, false, true}) {
        Form2& f = Open();
        lt::SetCheckValue(f.Check3, shown ? 1 : 0);
        f.Command1_Click();
        EXPECT_EQ(Option("Override"), shown ? "1" : "0");
        // isHidden tells what was set on the button itself. isVisible would also be false whenever
        // the main window is not on screen. No timer of the main window is fired here, so the
        // click has to update the button.
        EXPECT_EQ(main.Command1->isHidden(), !shown);
        ProcessEvents();
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(Form2Test, SaveWithoutTheMainWindowLoadedStillStores) {
    Form2& f = Open();
    f.Check3->click();
    f.Command1_Click();
    EXPECT_EQ(Option("Override"), "1");
    // Find reports a window without loading it, unlike Get, which has to return a reference. The
    // click must store the setting without bringing up the main window just to set its button.
    EXPECT_EQ(owner.Find<Form1>(), nullptr);  // not loaded by the click
}

TEST_F(Form2Test, FirstRunEndsWithARestart) {
    // Overrides the fixture's "1", so that the window opens as part of a first run.
    SettingsStore::Save("Options", "First", "0");
    std::vector<DWORD> trayCalls;
    // Stands in for the call to the shell and keeps the message codes, so the test needs no real
    // tray.
    owner.seams.shellCall = [&](DWORD message, const NOTIFYICONDATAA&) {
        trayCalls.push_back(message);
    };
    frmTrayIcon& tray = owner.Get<frmTrayIcon>();
    // Puts the icon up so that ending the program has one to remove. The calls made for this are
    // cleared, and what is recorded later belongs to the ending.
    tray.Update(true);
    trayCalls.clear();
    QString firstWhileShown, amionWhileShown;
    // After the click just the final settings can be seen. Reading them while the message is up
    // shows the order: "First" is still "0" and "amion" not yet set at that moment.
    onMessage = [&](const QString&) {
        firstWhileShown = Option("First");
        amionWhileShown = Option("amion");
    };

    Form2& f = Open();
    f.Command1_Click();
    EXPECT_EQ(messages, QStringList{"Linetick needs to be restarted!"});
    EXPECT_EQ(firstWhileShown, "0");  // the message comes first
    EXPECT_EQ(amionWhileShown, "");
    EXPECT_EQ(Option("amion"), "0");
    EXPECT_EQ(Option("First"), "1");
    // The program is asked to end with exit code 0; nothing here starts it again.
    EXPECT_EQ(endedWith, 0);
    EXPECT_EQ(Loaded(), nullptr);
    EXPECT_EQ(owner.Find<frmTrayIcon>(), nullptr);
    // The icon is removed exactly once and nothing else is sent. Ending without it would leave a
    // dead icon in the tray.
    EXPECT_EQ(trayCalls, std::vector<DWORD>{NIM_DELETE});
    EXPECT_EQ(Cost("WE"), "1");
}

TEST_F(Form2Test, FirstRunWithAnEmptyBoxDoesNotEnd) {
    SettingsStore::Save("Options", "First", "0");
    Form2& f = Open();
    f.Text1->setText("");
    f.Command1_Click();
    EXPECT_EQ(messages, QStringList{"No Weekend call cost!"});
    // A refusal comes before the first-run path. Since "First" stays "0", the first run is not
    // taken as finished until a save succeeds.
    EXPECT_EQ(Option("First"), "0");
    EXPECT_FALSE(endedWith.has_value());
    EXPECT_EQ(Loaded(), &f);
}

TEST_F(Form2Test, TimerKeepsTickingWhileAMessageIsShown) {
    Form2& f = Open();
    f.Text1->setText("");
    // No tick follows this click, so "FWC" is still "0" when the button is pressed.
    f.Check1->click();
    // The tick runs in the middle of the button's handler, while its message is up. It stores the
    // free option and sets "WE" to "0", so that handler cannot count on the settings or the
    // controls being unchanged once a message returns.
    onMessage = [&](const QString&) { Tick(); };
    f.Command1_Click();
    EXPECT_EQ(Cost("FWC"), "1");
    EXPECT_EQ(Cost("WE"), "0");
}

// ---- A quiet hive ---------------------------------------------------------------

struct QuietCase {
    // The set-up puts the window into a state that a tick has work to do for. The touch is a
    // change in that same state, made to prove that the watch would have noticed a write.
    const char* name;
    std::function<void(Form2&)> setUp;
    std::function<void(Form2&)> touch;  // a change that must commit
};

class Form2Quiet : public Form2Test, public testing::WithParamInterface<QuietCase> {};

TEST_P(Form2Quiet, UntouchedWindowCommitsNothing) {
    const QuietCase& c = GetParam();
    Form2& f = Open();
    c.setUp(f);
    Tick(2);  // settle what the set-up changed
    // The watch starts after the settling ticks, whose writes are expected and must not count.
    lt::test::HiveWatch watch(lt::test::HiveFile());
    ASSERT_TRUE(watch.ok());
    const auto before = Snapshot();
    // The timer runs for as long as the window is open, so a tick that wrote without comparing
    // first would commit over and over. Equal values would not reveal that in the snapshot, which
    // is why the commits are watched.
    Tick(200);
    EXPECT_FALSE(watch.Committed());
    EXPECT_EQ(Snapshot(), before);

    // The watch does see a commit.
    c.touch(f);
    // In the "OffPeakFree" state, for example, typing "3" makes this tick store "3" under
    // "WE_old", and that is the commit expected next.
    Tick();
    EXPECT_TRUE(watch.Committed());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    States, Form2Quiet,
    testing::Values(
        QuietCase{"NoFreeOption", [](Form2&) {}, [](Form2& f) { f.Check1->click(); }},
        QuietCase{"OffPeakFree", [](Form2& f) { f.Check1->click(); }, [](Form2& f) { f.Text1->setText("3"); }},
        QuietCase{"AllDayFree", [](Form2& f) { f.Check2->click(); }, [](Form2& f) { f.Text2->setText("3"); }},
        QuietCase{"DiscountOn", [](Form2& f) { f.Check5->click(); }, [](Form2& f) { f.Check5->click(); }}),
    [](const testing::TestParamInfo<QuietCase>& info) { return info.param.name; });
// clang-format on

// Another copy changes a setting the window keeps in step: the next tick puts it
// back, as a tick always has.
TEST_F(Form2Test, TickRestoresWhatAnotherCopyChanged) {
    Form2& f = Open();
    f.Check2->click();
    Tick();
    // "7" matches none of the values this state calls for, so a setting that is not put back
    // stands out.
    for (const char* key : {"FWC", "AFC", "Percent", "WE", "WDP_old"}) SetCost(key, "7");
    Tick();
    // The values come from the controls: Check1 clear gives "0", Check2 ticked "1", Check5 clear
    // "0", the free weekend rate "0", and the peak box "4". A tick therefore has to compare with
    // what is stored now; comparing with what it last wrote would find no difference and leave the
    // "7" in place.
    EXPECT_EQ(Cost("FWC"), "0");
    EXPECT_EQ(Cost("AFC"), "1");
    EXPECT_EQ(Cost("Percent"), "0");
    EXPECT_EQ(Cost("WE"), "0");
    EXPECT_EQ(Cost("WDP_old"), "4");
}

}  // namespace
