// The session add when the stored total cannot be read, or the hive cannot take the add:
// an unreadable total is kept before it is replaced, and a session never added by the
// end of the program is named in the log.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "meter/main_window.h"
#include "settings/reg1.h"
#include "settings/settings_store.h"
#include "tests/support/hive_faults.h"
#include "tests/support/log_capture.h"
#include "tests/support/meter_fixture.h"
#include "tests/support/seed.h"

namespace {

using lt::SettingsStore;
using lt::test::HiveFault;
using lt::test::LogCapture;
namespace keys = lt::keys;
using Stored = SettingsStore::Stored;

// Calls at the weekday peak rate, 4 p a minute.
class OwedSessionsTest : public lt::test::MeterFixture {};

TEST_F(OwedSessionsTest, AnUnreadableTotalIsKeptBeforeTheFirstAddReplacesIt) {
    const struct {
        const char* label;
        std::optional<Stored> total;  // nothing: missing
        const char* after;            // after one call of 4 p
        bool kept;
    } cases[] = {
        {"a thousands separator", Stored{REG_SZ, "1 234"}, "4", true},
        {"a stray letter", Stored{REG_SZ, "12x"}, "4", true},
        {"a binary value", Stored{REG_BINARY, std::string("\x31\x32\x00\xff", 4)}, "4", true},
        {"a number", Stored{REG_SZ, "120"}, "124", false},
        {"a number of type DWORD", Stored{REG_DWORD, std::string("\x78\x00\x00\x00", 4)}, "124",
         false},
        {"an empty text", Stored{REG_SZ, ""}, "4", false},
        {"missing", std::nullopt, "4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        lt::test::SeedNormalStart({{keys::kShowCost, "0"}});
        for (const char* name : {"Total", "TotalUnreadable"})
            Reg1::RemoveValue(HKEY_CURRENT_USER, SettingsStore::SectionKey("Costs"), name);
        if (c.total) {
            ASSERT_TRUE(SettingsStore::TrySaveStored(keys::kTotal, *c.total));
        }
        Form1& f = Start();
        LogCapture log;
        MakeCall(f, 60);
        EXPECT_EQ(SettingsStore::Get(keys::kTotal), c.after);
        const std::optional<Stored> kept = SettingsStore::GetStored(keys::kTotalUnreadable);
        EXPECT_EQ(kept.has_value(), c.kept);
        if (kept && c.total) {
            EXPECT_EQ(kept->type, c.total->type);
            EXPECT_EQ(kept->bytes, c.total->bytes);
        }
        EXPECT_EQ(!log.lines().filter("kept as Costs/TotalUnreadable").isEmpty(), c.kept);

        // Only the first add finds it unreadable: later ones leave the kept text alone.
        MakeCall(f, 60);
        EXPECT_EQ(SettingsStore::GetStored(keys::kTotalUnreadable).has_value(), c.kept);
        if (kept) {
            EXPECT_EQ(SettingsStore::GetStored(keys::kTotalUnreadable)->bytes, kept->bytes);
        }
        owner.UnloadAll();
    }
}

class OwedAtTheEnd : public OwedSessionsTest, public testing::WithParamInterface<HiveFault> {
  protected:
    void SetUp() override {
        std::string why;
        fault = lt::test::FaultyHive::Prepare(GetParam(), &why);
        if (!fault) GTEST_SKIP() << why;
        lt::test::SeedNormalStart({{keys::kTotal, "100"}, {keys::kShowCost, "0"}});
    }
    std::unique_ptr<lt::test::FaultyHive> fault;
};

TEST_P(OwedAtTheEnd, ASessionTheEndCannotStoreIsNamedInTheLog) {
    Form1& f = Start();
    std::string why;
    ASSERT_TRUE(fault->Start(&why)) << why;
    MakeCall(f, 75);  // 5 p
    MakeCall(f, 30);  // 2 p
    EXPECT_TRUE(f.owedSessions.Owes());
    EXPECT_EQ(f.owedSessions.OwedPence(), "7");
    LogCapture log;
    owner.UnloadAll();  // the end of the program, the fault still there
    const QString lost = log.lines().filter("could not add").join('\n');
    EXPECT_TRUE(lost.contains("7 p")) << log.lines().join('\n').toStdString();
    fault->Clear();
    EXPECT_EQ(SettingsStore::Get(keys::kTotal), "100");
}

TEST_P(OwedAtTheEnd, TheEndAddsWhatIsOwedOnceTheFaultHasCleared) {
    Form1& f = Start();
    std::string why;
    ASSERT_TRUE(fault->Start(&why)) << why;
    MakeCall(f, 75);
    EXPECT_EQ(SettingsStore::Get(keys::kTotal), "100");
    fault->Clear();
    owner.UnloadAll();
    EXPECT_EQ(SettingsStore::Get(keys::kTotal), "105");
}

INSTANTIATE_TEST_SUITE_P(Faults, OwedAtTheEnd,
                         testing::Values(HiveFault::kHeld, HiveFault::kDiskFull,
                                         HiveFault::kImmutable),
                         [](const auto& info) { return lt::test::FaultName(info.param); });

}  // namespace
