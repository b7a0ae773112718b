#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <cstdint>

class QLineEdit;
class QPushButton;
class QShortcut;
class QWidget;

namespace corvane::ui {

// How far a run of the Open command is, and the user's way to stop it. While a big capture
// is read the status line tells how much of it is done ("34 % of <path>"), and the window
// goes on answering:
// Esc or the "Cancel" button over the status line stops the run at the end of the piece of
// the file being read; the frames read so far stay. Outside a run neither does anything.
class RunProgress : public QObject {
    Q_OBJECT
public:
    // The button stands over the right end of the status line, shown during runs only.
    RunProgress(QWidget* window, QLineEdit* statusLine);

    void begin();
    void end();
    // Before each capture file of the run.
    void nextFile()
    {
        lastDone_ = 0;
        lastSize_ = 0;
    }
    bool running() const { return running_; }
    bool stopRequested() const { return stopRequested_; }
    void requestStop();
    QPushButton* button() const { return button_; }
    QShortcut* shortcut() const { return shortcut_; }

    // After each piece of a capture file: shows how far it is and lets the window answer,
    // after the first piece of a file that has more to come and then every kIntervalMs.
    // True to read on; `answer` runs the window's pending events.
    template <class Answer>
    bool report(const QString& path, std::int64_t done, std::int64_t size, Answer&& answer)
    {
        const bool firstPiece = lastDone_ == 0;
        lastDone_ = done;
        lastSize_ = size;
        // A file read in one piece has nothing to show.
        const bool due = firstPiece ? done < size : !shown_.isValid() || shown_.elapsed() >= kIntervalMs;
        if (!due) return !stopRequested_;
        showProgress(path, done, size);
        answer();
        shown_.restart();
        return !stopRequested_;
    }
    // The status line after a run that was stopped: the file it stopped in, and how far.
    QString stoppedText(const QString& path) const;

    static constexpr int kIntervalMs = 100;

private:
    void showProgress(const QString& path, std::int64_t done, std::int64_t size);

    QLineEdit* statusLine_;
    QPushButton* button_;
    QShortcut* shortcut_;
    QElapsedTimer shown_;
    std::int64_t lastDone_ = 0;
    std::int64_t lastSize_ = 0;
    bool running_ = false;
    bool stopRequested_ = false;
};

}  // namespace corvane::ui
