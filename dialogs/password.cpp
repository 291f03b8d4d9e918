#include "dialogs/password.h"

#include <sodium.h>

#include <QByteArray>
#include <array>
#include <string>

#include "platform/log.h"
#include "settings/settings_store.h"

namespace lt {
namespace {

// libsodium must be initialised once before use; it is safe to call again.
bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The UTF-8 bytes of a password, wiped when they go. The QString they came from
// is Qt's and cannot be wiped; the copies made here can.
class Secret {
  public:
    explicit Secret(const QString& text) {
        QByteArray utf8 = text.toUtf8();
        bytes_.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        sodium_memzero(utf8.data(), static_cast<std::size_t>(utf8.size()));
    }
    ~Secret() { sodium_memzero(bytes_.data(), bytes_.size()); }
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;

    const char* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }

  private:
    std::string bytes_;
};

// Plain-text passwords of earlier versions: compared as fixed-size digests, so the
// time taken says nothing about the length or content of either text.
bool SameText(const Secret& a, const Secret& b) {
    std::array<unsigned char, crypto_generichash_BYTES> da{};
    std::array<unsigned char, crypto_generichash_BYTES> db{};
    crypto_generichash(da.data(), da.size(), reinterpret_cast<const unsigned char*>(a.data()),
                       a.size(), nullptr, 0);
    crypto_generichash(db.data(), db.size(), reinterpret_cast<const unsigned char*>(b.data()),
                       b.size(), nullptr, 0);
    const bool same = sodium_memcmp(da.data(), db.data(), da.size()) == 0;
    sodium_memzero(da.data(), da.size());
    sodium_memzero(db.data(), db.size());
    return same;
}

}  // namespace

bool IsHashedPassword(const QString& stored) {
    return stored.startsWith(
        QLatin1String(kPasswordMarker.data(), static_cast<qsizetype>(kPasswordMarker.size())));
}

bool StoredPasswordMatches(const QString& stored, const QString& typed) {
    if (!SodiumReady()) {
        qCWarning(lcDialogs) << "libsodium failed to initialise; no password can be checked";
        return false;
    }
    const Secret attempt(typed);
    if (IsHashedPassword(stored)) {
        const QByteArray line = stored.toLatin1();
        return crypto_pwhash_str_verify(line.constData(), attempt.data(),
                                        static_cast<unsigned long long>(attempt.size())) == 0;
    }
    const Secret plain(stored);
    return SameText(plain, attempt);
}

bool PasswordMatches(const QString& typed) {
    return StoredPasswordMatches(SettingsStore::Get(keys::kGocode), typed);
}

std::optional<QString> HashedPassword(const QString& typed) {
    if (!SodiumReady()) {
        qCWarning(lcDialogs) << "libsodium failed to initialise; the password was not saved";
        return std::nullopt;
    }
    const Secret secret(typed);
    std::array<char, crypto_pwhash_STRBYTES> line{};
    if (crypto_pwhash_str_alg(
            line.data(), secret.data(), static_cast<unsigned long long>(secret.size()),
            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
            crypto_pwhash_ALG_ARGON2ID13) != 0) {
        qCWarning(lcDialogs) << "password hashing ran out of memory; the password was not saved";
        return std::nullopt;
    }
    return QString::fromLatin1(line.data());
}

void SavePassword(const QString& typed) {
    if (const std::optional<QString> line = HashedPassword(typed))
        SettingsStore::Save(keys::kGocode, *line);
}

}  // namespace lt
