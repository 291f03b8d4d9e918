/*
 * Keeps setting texts in a list until one transaction has stored them together. Write merges new
 * texts into that list and tries at once; when the try fails, the Retry timer is turned on and
 * each tick tries the whole list again, until a commit empties it and turns the timer off. Get
 * looks in the list before the store, so a reader sees a text that is still waiting.
 */
#include "settings/owed_writes.h"

#include <QStringList>
#include <algorithm>

#include "platform/log.h"
#include "settings/settings_store.h"

namespace lt {
namespace {

constexpr int kRetryIntervalMs = 1000;

// For the log: names and texts, but never the password.
QString Describe(const std::vector<SettingText>& texts) {
    QStringList parts;
    for (const SettingText& t : texts) {
        QString part = ToQString(t.setting.section) + '/' + ToQString(t.setting.key);
        if (t.setting != keys::kGocode) part += QStringLiteral("=\"") + t.text + '"';
        parts << part;
    }
    return parts.join(QStringLiteral(", "));
}

}  // namespace

OwedWrites::OwedWrites() : Retry(kRetryIntervalMs, [this] { TryOwed(nullptr); }) {
    // Off means that no failed try is pending; Write and TryOwed both read the timer's state for
    // this.
    Retry.SetEnabled(false);
}

OwedWrites::~OwedWrites() {
    FinalTry();
}

bool OwedWrites::Write(std::span<const SettingText> texts, RegStamp* committedAt) {
    bool changed = false;
    for (const SettingText& t : texts) {
        auto it = std::find_if(owed_.begin(), owed_.end(),
                               [&](const SettingText& o) { return o.setting == t.setting; });
        if (it == owed_.end()) {
            owed_.push_back(t);
            changed = true;
        } else if (it->text != t.text) {
            it->text = t.text;
            changed = true;
        }
    }
    // When the same text is owed already and the timer is on, the next tick does the work. A
    // changed text is tried at once, even while the timer runs.
    if (!changed && Retry.Enabled()) return false;
    return TryOwed(committedAt);
}

QString OwedWrites::Get(const Setting& setting) const {
    for (const SettingText& o : owed_)
        if (o.setting == setting) return o.text;
    return SettingsStore::Get(setting);
}

bool OwedWrites::TryOwed(RegStamp* committedAt) {
    if (owed_.empty()) return true;
    // Read before the timer changes below, so only the first failure in a row is logged as a
    // warning.
    const bool retried = Retry.Enabled();
    // A local stamp, so a transaction that fails leaves committedAt as the caller had it.
    RegStamp at;
    const bool committed = SettingsStore::TryTransaction(
        [&] {
            for (const SettingText& o : owed_) SettingsStore::Save(o.setting, o.text);
            // Inside the write transaction nobody else can commit before ours.
            at = SettingsStore::ChangeStamp();
        },
        kOwedWriteWait);
    if (!committed) {
        if (!retried)
            qCWarning(lcRegistry).noquote()
                << "settings not stored yet, kept to write again:" << Describe(owed_);
        Retry.SetEnabled(true);
        return false;
    }
    if (retried) qCInfo(lcRegistry).noquote() << "settings stored at last:" << Describe(owed_);
    owed_.clear();
    Retry.SetEnabled(false);
    if (committedAt) *committedAt = at;
    return true;
}

void OwedWrites::FinalTry() {
    if (owed_.empty()) return;
    const bool committed = SettingsStore::TryTransaction([this] {
        for (const SettingText& o : owed_) SettingsStore::Save(o.setting, o.text);
    });
    if (committed)
        qCInfo(lcRegistry).noquote() << "settings stored at the end:" << Describe(owed_);
    else
        qCWarning(lcRegistry).noquote()
            << "settings that could not be stored and are lost:" << Describe(owed_);
    // Cleared after a failure too, so the destructor does not try the same texts again when
    // FinalTry was called before it.
    owed_.clear();
    Retry.SetEnabled(false);
}

}  // namespace lt
