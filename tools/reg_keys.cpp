// The hive's keys as linetick-reg walks them: key names, open keys, subkeys and values.
#include "tools/reg_keys.h"

#include "tools/reg_text.h"
#include "tools/utf_codec.h"

namespace lt::regtool {

// Turns typed key names into path parts, opens them step by step below HKEY_CURRENT_USER, and
// words the results for messages. ParseKeyName's path feeds OpenStored, whose handle then serves
// for listing subkeys and reading values. An empty path stands for the root itself: OpenStored
// gives an empty Key for it, and callers pass the Key through HandleOf to get a handle they can
// use.
std::optional<std::vector<std::string>> ParseKeyName(std::string_view keyName) {
    std::string_view rest;
    bool matched = false;
    for (const std::string_view root :
         {std::string_view("HKEY_CURRENT_USER"), std::string_view("HKCU")}) {
        // The root must be the whole name or end at a backslash, so HKCUX\a is not taken for HKCU.
        // Either root name may be in any case.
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
    return lt::RegListSubKeys(key, names);
}

LONG Values(HKEY key, std::vector<Entry>* entries) {
    return lt::RegListValues(key, entries);
}

LONG ReadValue(HKEY key, const std::string& name, Entry* entry) {
    return lt::RegQueryStoredValue(key, name.c_str(), entry);
}

// *key is set only when every part has opened; after a failure it is untouched, while *fullName
// holds the part of the name reached so far.
LONG OpenStored(const std::vector<std::string>& path, Key* key, std::string* fullName) {
    *fullName = std::string(kRootName);
    Key current(0);
    HKEY parent = HKEY_CURRENT_USER;
    for (const std::string& part : path) {
        // No stored name is longer, so there is nothing to find.
        if (part.size() > 255) return ERROR_FILE_NOT_FOUND;
        HKEY next = 0;
        if (const LONG status = RegOpenKeyExA(parent, part.c_str(), 0, kAccess, &next);
            status != ERROR_SUCCESS)
            return status;
        // Replaces the previous key only now, since parent was that key's handle and had to stay
        // open for the call above.
        current = Key(next);
        parent = next;
        std::string stored;
        // Asks for the name as stored, because opening ignores case and the typed spelling may
        // differ.
        if (const LONG status = lt::RegStoredKeyName(next, &stored); status != ERROR_SUCCESS)
            return status;
        *fullName += "\\" + stored;
    }
    *key = path.empty() ? Key(0) : std::move(current);
    return ERROR_SUCCESS;
}

// which begins the sentence, as in "the key".
std::string TooDeepText(const char* which) {
    return std::string(which) + " lies more than " + std::to_string(kMaxDepth) +
           " levels below HKEY_CURRENT_USER, deeper than the registry goes.";
}

// An empty Key is not a failure here but the root, which is predefined and is never opened by
// OpenStored.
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
            // Statuses without a text of their own are at least given by number.
            return "The registry call failed with status " + std::to_string(status) + ".";
    }
}

std::string ValueLabel(std::string_view name) {
    // The quotes tell a value really named (Default) from the unnamed one. The name is repaired
    // because the label goes into messages and may hold bytes that are not UTF-8.
    return name.empty() ? "(Default)" : "\"" + RepairedUtf8(name) + "\"";
}

}  // namespace lt::regtool
