// Settings written while the hive cannot take them: kept, written together once it can,
// never half-applied, and named in the log when the program ends first.
#include "settings/owed_writes.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "settings/settings_store.h"
#include "tests/support/hive_faults.h"
#include "tests/support/log_capture.h"

namespace {

using lt::SettingsStore;
using lt::test::HiveFault;
namespace keys = lt::keys;

class OwedWritesTest : public testing::TestWithParam<HiveFault> {
  protected:
    void SetUp() override {
        std::string why;
        fault = lt::test::FaultyHive::Prepare(GetParam(), &why);
        if (!fault) GTEST_SKIP() << why;
        for (const auto& [setting, text] : {std::pair{keys::kUsepass, "0"},
                                            {keys::kFWC, "0"},
                                            {keys::kWE, "1"},
                                            {keys::kWDO, "1.5"}})
            ASSERT_TRUE(SettingsStore::TrySave(setting, text));
        ASSERT_TRUE(fault->Start(&why)) << why;
    }

    std::unique_ptr<lt::test::FaultyHive> fault;
};

TEST_P(OwedWritesTest, KeptUntilTheHiveTakesThemThenWrittenTogether) {
    lt::OwedWrites owed;
    const lt::SettingText freeOffPeak[] = {{keys::kFWC, "1"}, {keys::kWE, "0"}, {keys::kWDO, "0"}};
    EXPECT_FALSE(owed.Write(freeOffPeak));
    EXPECT_FALSE(owed.Write(keys::kUsepass, "1"));
    EXPECT_FALSE(owed.Write(keys::kUsepass, "1"));  // asked again on the next tick
    EXPECT_TRUE(owed.Owes());
    EXPECT_TRUE(owed.Retry.Enabled());
    // The program means what it wrote; the hive still holds what it held, all of it.
    EXPECT_EQ(owed.Get(keys::kUsepass), "1");
    EXPECT_EQ(owed.Get(keys::kWE), "0");
    for (const auto& [setting, text] :
         {std::pair{keys::kUsepass, "0"}, {keys::kFWC, "0"}, {keys::kWE, "1"}, {keys::kWDO, "1.5"}})
        EXPECT_EQ(SettingsStore::Get(setting), text) << setting.key;

    owed.Retry.Fire();  // still failing: still owed
    EXPECT_TRUE(owed.Owes());

    fault->Clear();
    owed.Retry.Fire();
    EXPECT_FALSE(owed.Owes());
    EXPECT_FALSE(owed.Retry.Enabled());
    for (const auto& [setting, text] :
         {std::pair{keys::kUsepass, "1"}, {keys::kFWC, "1"}, {keys::kWE, "0"}, {keys::kWDO, "0"}})
        EXPECT_EQ(SettingsStore::Get(setting), text) << setting.key;
}

TEST_P(OwedWritesTest, TheLatestTextOfASettingWins) {
    lt::OwedWrites owed;
    EXPECT_FALSE(owed.Write(keys::kUsepass, "1"));
    // Changed back to what the hive holds anyway (which may need no write at all): the
    // owed "1" must never turn up later.
    owed.Write(keys::kUsepass, "0");
    EXPECT_EQ(owed.Get(keys::kUsepass), "0");
    fault->Clear();
    owed.Retry.Fire();
    EXPECT_FALSE(owed.Owes());
    EXPECT_EQ(SettingsStore::Get(keys::kUsepass), "0");
}

TEST_P(OwedWritesTest, WhatTheEndCannotStoreIsNamedInTheLog) {
    lt::test::LogCapture log;
    {
        lt::OwedWrites owed;
        EXPECT_FALSE(owed.Write(keys::kUsepass, "1"));
        EXPECT_FALSE(owed.Write(keys::kGocode, "$argon2id$secret-hash"));
    }
    EXPECT_EQ(SettingsStore::Get(keys::kUsepass), "0");
    const QString lost = log.lines().filter("could not be stored").join('\n');
    EXPECT_TRUE(lost.contains("Options/Usepass=\"1\"")) << lost.toStdString();
    EXPECT_TRUE(lost.contains("Options/gocode")) << lost.toStdString();
    EXPECT_FALSE(log.lines().join('\n').contains("secret-hash"));  // never the password
}

TEST_P(OwedWritesTest, TheEndStoresWhatItCanOnceTheFaultHasCleared) {
    {
        lt::OwedWrites owed;
        EXPECT_FALSE(owed.Write(keys::kUsepass, "1"));
        fault->Clear();
    }
    EXPECT_EQ(SettingsStore::Get(keys::kUsepass), "1");
}

TEST_P(OwedWritesTest, TrySaveSaysWhetherTheTextIsStored) {
    EXPECT_FALSE(SettingsStore::TrySave(keys::kWE, "9"));
    EXPECT_EQ(SettingsStore::Get(keys::kWE), "1");
    fault->Clear();
    EXPECT_TRUE(SettingsStore::TrySave(keys::kWE, "9"));
    EXPECT_EQ(SettingsStore::Get(keys::kWE), "9");
}

INSTANTIATE_TEST_SUITE_P(Faults, OwedWritesTest,
                         testing::Values(HiveFault::kHeld, HiveFault::kDiskFull,
                                         HiveFault::kImmutable),
                         [](const auto& info) { return lt::test::FaultName(info.param); });

}  // namespace
