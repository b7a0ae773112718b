#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>

namespace corvane {
class Session;
}

namespace corvane::ui {

class TrendWindow;

// Keeps the trend window with the session's run: the run's files (so that its exports never
// replace a capture, also not the one a live run records) and its plot, read again after each
// Open run and, while frames arrive from a live link, at most once per interval: a frame
// never costs a reading of the series.
class TrendFollower : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 1000;

    // The session must outlive the follower.
    explicit TrendFollower(const Session& session, QObject* parent = nullptr);

    // The window to keep up to date (nullptr: none). It is brought up to date at once.
    void setWindow(TrendWindow* window);
    TrendWindow* window() const;
    // A run has been read: the window gets its files and reads the series now.
    void followRun();
    // How often the series is looked at for new samples; kIntervalMs unless changed.
    void setInterval(int ms) { timer_.setInterval(ms); }

signals:
    // After each time the window was given the run again.
    void followed();

private:
    void poll();

    const Session& session_;
    QPointer<TrendWindow> window_;
    QTimer timer_;
    std::int64_t seenSamples_ = -1;
};

}  // namespace corvane::ui
