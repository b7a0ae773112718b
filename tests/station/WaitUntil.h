#pragma once

// Waiting on the event loop, for every station suite (the forwarding ones included).

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <functional>

namespace corvane::testing {

// Runs the event loop until done() holds; false after timeoutMs (a safety net only: every
// wait ends on an event long before). done() is looked at after every batch of events, so
// the wait ends as soon as the awaited signal has been handled.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000)
{
    if (done()) return true;
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(timeoutMs);
    while (!done()) {
        if (!guard.isActive()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

}  // namespace corvane::testing
