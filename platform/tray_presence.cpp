// Whether the desktop has a system tray for our icon, asked at most once a minute.
#include "platform/tray_presence.h"

#include <QSystemTrayIcon>
#include <utility>

#include "platform/log.h"
#include "platform/seams.h"

namespace lt {

namespace {
bool AskTheDesktop() {
    if (const Seams* seams = CurrentSeams(); seams && seams->trayAvailable)
        return seams->trayAvailable();
    return QSystemTrayIcon::isSystemTrayAvailable();
}
}  // namespace

TrayPresence::TrayPresence(std::function<Clock::time_point()> now) : now_(std::move(now)) {}

bool TrayPresence::Available() {
    const Clock::time_point now = now_();
    if (askedAt_ && now - *askedAt_ < kFreshFor) return available_;
    askedAt_ = now;
    const bool available = AskTheDesktop();
    if (available != available_) {
        qCInfo(lcShell) << (available ? "a system tray is there now" : "no system tray now");
        available_ = available;
    }
    return available_;
}

}  // namespace lt
