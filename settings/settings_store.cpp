#include "settings/settings_store.h"

#include "platform/log.h"
#include "settings/reg1.h"

namespace lt {

std::string SettingsStore::SectionKey(const QString& section) {
    return "Software\\VB and VBA Program Settings\\Linetick\\" + section.toStdString();
}

QString SettingsStore::Get(const QString& section, const QString& key) {
    const Reg1::Value v =
        Reg1::FetchValue(HKEY_CURRENT_USER, SectionKey(section), key.toStdString());
    if (const auto* s = std::get_if<std::string>(&v)) return QString::fromStdString(*s);
    if (const auto* n = std::get_if<std::int32_t>(&v)) return QString::number(*n);
    return QString();
}

void SettingsStore::Save(const QString& section, const QString& key, const QString& text) {
    const std::string path = SectionKey(section);
    Reg1::EnsureKey(HKEY_CURRENT_USER, path);
    Reg1::StoreValue(HKEY_CURRENT_USER, path, key.toStdString(), text.toStdString(), REG_SZ);
}

void SettingsStore::Transaction(const std::function<void()>& body) {
    const LONG rc = RegRunInTransaction(body);
    if (rc != ERROR_SUCCESS) qCWarning(lcRegistry) << "settings transaction failed, status" << rc;
}

}  // namespace lt
