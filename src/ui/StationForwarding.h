#pragma once

// Forwarding in the window: "File > Station..." and "File > Forward capture...", the forwarder
// while forwarding is on, and its counts in a status bar below the window's own controls.
//
// What the window forwards: every data frame received live from the TNC (the receiver's
// forwarding sink spools them into the forwarder set here), and the captures the user picks
// with "Forward capture...". Opening a capture never forwards it: a pass
// received live has already gone out, and a server would get it twice.
//
// The counts and the last trouble are shown at the right end of the menu bar, only while
// forwarding is on, so that the window of a station that does not forward looks as it always
// did and the window keeps its height either way. The status line of the window (Text4)
// stays the session's: the file being read, a report written.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "LiveController.h"  // Throttle
#include "SidsForwarder.h"
#include "StationSettings.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenuBar;
class QWidget;

namespace corvane::ui {

class MainWindow;
class StationDialog;

class StationForwarding : public QObject {
    Q_OBJECT
public:
    struct Options {
        ForwarderOptions forwarder;
        // The captures to forward, absolute paths; empty when the user cancels. Default: the
        // platform's file dialog.
        std::function<QStringList(QWidget* parent)> chooseCaptures;
    };

    // Adds the menu items to the window's File menu and takes the stored settings.
    explicit StationForwarding(MainWindow& window, Options options = {});
    ~StationForwarding() override;

    QAction* stationAction() const { return station_; }
    QAction* forwardCaptureAction() const { return forwardCapture_; }

    // "Station...": the dialog, window-modal; OK keeps the settings and applies them.
    StationDialog* openStationDialog();
    StationDialog* stationDialog() const;  // the one open, if any
    // "Forward capture..." after the choice: the data frames of the files, as corvane-decode
    // --sids forwards them, in one run beside the window's own.
    void forwardCaptures(const QStringList& paths);

    // Starts forwarding when the settings say so and are sound, stops it otherwise; a
    // forwarder under way hands its request back to the spool.
    void apply(const StationSettings& settings);
    bool isForwarding() const { return forwarder_ != nullptr; }
    SidsForwarder* forwarder() const { return forwarder_.get(); }
    const StationSettings& settings() const { return settings_; }

    // The counts and the message line, at the right end of the menu bar.
    QWidget* statusArea() const { return status_; }
    QLabel* countsLabel() const { return counts_; }
    // What the status area says besides the counts: the last trouble or the last capture
    // forwarded. A line of text, as Text4 is, so that a long one can be scrolled and copied.
    QLineEdit* messageLine() const { return message_; }
    QString message() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitStatus();
    void showCounts(const SidsCounts& counts);
    void drawCounts();
    void say(const QString& text);

    MainWindow& window_;
    Options options_;
    StationSettings settings_;
    std::unique_ptr<SidsForwarder> forwarder_;
    QAction* station_ = nullptr;
    QAction* forwardCapture_ = nullptr;
    QMenuBar* menus_ = nullptr;  // the window's, which holds the status area
    QWidget* status_ = nullptr;
    QLabel* counts_ = nullptr;
    static constexpr std::chrono::milliseconds kCountsInterval{100};
    Throttle* countsShown_ = nullptr;
    SidsCounts lastCounts_;
    QLineEdit* message_ = nullptr;
    QPointer<StationDialog> dialog_;
    // A failed attempt was said; the next delivery takes the message away again.
    bool sayingRetry_ = false;
    bool justSaid_ = false;
    qint64 forwarded_ = 0;
};

}  // namespace corvane::ui
