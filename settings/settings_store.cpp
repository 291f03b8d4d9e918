#include "settings/settings_store.h"

#include "platform/log.h"
#include "settings/reg1.h"

namespace lt {
namespace {

std::string SectionPath(std::string_view section) {
    std::string path = "Software\\VB and VBA Program Settings\\Linetick\\";
    path += section;
    return path;
}

QString Fetch(const std::string& path, const std::string& key) {
    const Reg1::Value v = Reg1::FetchValue(HKEY_CURRENT_USER, path, key);
    if (const auto* s = std::get_if<std::string>(&v)) return QString::fromStdString(*s);
    if (const auto* n = std::get_if<std::int32_t>(&v)) return QString::number(*n);
    return QString();
}

void Store(const std::string& path, const std::string& key, const QString& text) {
    Reg1::EnsureKey(HKEY_CURRENT_USER, path);
    Reg1::StoreValue(HKEY_CURRENT_USER, path, key, text.toStdString(), REG_SZ);
}

}  // namespace

std::string SettingsStore::SectionKey(const QString& section) {
    return SectionPath(section.toStdString());
}

QString SettingsStore::Get(const QString& section, const QString& key) {
    return Fetch(SectionKey(section), key.toStdString());
}

void SettingsStore::Save(const QString& section, const QString& key, const QString& text) {
    Store(SectionKey(section), key.toStdString(), text);
}

QString SettingsStore::Get(const Setting& setting) {
    return Fetch(SectionPath(setting.section), std::string(setting.key));
}

void SettingsStore::Save(const Setting& setting, const QString& text) {
    Store(SectionPath(setting.section), std::string(setting.key), text);
}

void SettingsStore::Transaction(const std::function<void()>& body) {
    const LONG rc = RegRunInTransaction(body);
    if (rc != ERROR_SUCCESS) qCWarning(lcRegistry) << "settings transaction failed, status" << rc;
}

}  // namespace lt
