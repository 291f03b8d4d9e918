/*
 * Checks how numbers become text and come back: Text writes a double with at most fifteen
 * significant digits, Parse reads decimal text or gives nothing, and Int rounds down. Text takes
 * its decimal separator from the default QLocale, while Parse reads a comma or a full stop under
 * either locale tried here. That default belongs to the whole process, so a test that switches it
 * has to put it back, or the tests after it would see the wrong separator. The first tests set no
 * locale and expect a full stop.
 */
#include "settings/number_text.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace {

struct TextCase {
    double value;
    const char* text;
};

// Leading zeros do not count as digits: 20/60 gets fifteen 3s after the point, while 61/60 spends
// one digit on the 1 and has fourteen decimals. Trailing zeros go, minus zero loses its sign, and
// the exponent form is expected at 1e15 and at 1e-5.
TEST(NumberText, TextWritesFifteenSignificantDigitsWithoutNoise) {
    const TextCase cases[] = {
        {20.0 / 60, "0.333333333333333"},
        {61.0 / 60, "1.01666666666667"},
        {55.0 / 60, "0.916666666666667"},
        {1.5, "1.5"},
        {15.0 / 60, "0.25"},
        {0, "0"},
        {-0.0, "0"},
        {4, "4"},
        {120, "120"},
        {12345, "12345"},
        {-3, "-3"},
        {-0.9, "-0.9"},
        {0.01, "0.01"},
        {1e15, "1e+15"},
        {1e-5, "1e-05"},
    };
    for (const auto& c : cases) EXPECT_EQ(lt::Text(c.value), QString(c.text)) << c.text;
}

// The texts are compared, not the doubles, because fifteen digits do not tell every double apart.
// The largest double is the hard case: it rounds up to 1.79769313486232e+308, just above the
// type's range, yet Parse must give a number that writes the same, although it refuses 1e400.
TEST(NumberText, TextThenParseGivesTheSameNumber) {
    const double values[] = {0.91666666666667,
                             1.01666666666667,
                             3.7,
                             1e-7,
                             9.99e20,
                             -12.5,
                             123456789012345.0,
                             5e-324,
                             std::numeric_limits<double>::max(),
                             -std::numeric_limits<double>::max()};
    for (double v : values) {
        const auto back = lt::Parse(lt::Text(v));
        // An ASSERT, since the next line dereferences the result.
        ASSERT_TRUE(back.has_value()) << v;
        EXPECT_EQ(lt::Text(*back), lt::Text(v));
    }
}

struct ParseCase {
    const char* text;
    std::optional<double> value;
};

// Blanks around the number are allowed, and so is a missing digit on one side of the point. Words
// for special values, hexadecimal, digits of other scripts and an exponent without digits are
// refused.
TEST(NumberText, ParseAcceptsDecimalTextOnly) {
    const ParseCase cases[] = {
        {"1.5", 1.5},
        {"0.333333333333333", 0.333333333333333},
        {"4", 4},
        {"-1", -1},
        {"+2", 2},
        {".5", 0.5},
        {"5.", 5},
        {" 12 ", 12},
        {"1e-05", 1e-5},
        {"2E3", 2000},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"abc", std::nullopt},
        {"1,5", 1.5},    // a decimal comma is read in every locale
        {"1,500", 1.5},  // and never as a thousands separator
        {"1,500,000", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1e400", std::nullopt},
        {"1e", std::nullopt},
        {"NaN", std::nullopt},
        {"inf", std::nullopt},
        {"-", std::nullopt},
        {"0x10", std::nullopt},
        {"\xd9\xa3", std::nullopt},  // an Arabic-Indic digit three
    };
    for (const auto& c : cases) {
        const auto got = lt::Parse(QString::fromUtf8(c.text));
        EXPECT_EQ(got.has_value(), c.value.has_value()) << c.text;
        // The EXPECT above does not stop the test, so both sides are checked before they are
        // dereferenced.
        if (got && c.value) {
            EXPECT_DOUBLE_EQ(*got, *c.value) << c.text;
        }
    }
    // A NUL inside the text cannot come from the table, whose C strings would end at it. It must
    // be refused at either end instead of cutting the text short.
    EXPECT_FALSE(lt::Parse(QString(QChar(0)) + "1").has_value());
    EXPECT_FALSE(lt::Parse(QString("1") + QChar(0)).has_value());
}

TEST(NumberText, CommaLocaleWritesAndReadsItsSeparator) {
    // Holds the default of this moment. The checks below are EXPECTs, which do not leave the test
    // early, so the line that restores it is reached.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(lt::Text(1.5), "1,5");
    EXPECT_EQ(lt::Text(61.0 / 60), "1,01666666666667");
    EXPECT_EQ(lt::Parse("1,5"), 1.5);
    EXPECT_EQ(lt::Parse("1.5"), 1.5);  // a full stop is read in every locale
    // In German usage this is 1500.5, but two different separators are refused, not guessed at.
    EXPECT_FALSE(lt::Parse("1.500,5").has_value());
    QLocale::setDefault(saved);
}

// The locales a rate may have been typed under, here and on a Windows export.
struct LocaleCase {
    const char* name;
    QLocale locale;
};

// The order counts: TextFollowsTheLocaleAndReadsBackUnderEitherLocale takes entry 0 as the full
// stop's locale and entry 1 as the comma's.
const LocaleCase kLocales[] = {
    {"en_GB", QLocale(QLocale::English, QLocale::UnitedKingdom)},
    {"de_DE", QLocale(QLocale::German, QLocale::Germany)},
};

// Switches the default locale for one scope, as the program's start does for the user's.
class DefaultLocale {
  public:
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(saved_); }
    // A copy would restore the default a second time, perhaps after another scope had changed it.
    DefaultLocale(const DefaultLocale&) = delete;
    DefaultLocale& operator=(const DefaultLocale&) = delete;

  private:
    // Initialised before the constructor's body runs, so it holds the default from before the
    // switch.
    const QLocale saved_;
};

TEST(NumberText, ParseReadsOneDecimalCommaOrFullStopInEveryLocale) {
    const ParseCase cases[] = {
        {"2,5", 2.5},                  // typed under de_DE, or "WDP"="2,5" from a German export
        {"2.5", 2.5},                  //
        {",5", 0.5},                   //
        {"5,", 5},                     //
        {"-0,25", -0.25},              //
        {"1,5e1", 15},                 //
        {"1,5,0", std::nullopt},       // two separators: no number
        {"1.5,0", std::nullopt},       //
        {"1,,5", std::nullopt},        //
        {"1 5", std::nullopt},         // a blank inside
        {",", std::nullopt},           // no digit
        {"1\u00a0500", std::nullopt},  // a no-break space, as a thousands separator
    };
    for (const LocaleCase& l : kLocales) {
        const DefaultLocale locale(l.locale);
        for (const ParseCase& c : cases) {
            SCOPED_TRACE(std::string(l.name) + " \"" + c.text + '"');
            const auto got = lt::Parse(QString::fromUtf8(c.text));
            // Stops at a mismatch, so that a result present below has an expected value to compare
            // with.
            ASSERT_EQ(got.has_value(), c.value.has_value());
            if (got) {
                EXPECT_EQ(*got, *c.value);
            }
        }
    }
}

// For 2.5 the two texts are "2.5" and "2,5", and each is read under both locales: four readings
// that must agree.
TEST(NumberText, TextFollowsTheLocaleAndReadsBackUnderEitherLocale) {
    const std::pair<double, const char*> shown[] = {{2.5, "2,5"}, {61.0 / 60, "1,01666666666667"}};
    for (const auto& [value, german] : shown) {
        QString written[2];
        for (std::size_t i = 0; i < std::size(kLocales); ++i) {
            const DefaultLocale locale(kLocales[i].locale);
            written[i] = lt::Text(value);
        }
        EXPECT_EQ(written[0], QString(german).replace(',', '.'));
        EXPECT_EQ(written[1], german);
        // What one locale wrote, the other reads as the same number.
        for (const LocaleCase& l : kLocales) {
            const DefaultLocale locale(l.locale);
            for (const QString& text : written) {
                // Compared with the other reading and not with the value itself: 61/60 is cut to
                // fifteen digits when written, so what is read back need not be the same double.
                EXPECT_EQ(lt::Parse(text), lt::Parse(written[0]))
                    << l.name << ' ' << text.toStdString();
                EXPECT_EQ(lt::Text(*lt::Parse(text)), lt::Text(value)) << l.name;
            }
        }
    }
}

// Negative numbers tell this from cutting off the fraction: -0.1 goes to -1, where truncation
// would give 0.
TEST(NumberText, IntFloorsTowardMinusInfinity) {
    const std::pair<double, double> cases[] = {{0.9, 0}, {1, 1}, {3.7, 3}, {-0.1, -1}, {-2, -2}};
    for (const auto& [in, out] : cases) EXPECT_EQ(lt::Int(in), out) << in;
}

}  // namespace
