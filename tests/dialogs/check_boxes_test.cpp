// The windows' check boxes that show a stored setting: a box shown greyed from a stored
// "2" goes to ticked on the user's next click and then only ticks and clears, so no click
// ever stores a "2" that no control offers.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <string>

#include "dialogs/colours.h"
#include "dialogs/form2.h"
#include "dialogs/form4.h"
#include "dialogs/passcontrol.h"
#include "meter/main_window.h"
#include "settings/settings_store.h"
#include "tests/support/seed.h"
#include "tests/support/ui_fixture.h"

namespace {

using lt::Instances;
using lt::SettingsStore;

struct BoxCase {
    const char* name;
    const char* section;
    const char* key;
    // Opens the window on the stored setting and gives its box.
    QCheckBox* (*open)(Instances& windows);
    // What the window does between the user's clicks (its timer), or nothing.
    void (*between)(Instances& windows);
    // What makes the window store the box: its timer or its closing button.
    void (*store)(Instances& windows);
    void (*unload)(Instances& windows);
};

void PrintTo(const BoxCase& c, std::ostream* os) {
    *os << c.name;
}

template <class W>
void TickOf(Instances& windows) {
    windows.Find<W>()->Timer1.Fire();
}
template <class W>
void Unload(Instances& windows) {
    windows.Unload<W>();
}
void NoTimer(Instances&) {}

// clang-format off
const BoxCase kBoxes[] = {
    {"BillOptionsFreeOffPeak", "Costs", "FWC",
     [](Instances& w) -> QCheckBox* { return w.Open<Form2>().Check1; },
     TickOf<Form2>, TickOf<Form2>, Unload<Form2>},
    {"BillOptionsFreeAllDay", "Costs", "AFC",
     [](Instances& w) -> QCheckBox* { return w.Open<Form2>().Check2; },
     TickOf<Form2>, TickOf<Form2>, Unload<Form2>},
    {"BillOptionsOverride", "Options", "Override",
     [](Instances& w) -> QCheckBox* { return w.Open<Form2>().Check3; },
     TickOf<Form2>, [](Instances& w) { w.Find<Form2>()->Command1->click(); }, Unload<Form2>},
    {"BillOptionsShowCost", "Costs", "ShowCost",
     [](Instances& w) -> QCheckBox* { return w.Open<Form2>().Check4; },
     TickOf<Form2>, [](Instances& w) { w.Find<Form2>()->Command1->click(); }, Unload<Form2>},
    {"BillOptionsDiscount", "Costs", "Percent",
     [](Instances& w) -> QCheckBox* { return w.Open<Form2>().Check5; },
     TickOf<Form2>, TickOf<Form2>, Unload<Form2>},
    {"PasswordControl", "Options", "Usepass",
     [](Instances& w) -> QCheckBox* { return w.Open<Passcontrol>().Check1; },
     TickOf<Passcontrol>, TickOf<Passcontrol>, Unload<Passcontrol>},
    {"ColoursAutoTest", "Colours", "Auto",
     [](Instances& w) -> QCheckBox* { return w.Open<colours>().Check1; },
     NoTimer, [](Instances& w) { w.Find<colours>()->Command4->click(); }, Unload<colours>},
    {"LoadingOptions", "Options", "Preload",
     [](Instances& w) -> QCheckBox* { return w.Open<Form4>().Check1; },
     NoTimer, [](Instances& w) { w.Find<Form4>()->Command1->click(); }, Unload<Form4>},
};
// clang-format on

class StoredGreyed : public lt::test::UiFixture, public testing::WithParamInterface<BoxCase> {};

TEST_P(StoredGreyed, ClicksStoreTickedClearTicked) {
    const BoxCase& c = GetParam();
    const char* const expected[] = {"1", "0", "1"};
    for (int clicks = 1; clicks <= 3; ++clicks) {
        SCOPED_TRACE(clicks);
        lt::test::SeedNormalStart({{{c.section, c.key, std::nullopt}, "2"}});
        QCheckBox* box = c.open(owner);
        for (int i = 0; i < clicks; ++i) {
            box->click();
            c.between(owner);
        }
        c.store(owner);
        EXPECT_EQ(SettingsStore::Get(c.section, c.key), expected[clicks - 1]);
        c.unload(owner);
        ProcessEvents();
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, StoredGreyed, testing::ValuesIn(kBoxes),
                         [](const testing::TestParamInfo<BoxCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
