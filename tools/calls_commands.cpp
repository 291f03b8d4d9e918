// linetick-calls' options, its listings and its messages.
#include "tools/calls_commands.h"

#include <QString>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string_view>

#include "history/billing_month.h"
#include "history/call_export.h"
#include "platform/hive_reader.h"
#include "settings/history_settings.h"

namespace lt::callstool {
namespace {

using history::Call;
using history::Ending;
using history::Month;

// Turns a command line into a listing, an export or a monthly summary of the kept calls. Run
// answers help and version requests first, has Parse fill an Options, then opens the hive and
// reads the billing day, which it needs to tell which month is the current one. The summary path
// asks for figures by month; the other path fetches the calls once and hands them to one of three
// writers. Results are fetched before any of them is written, so a failed read leaves out empty.
constexpr std::string_view kVersion = LINETICK_VERSION;

enum class Format { List, Csv, Json };

struct Options {
    // Empty means the current month, which Run can only work out once it knows the billing day.
    std::optional<Month> month;
    bool all = false;
    bool summary = false;
    Format format = Format::List;
};

// A failure that ends the command with its one line.
struct Failure {
    std::string message;
};

Failure Syntax(const std::string& what) {
    return {what + "; see \"linetick-calls --help\""};
}

// Accepts the options in any order and returns the first failure found. On failure o may be partly
// filled, so the caller must not use it.
std::optional<Failure> Parse(const std::vector<std::string>& args, Options* o) {
    // Kept apart from o->format, whose default List cannot tell "not given" from a choice. It also
    // refuses the same format given twice.
    bool formatGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--month") {
            // Refuses a second --month and one at the end of the line; the bounds test must come
            // before the ++i below. Whatever follows is taken as the month, even another option.
            if (o->month || i + 1 >= args.size()) return Syntax("--month takes one YYYY-MM");
            o->month = history::MonthNamed(args[++i]);
            if (!o->month) return Syntax("not a month: \"" + args[i] + "\" (YYYY-MM)");
        } else if (a == "--all") {
            o->all = true;
        } else if (a == "--summary") {
            o->summary = true;
        } else if (a == "--csv" || a == "--json") {
            if (formatGiven) return Syntax("only one of --csv and --json");
            formatGiven = true;
            o->format = a == "--csv" ? Format::Csv : Format::Json;
        } else {
            return Syntax("unknown option \"" + a + "\"");
        }
    }
    // Conflicts are checked after the loop, since either option may come first.
    if (o->all && o->month) return Syntax("--all and --month do not go together");
    if (o->summary && (o->all || o->month || formatGiven)) return Syntax("--summary goes alone");
    return std::nullopt;
}

// The sign is written separately because whole pounds lose it: -5 / 100 is 0, yet -5 must give
// "-0.05". Likewise -1234 gives "-12.34".
std::string Pounds(std::int64_t pence) {
    const std::int64_t whole = pence < 0 ? -pence : pence;
    char text[48];
    std::snprintf(text, sizeof text, "%s%lld.%02lld", pence < 0 ? "-" : "",
                  static_cast<long long>(whole / 100), static_cast<long long>(whole % 100));
    return text;
}

std::string Date(const history::LocalDateTime& t) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year, t.month, t.day);
    return text;
}

std::string TimeOfDay(const history::LocalDateTime& t) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return text;
}

// Hours are not wrapped at a day: 3725 gives "1:02:05" and 90000 gives "25:00:00".
std::string Duration(std::int64_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

std::string Counted(std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A line per call, its start in the local time it was recorded in, then the totals.
void List(std::ostream& out, const std::vector<Call>& calls, const std::string& title) {
    out << title << "\n";
    char line[160];
    // The column widths here must match those of both row formats below, or the columns drift
    // apart.
    std::snprintf(line, sizeof line, "%-10s  %-8s  %8s  %-16s  %8s  %s\n", "Date", "Start",
                  "Duration", "Call type", "Pence", "Added");
    out << line;
    for (const Call& c : calls) {
        const history::LocalDateTime start = history::DateTimeOf(c.startUtc + c.startOffset);
        // A clearing has no duration or cost, so those columns are filled with empty texts that
        // keep the width, and the amount goes in the last one.
        if (c.ending == Ending::Clear) {
            std::snprintf(line, sizeof line, "%-10s  %-8s  %8s  %-16s  %8s  cleared %lld p\n",
                          Date(start).c_str(), TimeOfDay(start).c_str(), "", "CLEAR", "",
                          static_cast<long long>(c.clearedPence));
        } else {
            // Only a Closed call shows an amount here; any other ending that reaches this branch
            // gets the note instead.
            const std::string addedText = c.ending == Ending::Closed ? std::to_string(c.addedPence)
                                                                     : "not added (program ended)";
            std::snprintf(line, sizeof line, "%-10s  %-8s  %8s  %-16s  %8s  %s\n",
                          Date(start).c_str(), TimeOfDay(start).c_str(),
                          Duration(c.seconds).c_str(), c.callType.c_str(),
                          history::PlainNumber(c.cost).c_str(), addedText.c_str());
        }
        out << line;
    }
    const history::Totals totals = history::TotalsOf(calls);
    out << Counted(totals.calls, "call", "calls") << ", " << totals.addedPence << " p ("
        << Pounds(totals.addedPence) << " pounds) added to the bill";
    // The parts about calls not added and clearings appear only when there are some, while the
    // count of calls is printed even as "0 calls".
    if (totals.notAdded > 0)
        out << "; " << Counted(totals.notAdded, "call", "calls") << " not added ("
            << totals.notAddedPence << " p)";
    if (totals.clears > 0) out << "; " << Counted(totals.clears, "clearing", "clearings");
    out << "\n";
}

void Summary(std::ostream& out, const std::vector<history::MonthFigures>& months) {
    char line[128];
    std::snprintf(line, sizeof line, "%-7s  %6s  %8s  %9s  %9s\n", "Month", "Calls", "Pence",
                  "Pounds", "Not added");
    out << line;
    for (const history::MonthFigures& m : months) {
        // calls and notAdded go to %d uncast, so they must stay int; a wider type needs a cast and
        // format as addedPence has.
        std::snprintf(line, sizeof line, "%-7s  %6d  %8lld  %9s  %9d\n",
                      history::MonthText(m.month).c_str(), m.totals.calls,
                      static_cast<long long>(m.totals.addedPence),
                      Pounds(m.totals.addedPence).c_str(), m.totals.notAdded);
        out << line;
    }
}

// span.to is the first second after the span, so one second is taken off to name the last day
// included: if it is midnight at the start of the 5th, the title says the 4th.
std::string SpanText(Month month, int billingDay) {
    const history::LocalSpan span = history::SpanOf(month, billingDay);
    return "Calls of " + history::MonthText(month) + ", from " +
           Date(history::DateTimeOf(span.from)) + " to " + Date(history::DateTimeOf(span.to - 1)) +
           " (billing day " + std::to_string(billingDay) + ")";
}

}  // namespace

// The 12 months named here are also a literal in Run's call of FiguresOf; change both together.
std::string Usage() {
    return "Usage:\n"
           "  linetick-calls [--month YYYY-MM] [--csv | --json]\n"
           "  linetick-calls --all [--csv | --json]\n"
           "  linetick-calls --summary\n"
           "  linetick-calls --help | --version\n"
           "\n"
           "Lists the calls Linetick kept in its call history, with their totals: those of\n"
           "this month when no month is given. A month starts on the billing day\n"
           "(HKCU\\Software\\Linetick\\History, value BillingDay, 1 unless set).\n"
           "\n"
           "  --month YYYY-MM  the calls of that month\n"
           "  --all            every call kept\n"
           "  --csv            as CSV (RFC 4180) with a header row\n"
           "  --json           one JSON object per call, a line each\n"
           "  --summary        one line per month for the last 12 months\n"
           "  --help, -h       this text\n"
           "  --version        the name and version\n"
           "\n"
           "The hive is only read, never changed.\n";
}

int Run(const std::vector<std::string>& args, const std::string& hivePath, std::int64_t nowUtc,
        int nowOffset, std::ostream& out, std::ostream& err) {
    // Looks at every argument before parsing, so help wins even beside a wrong or incomplete
    // option.
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            out << Usage();
            return 0;
        }
    }
    // Counts only on its own; next to other arguments, Parse refuses it as an unknown option.
    if (args.size() == 1 && args[0] == "--version") {
        out << "linetick-calls " << kVersion << "\n";
        return 0;
    }
    Options o;
    if (const std::optional<Failure> f = Parse(args, &o)) {
        err << "linetick-calls: " << f->message << "\n";
        return 1;
    }

    const HiveReader hive(hivePath);
    if (hive.Status() != HiveReader::Problem::None) {
        err << "linetick-calls: " << hive.Why() << "\n";
        return 1;
    }
    // A missing value is passed on as an empty text, which leaves the default to BillingDayOf.
    const int billingDay = HistorySettings::BillingDayOf(QString::fromStdString(
        hive.Text(history_keys::kKey, history_keys::kBillingDay.name).value_or("")));
    // Uses local time: at 23:30 UTC with an offset of 3600 it is already 00:30 the next day, which
    // may belong to the next billing month.
    const Month month = o.month ? *o.month : history::MonthOf(nowUtc + nowOffset, billingDay);
    const history::CallStore store = hive.Calls();

    if (o.summary) {
        std::vector<history::MonthFigures> months;
        // Parse lets --summary stand only alone, so month is the current one here.
        if (history::FiguresOf(store, month, 12, billingDay, &months) != ERROR_SUCCESS) {
            err << "linetick-calls: cannot read the calls of the hive " << hivePath << "\n";
            return 1;
        }
        Summary(out, months);
        return 0;
    }
    std::vector<Call> calls;
    const LONG status =
        o.all ? store.All(&calls) : store.EndingIn(history::SpanOf(month, billingDay), &calls);
    if (status != ERROR_SUCCESS) {
        err << "linetick-calls: cannot read the calls of the hive " << hivePath << "\n";
        return 1;
    }
    switch (o.format) {
        case Format::Csv:
            // The header is written even when there are no calls, whereas JSON output is then
            // empty.
            out << history::CsvHeader();
            for (const Call& c : calls) out << history::CsvRow(c);
            break;
        case Format::Json:
            for (const Call& c : calls) out << history::JsonObject(c) << "\n";
            break;
        case Format::List:
            List(out, calls, o.all ? "Every call kept" : SpanText(month, billingDay));
            break;
    }
    return 0;
}

}  // namespace lt::callstool
