// Reads of the settings that stand while the hive's change stamp does.
#include "settings/stamped_reads.h"

#include "settings/settings_store.h"

namespace lt {

void StampedReads::Renew() {
    // The stamp before the reads: a commit between them shows as a new stamp next time.
    const RegStamp now = SettingsStore::ChangeStamp();
    if (at_ == now) return;
    texts_.clear();
    at_ = now;
}

QString StampedReads::Get(const Setting& setting) {
    const auto it = texts_.find(setting);
    if (it != texts_.end()) return it->second;
    return texts_.emplace(setting, SettingsStore::Get(setting)).first->second;
}

}  // namespace lt
