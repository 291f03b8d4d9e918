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
    // What SettingsStore::Get gives for the setting now.
    QString Get(const Setting& setting);

  private:
    std::optional<RegStamp> at_;
    std::map<Setting, QString> texts_;
};

}  // namespace lt
