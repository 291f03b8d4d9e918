/*
 * Reads and writes settings as registry values, with one key for each section under
 * HKEY_CURRENT_USER. Get and Save go through Reg1, carry texts and tell the caller nothing of a
 * failure. TrySave, TrySaveStored and GetStored use the registry calls directly and let the caller
 * see whether they worked; the last two carry a value's type and raw bytes. Transaction and
 * TryTransaction run a caller's body of such calls as one registry transaction, the first only
 * logging a failure and the second also returning it.
 */
#include "settings/settings_store.h"

#include "platform/hive.h"
#include "platform/log.h"
#include "settings/reg1.h"

namespace lt {
namespace {

std::string SectionPath(std::string_view section) {
    std::string path = "Software\\VB and VBA Program Settings\\Linetick\\";
    path += section;
    return path;
}

// A number comes back as its decimal text, so a stored REG_DWORD of 5 reads as the text 5. A
// missing value gives the same empty text as a stored empty one; GetStored can tell the two apart.
QString Fetch(const std::string& path, const std::string& key) {
    const Reg1::Value v = Reg1::FetchValue(HKEY_CURRENT_USER, path, key);
    if (const auto* s = std::get_if<std::string>(&v)) return QString::fromStdString(*s);
    if (const auto* n = std::get_if<std::int32_t>(&v)) return QString::number(*n);
    return QString();
}

void Store(const std::string& path, const std::string& key, const QString& text) {
    // StoreValue opens the key without creating it, so the first write to a section needs this
    // step before it.
    Reg1::EnsureKey(HKEY_CURRENT_USER, path);
    Reg1::StoreValue(HKEY_CURRENT_USER, path, key, text.toStdString(), REG_SZ);
}

// The hive's own wait for another program's write, restored after a shorter one.
constexpr std::chrono::milliseconds kHiveWait{5000};

// A key of the store, open while it lives; 0 when it could not be opened or made.
class OpenSection {
  public:
    OpenSection(const std::string& path, bool create) {
        status_ = create
                      ? RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr,
                                        REG_OPTION_NON_VOLATILE, Reg1::kAccess, nullptr, &handle_,
                                        nullptr)
                      : RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, Reg1::kAccess, &handle_);
        if (status_ != ERROR_SUCCESS) handle_ = 0;
    }
    ~OpenSection() { RegCloseKey(handle_); }
    OpenSection(const OpenSection&) = delete;
    OpenSection& operator=(const OpenSection&) = delete;
    HKEY get() const { return handle_; }
    LONG status() const { return status_; }

  private:
    HKEY handle_ = 0;
    LONG status_ = ERROR_SUCCESS;
};

bool StoreBytes(const Setting& setting, DWORD type, std::string_view bytes) {
    const std::string key(setting.key);
    const OpenSection section(SectionPath(setting.section), true);
    // When the section could not be opened or made, its own status is reported and nothing is
    // written.
    LONG rc = section.status();
    if (rc == ERROR_SUCCESS)
        rc = RegSetValueExA(section.get(), key.c_str(), 0, type,
                            reinterpret_cast<const BYTE*>(bytes.data()),
                            static_cast<DWORD>(bytes.size()));
    if (rc == ERROR_SUCCESS) return true;
    qCWarning(lcRegistry) << "could not store" << key.c_str() << "in"
                          << SectionPath(setting.section).c_str() << "status" << rc;
    return false;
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

bool SettingsStore::TrySave(const Setting& setting, const QString& text) {
    return StoreBytes(setting, REG_SZ, text.toStdString());
}

bool SettingsStore::TryTransaction(const std::function<void()>& body,
                                   std::optional<std::chrono::milliseconds> wait) {
    // The destructor puts the timeout back on every way out, also when the body throws. It goes
    // back to kHiveWait, not to whatever was set before the call. Without a wait the timeout is
    // not touched at all.
    struct Wait {
        bool changed;
        ~Wait() {
            if (changed) SetHiveBusyTimeout(kHiveWait);
        }
    } restore{wait.has_value()};
    if (wait) SetHiveBusyTimeout(*wait);
    const LONG rc = RegRunInTransaction(body);
    if (rc != ERROR_SUCCESS)
        qCInfo(lcRegistry) << "settings transaction not committed, status" << rc;
    return rc == ERROR_SUCCESS;
}

// Returns the type and the bytes with nothing converted, so TrySaveStored can write the same value
// back whatever its type. The result is empty when the section or the value is missing, or when
// either query fails.
std::optional<SettingsStore::Stored> SettingsStore::GetStored(const Setting& setting) {
    const std::string key(setting.key);
    const OpenSection section(SectionPath(setting.section), false);
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(section.get(), key.c_str(), nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    Stored value{type, std::string(size, '\0')};
    if (RegQueryValueExA(section.get(), key.c_str(), nullptr, nullptr,
                         reinterpret_cast<BYTE*>(value.bytes.data()), &size) != ERROR_SUCCESS)
        return std::nullopt;
    // The second query sets size to the bytes it read, so a value that has become shorter since
    // the first query does not keep trailing nulls from the buffer.
    value.bytes.resize(size);
    return value;
}

bool SettingsStore::TrySaveStored(const Setting& setting, const Stored& value) {
    return StoreBytes(setting, value.type, value.bytes);
}

}  // namespace lt
