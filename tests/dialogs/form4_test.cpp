// The loading options window: the box shows "Preload"; "OK" writes or removes the
// start-at-logon entry together with the setting; the close button changes nothing.
#include "dialogs/form4.h"

#include <QFile>
#include <QWindow>
#include <filesystem>
#include <string>

#include "platform/autostart.h"
#include "platform/controls.h"
#include "platform/program.h"
#include "settings/reg1.h"
#include "settings/settings_store.h"
#include "tests/support/ui_fixture.h"

namespace {

using lt::CheckValue;
using lt::SettingsStore;

const std::string RunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

Reg1::Value RunValue() {
    return Reg1::FetchValue(HKEY_CURRENT_USER, RunKey, "Linetick");
}
void SetRunValue(const std::string& data) {
    Reg1::StoreValue(HKEY_CURRENT_USER, RunKey, "Linetick", data, REG_SZ);
}
QString Preload() {
    return SettingsStore::Get("Options", "Preload");
}
bool AutostartEntryExists() {
    return std::filesystem::exists(lt::AutostartEntryPath());
}

class Form4Test : public lt::test::UiFixture {
  protected:
    Form4& Open() { return owner.Open<Form4>(); }
};

struct LoadCase {
    const char* name;
    const char* preload;  // nullptr: missing
    int box;
};

class Form4Load : public Form4Test, public testing::WithParamInterface<LoadCase> {};

TEST_P(Form4Load, ShowsTheSetting) {
    const LoadCase& c = GetParam();
    if (c.preload) SettingsStore::Save("Options", "Preload", c.preload);
    SetRunValue(lt::ProgramPath());  // the box shows the setting, not the Run value
    Form4& f = Open();
    EXPECT_EQ(CheckValue(f.Check1), c.box);
    EXPECT_TRUE(messages.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Settings, Form4Load,
                         testing::Values(LoadCase{"Missing", nullptr, 0}, LoadCase{"On", "1", 1},
                                         LoadCase{"Off", "0", 0}, LoadCase{"Empty", "", 0},
                                         LoadCase{"NotASwitch", "yes", 0},
                                         LoadCase{"NotExactlyOne", " 1", 0}),
                         [](const testing::TestParamInfo<LoadCase>& info) {
                             return info.param.name;
                         });

TEST_F(Form4Test, OpensAsAFixedToolWindowWithACloseButton) {
    Form4& f = Open();
    EXPECT_EQ(f.windowTitle(), "Loading Options");
    EXPECT_TRUE(f.windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(f.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(f.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(f.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(f.minimumSize(), f.maximumSize());
    EXPECT_EQ(f.Check1->text(), "Make Linetick load at Windows Startup");
    EXPECT_EQ(f.Command1->text(), "OK");
    EXPECT_TRUE(f.Command1->font().bold());
    EXPECT_FALSE(f.Command1->isDefault());
    // The caption wraps onto a second line rather than being cut off.
    EXPECT_GT(f.Check1->heightForWidth(f.Check1->width()), f.Check1->fontMetrics().height());
    EXPECT_LE(f.Check1->heightForWidth(f.Check1->width()), f.Check1->height());
}

struct OkCase {
    const char* name;
    const char* preloadBefore;
    const char* runBefore;  // nullptr: no Run value
    int box;                // what the user leaves in the box
    const char* preloadAfter;
    bool runAfter;  // the Run value holds the current path; else it is gone
};

class Form4Ok : public Form4Test, public testing::WithParamInterface<OkCase> {};

TEST_P(Form4Ok, WritesTheEntryAndTheSettingTogether) {
    const OkCase& c = GetParam();
    if (c.preloadBefore) SettingsStore::Save("Options", "Preload", c.preloadBefore);
    if (c.runBefore) SetRunValue(c.runBefore);
    Form4& f = Open();
    lt::SetCheckValue(f.Check1, c.box);

    f.Command1_Click();
    EXPECT_EQ(Preload(), c.preloadAfter);
    if (c.runAfter) {
        EXPECT_EQ(RunValue(), Reg1::Value(lt::ProgramPath()));
        ASSERT_TRUE(AutostartEntryExists());
        QFile entry(QString::fromStdString(lt::AutostartEntryPath()));
        ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
        const std::string program = lt::RunCommandProgram(lt::ProgramPath()).value();
        EXPECT_TRUE(
            entry.readAll().contains(QByteArray::fromStdString(lt::DesktopExecLine(program))));
    } else {
        EXPECT_TRUE(Reg1::IsNothing(RunValue()));
        EXPECT_FALSE(AutostartEntryExists());
    }
    EXPECT_EQ(owner.Find<Form4>(), nullptr);
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(messages.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Choices, Form4Ok,
    testing::Values(OkCase{"TickedWritesTheCurrentPath", nullptr, nullptr, 1, "1", true},
                    // A moved program is repaired by pressing OK again.
                    OkCase{"TickedReplacesAnOldPath", "1", "\"/old/place/linetick\"", 1, "1", true},
                    OkCase{"ClearedRemovesTheEntry", "1", "\"/old/place/linetick\"", 0, "0", false},
                    OkCase{"ClearedWithoutAnEntry", "1", nullptr, 0, "0", false},
                    // Only a tick writes the entry; a greyed box removes it.
                    OkCase{"GreyedCountsAsCleared", "1", "\"/x/linetick\"", 2, "0", false}),
    [](const testing::TestParamInfo<OkCase>& info) { return info.param.name; });

TEST_F(Form4Test, TheCloseButtonChangesNothing) {
    SettingsStore::Save("Options", "Preload", "1");
    SetRunValue("\"/old/place/linetick\"");
    const bool entryBefore = AutostartEntryExists();
    Form4& f = Open();
    f.Check1->click();  // the user clears the box, then closes the window instead of "OK"
    ProcessEvents();
    ASSERT_NE(f.windowHandle(), nullptr);
    f.windowHandle()->close();
    ProcessEvents();
    EXPECT_EQ(owner.Find<Form4>(), nullptr);
    EXPECT_EQ(Preload(), "1");
    EXPECT_EQ(RunValue(), Reg1::Value(std::string("\"/old/place/linetick\"")));
    EXPECT_EQ(AutostartEntryExists(), entryBefore);

    // Opened again, it shows the setting afresh.
    EXPECT_EQ(CheckValue(Open().Check1), 1);
}

}  // namespace
