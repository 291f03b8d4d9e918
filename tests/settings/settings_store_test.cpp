/*
 * Checks the settings store by section and key, by table entry, and against Reg1, which reads the
 * same values by their full path. Saving creates the section when needed, so no test prepares a
 * key first. A missing value, an empty one and an unknown section all read as the empty text.
 */
#include "settings/settings_store.h"

#include <gtest/gtest.h>

#include "settings/reg1.h"

namespace {

using lt::SettingsStore;

// A caller therefore cannot tell from Get whether an empty setting was ever saved.
TEST(SettingsStore, MissingAndEmptyReadAlike) {
    EXPECT_EQ(SettingsStore::Get("Costs", "WE"), "");
    SettingsStore::Save("Costs", "WE", "");
    EXPECT_EQ(SettingsStore::Get("Costs", "WE"), "");
    EXPECT_EQ(SettingsStore::Get("Nowhere", "WE"), "");
}

TEST(SettingsStore, SaveCreatesTheSectionAndReplaces) {
    SettingsStore::Save("Costs", "WE", "1");
    SettingsStore::Save("Costs", "WE", "1.5");
    EXPECT_EQ(SettingsStore::Get("Costs", "WE"), "1.5");
    // The same value as the raw registry routines see it.
    EXPECT_EQ(Reg1::FetchValue(HKEY_CURRENT_USER,
                               "software\\vb and vba program settings\\LINETICK\\costs", "WE"),
              Reg1::Value("1.5"));
}

TEST(SettingsStore, NamesCompareWithoutCase) {
    // Both spellings must reach one value: the second save replaces the 2 written here and does
    // not add a neighbour.
    SettingsStore::Save("Costs", "we", "2");
    EXPECT_EQ(SettingsStore::Get("COSTS", "WE"), "2");
    SettingsStore::Save("costs", "WE", "3");
    EXPECT_EQ(SettingsStore::Get("Costs", "we"), "3");
}

TEST(SettingsStore, OptionsSectionIsTheFirstRunMarkersKey) {
    SettingsStore::Save("Options", "First", "0");
    EXPECT_EQ(Reg1::FetchValue(HKEY_CURRENT_USER,
                               "SOFTWARE\\VB and VBA Program Settings\\Linetick\\Options", "First"),
              Reg1::Value("0"));
}

// The pound and euro signs take several bytes in UTF-8, and the comma must stay as typed, since
// the store keeps text and not numbers.
TEST(SettingsStore, KeepsNonAsciiTextExactly) {
    const QString text = QString::fromUtf8("\xc2\xa3 1,5 \xe2\x82\xac");
    SettingsStore::Save("Costs", "Note", text);
    EXPECT_EQ(SettingsStore::Get("Costs", "Note"), text);
}

// An entry of the table reaches the very value its section and key name.
TEST(SettingsStore, AnEntryIsItsSectionAndKey) {
    // Each entry is written one way and read the other, then the reverse. The two texts differ, so
    // a value left over from the first half cannot pass for the second.
    for (const lt::Setting& s : lt::keys::kAll) {
        const QString section = lt::ToQString(s.section);
        const QString key = lt::ToQString(s.key);
        SettingsStore::Save(s, "by entry " + key);
        EXPECT_EQ(SettingsStore::Get(section, key), "by entry " + key);
        SettingsStore::Save(section, key, "by name " + key);
        EXPECT_EQ(SettingsStore::Get(s), "by name " + key);
    }
}

// The sum is read, raised from 120 to 124 and read again before the transaction ends, so Get has
// to see the pending write; the last check sees it once the transaction is over.
TEST(SettingsStore, TransactionSeesItsOwnWrites) {
    SettingsStore::Save("Costs", "Total", "120");
    SettingsStore::Transaction([] {
        const int t = SettingsStore::Get("Costs", "Total").toInt();
        SettingsStore::Save("Costs", "Total", QString::number(t + 4));
        EXPECT_EQ(SettingsStore::Get("Costs", "Total"), "124");
    });
    EXPECT_EQ(SettingsStore::Get("Costs", "Total"), "124");
}

}  // namespace
