#pragma once
// A fixture for tests that use windows: its own single-instance owner, a recorder
// for message boxes, a settable clock and a recorded end of the program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <optional>

#include "platform/instances.h"

namespace lt::test {

class UiFixture : public testing::Test {
  protected:
    UiFixture() {
        owner.seams.msgBox = [this](const QString& text) {
            messages << text;
            if (onMessage) onMessage(text);
        };
        owner.seams.now = [this] { return clock; };
        owner.seams.endProgram = [this](int status) { endedWith = status; };
        owner.seams.openUrl = [this](const QUrl& url) {
            opened << url.toString();
            return true;
        };
    }
    ~UiFixture() override { owner.UnloadAll(); }

    // Lets queued events (deferred deletes, notifier wake-ups) run.
    static void ProcessEvents() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Lets events run until the window is the active one, or ten seconds have passed:
    // the platform reports an activation a little later, and later still on a loaded machine.
    static bool BecomesActive(const QWidget* w) {
        const QDeadlineTimer deadline(10000);
        while (QApplication::activeWindow() != w && !deadline.hasExpired()) {
            ProcessEvents();
            QThread::msleep(1);
        }
        return QApplication::activeWindow() == w;
    }

    Instances owner;
    QStringList messages;
    std::function<void(const QString&)> onMessage;  // runs while the box is "open"
    LocalTime clock{2026, 12, 21, 2, 10, 0, 0};     // a Monday, 10:00
    std::optional<int> endedWith;
    QStringList opened;
};

}  // namespace lt::test
