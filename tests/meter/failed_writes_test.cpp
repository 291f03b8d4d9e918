// Every writer of money and settings against real faults of the hive: while the fault
// lasts nothing is half-applied, and once it clears the stored values are those of a
// run without the fault, with every session in the total once.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>

#include "dialogs/form2.h"
#include "dialogs/pass_prompts.h"
#include "dialogs/passcontrol.h"
#include "dialogs/password.h"
#include "meter/main_window.h"
#include "platform/controls.h"
#include "platform/instances.h"
#include "settings/owed_writes.h"
#include "settings/settings_store.h"
#include "tests/support/hive_faults.h"
#include "tests/support/seed.h"
#include "tests/support/test_env.h"

namespace {

using lt::SettingsStore;
using lt::test::FaultyHive;
using lt::test::HiveFault;
namespace keys = lt::keys;

using Values = std::map<std::string, std::string>;

Values Read(std::initializer_list<lt::Setting> settings) {
    Values values;
    for (const lt::Setting& s : settings) {
        const auto stored = SettingsStore::GetStored(s);
        values[std::string(s.section) + "/" + std::string(s.key)] =
            stored ? SettingsStore::Get(s).toStdString() : "(missing)";
    }
    return values;
}

void ProcessEvents() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One run of a writer: its own window owner, its own windows. The fault, when there is
// one, is made before the writer writes and cleared before the retries.
class WriterRun {
  public:
    explicit WriterRun(FaultyHive* fault) : fault_(fault) {
        owner.seams.msgBox = [](const QString&) {};
        owner.seams.now = [] { return lt::LocalTime{2026, 12, 21, 2, 10, 0, 0}; };  // Monday
        owner.seams.endProgram = [](int) {};
        lt::test::SeedNormalStart({{keys::kTotal, "100"}});
    }
    ~WriterRun() { owner.UnloadAll(); }

    void FaultBegins() {
        std::string why;
        if (fault_) {
            ASSERT_TRUE(fault_->Start(&why)) << why;
        }
    }
    void FaultEnds() {
        if (fault_) fault_->Clear();
    }
    bool Faulty() const { return fault_ != nullptr; }

    lt::Instances owner;

  private:
    FaultyHive* fault_;
};

// Two calls dropped while the fault lasts: 75 s and 30 s at 4 p a minute.
Values SessionAdd(WriterRun& run) {
    Form1& f = run.owner.Get<Form1>();
    bool lineUp = false;
    f.connectionCheck = [&] { return lineUp; };
    const auto call = [&](int seconds) {
        lineUp = true;
        f.Timer2.Fire();
        for (int i = 0; i < seconds; ++i) f.Timer1.Fire();
        lineUp = false;
        f.Timer2.Fire();
        ProcessEvents();
    };
    run.FaultBegins();
    call(75);
    call(30);
    if (run.Faulty()) {
        EXPECT_EQ(SettingsStore::Get(keys::kTotal), "100");
        EXPECT_EQ(f.owedSessions.OwedPence(), "7");
    }
    run.FaultEnds();
    f.owedSessions.Retry.Fire();
    f.owedSessions.Retry.Fire();  // nothing owed any more: nothing added twice
    f.Timer2.Fire();
    EXPECT_FALSE(f.owedSessions.Owes());
    EXPECT_EQ(f.Label19->text(), SettingsStore::Get(keys::kTotal));
    return Read({keys::kTotal, keys::kTotalUnreadable});
}

// "Do you want to use passwords?" ticked, a password typed, "Exit".
Values Usepass(WriterRun& run) {
    Passcontrol& p = run.owner.Open<Passcontrol>();
    p.Timer1.Fire();
    run.FaultBegins();
    lt::SetCheckValue(p.Check1, 1);
    p.Timer1.Fire();
    p.Timer1.Fire();
    p.Text1->setText("sesame");
    p.Command1_Click();
    ProcessEvents();
    EXPECT_EQ(run.owner.Find<Passcontrol>(), nullptr);
    if (run.Faulty()) {
        EXPECT_EQ(SettingsStore::Get(keys::kUsepass), "0");
        EXPECT_TRUE(run.owner.Keep<lt::OwedWrites>().Owes());
    }
    run.FaultEnds();
    run.owner.Keep<lt::OwedWrites>().Retry.Fire();

    Values values = Read({keys::kUsepass});
    values["the password is sesame"] = lt::PasswordMatches("sesame") ? "yes" : "no";
    // "CLEAR" asks for it rather than clearing the bill.
    run.owner.Get<Form1>().Label24_Click();
    values["CLEAR asks"] = run.owner.Find<Pass3>() ? "yes" : "no";
    values.merge(Read({keys::kTotal}));
    return values;
}

// The off-peak and weekend free option ticked, then "Save and Exit".
Values FreeCalls(WriterRun& run) {
    Form2& w = run.owner.Open<Form2>();
    w.Timer1.Fire();
    run.FaultBegins();
    const Values before = Read({keys::kFWC, keys::kWE, keys::kWDO, keys::kWEOld, keys::kWDOOld});
    lt::SetCheckValue(w.Check1, 1);
    w.Timer1.Fire();
    w.Timer1.Fire();
    if (run.Faulty()) {
        EXPECT_EQ(Read({keys::kFWC, keys::kWE, keys::kWDO, keys::kWEOld, keys::kWDOOld}), before)
            << "half-applied while the fault lasts";
    }
    w.Command1_Click();
    ProcessEvents();
    EXPECT_EQ(run.owner.Find<Form2>(), nullptr);
    if (run.Faulty()) {
        EXPECT_TRUE(run.owner.Keep<lt::OwedWrites>().Owes());
    }
    if (run.Faulty()) {
        EXPECT_EQ(Read({keys::kFWC, keys::kWE, keys::kWDO, keys::kWEOld, keys::kWDOOld}), before)
            << "half-applied once the window has closed";
    }
    run.FaultEnds();
    run.owner.Keep<lt::OwedWrites>().Retry.Fire();
    return Read({keys::kFWC, keys::kAFC, keys::kWE, keys::kWDP, keys::kWDO, keys::kWEOld,
                 keys::kWDPOld, keys::kWDOOld, keys::kShowCost, keys::kOverride, keys::kPercent,
                 keys::kPercentDis});
}

struct Writer {
    const char* name;
    Values (*run)(WriterRun&);
};

void PrintTo(const Writer& writer, std::ostream* os) {
    *os << writer.name;
}

const Writer kWriters[] = {
    {"SessionAdd", SessionAdd}, {"Usepass", Usepass}, {"FreeCalls", FreeCalls}};

class FailedWrites : public testing::TestWithParam<std::tuple<HiveFault, Writer>> {};

TEST_P(FailedWrites, AfterTheFaultTheStoreIsAsWithoutIt) {
    const auto& [kind, writer] = GetParam();
    std::string why;
    // Made first: the full disk puts the hive's folder on a file system of its own.
    const std::unique_ptr<FaultyHive> fault = FaultyHive::Prepare(kind, &why);
    if (!fault) GTEST_SKIP() << why;

    // The same writer on a hive of its own, without the fault.
    const std::string home = lt::test::ConfigHome();
    setenv("XDG_CONFIG_HOME", (home + "/without-the-fault").c_str(), 1);
    Values expected;
    {
        WriterRun plain(nullptr);
        expected = writer.run(plain);
    }
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);

    Values got;
    {
        WriterRun faulty(fault.get());
        got = writer.run(faulty);
    }
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(FaultsAndWriters, FailedWrites,
                         testing::Combine(testing::Values(HiveFault::kHeld, HiveFault::kDiskFull,
                                                          HiveFault::kImmutable),
                                          testing::ValuesIn(kWriters)),
                         [](const auto& info) {
                             return std::string(lt::test::FaultName(std::get<0>(info.param))) +
                                    "_" + std::get<1>(info.param).name;
                         });

}  // namespace
