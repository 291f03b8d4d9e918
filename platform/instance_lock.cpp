// The running copy's lock on its hive, on QLockFile.
#include "platform/instance_lock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <cstdlib>
#include <filesystem>

#include "platform/log.h"
#include "platform/xdg_paths.h"

namespace lt {
namespace {
// Not owned: the first InstanceLock constructed sets it, and only that object's destructor clears
// it.
InstanceLock* g_current = nullptr;

// An absolute $XDG_RUNTIME_DIR that is there, else nothing.
QString RuntimeFolder() {
    const QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative, missing or non-folder value counts as unset, so PathFor falls back to the hive's
    // own folder.
    if (dir.isEmpty() || !QDir::isAbsolutePath(dir) || !QFileInfo(dir).isDir()) return {};
    return dir;
}
}  // namespace

QString InstanceLock::PathFor(const std::string& hive) {
    return PathFor(hive, QStringLiteral(".lock"));
}

QString InstanceLock::PathFor(const std::string& hive, const QString& ending) {
    // The same hive reached through a link or a doubled slash is still the same hive.
    std::error_code ec;
    std::filesystem::path real = std::filesystem::weakly_canonical(hive, ec);
    // This fallback tidies slashes and dots but does not resolve links.
    if (ec) real = std::filesystem::path(hive).lexically_normal();
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(real.string()),
                                                       QCryptographicHash::Sha256);
    // Eight digest bytes become 16 hex digits, so the name has a fixed length whatever the hive's
    // path.
    const QString name =
        QStringLiteral("linetick-") + QString::fromLatin1(digest.left(8).toHex()) + ending;
    QString folder = RuntimeFolder();
    if (folder.isEmpty()) folder = QString::fromStdString(real.parent_path().string());
    return folder + '/' + name;
}

InstanceLock::InstanceLock() : InstanceLock(PathFor(lt::HivePath())) {}

bool InstanceLock::TryTakeOver() {
    // Only a lock seen held by another copy is tried again; Unknown returns false without touching
    // the file.
    if (holder_ != Holder::AnotherCopy) return Held();
    if (!file_->tryLock(0)) return false;
    holder_ = Holder::ThisCopy;
    qCInfo(lcShell).noquote() << "the other copy has ended; holding the instance lock" << path_;
    // Called after holder_ is set, so the callback already sees Held() as true.
    if (holdChanged_) holdChanged_(true);
    return true;
}

// The constructor has already tried the lock by now and the current state is not replayed, so
// callers must check Held() themselves.
void InstanceLock::OnHoldChange(std::function<void(bool held)> changed) {
    holdChanged_ = std::move(changed);
}

InstanceLock::InstanceLock(const QString& path) : path_(path) {
    if (!g_current) g_current = this;
    const std::string folder = QFileInfo(path).absolutePath().toStdString();
    // A failure is only logged; the tryLock below still decides the outcome.
    if (const int error = MakePrivateFolders(folder); error != 0)
        qCWarning(lcShell).noquote()
            << "no folder for the instance lock" << path << "- errno" << error;
    file_ = std::make_unique<QLockFile>(path);
    // A copy may run for weeks: only a holder that has died makes the lock stale.
    file_->setStaleLockTime(0);
    if (file_->tryLock(0)) {
        holder_ = Holder::ThisCopy;
        qCInfo(lcShell).noquote() << "holding the instance lock" << path;
        return;
    }
    // Other errors, such as a missing permission, say nothing about another copy and leave holder_
    // Unknown.
    if (file_->error() == QLockFile::LockFailedError) {
        holder_ = Holder::AnotherCopy;
        qint64 pid = 0;
        QString host, app;
        file_->getLockInfo(&pid, &host, &app);
        qCInfo(lcShell).noquote() << "the instance lock" << path << "is held by process" << pid;
        return;
    }
    qCWarning(lcShell).noquote() << "cannot make the instance lock" << path;
}

InstanceLock::~InstanceLock() {
    // QLockFile's destructor then unlocks a held file, without calling holdChanged_.
    if (g_current == this) g_current = nullptr;
}

void InstanceLock::Release() {
    if (holder_ == Holder::ThisCopy) {
        // Runs before the unlock, so the holder's work can stop before another copy can get the
        // lock.
        if (holdChanged_) holdChanged_(false);
        file_->unlock();
    }
    // AnotherCopy is dropped too, so a later TryTakeOver does nothing.
    holder_ = Holder::Unknown;
}

InstanceLock* InstanceLock::Current() {
    return g_current;
}

}  // namespace lt
