/*
 * Shows message boxes one after another. PostCost queues a text and has the event loop call
 * ShowWaiting later, while ShowError shows its box directly and then schedules whatever has queued
 * up meanwhile.
 */
#include "meter/watcher_messages.h"

#include <QMetaObject>
#include <QPointer>

#include "platform/log.h"
#include "platform/msgbox.h"

namespace lt::meter {

void WatcherMessages::PostCost(const QString& text) {
    waiting_.push_back(text);
    if (open_) qCInfo(lcMeter).noquote() << "message waits for the open one:" << text;
    ScheduleWaiting();
}

void WatcherMessages::ShowError(const QString& text) {
    if (open_) {
        qCInfo(lcMeter).noquote() << "connection check failed (" << text
                                  << ") while a message is open; not shown";
        return;
    }
    if (!Show(text)) return;
    ScheduleWaiting();
}

void WatcherMessages::ScheduleWaiting() {
    if (open_ || scheduled_ || waiting_.empty()) return;
    scheduled_ = true;
    QMetaObject::invokeMethod(
        &context_, [this] { ShowWaiting(); }, Qt::QueuedConnection);
}

void WatcherMessages::ShowWaiting() {
    scheduled_ = false;
    // An error box may have opened since this call was queued; ShowError schedules the waiting
    // texts again once it closes.
    while (!open_ && !waiting_.empty()) {
        const QString text = waiting_.front();
        waiting_.pop_front();
        if (!Show(text)) return;
    }
}

bool WatcherMessages::Show(const QString& text) {
    const QPointer<QObject> alive(&context_);
    open_ = true;
    qCInfo(lcMeter).noquote() << "message:" << text;
    lt::MsgBox(text);
    // context_ is destroyed with this object, so a null pointer means that no member may be
    // touched any more.
    if (!alive) return false;
    open_ = false;
    return true;
}

}  // namespace lt::meter
