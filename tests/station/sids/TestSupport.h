#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

namespace corvane::test {

// Runs the event loop until the condition holds; false if it did not within the safety
// limit. The condition is looked at after every batch of events, so the wait ends as soon
// as the awaited signal has been handled; the limit is only a net for a test gone wrong.
inline bool waitUntil(const std::function<bool()>& done, int limitMs = 20'000)
{
    QDeadlineTimer deadline(limitMs);
    QTimer wake;  // lets the loop notice the limit when nothing else happens
    wake.start(100);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

}  // namespace corvane::test
