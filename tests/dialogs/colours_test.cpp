// The colour window: chooser, preset schemes, "Save and Exit".
#include "dialogs/colours.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <cctype>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "meter/main_window.h"
#include "platform/controls.h"
#include "settings/settings_store.h"
#include "tests/support/ui_fixture.h"

namespace {

using lt::SettingsStore;

// The tests open the colour window over seeded settings, work its preset items, chooser buttons
// and closing button, then look in three places: the window's preview, the main window's hidden
// labels FC and FBC, and the stored "Colours" section. A preset changes all three at once. A
// chooser pick changes the preview, reaches the labels when "Auto-test" is ticked, and stores
// nothing. "Save and Exit" copies the preview to the store and the labels. The chooser dialog is
// replaced by a scripted answer in the fixture.
QString Stored(const char* key) {
    return SettingsStore::Get("Colours", QString::fromLatin1(key));
}
void Store(const char* key, const QString& text) {
    SettingsStore::Save("Colours", QString::fromLatin1(key), text);
}

constexpr std::uint32_t kBlack = 0;
// 0xC0C0C0, the number seeded as "12632256", just as kBlack is the seeded "0". Tests that expect
// an untouched colour compare with these two, so they must change together with the seeds in the
// fixture.
constexpr std::uint32_t kGrey = 12632256;

class ColoursWindow : public lt::test::UiFixture {
  protected:
    // The seeds are written before a test can open a window, because the windows are first asked
    // for through Main() and Window().
    ColoursWindow() {
        SettingsStore::Save("Options", "First", "1");  // a normal start
        Store("FC", "0");
        Store("FBC", "12632256");
        Store("Auto", "0");
        // The callback reads chooserAnswer when it is called, so a test can change the answer
        // between two clicks. It also records the colour the chooser was asked to start from.
        owner.seams.chooseColour = [this](std::uint32_t initial, QWidget*) {
            startedAt.push_back(initial);
            return chooserAnswer;
        };
    }

    Form1& Main() { return owner.Get<Form1>(); }
    colours& Window() { return owner.Open<colours>(); }

    // Empty stands for a cancelled chooser, which is also the state a test starts in.
    std::optional<std::uint32_t> chooserAnswer;
    std::vector<std::uint32_t> startedAt;
};

TEST_F(ColoursWindow, OpensWithTheMainWindowsColoursAndTheStoredAutoTest) {
    Store("Auto", "1");
    // The labels get colours that differ from the stored "0" and "12632256". The preview showing
    // 255 and 65535 therefore proves that it was filled from the main window, not from the
    // settings.
    lt::SetTextColour(Main().FC, 255);
    lt::SetTextColour(Main().FBC, 65535);
    colours& w = Window();
    EXPECT_EQ(w.windowTitle(), "Choose Your Colours Bud!");
    EXPECT_EQ(lt::CheckValue(w.Check1), 1);
    EXPECT_EQ(w.PreviewTextColour(), 255u);
    EXPECT_EQ(w.PreviewBackColour(), 65535u);
    EXPECT_EQ(w.Label1->text(), "Text Colour Test...");
    EXPECT_TRUE(w.Command4->font().bold());
    EXPECT_TRUE(w.windowFlags() & Qt::Tool);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(w.close()) << "only \"Save and Exit\" closes it";
}

TEST_F(ColoursWindow, UnreadableAutoTestLeavesTheBoxClear) {
    for (const char* text : {"", "yes", "3", "-1"}) {
        Store("Auto", QString::fromLatin1(text));
        colours& w = Window();
        EXPECT_EQ(lt::CheckValue(w.Check1), 0) << '"' << text << '"';
        // The window reads "Auto" as it opens, so it has to be unloaded before the next text can
        // be tried.
        owner.Unload<colours>();
        ProcessEvents();
    }
}

// Member pointers let one test body run through the whole table. The numbers are decimal text with
// red in the lowest byte: "33023" is 255 + 128 * 256, red 255 and green 128, which gives orange.
struct Scheme {
    const char* caption;
    void (colours::*handler)();
    QAction* colours::*item;
    const char* fc;
    const char* fbc;
};

const Scheme kSchemes[] = {
    {"Default", &colours::mnu_def_Click, &colours::mnu_def, "986895", "12632256"},
    {"VYR (Red on Yellow)", &colours::mnu_vyr_Click, &colours::mnu_vyr, "255", "65535"},
    {"White on Blue", &colours::mnu_wht_on_blue_Click, &colours::mnu_wht_on_blue, "16777215",
     "16744448"},
    {"Winter", &colours::mnu_winter_Click, &colours::mnu_winter, "255", "16777215"},
    {"Midnight", &colours::mnu_midnight_Click, &colours::mnu_midnight, "65280", "8388608"},
    {"Orange on Black", &colours::opt_org_on_black_Click, &colours::opt_org_on_black, "33023", "0"},
    {"Inteligent", &colours::mnu_boff_Click, &colours::mnu_boff, "4194432", "8421440"},
    {"Demons", &colours::mnu_evil_Click, &colours::mnu_evil, "255", "0"},
};

void PrintTo(const Scheme& s, std::ostream* os) {
    *os << s.caption;
}

// Test names may not hold blanks or brackets, so just letters and digits are kept: "VYR (Red on
// Yellow)" becomes "VYRRedonYellow". The cast is needed because isalnum is undefined for negative
// char values.
std::string SchemeName(const testing::TestParamInfo<Scheme>& info) {
    std::string name;
    for (const char* c = info.param.caption; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
}

class PresetScheme : public ColoursWindow, public testing::WithParamInterface<Scheme> {};

TEST_P(PresetScheme, StoresBothNumbersAndTakesEffectAtOnce) {
    const Scheme& s = GetParam();
    Store("Auto", "1");
    colours& w = Window();
    // The box now disagrees with the stored "1". A preset that also saved the box would leave "0"
    // there, and one that obeyed the box would not reach the main window.
    lt::SetCheckValue(w.Check1, 0);  // a preset ignores "Auto-test"

    (w.*(s.item))->trigger();  // the menu item runs its handler

    EXPECT_EQ(Stored("FC"), s.fc);
    EXPECT_EQ(Stored("FBC"), s.fbc);
    EXPECT_EQ(Stored("Auto"), "1") << "a preset leaves \"Auto\" alone";
    const std::uint32_t fc = QString::fromLatin1(s.fc).toUInt();
    const std::uint32_t fbc = QString::fromLatin1(s.fbc).toUInt();
    EXPECT_EQ(w.PreviewTextColour(), fc);
    EXPECT_EQ(w.PreviewBackColour(), fbc);
    EXPECT_EQ(lt::TextColour(Main().FC), fc);
    EXPECT_EQ(lt::TextColour(Main().FBC), fbc);
    EXPECT_EQ(owner.Find<colours>(), &w) << "the window stays open";
}

TEST_P(PresetScheme, HandlerDoesWhatItsMenuItemDoes) {
    const Scheme& s = GetParam();
    colours& w = Window();
    (w.*(s.handler))();
    EXPECT_EQ(Stored("FC"), s.fc);
    EXPECT_EQ(Stored("FBC"), s.fbc);
}

INSTANTIATE_TEST_SUITE_P(AllEight, PresetScheme, testing::ValuesIn(kSchemes), SchemeName);

TEST_F(ColoursWindow, PresetMenuListsTheEightSchemesInOrder) {
    colours& w = Window();
    EXPECT_EQ(w.mnu_schemes->title(), "Schemes");
    EXPECT_EQ(w.mnu_pre_set->title(), "Pre-Set");
    ASSERT_TRUE(w.mnu_schemes->actions().contains(w.mnu_pre_set->menuAction()));
    const QList<QAction*> items = w.mnu_pre_set->actions();
    // The size is asserted, not just expected, so that the loop cannot index past the end of a
    // shorter menu. The loop ties the order of kSchemes to the order of the menu.
    ASSERT_EQ(items.size(), static_cast<qsizetype>(std::size(kSchemes)));
    for (std::size_t i = 0; i < std::size(kSchemes); ++i) {
        EXPECT_EQ(items[static_cast<qsizetype>(i)], w.*(kSchemes[i].item));
        EXPECT_EQ(items[static_cast<qsizetype>(i)]->text(), kSchemes[i].caption);
    }
}

TEST_F(ColoursWindow, WinterTurnsTheMainWindowRedOnWhiteAtItsNextRefresh) {
    Form1& main = Main();
    // One refresh on the seeded colours comes first, so that the values kept below are those of a
    // main window that has already been painted. The palette is a copy and does not follow later
    // changes.
    main.Timer3.Fire();
    const std::uint32_t tol1 = lt::TextColour(main.TOL1);
    const QPalette button = main.Command1->palette();

    Window().mnu_winter_Click();
    EXPECT_EQ(Stored("FC"), "255");
    EXPECT_EQ(Stored("FBC"), "16777215");
    // The preset has already changed FC and FBC; the visible labels and the background are read
    // after this refresh, which carries the colours over to them.
    main.Timer3.Fire();

    const QList<QLabel*> labels = {
        main.Label1,  main.Label2,  main.Label3,  main.Label4,  main.Label5,  main.Label6,
        main.Label7,  main.Label8,  main.Label9,  main.Label10, main.Label11, main.Label12,
        main.Label13, main.Label14, main.Label15, main.Label16, main.Label17, main.Label18,
        main.Label19, main.Label20, main.Label21, main.Label22, main.Label23, main.Label24};
    for (QLabel* l : labels) EXPECT_EQ(lt::TextColour(l), 255u) << l->objectName().toStdString();
    EXPECT_EQ(lt::BackColour(&main), 16777215u);

    // The hidden labels and the button keep their own colours.
    EXPECT_EQ(lt::TextColour(main.TOL1), tol1);
    // Both hidden labels carry their number as a text colour, so the background colour is read
    // from FBC with TextColour, not BackColour.
    EXPECT_EQ(lt::TextColour(main.FC), 255u);
    EXPECT_EQ(lt::TextColour(main.FBC), 16777215u);
    EXPECT_EQ(main.Command1->palette().color(QPalette::ButtonText),
              button.color(QPalette::ButtonText));
    EXPECT_EQ(main.Command1->palette().color(QPalette::Button), button.color(QPalette::Button));
}

struct Pick {
    const char* what;
    void (colours::*button)();
    bool autoTest;
    bool fore;  // text colour, else background
};

void PrintTo(const Pick& p, std::ostream* os) {
    *os << p.what;
}

class ChooserPick : public ColoursWindow, public testing::WithParamInterface<Pick> {};

TEST_P(ChooserPick, ReachesTheMainWindowOnlyWithAutoTest) {
    const Pick& p = GetParam();
    colours& w = Window();
    lt::SetCheckValue(w.Check1, p.autoTest ? 1 : 0);
    // Green differs from both seeded colours, so a pick that lands on the wrong side cannot pass
    // unnoticed.
    constexpr std::uint32_t kGreen = 0x00FF00;
    chooserAnswer = kGreen;
    (w.*(p.button))();

    EXPECT_EQ(p.fore ? w.PreviewTextColour() : w.PreviewBackColour(), kGreen);
    EXPECT_EQ(p.fore ? w.PreviewBackColour() : w.PreviewTextColour(), p.fore ? kGrey : kBlack);
    // For "back", without auto-test, the preview background turns green while the main window's
    // FBC must still read the grey 12632256; for "backAuto" it must read green too.
    const std::uint32_t expectedMain = p.autoTest ? kGreen : (p.fore ? kBlack : kGrey);
    EXPECT_EQ(lt::TextColour(p.fore ? Main().FC : Main().FBC), expectedMain);
    EXPECT_EQ(lt::TextColour(p.fore ? Main().FBC : Main().FC), p.fore ? kGrey : kBlack);
    EXPECT_EQ(Stored("FC"), "0") << "nothing is stored before \"Save and Exit\"";
    EXPECT_EQ(Stored("FBC"), "12632256");
}

INSTANTIATE_TEST_SUITE_P(BothButtons, ChooserPick,
                         testing::Values(Pick{"fore", &colours::Command1_Click, false, true},
                                         Pick{"foreAuto", &colours::Command1_Click, true, true},
                                         Pick{"back", &colours::Command3_Click, false, false},
                                         Pick{"backAuto", &colours::Command3_Click, true, false}),
                         [](const testing::TestParamInfo<Pick>& info) {
                             return std::string(info.param.what);
                         });

TEST_F(ColoursWindow, CancelLeavesEveryColourAsItWas) {
    colours& w = Window();
    lt::SetCheckValue(w.Check1, 1);
    chooserAnswer.reset();
    w.Command1->click();
    w.Command3->click();
    // Without this check the unchanged colours below would also pass if the clicks never reached
    // the chooser.
    EXPECT_EQ(startedAt.size(), 2u) << "the buttons open the chooser";
    EXPECT_EQ(w.PreviewTextColour(), kBlack);
    EXPECT_EQ(w.PreviewBackColour(), kGrey);
    EXPECT_EQ(lt::TextColour(Main().FC), kBlack);
    EXPECT_EQ(lt::TextColour(Main().FBC), kGrey);
}

TEST_F(ColoursWindow, ChooserStartsAtTheLastColourPickedHere) {
    colours& w = Window();
    // Both buttons share one starting colour. The text pick 0x123456 becomes the start for the
    // background button, survives its cancel, and is replaced by 0x654321 for the next text pick.
    chooserAnswer = 0x123456;
    w.Command1_Click();
    chooserAnswer.reset();
    w.Command3_Click();
    chooserAnswer = 0x654321;
    w.Command3_Click();
    w.Command1_Click();
    ASSERT_EQ(startedAt.size(), 4u);
    EXPECT_EQ(startedAt[0], 0u) << "not set to the current colour first";
    EXPECT_EQ(startedAt[1], 0x123456u);
    EXPECT_EQ(startedAt[2], 0x123456u) << "a cancel keeps the last pick";
    EXPECT_EQ(startedAt[3], 0x654321u);
}

TEST_F(ColoursWindow, SaveAndExitStoresThePreviewAndRestartsTheStoppedTimers) {
    Form1& main = Main();
    for (lt::Timer* t : {&main.Timer1, &main.Timer2, &main.Timer3, &main.Timer4})
        t->SetEnabled(false);  // as the first-run notice leaves them
    colours& w = Window();
    lt::SetCheckValue(w.Check1, 1);
    chooserAnswer = 0x0000FF;
    w.Command1_Click();
    chooserAnswer = 0xFFFFFF;
    w.Command3_Click();

    w.Command4->click();
    ProcessEvents();
    EXPECT_EQ(owner.Find<colours>(), nullptr);
    EXPECT_EQ(Stored("FC"), "255");
    EXPECT_EQ(Stored("FBC"), "16777215");
    EXPECT_EQ(Stored("Auto"), "1");
    EXPECT_EQ(lt::TextColour(main.FC), 255u);
    EXPECT_EQ(lt::TextColour(main.FBC), 16777215u);
    // Timer1 is the exception: closing the window restarts the other three and leaves this one
    // stopped.
    EXPECT_FALSE(main.Timer1.Enabled());
    EXPECT_TRUE(main.Timer2.Enabled());
    EXPECT_TRUE(main.Timer3.Enabled());
    EXPECT_TRUE(main.Timer4.Enabled());

    EXPECT_EQ(lt::CheckValue(Window().Check1), 1) << "the next opening shows it ticked";
}

TEST_F(ColoursWindow, SaveAndExitWithAutoTestClearStoresZeroAndPreviewColours) {
    colours& w = Window();
    chooserAnswer = 0x00FF00;
    w.Command1_Click();
    // With the box clear the pick stays in the preview. The closing button must then hand it to
    // the main window itself, whatever the box says.
    EXPECT_EQ(lt::TextColour(Main().FC), kBlack);
    w.Command4_Click();
    ProcessEvents();
    EXPECT_EQ(Stored("Auto"), "0");
    EXPECT_EQ(Stored("FC"), "65280");
    EXPECT_EQ(lt::TextColour(Main().FC), 0x00FF00u);
}

}  // namespace
