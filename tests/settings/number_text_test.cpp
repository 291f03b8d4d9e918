#include "settings/number_text.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <limits>

namespace {

struct TextCase {
    double value;
    const char* text;
};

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
        ASSERT_TRUE(back.has_value()) << v;
        EXPECT_EQ(lt::Text(*back), lt::Text(v));
    }
}

struct ParseCase {
    const char* text;
    std::optional<double> value;
};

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
        {"1,5", std::nullopt},  // a thousands separator or a foreign decimal point
        {"1,500", std::nullopt},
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
        if (got && c.value) {
            EXPECT_DOUBLE_EQ(*got, *c.value) << c.text;
        }
    }
    EXPECT_FALSE(lt::Parse(QString(QChar(0)) + "1").has_value());
    EXPECT_FALSE(lt::Parse(QString("1") + QChar(0)).has_value());
}

TEST(NumberText, CommaLocaleWritesAndReadsItsSeparator) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(lt::Text(1.5), "1,5");
    EXPECT_EQ(lt::Text(61.0 / 60), "1,01666666666667");
    EXPECT_EQ(lt::Parse("1,5"), 1.5);
    EXPECT_EQ(lt::Parse("1.5"), 1.5);  // a full stop is read in every locale
    EXPECT_FALSE(lt::Parse("1.500,5").has_value());
    QLocale::setDefault(saved);
}

TEST(NumberText, IntFloorsTowardMinusInfinity) {
    const std::pair<double, double> cases[] = {{0.9, 0}, {1, 1}, {3.7, 3}, {-0.1, -1}, {-2, -2}};
    for (const auto& [in, out] : cases) EXPECT_EQ(lt::Int(in), out) << in;
}

}  // namespace
