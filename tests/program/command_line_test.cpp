// The program's command line: what it answers without a display, and that it then
// leaves the user's settings alone.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include "tests/program/program.h"
#include "tests/support/test_env.h"

namespace {

// A status of -1 stays when the program does not start, does not finish in time or crashes. No
// case expects -1, so each of these fails the test.
struct Answer {
    int status = -1;
    QString out, err;
};

// Runs linetick with args and no display of any kind, as from a text console.
Answer RunWithoutDisplay(const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removes the names from a copy of the environment, so the test process keeps its own.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QString::fromStdString(lt::test::BuildDir()) + "/linetick", args);
    Answer answer;
    if (!p.waitForStarted(10000)) return answer;
    if (!p.waitForFinished(10000)) {
        p.kill();
        // Waits for the killed process to be gone before the QProcess is destroyed.
        p.waitForFinished();
        return answer;
    }
    answer.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    answer.err = QString::fromLocal8Bit(p.readAllStandardError());
    // An exit code means something only after a normal exit; a crash keeps the -1.
    if (p.exitStatus() == QProcess::NormalExit) answer.status = p.exitCode();
    return answer;
}

struct CommandLineCase {
    const char* label;
    QStringList args;
    int status;
    // The whole of each stream must match (an empty pattern: the stream is empty).
    QString out, err;
};

// The gaps match any text, line breaks included, so descriptions may change while the options must
// keep this order. It must stay defined above kCases, which copies it during initialisation.
const QString kUsage = QStringLiteral(
    "Usage: linetick \\[options\\]\n.*  -h, --help .*"
    "  -v, --version .*"
    "  --history .*");

// Answers go to standard output with status 0, complaints to standard error with status 2, and the
// other stream stays empty. A bad option wins even when --help comes before it.
const CommandLineCase kCases[] = {
    {"help", {"--help"}, 0, kUsage, {}},
    {"short help", {"-h"}, 0, kUsage, {}},
    {"version", {"--version"}, 0, QStringLiteral("linetick " LINETICK_VERSION "\n"), {}},
    {"short version", {"-v"}, 0, QStringLiteral("linetick " LINETICK_VERSION "\n"), {}},
    {"unknown option", {"--bogus"}, 2, {}, "linetick: Unknown option 'bogus'\\.\n" + kUsage},
    {"unknown option after help", {"--help", "--bogus"}, 2, {}, "linetick: [^\n]*'bogus'.*"},
    {"stray argument", {"now"}, 2, {}, "linetick: [^\n]*'now'\\.\n" + kUsage},
    {"history with a stray argument", {"--history", "now"}, 2, {}, "linetick: [^\n]*'now'.*"},
    {"history with a value", {"--history=now"}, 2, {}, "linetick: [^\n]*'--history'.*"},
    {"Qt option without its value", {"-platform"}, 2, {}, "linetick: [^\n]*'-platform'.*"},
};

void PrintTo(const CommandLineCase& c, std::ostream* os) {
    *os << "linetick " << c.args.join(' ').toStdString();
}

class CommandLine : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, AnswersWithoutADisplayAndTouchesNothing) {
    const CommandLineCase& c = GetParam();
    const QString config = QString::fromStdString(lt::test::ConfigHome());
    // With the folder already there, the program could write straight into it, so an empty listing
    // at the end shows that it did not.
    ASSERT_TRUE(QDir().mkpath(config));

    const Answer answer = RunWithoutDisplay(c.args);
    EXPECT_EQ(answer.status, c.status) << answer.err.toStdString();
    auto matches = [](const QString& pattern, const QString& text) {
        if (pattern.isEmpty()) return text.isEmpty();
        // Anchoring makes the pattern cover the whole stream, so extra output before or after it
        // fails. The dot also matches line breaks, which the usage text needs; patterns that must
        // stay on one line use [^\n] instead.
        const QRegularExpression whole(QRegularExpression::anchoredPattern(pattern),
                                       QRegularExpression::DotMatchesEverythingOption);
        return whole.match(text).hasMatch();
    };
    EXPECT_TRUE(matches(c.out, answer.out)) << "standard output:\n" << answer.out.toStdString();
    EXPECT_TRUE(matches(c.err, answer.err)) << "standard error:\n" << answer.err.toStdString();
    // No hive, no autostart entry: nothing at all.
    EXPECT_EQ(QDir(config).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());
}

INSTANTIATE_TEST_SUITE_P(Options, CommandLine, testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (const char c : std::string(info.param.label))
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    // Test names cannot hold spaces, so "short help" becomes "shorthelp". Labels must still differ
    // after this.
    return name;
});

// A bare name in the first list unsets that variable for the program; the second list holds its
// arguments.
TEST(CommandLineQtOptions, ReachQt) {
    // With no display and no platform in the environment, only the option can make it start.
    lt::test::Program program({"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"},
                              {"-platform", "offscreen", "-style", "Fusion"});
    EXPECT_TRUE(program.waitForLog("first window shown", 15000)) << program.log().toStdString();
    // A result of -1 from a wait of 0 ms means the program is still running, so it did not show
    // its window and then quit.
    EXPECT_EQ(program.waitForExit(0), -1) << "the program ended: " << program.log().toStdString();
}

}  // namespace
