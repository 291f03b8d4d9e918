#pragma once
// Runs the event loop until a condition holds, for tests that drive the real timers.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <functional>

namespace lt::test {

// Runs the event loop until done() holds or ms have gone; whether it held.
inline bool RunUntil(const std::function<bool()>& done, int ms) {
    QEventLoop loop;
    QElapsedTimer t;
    t.start();
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || t.elapsed() > ms) loop.quit();
    });
    check.start(1);
    if (!done()) loop.exec();
    return done();
}

}  // namespace lt::test
