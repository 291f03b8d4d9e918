/*
 * Keeps closed sessions in memory until the stored total has taken them. Add queues a session and
 * commits at once; if that fails, the Retry timer calls TryOwed every second, and FinalTry makes
 * the last attempt. All three go through Commit, which writes the whole queue in one transaction.
 * The queue is emptied only after a commit, or at the end of FinalTry, so no session is counted
 * twice.
 */
#include "meter/owed_sessions.h"

#include <QStringList>

#include "meter/bill.h"
#include "platform/log.h"
#include "settings/number_text.h"
#include "settings/settings_store.h"

namespace lt::meter {
namespace {

constexpr int kRetryIntervalMs = 1000;

// A stored value for the log: a text as it is, anything else as its type and bytes.
QString Describe(const SettingsStore::Stored& value) {
    if (value.type == REG_SZ) return '"' + QString::fromStdString(value.bytes) + '"';
    const QByteArray bytes(value.bytes.data(), static_cast<qsizetype>(value.bytes.size()));
    return QStringLiteral("of type %1, bytes %2")
        .arg(value.type)
        .arg(QString::fromLatin1(bytes.toHex(' ')));
}

}  // namespace

OwedSessions::OwedSessions(std::function<void()> added)
    : Retry(kRetryIntervalMs, [this] { TryOwed(); }), added_(std::move(added)) {
    // Nothing is owed at the start, so the timer stays off until an Add fails.
    Retry.SetEnabled(false);
}

bool OwedSessions::Add(const QString& sessionCost, std::function<void()> alongside) {
    // Queued before the commit, because Commit adds whatever the queue holds, this session
    // included.
    owed_.push_back(WholePence(sessionCost));
    // An empty function is stored too, so both lists keep one entry per session; Commit skips the
    // empty ones.
    alongside_.push_back(std::move(alongside));
    if (Commit(kOwedWriteWait)) {
        owed_.clear();
        alongside_.clear();
        Retry.SetEnabled(false);
        return true;
    }
    qCWarning(lcMeter).noquote() << "session of" << owed_.back() << "p not added to the total yet;"
                                 << OwedPence()
                                 << "p owed in all, added once the settings can be written";
    Retry.SetEnabled(true);
    return false;
}

QString OwedSessions::OwedPence() const {
    QString sum = QStringLiteral("0");
    for (const QString& pence : owed_) sum = AddSession(sum, pence);
    return sum;
}

bool OwedSessions::TryOwed() {
    if (owed_.empty()) {
        Retry.SetEnabled(false);
        return true;
    }
    // On failure the queue and the timer stay as they are, so the next tick tries the same
    // sessions again.
    if (!Commit(kOwedWriteWait)) return false;
    // Logged before the clearing, since OwedPence sums the queue.
    qCInfo(lcMeter).noquote() << "owed sessions added to the total at last:" << OwedPence() << "p";
    owed_.clear();
    alongside_.clear();
    Retry.SetEnabled(false);
    // Called last, when nothing is owed any more and the timer is off.
    if (added_) added_();
    return true;
}

bool OwedSessions::Commit(std::optional<std::chrono::milliseconds> wait) {
    QString kept;
    // The read and the write are one transaction, so a second copy cannot slip a session
    // in between and have it lost; and all owed sessions go in together or not at all.
    const bool committed = SettingsStore::TryTransaction(
        [&] {
            QString total = SettingsStore::Get(keys::kTotal);
            if (!Parse(total)) {
                qCInfo(lcMeter).noquote()
                    << "stored total" << total << "is not a number; counting 0";
                // Kept as it was, so a hand-mistyped bill can be put right.
                const std::optional<SettingsStore::Stored> stored =
                    SettingsStore::GetStored(keys::kTotal);
                // An empty value has nothing worth keeping. The warning text is set only if the
                // copy was saved.
                if (stored && !stored->bytes.empty() &&
                    SettingsStore::TrySaveStored(keys::kTotalUnreadable, *stored))
                    kept = Describe(*stored);
            }
            // With a total of "120" and sessions of 5 and 7 pence owed, "132" is saved.
            for (const QString& pence : owed_) total = AddSession(total, pence);
            SettingsStore::Save(keys::kTotal, total);
            for (const auto& write : alongside_)
                if (write) write();
        },
        wait);
    // Warned only after the commit: without one, the old total has not been replaced.
    if (committed && !kept.isEmpty())
        qCWarning(lcMeter).noquote()
            << "the stored total" << kept
            << "could not be read; it is kept as Costs/TotalUnreadable and the total starts "
               "again from this call";
    return committed;
}

void OwedSessions::FinalTry() {
    Retry.SetEnabled(false);
    if (owed_.empty()) return;
    // No limit is passed here, which gives the hive its whole wait.
    if (Commit(std::nullopt)) {
        qCInfo(lcMeter).noquote() << "owed sessions added to the total at the end:" << OwedPence()
                                  << "p";
    } else {
        qCWarning(lcMeter).noquote()
            << "could not add" << OwedPence() << "p to the total (sessions of"
            << owed_.join(QStringLiteral(" p, ")) << "p); they are lost";
    }
    owed_.clear();
    alongside_.clear();
}

}  // namespace lt::meter
