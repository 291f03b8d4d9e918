// The hive's keys as linetick-reg walks them: key names, open keys, subkeys and values.
#include "tools/reg_keys.h"

#include <algorithm>

#include "tools/reg_text.h"
#include "tools/utf_codec.h"

namespace lt::regtool {

std::optional<std::vector<std::string>> ParseKeyName(std::string_view keyName) {
    std::string_view rest;
    bool matched = false;
    for (const std::string_view root :
         {std::string_view("HKEY_CURRENT_USER"), std::string_view("HKCU")}) {
        if (StartsNoCase(keyName, root) &&
            (keyName.size() == root.size() || keyName[root.size()] == '\\')) {
            rest = keyName.substr(root.size());
            matched = true;
            break;
        }
    }
    if (!matched) return std::nullopt;
    std::vector<std::string> path;
    while (!rest.empty()) {
        if (rest.front() == '\\') {
            rest.remove_prefix(1);
            continue;
        }
        const std::size_t end = rest.find('\\');
        path.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end);
    }
    return path;
}

LONG SubKeys(HKEY key, std::vector<std::string>* names) {
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD size = sizeof name;
        const LONG status = RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (status != ERROR_SUCCESS) return status;
        names->emplace_back(name, size);
    }
}

LONG Values(HKEY key, std::vector<Entry>* entries) {
    std::vector<char> name(16384);
    for (DWORD i = 0;; ++i) {
        Entry entry;
        DWORD nameSize = static_cast<DWORD>(name.size());
        DWORD dataSize = 0;
        LONG status =
            RegEnumValueA(key, i, name.data(), &nameSize, nullptr, &entry.type, nullptr, &dataSize);
        if (status == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (status != ERROR_SUCCESS) return status;
        entry.name.assign(name.data(), nameSize);
        entry.data.resize(dataSize);
        nameSize = static_cast<DWORD>(name.size());
        status = RegEnumValueA(key, i, name.data(), &nameSize, nullptr, &entry.type,
                               reinterpret_cast<BYTE*>(entry.data.data()), &dataSize);
        if (status != ERROR_SUCCESS) return status;
        entry.data.resize(dataSize);
        entries->push_back(std::move(entry));
    }
}

LONG ReadValue(HKEY key, const std::string& name, Entry* entry) {
    std::vector<Entry> entries;
    if (const LONG status = Values(key, &entries); status != ERROR_SUCCESS) return status;
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const Entry& e) { return EqualNoCase(e.name, name); });
    if (it == entries.end()) return ERROR_FILE_NOT_FOUND;
    *entry = std::move(*it);
    return ERROR_SUCCESS;
}

LONG OpenStored(const std::vector<std::string>& path, Key* key, std::string* fullName) {
    *fullName = std::string(kRootName);
    Key current(0);
    HKEY parent = HKEY_CURRENT_USER;
    for (const std::string& part : path) {
        std::vector<std::string> names;
        if (const LONG status = SubKeys(parent, &names); status != ERROR_SUCCESS) return status;
        const auto it = std::find_if(names.begin(), names.end(),
                                     [&](const std::string& n) { return EqualNoCase(n, part); });
        if (it == names.end()) return ERROR_FILE_NOT_FOUND;
        HKEY next = 0;
        if (const LONG status = RegOpenKeyExA(parent, it->c_str(), 0, kAccess, &next);
            status != ERROR_SUCCESS)
            return status;
        current = Key(next);
        parent = next;
        *fullName += "\\" + *it;
    }
    *key = path.empty() ? Key(0) : std::move(current);
    return ERROR_SUCCESS;
}

HKEY HandleOf(const Key& key) {
    return key.Get() ? key.Get() : HKEY_CURRENT_USER;
}

std::string StatusText(LONG status) {
    switch (status) {
        case ERROR_FILE_NOT_FOUND:
            return "The system was unable to find the specified registry key or value.";
        case ERROR_ACCESS_DENIED:
            return "Access is denied.";
        case ERROR_INVALID_HANDLE:
            return "The handle is invalid.";
        case ERROR_NOT_ENOUGH_MEMORY:
            return "Not enough memory resources are available to process this command.";
        case ERROR_INVALID_PARAMETER:
            return "The parameter is incorrect.";
        case ERROR_DISK_FULL:
            return "There is not enough space on the disk.";
        case ERROR_BUSY:
            return "The requested resource is in use.";
        case ERROR_BADDB:
            return "The configuration registry database is corrupt.";
        case ERROR_REGISTRY_IO_FAILED:
            return "An I/O operation initiated by the registry failed unrecoverably.";
        case ERROR_KEY_DELETED:
            return "Illegal operation attempted on a registry key that has been marked for "
                   "deletion.";
        default:
            return "The registry call failed with status " + std::to_string(status) + ".";
    }
}

std::string ValueLabel(std::string_view name) {
    return name.empty() ? "(Default)" : "\"" + RepairedUtf8(name) + "\"";
}

}  // namespace lt::regtool
