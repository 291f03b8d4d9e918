// The call history as CSV and JSON: quoting as RFC 4180 asks, ISO 8601 times, and a full
// stop in every number under a German locale as under any other.
#include "history/call_export.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <string>

#include "tests/support/german_locale.h"

namespace {

using lt::history::Call;
using lt::history::CsvField;
using lt::history::CsvHeader;
using lt::history::CsvRow;
using lt::history::Ending;
using lt::history::IsoTime;
using lt::history::JsonObject;
using lt::history::PlainNumber;

constexpr std::int64_t kMonday10 = 1797847200;  // 2026-12-21 10:00:00 UTC

TEST(CallExport, AFieldIsQuotedExactlyWhenItMustBe) {
    // A comma, a double quote, a line feed or a carriage return, even alone, calls for quotes;
    // blanks, single quotes and an empty text do not. Quotes inside are doubled, so a field of one
    // quote becomes four.
    const struct {
        const char* text;
        const char* field;
    } cases[] = {
        {"WeekDay-Peak", "WeekDay-Peak"},
        {"", ""},
        {" blanks stay ", " blanks stay "},
        {"1,5", "\"1,5\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {"'single'", "'single'"},
    };
    for (const auto& c : cases) EXPECT_EQ(CsvField(c.text), c.field) << c.text;
}

TEST(CallExport, TimesAreIso8601WithTheOffsetOfTheirMoment) {
    // The offset is added to the moment and then written after it: 10:00 with 5 h 45 min gives
    // 15:45:00+05:45. For -09:30, C++ division leaves both the hours and the minutes negative, so
    // the sign has to be written once for the two. The moment before 1970 needs its day rounded
    // down: -14182940 is 165 days back plus 73060 seconds, which is 20:17:40 on 20 July.
    const struct {
        std::int64_t utc;
        int offset;
        const char* text;
    } cases[] = {
        {kMonday10, 0, "2026-12-21T10:00:00+00:00"},
        {kMonday10, 3600, "2026-12-21T11:00:00+01:00"},
        {kMonday10, -5 * 3600, "2026-12-21T05:00:00-05:00"},
        {kMonday10, 5 * 3600 + 45 * 60, "2026-12-21T15:45:00+05:45"},
        {kMonday10, -(9 * 3600 + 30 * 60), "2026-12-21T00:30:00-09:30"},
        {kMonday10 - 10 * 3600 - 1, 0, "2026-12-20T23:59:59+00:00"},
        {-14182940, 0, "1969-07-20T20:17:40+00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(IsoTime(c.utc, c.offset), c.text);
}

// A call of every kind, with every field that can hold something odd.
Call Weekday() {
    Call c;
    c.ending = Ending::Closed;
    c.startUtc = kMonday10;
    c.endUtc = kMonday10 + 75;
    c.seconds = 75;
    // 75 seconds are 1.25 minutes, which at 4 pence a minute cost 5. The discount is left unset
    // and so must come out as an empty column.
    c.minutes = 1.25;
    c.callType = "WeekDay-Peak";
    c.rate = "4";
    c.cost = 5;
    c.addedPence = 5;
    return c;
}

Call Weekend() {
    // Over the change to summer time, counted partly by hand, with the discount on.
    Call c;
    c.ending = Ending::Closed;
    c.startUtc = 1806195000;  // 2027-03-28 00:50 GMT
    // Each end has its own offset: the local times lie 80 minutes apart, but only 1200 seconds
    // passed. Writing both ends with one offset would break the expected row.
    c.startOffset = 0;
    c.endUtc = 1806196200;  // 02:10 BST
    c.endOffset = 3600;
    c.seconds = 1200;
    c.minutes = 20;
    c.callType = "Weekend-Off-Peak";
    c.rate = "1.5";
    c.discount = "10";
    c.cost = 0.91666666666667;
    // Differs from the cost on purpose of the check: a row that worked it out by rounding 0.9167
    // would show 1, not the 0 given here.
    c.addedPence = 0;
    c.byHand = true;
    return c;
}

Call Ended() {
    Call c = Weekday();
    c.ending = Ending::ProgramEnded;
    // The ends copied from Weekday stay 75 seconds apart, so the expected 61 shows that the
    // seconds come from this field and not from the two times.
    c.seconds = 61;
    c.minutes = 1.01666666666667;
    c.rate = "a,b \"c\"";  // a rate text that never parsed
    c.cost = 0;
    c.addedPence = 0;
    return c;
}

Call Cleared() {
    Call c;
    c.ending = Ending::Clear;
    c.startUtc = c.endUtc = kMonday10 + 600;
    // The other figures keep their defaults. The export has to go by the ending and leave their
    // columns empty, or a CLEAR row would show figures and a by_hand of false that mean nothing.
    c.clearedPence = 1234;
    return c;
}

TEST(CallExport, CsvUnderAGermanLocaleKeepsItsFullStopsAndQuotes) {
    const lt::test::GermanLocale german;
    // The test goes on when the C library has no German locale, since Qt's locale alone can still
    // put a comma into a number. The trace below tells which separator the C library used when a
    // row fails.
    if (!german.CLibrary()) std::printf("only Qt's locale is German: %s\n", german.Why().c_str());
    char decimal[16];
    std::snprintf(decimal, sizeof decimal, "%.1f", 1.5);
    SCOPED_TRACE(std::string("the C library writes 1.5 as ") + decimal);

    EXPECT_EQ(CsvHeader(),
              "ending,start,end,seconds,minutes,call_type,rate,discount_percent,cost_pence,"
              "added_pence,by_hand,cleared_pence\r\n");
    const struct {
        Call call;
        const char* row;
    } cases[] = {
        {Weekday(),
         "closed,2026-12-21T10:00:00+00:00,2026-12-21T10:01:15+00:00,75,1.25,WeekDay-Peak,4,,5,5,"
         "false,\r\n"},
        {Weekend(),
         "closed,2027-03-28T00:50:00+00:00,2027-03-28T02:10:00+01:00,1200,20,Weekend-Off-Peak,"
         "1.5,10,0.91666666666667,0,true,\r\n"},
        {Ended(),
         "program ended,2026-12-21T10:00:00+00:00,2026-12-21T10:01:15+00:00,61,"
         "1.01666666666667,WeekDay-Peak,\"a,b \"\"c\"\"\",,0,0,false,\r\n"},
        {Cleared(), "CLEAR,2026-12-21T10:10:00+00:00,2026-12-21T10:10:00+00:00,,,,,,,,,1234\r\n"},
    };
    // A decimal comma would do more than look wrong: 1.25 written as 1,25 would add a column and
    // shift the rest of the row against the header's twelve.
    for (const auto& c : cases) EXPECT_EQ(CsvRow(c.call), c.row);
}

TEST(CallExport, JsonIsOneObjectALineWithNullsWhereAColumnMeansNothing) {
    const lt::test::GermanLocale german;
    // The rate and the discount are strings, kept as typed, while the cost and the minutes are
    // numbers. The object has no line end of its own.
    EXPECT_EQ(JsonObject(Weekend()),
              "{\"ending\":\"closed\",\"start\":\"2027-03-28T00:50:00+00:00\","
              "\"end\":\"2027-03-28T02:10:00+01:00\",\"seconds\":1200,\"minutes\":20,"
              "\"call_type\":\"Weekend-Off-Peak\",\"rate\":\"1.5\",\"discount_percent\":\"10\","
              "\"cost_pence\":0.91666666666667,\"added_pence\":0,\"by_hand\":true,"
              "\"cleared_pence\":null}");
    EXPECT_EQ(JsonObject(Cleared()),
              "{\"ending\":\"CLEAR\",\"start\":\"2026-12-21T10:10:00+00:00\","
              "\"end\":\"2026-12-21T10:10:00+00:00\",\"seconds\":null,\"minutes\":null,"
              "\"call_type\":null,\"rate\":null,\"discount_percent\":null,\"cost_pence\":null,"
              "\"added_pence\":null,\"by_hand\":null,\"cleared_pence\":1234}");

    // Texts a JSON reader takes back as they were, even bytes that are no UTF-8.
    Call odd = Ended();
    // The blanks after \x01 and \xA9 are needed: a hex escape takes in each hex digit that
    // follows, and "caf" and "bad" begin with such digits. The byte FF can't occur in UTF-8, so it
    // must come back as U+FFFD, the bytes EF BF BD.
    odd.callType = "tab\there \"quoted\" back\\slash \x01 caf\xC3\xA9 bad\xFF";
    odd.rate = "line\nend";
    QJsonParseError error{};
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromStdString(JsonObject(odd)), &error);
    // Stops here on a parse error, because the document would then be empty and the checks below
    // would fail without showing why.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << JsonObject(odd);
    EXPECT_EQ(
        doc.object().value("call_type").toString(),
        QString::fromUtf8("tab\there \"quoted\" back\\slash \x01 caf\xC3\xA9 bad\xEF\xBF\xBD"));
    EXPECT_EQ(doc.object().value("rate").toString(), "line\nend");
    EXPECT_EQ(doc.object().value("minutes").toDouble(), 1.01666666666667);
}

TEST(CallExport, NumbersKeepFifteenDigitsAndAFullStop) {
    const lt::test::GermanLocale german;
    // These are the values where a plain conversion goes astray: minus zero must lose its sign,
    // 1234567 must not turn to an exponent as it would with six digits, and 0.9 must not show the
    // binary remainder that 17 digits bring out. 1e20 has more than 15 digits before the point, so
    // it does take an exponent.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {0.9, "0.9"},
        {1.5, "1.5"},
        {1234567, "1234567"},
        {0.91666666666667, "0.91666666666667"},
        {1.01666666666667, "1.01666666666667"},
        {1.0 / 3, "0.333333333333333"},
        {1e20, "1e+20"},
    };
    for (const auto& c : cases) EXPECT_EQ(PlainNumber(c.value), c.text);
}

}  // namespace
