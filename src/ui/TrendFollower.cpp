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
    QStringList files;
    for (const std::string& p : session_.List3()) files << localPath(p);
    // A live run's recording is the current file and in no list.
    const QString current = localPath(session_.CurrentFile());
    if (!current.isEmpty() && !files.contains(current)) files << current;
    window_->setRunFiles(files);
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
