#pragma once
// Settings the program has written but the hive has not taken yet (held by another
// program, a full disk, an immutable file): kept and written again until they commit,
// so a write that failed is never taken for one that is done.
#include <QString>
#include <span>
#include <vector>

#include "platform/registry.h"
#include "platform/timer.h"
#include "settings/setting_keys.h"

namespace lt {

struct SettingText {
    Setting setting;
    QString text;
};

class OwedWrites {
  public:
    OwedWrites();
    // One last try; whatever still cannot be stored is logged.
    ~OwedWrites();
    OwedWrites(const OwedWrites&) = delete;
    OwedWrites& operator=(const OwedWrites&) = delete;

    // Writes the texts together with everything still owed, in one transaction, so
    // texts that belong together (a free-calls option and its rates) are stored together
    // or not at all. True when it committed; otherwise all of it stays owed and the
    // retry writes it. A text owed already is not tried again here but left to the
    // retry, so a caller that asks on every tick costs no stall. committedAt, when
    // given, gets the store's stamp from inside the committed transaction.
    bool Write(std::span<const SettingText> texts, RegStamp* committedAt = nullptr);
    bool Write(const Setting& setting, const QString& text, RegStamp* committedAt = nullptr) {
        const SettingText one{setting, text};
        return Write(std::span(&one, 1), committedAt);
    }

    // What the program means the setting to hold: the text still owed, else the stored one.
    QString Get(const Setting& setting) const;
    bool Owes() const { return !owed_.empty(); }

    // Tries once more with the hive's whole wait (program end), and logs what is lost.
    void FinalTry();

    // Writes what is owed; on while anything is.
    Timer Retry;

  private:
    bool TryOwed(RegStamp* committedAt);

    // In the order first owed; the latest text of each setting.
    std::vector<SettingText> owed_;
};

}  // namespace lt
