/*
 * Opens a key, does one thing with it and closes it again, for callers that hold no handle.
 * StoreValue and FetchValue pair such a short-lived key with PutValue and GetValue, which work on
 * a handle already open and convert between a Value and the registry's bytes. Only EnsureKey
 * creates a key, so it has to run before StoreValue when the key may be missing.
 */
#include "settings/reg1.h"

#include <cstring>
#include <new>
#include <vector>

#include "platform/log.h"

namespace Reg1 {
namespace {

// A key handle that is closed when the routine that opened it returns. A handle
// that failed to open is 0; the calls on it fail without effect.
class Key {
  public:
    Key(HKEY root, const std::string& subKey, bool create) {
        const LONG rc =
            create ? RegCreateKeyExA(root, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     kAccess, nullptr, &handle_, nullptr)
                   : RegOpenKeyExA(root, subKey.c_str(), 0, kAccess, &handle_);
        if (rc != ERROR_SUCCESS) {
            handle_ = 0;
            qCDebug(lcRegistry) << (create ? "create" : "open") << subKey.c_str()
                                << "failed:" << rc;
        }
    }
    ~Key() { RegCloseKey(handle_); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY get() const { return handle_; }

  private:
    HKEY handle_ = 0;
};

}  // namespace

void EnsureKey(HKEY root, const std::string& subKey) {
    Key key(root, subKey, true);
}

// The type decides what is stored, and the value is converted to fit: the number 42 stored as
// REG_SZ becomes the text 42, and the text 42 stored as REG_DWORD becomes the number. For these
// two types, a Value holding nothing is stored as an empty text or as 0.
LONG PutValue(HKEY key, const std::string& name, DWORD type, const Value& value) {
    if (type == REG_SZ) {
        std::string text;
        if (const auto* s = std::get_if<std::string>(&value))
            text = *s;
        else if (const auto* n = std::get_if<std::int32_t>(&value))
            text = std::to_string(*n);
        return RegSetValueExA(key, name.c_str(), 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(text.data()),
                              static_cast<DWORD>(text.size()));
    }
    if (type == REG_DWORD) {
        std::int32_t number = 0;
        if (const auto* n = std::get_if<std::int32_t>(&value))
            number = *n;
        else if (const auto* s = std::get_if<std::string>(&value))
            number = std::atoi(s->c_str());
        BYTE bytes[4];
        std::memcpy(bytes, &number, 4);
        return RegSetValueExA(key, name.c_str(), 0, REG_DWORD, bytes, 4);
    }
    return ERROR_SUCCESS;
}

LONG GetValue(HKEY key, const std::string& name, Value& value) {
    DWORD type = 0;
    DWORD size = 0;
    // With no buffer the call gives just the type and the size. A missing value or a handle that
    // is not open ends here with -1, and value stays as the caller passed it.
    LONG rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS) return -1;
    try {
        if (type == REG_SZ) {
            std::vector<char> buffer(size, '\0');
            rc = RegQueryValueExA(key, name.c_str(), nullptr, nullptr,
                                  reinterpret_cast<BYTE*>(buffer.data()), &size);
            if (rc != ERROR_SUCCESS) {
                value = std::monostate{};
                return rc;
            }
            // The second query may change size; taking the smaller of the two keeps the copy
            // inside the buffer.
            std::string text(buffer.data(), std::min<std::size_t>(size, buffer.size()));
            // A stored terminator is not part of the text.
            while (!text.empty() && text.back() == '\0') text.pop_back();
            value = std::move(text);
            return ERROR_SUCCESS;
        }
        if (type == REG_DWORD) {
            std::int32_t number = 0;
            DWORD n = sizeof number;
            rc = RegQueryValueExA(key, name.c_str(), nullptr, nullptr,
                                  reinterpret_cast<BYTE*>(&number), &n);
            if (rc == ERROR_SUCCESS) value = number;
            return rc;
        }
    } catch (const std::bad_alloc&) {
        return rc;
    }
    return -1;
}

void StoreValue(HKEY root, const std::string& subKey, const std::string& name, const Value& value,
                DWORD type) {
    Key key(root, subKey, false);
    const LONG rc = PutValue(key.get(), name, type, value);
    if (rc != ERROR_SUCCESS)
        qCWarning(lcRegistry) << "could not store" << name.c_str() << "in" << subKey.c_str()
                              << "status" << rc;
}

Value FetchValue(HKEY root, const std::string& subKey, const std::string& name) {
    Key key(root, subKey, false);
    Value value;
    // The status is dropped: a failed read leaves the fresh Value holding nothing, so callers see
    // it as a missing value.
    GetValue(key.get(), name, value);
    return value;
}

void RemoveValue(HKEY root, const std::string& subKey, const std::string& name) {
    Key key(root, subKey, false);
    const LONG rc = RegDeleteValueA(key.get(), name.c_str());
    // A value or a key that is already gone leaves nothing to remove, so neither is logged.
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND && rc != ERROR_INVALID_HANDLE)
        qCWarning(lcRegistry) << "could not remove" << name.c_str() << "status" << rc;
}

}  // namespace Reg1
