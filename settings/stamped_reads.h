#pragma once
// Settings read again only once the hive has changed: while its change stamp stands still
// a read would give the same text, so the last one stands in for it.
#include <QString>
#include <map>
#include <optional>

#include "platform/registry.h"
#include "settings/setting_keys.h"

namespace lt {

class StampedReads {
  public:
    // Forgets what was read when the hive has changed since; once before each round of reads.
    void Renew();
    // What SettingsStore::Get gave, or gives now, for the setting while the hive stands as
    // it stood at the last Renew.
    QString Get(const Setting& setting);

  private:
    std::optional<RegStamp> at_;
    std::map<Setting, QString> texts_;
};

}  // namespace lt
