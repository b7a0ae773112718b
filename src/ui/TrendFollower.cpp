#include "TrendFollower.h"

#include <QFile>

#include "LocalText.h"
#include "Session.h"
#include "TrendWindow.h"

namespace corvane::ui {

TrendFollower::TrendFollower(const Session& session, QObject* parent) : QObject(parent), session_(session)
{
    timer_.setInterval(kIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &TrendFollower::poll);
}

// Out of line: turning the guarded pointer back into a TrendWindow* needs the whole class.
TrendWindow* TrendFollower::window() const { return window_; }

void TrendFollower::setWindow(TrendWindow* window)
{
    window_ = window;
    if (window_) {
        timer_.start();
        followRun();
    } else {
        timer_.stop();
    }
}

void TrendFollower::followRun()
{
    if (!window_) return;
    seenSamples_ = session_.series().sampleCount();
    window_->setRunFiles(session_.runCaptures());
    window_->refresh();
    emit followed();
}

void TrendFollower::poll()
{
    // A hidden window reads nothing anyway; it catches up when it is shown again.
    if (!window_ || !window_->isVisible()) return;
    if (session_.series().sampleCount() == seenSamples_) return;
    followRun();
}

}  // namespace corvane::ui
