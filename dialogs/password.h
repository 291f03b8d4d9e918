#pragma once
// The parental password: how it is stored in "Options"/"gocode" and how a typed
// password is checked against it.
//
// A saved password is an Argon2id hash line from libsodium, which carries its own
// parameters, salt and digest and starts with the marker below. A stored value
// without the marker is a plain-text password left by an earlier version; a missing
// value is the empty password. The typed text is never logged, shown or stored in
// clear, and the bytes copied from it here are wiped after use.
#include <QString>
#include <optional>
#include <string_view>

namespace lt {

inline constexpr std::string_view kPasswordMarker = "$argon2id$";

// Whether the typed text, exactly as typed, is the stored password.
bool PasswordMatches(const QString& typed);

// Hashes the typed text with a fresh salt and stores it as the password, replacing
// whatever was stored. Without a working libsodium nothing is stored (logged).
void SavePassword(const QString& typed);
// The text SavePassword stores for the typed text; nothing when it cannot be made (logged).
std::optional<QString> HashedPassword(const QString& typed);

// The same two against a given stored value, for callers that hold it already.
bool StoredPasswordMatches(const QString& stored, const QString& typed);
bool IsHashedPassword(const QString& stored);

}  // namespace lt
