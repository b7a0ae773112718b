// The window's live run: starting it, showing it at its own pace, and ending it only when
// the user has confirmed a command that needs it ended. A pass cannot be received again, so
// a dialog that is cancelled, or a choice that cannot be carried out, leaves the reception,
// the recording and every view exactly as they were.

#include <QTimer>
#include <limits>
#include <optional>
#include <utility>

#include "BoxTexts.h"
#include "ChartView.h"
#include "FrameLogModel.h"
#include "LiveController.h"
#include "LocalText.h"
#include "MainWindow.h"
#include "ReceiveDialog.h"
#include "TrendFollower.h"
#include "TrendWindow.h"  // TrendFollower.h needs the whole type

namespace corvane::ui {

void MainWindow::MenuFileReceive_Click()
{
    if (running_) return;
    // The dialog is the question: cancelled, the run under way goes on untouched.
    if (const std::optional<ReceiveRequest> request = live_->ask(this)) receiveFrom(*request);
}

bool MainWindow::receiveFrom(const ReceiveRequest& request)
{
    if (running_) return false;
    QString error;
    if (!live_->start(request, &error)) {
        message(MessageIcon::Critical, QStringLiteral("Receive from TNC"), error);
        return false;
    }
    // As after reading a file: the battery's channel, with what the capture held already;
    // the scroller at its end, following the newest record.
    session_.Option1_Click(888);
    session_.moveScroller(std::numeric_limits<int>::max());
    showLiveTotals();
    trendFollower_->followRun();
    return true;
}

void MainWindow::stopReceiving() { live_->stop(); }

bool MainWindow::confirmEndingLiveRun(const QString& command, const QString& acceptText)
{
    if (!live_->isReceiving()) return true;
    if (!options_.seams.confirm) return false;
    const QString question =
        QStringLiteral("Frames are being received from %1 and recorded into %2.\n\n%3 stops the reception.")
            .arg(live_->receiver().endpoint().describe(), localPath(live_->receiver().capturePath()), command);
    return options_.seams.confirm(this, command, question, acceptText);
}

void MainWindow::openChosenWhileReceiving()
{
    // Nothing is reset before the choice: the run being received stays on display while the
    // dialog is open, and a cancelled dialog finds it as it was.
    const FileChoice choice = options_.seams.chooseCaptureFiles(this);
    if (choice.outcome != FileChoice::Outcome::Chosen) return;
    std::optional<std::vector<std::string>> paths = chosenSelection(choice);
    if (!paths) return;
    stopReceiving();
    session_.beginOpenCommand();
    session_.setSelection(std::move(*paths));
    runSelection();
}

void MainWindow::openDropped(const QList<QByteArray>& paths)
{
    if (running_) return;
    if (!confirmEndingLiveRun(QStringLiteral("Opening the dropped files"), QStringLiteral("Stop and &open"))) return;
    openCaptureFiles(paths);
}

void MainWindow::showLiveTotals()
{
    catchUpLog();
    if (std::exchange(amradPending_, false)) Label4_->setText(messageLineText(session_.AmradText()));
    const int current = session_.view().CurrentChannel;
    const int rows = ChannelStore::isChannel(current) ? session_.store()[current].Count : 0;
    if (current != chartChannel_ || rows != MSChart1_->rowCount()) drawChart(current);
}

}  // namespace corvane::ui
