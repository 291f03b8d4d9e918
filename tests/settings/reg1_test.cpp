/*
 * Checks the Reg1 routines against the registry calls beneath them: values go in through
 * StoreValue, PutValue or RegSetValueExA and are looked at through FetchValue, GetValue or the raw
 * bytes. Storing does not create a key, so a test that writes under kOptions calls EnsureKey
 * first. Several tests expect kOptions not to exist when they start, so they need a registry in
 * which no earlier test has left it.
 */
#include "settings/reg1.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/registry.h"

namespace {

const std::string kOptions = "SOFTWARE\\VB and VBA Program Settings\\Linetick\\Options";
const std::string kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// Opens the key and does not create it, so that asking leaves a missing key missing.
bool KeyExists(const std::string& path) {
    HKEY k = 0;
    const bool ok =
        RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, Reg1::kAccess, &k) == ERROR_SUCCESS;
    RegCloseKey(k);
    return ok;
}

// The raw bytes and type of a value, or nothing.
std::optional<std::pair<DWORD, std::string>> Raw(const std::string& path, const char* name) {
    HKEY k = 0;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, Reg1::kAccess, &k) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = 0, size = 0;
    std::optional<std::pair<DWORD, std::string>> out;
    // The first query passes no buffer and only learns the type and size; the second fills a
    // string of that size. An empty value comes back as an empty string, which differs from
    // nothing.
    if (RegQueryValueExA(k, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        std::string data(size, '\0');
        RegQueryValueExA(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &size);
        data.resize(size);
        out = std::make_pair(type, data);
    }
    RegCloseKey(k);
    return out;
}

// Reading must have no side effect: a fetch that created the key on its way would fail the second
// check.
TEST(Reg1, FetchOfAMissingValueGivesNothingAndCreatesNothing) {
    EXPECT_TRUE(Reg1::IsNothing(Reg1::FetchValue(HKEY_CURRENT_USER, kOptions, "First")));
    EXPECT_FALSE(KeyExists(kOptions));
}

TEST(Reg1, FetchGivesTextOrNumberAsStored) {
    Reg1::EnsureKey(HKEY_CURRENT_USER, kOptions);
    Reg1::StoreValue(HKEY_CURRENT_USER, kOptions, "First", std::string("1"), REG_SZ);
    EXPECT_EQ(Reg1::FetchValue(HKEY_CURRENT_USER, kOptions, "First"), Reg1::Value("1"));
    Reg1::StoreValue(HKEY_CURRENT_USER, kOptions, "First", std::int32_t{1}, REG_DWORD);
    // The number has replaced the text along with its type, and the name is found although its
    // case differs.
    EXPECT_EQ(Reg1::FetchValue(HKEY_CURRENT_USER, kOptions, "first"), Reg1::Value(1));
}

// Only texts and numbers are fetched. A value of three binary bytes exists, but GetValue reports
// -1 and hands over nothing.
TEST(Reg1, OtherTypesFetchAsNothing) {
    Reg1::EnsureKey(HKEY_CURRENT_USER, kOptions);
    HKEY k = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kOptions.c_str(), 0, Reg1::kAccess, &k),
              ERROR_SUCCESS);
    const BYTE blob[] = {1, 2, 3};
    ASSERT_EQ(RegSetValueExA(k, "First", 0, REG_BINARY, blob, 3), ERROR_SUCCESS);
    Reg1::Value v;
    EXPECT_EQ(Reg1::GetValue(k, "First", v), -1);
    EXPECT_TRUE(Reg1::IsNothing(v));
    RegCloseKey(k);
}

// With a handle that cannot be used, the caller's variable keeps what it held, so -1 alone does
// not mean that it was emptied.
TEST(Reg1, GetValueStatus) {
    Reg1::Value v = std::string("kept");
    EXPECT_EQ(Reg1::GetValue(0, "First", v), -1);  // a handle that failed to open
    EXPECT_EQ(v, Reg1::Value("kept"));
}

// The stored size is the length in bytes, not in characters: the pound sign takes two bytes in
// UTF-8, so with the 5 after it the value has 3. A stored terminator would make each size one
// larger.
TEST(Reg1, StoreWritesTheTextsBytesWithoutTerminator) {
    Reg1::EnsureKey(HKEY_CURRENT_USER, kOptions);
    const struct {
        std::string text;
        std::size_t bytes;
    } cases[] = {{"0", 1},
                 {"", 0},
                 {"1.5", 3},
                 {"\xc2\xa3"
                  "5",
                  3},
                 {"caf\xc3\xa9", 5}};
    for (const auto& c : cases) {
        Reg1::StoreValue(HKEY_CURRENT_USER, kOptions, "X", c.text, REG_SZ);
        const auto raw = Raw(kOptions, "X");
        ASSERT_TRUE(raw) << c.text;
        EXPECT_EQ(raw->first, REG_SZ);
        EXPECT_EQ(raw->second, c.text);
        EXPECT_EQ(raw->second.size(), c.bytes);
        EXPECT_EQ(Reg1::FetchValue(HKEY_CURRENT_USER, kOptions, "X"), Reg1::Value(c.text));
    }
}

// The status is still ERROR_SUCCESS, so a caller cannot learn from it that nothing was stored;
// only looking for the value shows it.
TEST(Reg1, PutValueOfAnotherTypeWritesNothing) {
    Reg1::EnsureKey(HKEY_CURRENT_USER, kOptions);
    HKEY k = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kOptions.c_str(), 0, Reg1::kAccess, &k),
              ERROR_SUCCESS);
    EXPECT_EQ(Reg1::PutValue(k, "Y", REG_BINARY, std::string("x")), ERROR_SUCCESS);
    RegCloseKey(k);
    EXPECT_FALSE(Raw(kOptions, "Y"));
}

TEST(Reg1, StoreIntoAMissingKeyWritesAndCreatesNothing) {
    Reg1::StoreValue(HKEY_CURRENT_USER, kOptions, "First", std::string("0"), REG_SZ);
    EXPECT_FALSE(KeyExists(kOptions));
}

// The parent keys are made as well, and a second call on an existing key leaves its values alone.
TEST(Reg1, EnsureKeyMakesThePathAndKeepsWhatIsThere) {
    Reg1::EnsureKey(HKEY_CURRENT_USER, kOptions);
    Reg1::StoreValue(HKEY_CURRENT_USER, kOptions, "First", std::string("0"), REG_SZ);
    Reg1::EnsureKey(HKEY_CURRENT_USER, kOptions);
    EXPECT_TRUE(KeyExists("Software\\VB and VBA Program Settings"));
    EXPECT_EQ(Reg1::FetchValue(HKEY_CURRENT_USER, kOptions, "First"), Reg1::Value("0"));
}

TEST(Reg1, RemoveValueTwiceChangesNothingTheSecondTime) {
    // There is no EnsureKey here: the test relies on the Run key being there already, and the
    // ASSERT below stops it if the value was not stored.
    Reg1::StoreValue(HKEY_CURRENT_USER, kRun, "Linetick", std::string("\"/opt/lt/linetick\""),
                     REG_SZ);
    ASSERT_TRUE(Raw(kRun, "Linetick"));
    Reg1::RemoveValue(HKEY_CURRENT_USER, kRun, "Linetick");
    EXPECT_FALSE(Raw(kRun, "Linetick"));
    Reg1::RemoveValue(HKEY_CURRENT_USER, kRun, "Linetick");
    EXPECT_FALSE(Raw(kRun, "Linetick"));
    // Removing the last value must not take the key with it.
    EXPECT_TRUE(KeyExists(kRun));
    Reg1::RemoveValue(HKEY_CURRENT_USER, kOptions, "First");  // key missing: no effect
    EXPECT_FALSE(KeyExists(kOptions));
}

}  // namespace
