// A whole dial-up session through the built program, on a real PPP-type link in a
// private network namespace.
#include <gtest/gtest.h>

#include "settings/settings_store.h"
#include "tests/program/program.h"
#include "tests/support/ppp_link.h"

namespace {

using lt::SettingsStore;
using lt::test::Program;

class Meter : public testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        std::string why;
        if (!lt::test::EnterPrivateNetwork(&why)) GTEST_SKIP() << why;
    }
};

TEST_P(Meter, ADroppedLineIsTotalledAndReported) {
    const QString showCost = GetParam();
    lt::test::SeedNormalStart({{lt::keys::kWE, "4"},
                               {lt::keys::kWDP, "4"},
                               {lt::keys::kWDO, "4"},
                               {lt::keys::kTotal, "120"},
                               {lt::keys::kShowCost, showCost}});
    auto link = lt::test::PppLink::create("ppp0");
    ASSERT_TRUE(link);
    Program program;
    ASSERT_TRUE(lt::test::WaitForSetting("Options", "amion", "1", 15000))
        << program.log().toStdString();
    lt::test::Sleep(500);

    ASSERT_TRUE(link->up());
    ASSERT_TRUE(link->carrier(true));
    lt::test::Sleep(16000);
    ASSERT_TRUE(link->down());

    EXPECT_TRUE(lt::test::WaitForSetting("Costs", "Total", "121", 1000))
        << "total " << SettingsStore::Get("Costs", "Total").toStdString() << "\n"
        << program.log().toStdString();
    lt::test::Sleep(300);
    const bool told = program.log().contains("The last session cost 1 p");
    EXPECT_EQ(told, showCost == "1") << program.log().toStdString();
    EXPECT_TRUE(program.log().contains("caption: Linetick 1.0")) << program.log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(ShowCost, Meter, testing::Values("1", "0"));

}  // namespace
