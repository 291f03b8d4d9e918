// The parental password: the stored form, the three prompts and the control window.
#include "dialogs/password.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <memory>
#include <ostream>
#include <string>

#include "dialogs/form2.h"
#include "dialogs/pass_prompts.h"
#include "dialogs/passcontrol.h"
#include "meter/main_window.h"
#include "platform/controls.h"
#include "settings/settings_store.h"
#include "tests/support/hive_watch.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_fixture.h"

namespace {

using lt::SettingsStore;

// Text that is missing from the settings comes back as an empty QString, so callers can test for
// "nothing saved" with isEmpty().
QString Stored(const char* section, const char* key) {
    return SettingsStore::Get(QString::fromLatin1(section), QString::fromLatin1(key));
}
void Store(const char* section, const char* key, const QString& text) {
    SettingsStore::Save(QString::fromLatin1(section), QString::fromLatin1(key), text);
}

// sendEvent delivers synchronously, so the key handling has run by the time this returns, and the
// event can live on the stack. A key press the widget doesn't accept goes on to its parent, which
// is how Enter in a text box or check box reaches the window's default button.
void PressEnter(QWidget* target) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
}

// Lets the real timers run for a while.
void RunEventLoop(int ms) {
    // processEvents returns early when nothing is pending, so the loop keeps calling it until the
    // time is up. ms is therefore a minimum: the last pass may run somewhat past it.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The stored form, without windows.
struct PlainCase {
    const char* stored;
    const char* typed;
    bool matches;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the same namespace
// as PlainCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const PlainCase& c, std::ostream* os) {
    *os << "stored \"" << c.stored << "\", typed \"" << c.typed << '"';
}

class PlainTextPassword : public testing::TestWithParam<PlainCase> {};

TEST_P(PlainTextPassword, ComparesExactlyAsTyped) {
    const PlainCase& c = GetParam();
    // Both texts are decoded as UTF-8 because some cases hold umlauts; as Latin-1 each "ä" would
    // turn into two characters. The stored text is passed in directly, so no case depends on the
    // settings.
    EXPECT_EQ(lt::StoredPasswordMatches(QString::fromUtf8(c.stored), QString::fromUtf8(c.typed)),
              c.matches)
        << "stored \"" << c.stored << "\", typed \"" << c.typed << "\"";
}

// The near misses differ by case, by a space at either end, or by one character too few or too
// many, so trimming, case folding or prefix matching would each fail a case. The last two rows
// mark the border of the hashed form: "$argon2id$broken" has its prefix but is no usable hash, so
// even the identical text is refused, while "$argon2i$v=19$x" lacks the "d" and is compared as
// plain text.
INSTANTIATE_TEST_SUITE_P(
    EarlierVersions, PlainTextPassword,
    testing::Values(PlainCase{"", "", true},  // missing: the empty password
                    PlainCase{"", " ", false}, PlainCase{"", "x", false},
                    PlainCase{"gocode", "gocode", true}, PlainCase{"gocode", "Gocode", false},
                    PlainCase{"gocode", "GOCODE", false}, PlainCase{"gocode", "gocode ", false},
                    PlainCase{"gocode", " gocode", false}, PlainCase{"gocode", "gocod", false},
                    PlainCase{"gocode", "gocodes", false}, PlainCase{"gocode", "", false},
                    PlainCase{"pässwörd", "pässwörd", true},
                    PlainCase{"pässwörd", "passwort", false},
                    // A value that claims the marker is never read as plain text.
                    PlainCase{"$argon2id$broken", "$argon2id$broken", false},
                    PlainCase{"$argon2i$v=19$x", "$argon2i$v=19$x", true}));

using lt::test::LogCapture;

// Windows: the program has started before (no first run), the gate is on.
class PasswordWindows : public lt::test::UiFixture {
  protected:
    // Runs before any window is opened, so each one loads these values. No password is written
    // here: a test that needs one stores it itself, and otherwise the empty entry passes.
    PasswordWindows() {
        Store("Options", "First", "1");
        Store("Options", "Usepass", "1");
        // ActionTaken<Pass3> recognises a cleared bill by this value having changed, so the two
        // must be edited together.
        Store("Costs", "Total", "250");
        Store("Colours", "FC", "0");
        Store("Colours", "FBC", "12632256");
        Store("Colours", "Auto", "0");
    }

    // "Exit" in the control window with the box ticked and text typed.
    void SaveThroughPasscontrol(const QString& text) {
        // The tick comes before the text because the timer handler is what enables Text1 for a
        // ticked box. The ASSERT at the end leaves only this helper, not the calling test.
        Passcontrol& pc = owner.Open<Passcontrol>();
        lt::SetCheckValue(pc.Check1, 1);
        pc.Timer1.Fire();
        pc.Text1->setText(text);
        pc.Command1_Click();
        ProcessEvents();
        ASSERT_EQ(owner.Find<Passcontrol>(), nullptr);
    }

    // "Go!" in Pass2 with the text typed; whether it let the user through.
    bool PassesPass2(const QString& text) {
        // After a wrong entry the prompt is still open, and Open hands back that same instance, so
        // several attempts in a row go through one window.
        Pass2& p = owner.Open<Pass2>();
        p.Text1->setText(text);
        // Messages pile up over the whole test, so only those added after this point are compared.
        // A second wrong attempt must add exactly one more "Wrong!".
        const qsizetype before = messages.size();
        p.Command1_Click();
        ProcessEvents();
        const bool passed = owner.Find<Pass2>() == nullptr;
        // Success leaves Passcontrol open; it is unloaded so that the next attempt or save starts
        // without it. p must not be used here, as the owner has already let go of that window.
        if (passed) {
            owner.Unload<Passcontrol>();
            ProcessEvents();
        } else {
            EXPECT_EQ(messages.mid(before), QStringList{"Wrong!"});
            EXPECT_TRUE(p.Text1->text().isEmpty());
        }
        return passed;
    }
};

TEST_F(PasswordWindows, NoPasswordEverSavedLetsOnlyTheEmptyEntryThrough) {
    ASSERT_TRUE(Stored("Options", "gocode").isEmpty());
    for (const char* wrong : {" ", "x", "password"}) {
        EXPECT_FALSE(PassesPass2(QString::fromLatin1(wrong))) << '"' << wrong << '"';
        ASSERT_NE(owner.Find<Pass2>(), nullptr) << "a wrong password keeps the prompt open";
        EXPECT_EQ(owner.Find<Passcontrol>(), nullptr);
    }
    EXPECT_TRUE(PassesPass2(QString()));
}

TEST_F(PasswordWindows, SavedPasswordIsHashedAndOnlyTheExactTextPasses) {
    // Created before the save, so that log lines from saving as well as from checking are covered
    // by the search at the end.
    LogCapture log;
    SaveThroughPasscontrol(QStringLiteral("secret"));

    const QString stored = Stored("Options", "gocode");
    EXPECT_TRUE(stored.startsWith(QStringLiteral("$argon2id$"))) << stored.toStdString();
    // Looks for the password itself and for its common encodings. Hex is compared without regard
    // to case, since its digits may be written either way; Base64 is compared exactly, since case
    // carries meaning there.
    EXPECT_FALSE(stored.contains(QStringLiteral("secret"), Qt::CaseInsensitive));
    EXPECT_FALSE(stored.contains(QStringLiteral("736563726574"), Qt::CaseInsensitive));  // hex
    EXPECT_FALSE(stored.contains(QStringLiteral("c2VjcmV0")));                           // base64
    EXPECT_EQ(Stored("Options", "Usepass"), "1");

    EXPECT_FALSE(PassesPass2(QStringLiteral("Secret")));
    EXPECT_FALSE(PassesPass2(QStringLiteral("secret ")));
    EXPECT_TRUE(PassesPass2(QStringLiteral("secret")));

    // Leaving off the first letter lets one search catch both "secret" and the wrong attempt
    // "Secret".
    for (const QString& line : LogCapture::lines())
        EXPECT_FALSE(line.contains(QStringLiteral("ecret"))) << line.toStdString();
    for (const QString& m : messages) EXPECT_FALSE(m.contains(QStringLiteral("ecret")));
}

TEST_F(PasswordWindows, AnyTextTypedIsSavedHashedAndPassesOnlyExactly) {
    // These would trip code that parses numbers, limits the length or stops at a NUL. The sixth is
    // three characters long, with the NUL in the middle.
    const QString hostile[] = {QStringLiteral("1,5"),
                               QStringLiteral("-1"),
                               QStringLiteral("1e400"),
                               QStringLiteral("NaN"),
                               QString(10000, QChar('x')),
                               QStringLiteral("a") + QChar(0) + "b",
                               QString::fromUtf8("p\u00e4ss \u20ac \U0001F600")};
    for (const QString& text : hostile) {
        SaveThroughPasscontrol(text);
        const QString stored = Stored("Options", "gocode");
        EXPECT_TRUE(stored.startsWith(QStringLiteral("$argon2id$")));
        EXPECT_EQ(stored.indexOf(QChar(0)), -1);
        // Drops the last UTF-16 unit. For "a", NUL, "b" this types "a", NUL, which would pass if
        // hashing stopped at the NUL; for the 10000 x's it types 9999, which would pass if long
        // input were cut short.
        EXPECT_FALSE(PassesPass2(text.left(text.size() - 1)));
        EXPECT_TRUE(PassesPass2(text)) << text.left(20).toStdString();
    }
}

// Equal passwords must not give equal stored texts, so the two saves are compared as strings. The
// IsHashedPassword check rules out that plain text was stored.
TEST_F(PasswordWindows, EverySaveDrawsAFreshSalt) {
    lt::SavePassword(QStringLiteral("same"));
    const QString first = Stored("Options", "gocode");
    lt::SavePassword(QStringLiteral("same"));
    const QString second = Stored("Options", "gocode");
    EXPECT_TRUE(lt::IsHashedPassword(first));
    EXPECT_NE(first, second);
}

TEST_F(PasswordWindows, PlainTextOfAnEarlierVersionPassesAndIsHashedAtTheNextExit) {
    // Written straight to the settings, because SavePassword would hash it.
    Store("Options", "gocode", "gocode");
    EXPECT_FALSE(PassesPass2(QStringLiteral("Gocode")));
    EXPECT_EQ(Stored("Options", "gocode"), "gocode") << "checking converts nothing";

    // Pass2 opens the control window; the same password typed there and saved.
    Pass2& p = owner.Open<Pass2>();
    // Done by hand instead of with PassesPass2, which would unload the control window this test
    // goes on to use.
    p.Text1->setText(QStringLiteral("gocode"));
    p.Command1_Click();
    ProcessEvents();
    Passcontrol* pc = owner.Find<Passcontrol>();
    ASSERT_NE(pc, nullptr);
    EXPECT_EQ(lt::CheckValue(pc->Check1), 1);
    pc->Text1->setText(QStringLiteral("gocode"));
    pc->Command1_Click();
    ProcessEvents();

    EXPECT_TRUE(Stored("Options", "gocode").startsWith(QStringLiteral("$argon2id$")));
    EXPECT_TRUE(lt::PasswordMatches(QStringLiteral("gocode")));
}

// An empty password that was saved is stored as a hash, unlike one never saved, which reads as
// empty text. Both let the empty entry through.
TEST_F(PasswordWindows, ExitWithAnEmptyBoxTickedStoresTheEmptyPassword) {
    Store("Options", "gocode", "old");
    SaveThroughPasscontrol(QString());
    EXPECT_TRUE(lt::IsHashedPassword(Stored("Options", "gocode")));
    EXPECT_FALSE(lt::PasswordMatches(QStringLiteral("old")));
    EXPECT_TRUE(lt::PasswordMatches(QString()));
}

TEST_F(PasswordWindows, ExitWithTheBoxClearedKeepsThePasswordAndSwitchesTheGateOff) {
    Store("Options", "gocode", "keepme");
    Passcontrol& pc = owner.Open<Passcontrol>();
    ASSERT_EQ(lt::CheckValue(pc.Check1), 1);
    lt::SetCheckValue(pc.Check1, 0);
    // Typed text must be ignored when the box is clear: the old password stays as it was, still in
    // plain form.
    pc.Text1->setText(QStringLiteral("other"));
    pc.Command1_Click();  // before any tick
    ProcessEvents();
    EXPECT_EQ(owner.Find<Passcontrol>(), nullptr);
    EXPECT_EQ(Stored("Options", "gocode"), "keepme");
    EXPECT_EQ(Stored("Options", "Usepass"), "0");
}

TEST_F(PasswordWindows, TickingTheBoxSwitchesTheGateOnAtTheNextTick) {
    Store("Options", "Usepass", "0");
    Passcontrol& pc = owner.Open<Passcontrol>();
    EXPECT_FALSE(pc.Text1->isEnabled());
    // The click alone writes nothing; the setting and the text box follow at the timer's next
    // tick.
    pc.Check1->click();
    EXPECT_EQ(Stored("Options", "Usepass"), "0");
    pc.Timer1.Fire();
    EXPECT_EQ(Stored("Options", "Usepass"), "1");
    EXPECT_TRUE(pc.Text1->isEnabled());
    ASSERT_NE(owner.Find<Passcontrol>(), nullptr);

    // The "CLEAR" label now asks for the password even before "Exit".
    owner.Get<Form1>().Label24_Click();
    EXPECT_NE(owner.Find<Pass3>(), nullptr);
    EXPECT_EQ(Stored("Costs", "Total"), "250");
}

struct UsepassCase {
    const char* stored;  // nullptr: missing
    int box;
};

// Streaming a null char pointer is undefined behaviour, so the missing case needs its own branch.
void PrintTo(const UsepassCase& c, std::ostream* os) {
    if (c.stored)
        *os << '"' << c.stored << '"';
    else
        *os << "missing";
}

class PasscontrolLoad : public PasswordWindows, public testing::WithParamInterface<UsepassCase> {};

TEST_P(PasscontrolLoad, OnlyTheExactTextOneTicksTheBox) {
    const UsepassCase& c = GetParam();
    // The fixture has already stored "1", so the missing case has to overwrite it; merely skipping
    // the store would test "1" again.
    if (c.stored)
        Store("Options", "Usepass", QString::fromLatin1(c.stored));
    else
        lt::SettingsStore::Save("Options", "Usepass", QString());  // reads as missing
    Passcontrol& pc = owner.Open<Passcontrol>();
    EXPECT_EQ(lt::CheckValue(pc.Check1), c.box);
    EXPECT_TRUE(pc.Text1->text().isEmpty());
    // One tick writes the box's state back, so odd text is normalised: "yes" or "01" leaves the
    // box clear and becomes "0".
    pc.Timer1.Fire();
    EXPECT_EQ(pc.Text1->isEnabled(), c.box == 1);
    EXPECT_EQ(Stored("Options", "Usepass"), c.box == 1 ? "1" : "0");
}

// "01" and "1.0" equal one as numbers but not as text, and "2" must not turn into the greyed
// state.
INSTANTIATE_TEST_SUITE_P(Variants, PasscontrolLoad,
                         testing::Values(UsepassCase{"1", 1}, UsepassCase{"0", 0},
                                         UsepassCase{nullptr, 0}, UsepassCase{" 1", 0},
                                         UsepassCase{"1 ", 0}, UsepassCase{"01", 0},
                                         UsepassCase{"yes", 0}, UsepassCase{"2", 0},
                                         UsepassCase{"1.0", 0}));

class PasscontrolIdle : public PasswordWindows, public testing::WithParamInterface<const char*> {};

TEST_P(PasscontrolIdle, AnUntouchedWindowCommitsNothing) {
    Store("Options", "Usepass", QString::fromLatin1(GetParam()));
    Passcontrol& pc = owner.Open<Passcontrol>();
    // Set up after the window has opened, so that the check is about the ticks and not about
    // loading.
    lt::test::HiveWatch watch(lt::test::HiveFile());
    for (int i = 0; i < 20; ++i) pc.Timer1.Fire();
    RunEventLoop(300);  // the real timer's ticks too
    EXPECT_FALSE(watch.Committed());
    EXPECT_EQ(Stored("Options", "Usepass"), GetParam());

    // Touching the box is seen at once.
    pc.Check1->click();
    // Also shows that the watch does notice a commit, without which the earlier EXPECT_FALSE would
    // prove little.
    pc.Timer1.Fire();
    EXPECT_TRUE(watch.Committed());
}

INSTANTIATE_TEST_SUITE_P(BothStates, PasscontrolIdle, testing::Values("0", "1"));

TEST_F(PasswordWindows, PasscontrolClosesOnlyThroughExit) {
    Passcontrol& pc = owner.Open<Passcontrol>();
    // close() returns false when the window refuses the close event.
    EXPECT_FALSE(pc.close());
    EXPECT_TRUE(pc.isVisible());
    EXPECT_FALSE(pc.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(pc.windowTitle(), "Password Control System");
    EXPECT_EQ(pc.Text1->echoMode(), QLineEdit::Password);

    PressEnter(pc.Check1);  // Enter presses "Exit", the default button
    ProcessEvents();
    EXPECT_EQ(owner.Find<Passcontrol>(), nullptr);
}

TEST_F(PasswordWindows, Pass1OnSuccessOpensTheCallChargesWindowAndCloses) {
    Pass1& p = owner.Open<Pass1>();
    p.Command1_Click();  // no password saved: the empty entry passes
    ProcessEvents();
    EXPECT_EQ(owner.Find<Pass1>(), nullptr);
    ASSERT_NE(owner.Find<Form2>(), nullptr);
    EXPECT_TRUE(owner.Find<Form2>()->isVisible());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(PasswordWindows, Pass2OnSuccessClosesThenOpensPasscontrol) {
    Pass2& p = owner.Open<Pass2>();
    p.Command1_Click();
    ProcessEvents();
    EXPECT_EQ(owner.Find<Pass2>(), nullptr);
    ASSERT_NE(owner.Find<Passcontrol>(), nullptr);
    EXPECT_TRUE(owner.Find<Passcontrol>()->isVisible());
}

TEST_F(PasswordWindows, Pass3OnSuccessClearsTheBill) {
    Store("Options", "gocode", "letmein");
    Form1& main = owner.Get<Form1>();
    // Confirms that the main window loaded the seeded total, so the "0" further down is a real
    // change.
    ASSERT_EQ(main.Label19->text(), "250");
    main.Label24_Click();
    Pass3* p = owner.Find<Pass3>();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(messages.isEmpty()) << "the gate only opens the prompt";

    p->Text1->setText(QStringLiteral("letmein"));
    p->Command1_Click();
    ProcessEvents();
    EXPECT_EQ(owner.Find<Pass3>(), nullptr);
    EXPECT_EQ(messages, QStringList{"Cleared!"});
    EXPECT_EQ(main.Label19->text(), "0");
    EXPECT_EQ(main.Label22->text(), "0");
    EXPECT_EQ(Stored("Costs", "Total"), "0");
}

// What each prompt guards, to see that a wrong password leaves it shut.
template <class P>
bool ActionTaken(lt::Instances& owner);
// The primary template has no body, so a prompt added to Prompts without its own specialisation
// fails to link instead of passing unnoticed.
template <>
bool ActionTaken<Pass1>(lt::Instances& owner) {
    return owner.Find<Form2>() != nullptr;
}
template <>
bool ActionTaken<Pass2>(lt::Instances& owner) {
    return owner.Find<Passcontrol>() != nullptr;
}
// Clearing the bill opens no window to look for, so the stored total is compared with the
// fixture's value and the owner goes unused.
template <>
bool ActionTaken<Pass3>(lt::Instances&) {
    return Stored("Costs", "Total") != "250";
}

template <class P>
class Prompt : public PasswordWindows {};
using Prompts = testing::Types<Pass1, Pass2, Pass3>;
TYPED_TEST_SUITE(Prompt, Prompts);

// The fixture is a template, so its members are only found through this->, and its member
// templates need the template keyword.
TYPED_TEST(Prompt, WrongPasswordSaysSoEmptiesTheBoxAndStaysOpen) {
    Store("Options", "gocode", "right");
    TypeParam& p = this->owner.template Open<TypeParam>();
    p.Text1->setText(QStringLiteral("wrong"));
    PressEnter(p.Text1);  // Enter in the box presses "Go!"
    this->ProcessEvents();
    EXPECT_EQ(this->messages, QStringList{"Wrong!"});
    EXPECT_TRUE(p.Text1->text().isEmpty());
    EXPECT_EQ(this->owner.template Find<TypeParam>(), &p);
    EXPECT_TRUE(p.isVisible());
    EXPECT_FALSE(ActionTaken<TypeParam>(this->owner));

    // p is still valid because the wrong entry left the window open. The right password must then
    // make ActionTaken true, which shows that the false before it was not simply a check that
    // can't succeed.
    p.Text1->setText(QStringLiteral("right"));
    p.Command1->click();
    this->ProcessEvents();
    EXPECT_EQ(this->owner.template Find<TypeParam>(), nullptr);
    EXPECT_TRUE(ActionTaken<TypeParam>(this->owner));
}

TYPED_TEST(Prompt, HasNoWayOutButThePassword) {
    TypeParam& p = this->owner.template Open<TypeParam>();
    EXPECT_EQ(p.windowTitle(), "Please Enter Password!");
    EXPECT_EQ(p.Frame1->title(), "Parental Password is Switched On!");
    EXPECT_EQ(p.Label1->text(), "Please enter the password to continue...");
    EXPECT_EQ(p.Command1->text(), "Go!");
    EXPECT_EQ(p.Text1->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(p.windowFlags() & Qt::Tool);  // off the taskbar
    EXPECT_FALSE(p.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(p.close());
    EXPECT_TRUE(p.isVisible());
    EXPECT_EQ(&this->owner.template Open<TypeParam>(), &p) << "one instance, brought forward";
}

}  // namespace
