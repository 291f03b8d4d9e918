// linetick-reg's UTF-8 and UTF-16LE conversions: what is refused, what is kept exactly.
#include "tools/utf_codec.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/tools/strict_decode.h"

namespace {

using lt::regtool::IsUtf8;
using lt::regtool::RepairedUtf8;
using lt::regtool::Utf16LeToUtf8;
using lt::regtool::Utf8ToUtf16Le;
using lt::test::OneReplacementPerRun;
using lt::test::StrictUtf16Le;

// Checks the conversions of tools/utf_codec.h against strict iconv decoders, so a mistake made
// alike in both directions cannot hide behind a round trip. Bad UTF-8 comes from a table, one test
// per row, and must be refused by IsUtf8 yet still convert to U+FFFD in place of the bad bytes.
// Valid sequences at the edges of each length must survive unchanged both ways, and broken
// UTF-16LE must give no result.
struct BadUtf8Case {
    const char* label;
    // Built from a plain literal, so it ends at the first zero byte. The character after a \x
    // escape must not be a hex digit, or it would join the escape.
    std::string bytes;
    std::u32string shown;  // with one U+FFFD for the bad sequence
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of dumping the
// object.
void PrintTo(const BadUtf8Case& c, std::ostream* os) {
    *os << c.label;
}

// Every way a text can fail to be UTF-8; the last ones are the forms a lax decoder
// turns into another character ("/" or a lone surrogate) instead of refusing.
const BadUtf8Case kBadUtf8[] = {
    {"overlong slash", "x\xC0\xAFy", U"x\uFFFDy"},
    {"overlong two-byte NUL", "x\xC0\x80y", U"x\uFFFDy"},
    {"overlong C1", "x\xC1\xBFy", U"x\uFFFDy"},
    {"overlong three-byte", "x\xE0\x80\xAFy", U"x\uFFFDy"},
    {"overlong four-byte", "x\xF0\x80\x80\xAFy", U"x\uFFFDy"},
    {"encoded high surrogate", "x\xED\xA0\x80y", U"x\uFFFDy"},
    {"encoded low surrogate", "x\xED\xBF\xBFy", U"x\uFFFDy"},
    {"encoded surrogate pair", "x\xED\xA0\xBD\xED\xB8\x80y", U"x\uFFFDy"},
    {"just past U+10FFFF", "x\xF4\x90\x80\x80y", U"x\uFFFDy"},
    {"lead byte F5", "x\xF5\x80\x80\x80y", U"x\uFFFDy"},
    {"five-byte form", "x\xF8\x88\x80\x80\x80y", U"x\uFFFDy"},
    {"byte FE", "x\xFEy", U"x\uFFFDy"},
    {"byte FF", "x\xFFy", U"x\uFFFDy"},
    {"truncated before a character", "x\xE2\x82y", U"x\uFFFDy"},
    {"truncated at the end", "x\xE2\x82", U"x\uFFFD"},
    {"four-byte truncated at the end", "x\xF0\x9F\x98", U"x\uFFFD"},
    {"lone continuation byte", "x\x80y", U"x\uFFFDy"},
    {"continuation byte after a character", "\xC3\xA9\xA9y", U"\u00E9\uFFFDy"},
};

class BadUtf8 : public testing::TestWithParam<BadUtf8Case> {};

TEST_P(BadUtf8, IsRefusedAndOnlyEverWrittenAsReplacement) {
    const BadUtf8Case& c = GetParam();
    EXPECT_FALSE(IsUtf8(c.bytes));

    const std::string repaired = RepairedUtf8(c.bytes);
    EXPECT_TRUE(IsUtf8(repaired));
    const auto repairedPoints = StrictUtf16Le(Utf8ToUtf16Le(repaired));
    // ASSERT, not EXPECT: the next line dereferences the optional.
    ASSERT_TRUE(repairedPoints);
    EXPECT_EQ(OneReplacementPerRun(*repairedPoints), c.shown);

    // Skips RepairedUtf8, so the conversion itself must replace the bad bytes and may not pass an
    // encoded surrogate through.
    const auto points = StrictUtf16Le(Utf8ToUtf16Le(c.bytes));
    ASSERT_TRUE(points) << "UTF-16 that a strict decoder refuses";
    EXPECT_EQ(OneReplacementPerRun(*points), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Utf8, BadUtf8, testing::ValuesIn(kBadUtf8));

TEST(Utf8, EveryEdgeOfTheRangeIsKeptExactly) {
    const struct {
        // The row with an embedded NUL gives its length, 3, since the literal alone would stop
        // after "a".
        std::string bytes;
        std::u32string points;
    } cases[] = {
        {std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
        {"\x7F", U"\u007F"},
        {"\xC2\x80", U"\u0080"},
        {"\xDF\xBF", U"\u07FF"},
        {"\xE0\xA0\x80", U"\u0800"},
        {"\xED\x9F\xBF", U"\uD7FF"},
        {"\xEE\x80\x80", U"\uE000"},
        {"\xEF\xBB\xBFstarts with a byte-order mark", U"\uFEFFstarts with a byte-order mark"},
        {"\xEF\xBF\xBD", U"\uFFFD"},
        {"\xEF\xBF\xBF", U"\uFFFF"},
        {"\xF0\x90\x80\x80", U"\U00010000"},
        {"\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
        {"\xC2\xA3 and \xE2\x82\xAC", U"\u00A3 and \u20AC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_TRUE(IsUtf8(c.bytes));
        EXPECT_EQ(RepairedUtf8(c.bytes), c.bytes);
        const std::string wide = Utf8ToUtf16Le(c.bytes);
        // Compares the optional itself, so a refusal by the decoder fails here without a
        // dereference.
        EXPECT_EQ(StrictUtf16Le(wide), c.points);
        EXPECT_EQ(Utf16LeToUtf8(wide), c.bytes);
    }
}

TEST(Utf16, BrokenUnitsAreRefused) {
    const struct {
        const char* label;
        // Every row gives its length because UTF-16LE text is full of zero bytes.
        std::string bytes;
    } cases[] = {
        {"lone high surrogate", std::string("x\0\x00\xD8y\0", 6)},
        {"lone low surrogate", std::string("x\0\x00\xDCy\0", 6)},
        {"high surrogate at the end", std::string("x\0\x00\xD8", 4)},
        {"the pair the wrong way round", std::string("\x00\xDE\x3D\xD8", 4)},
        {"an odd last byte", std::string("x\0y", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf16LeToUtf8(c.bytes), std::nullopt) << c.label;
    // The counterpart in the right order: D83D DE00 is 0x10000 + (0x3D << 10) + 0x200 = U+1F600,
    // four bytes in UTF-8.
    EXPECT_EQ(Utf16LeToUtf8(std::string("\x3D\xD8\x00\xDE", 4)), "\xF0\x9F\x98\x80");
}

}  // namespace
