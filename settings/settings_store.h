#pragma once
// The program's settings: named texts in the sections "Options", "Costs" and
// "Colours" under HKEY_CURRENT_USER\Software\VB and VBA Program Settings\Linetick.
// No copy is kept in memory: every Get reads the hive, every Save writes it.
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/registry.h"
#include "settings/setting_keys.h"

namespace lt {

// How long a write that is kept and tried again waits for another program's lock: long
// enough for another running copy's own write, short enough not to stall the windows.
inline constexpr std::chrono::milliseconds kOwedWriteWait{100};

class SettingsStore {
  public:
    // The stored text; the empty text when the value or its section is missing.
    static QString Get(const QString& section, const QString& key);
    // Creates the section when missing and writes the text as REG_SZ.
    static void Save(const QString& section, const QString& key, const QString& text);
    // The same for a setting of the table.
    static QString Get(const Setting& setting);
    static void Save(const Setting& setting, const QString& text);
    // Runs body as one transaction of the hive: a Get and the Save that depends on it
    // cannot interleave with another running copy.
    static void Transaction(const std::function<void()>& body);

    // Save that says whether the text is now stored. Inside a transaction only its commit
    // settles that: see TryTransaction.
    static bool TrySave(const Setting& setting, const QString& text);
    // Transaction that says whether the body's writes were committed. With a wait, a write
    // that finds the hive held by another program gives up after that long rather than
    // after the hive's own 5 s, so a write that is tried again later costs no stall.
    static bool TryTransaction(const std::function<void()>& body,
                               std::optional<std::chrono::milliseconds> wait = std::nullopt);

    // A value exactly as the hive holds it, whatever its type.
    struct Stored {
        DWORD type = REG_NONE;
        std::string bytes;
    };
    // Nothing when the value or its section is missing.
    static std::optional<Stored> GetStored(const Setting& setting);
    static bool TrySaveStored(const Setting& setting, const Stored& value);
    // Equal stamps: nothing in the store changed in between (see RegChangeStamp).
    static RegStamp ChangeStamp() { return RegChangeStamp(); }

    static std::string SectionKey(const QString& section);
};

}  // namespace lt
