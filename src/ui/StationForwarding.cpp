#include "StationForwarding.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "CaptureForwarding.h"
#include "LiveController.h"
#include "LiveReceiver.h"
#include "LocalText.h"
#include "MainWindow.h"
#include "RunProgress.h"
#include "Session.h"
#include "StationDialog.h"

namespace corvane::ui {

namespace {

QStringList platformChooseCaptures(QWidget* parent)
{
    return QFileDialog::getOpenFileNames(parent, QStringLiteral("Forward capture"), QString(),
                                         kCaptureFilters.join(QStringLiteral(";;")));
}

}  // namespace

StationForwarding::StationForwarding(MainWindow& window, Options options)
    : QObject(&window), window_(window), options_(std::move(options))
{
    if (!options_.chooseCaptures) options_.chooseCaptures = platformChooseCaptures;

    station_ = new QAction(QStringLiteral("S&tation..."), this);
    station_->setObjectName(QStringLiteral("MnuStation"));
    connect(station_, &QAction::triggered, this, &StationForwarding::openStationDialog);
    forwardCapture_ = new QAction(QStringLiteral("For&ward capture..."), this);
    forwardCapture_->setObjectName(QStringLiteral("MnuForwardCapture"));
    forwardCapture_->setEnabled(false);
    forwardCapture_->setStatusTip(QStringLiteral("Send the frames of capture files to the SiDS server"));
    connect(forwardCapture_, &QAction::triggered, this, [this] {
        if (!isForwarding() || window_.isRunning()) return;
        forwardCaptures(options_.chooseCaptures(&window_));
    });
    if (auto* file = window_.menuBar()->findChild<QMenu*>(QStringLiteral("MnuFile"))) {
        QAction* exit = window_.MenuFileExit();
        file->insertSeparator(exit);
        file->insertAction(exit, station_);
        file->insertAction(exit, forwardCapture_);
        file->insertSeparator(exit);
    }

    // The counts and the last trouble stand at the right end of the menu bar: the window's
    // height is the layout's and the screen's, and a bar below it would take it from the
    // client area, which then scrolls its status row out of sight.
    QMenuBar* menus = window_.menuBar();
    menus_ = menus;
    status_ = new QWidget(menus);
    status_->setObjectName(QStringLiteral("ForwardingStatus"));
    message_ = new QLineEdit(status_);
    message_->setObjectName(QStringLiteral("SidsMessage"));
    message_->setReadOnly(true);
    message_->setFrame(false);
    message_->setFocusPolicy(Qt::ClickFocus);
    QPalette pal = message_->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    message_->setPalette(pal);
    counts_ = new QLabel(status_);
    counts_->setObjectName(QStringLiteral("SidsCounts"));
    auto* row = new QHBoxLayout(status_);
    row->setContentsMargins(0, 0, 6, 0);
    row->setSpacing(6);
    row->addWidget(message_, 1);
    row->addWidget(counts_);
    // No taller than the menu titles, so that the menu bar keeps its height.
    const int height = menus->fontMetrics().height() + 2;
    message_->setFixedHeight(height);
    counts_->setFixedHeight(height);
    status_->setFixedHeight(height);
    message_->setFixedWidth(0);
    menus->setCornerWidget(status_, Qt::TopRightCorner);
    menus->installEventFilter(this);
    countsShown_ = new Throttle(
        kCountsInterval, [this] { drawCounts(); }, this);
    status_->hide();

    // Another program forwards the station's live frames: said where forwarding troubles are.
    if (LiveController* live = window_.live())
        connect(&live->receiver(), &LiveReceiver::forwardingRefused, this, &StationForwarding::say);

    apply(loadStationSettings());
}

StationForwarding::~StationForwarding() = default;

bool StationForwarding::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Show) && watched == menus_) fitStatus();
    return QObject::eventFilter(watched, event);
}

void StationForwarding::fitStatus()
{
    // A corner widget is placed by its size hint: the message line is given the width that the
    // menu titles and the counts leave, and the area's hint is then all of that room.
    const QMenuBar* menus = menus_;
    int titles = 0;
    for (QAction* a : menus->actions()) titles = std::max(titles, menus->actionGeometry(a).right() + 1);
    const QMargins margins = status_->layout()->contentsMargins();
    const int room = menus->width() - titles - 12;
    const int rest = counts_->sizeHint().width() + status_->layout()->spacing() + margins.left() + margins.right();
    message_->setFixedWidth(std::max(0, room - rest));
    const QSize size = status_->sizeHint();
    status_->setGeometry(menus->width() - size.width(), (menus->height() - size.height()) / 2, size.width(),
                         size.height());
    // Shown again each time: the menu bar lays its corner out anew when it is shown.
    status_->setVisible(settings_.forwarding);
}

QString StationForwarding::message() const { return message_->text(); }

void StationForwarding::say(const QString& text)
{
    // Kept until the next one: a trouble is said once, and must not slip away unread.
    message_->setText(text);
    message_->setCursorPosition(0);
    message_->setToolTip(text);
}

void StationForwarding::showCounts(const SidsCounts& c)
{
    if (c.forwarded > forwarded_ && sayingRetry_) {
        sayingRetry_ = false;
        say(QString());
    }
    forwarded_ = c.forwarded;
    // A capture forwarded changes the counts once per frame, 200,000 times for a big one:
    // the label is set at most once per interval, with the counts of its moment.
    lastCounts_ = c;
    countsShown_->poke();
}

void StationForwarding::drawCounts()
{
    const SidsCounts& c = lastCounts_;
    counts_->setText(
        QStringLiteral("SiDS: %1 forwarded, %2 waiting, %3 rejected").arg(c.forwarded).arg(c.waiting).arg(c.rejected));
    // The counts grow; the message line gives up the room.
    if (counts_->sizeHint().width() > counts_->width()) fitStatus();
}

void StationForwarding::apply(const StationSettings& settings)
{
    // The same settings again (OK without a change): the request under way goes on.
    if (forwarder_ && settings == settings_) return;
    settings_ = settings;
    LiveReceiver* receiver = window_.live() ? &window_.live()->receiver() : nullptr;
    if (receiver) receiver->setForwarder(nullptr);
    forwarder_.reset();
    sayingRetry_ = justSaid_ = false;
    forwarded_ = 0;
    say(QString());
    countsShown_->cancel();
    counts_->clear();
    if (settings.forwarding) {
        auto forwarder = std::make_unique<SidsForwarder>(settings, options_.forwarder);
        connect(forwarder.get(), &SidsForwarder::countsChanged, this, &StationForwarding::showCounts);
        // A failed attempt that is said comes as the problem, then at once, in the same call,
        // as retrying; a refusal comes as the problem alone, and stays.
        connect(forwarder.get(), &SidsForwarder::problem, this, [this](const QString& text) {
            say(text);
            sayingRetry_ = false;
            justSaid_ = true;
            QTimer::singleShot(0, this, [this] { justSaid_ = false; });
        });
        connect(forwarder.get(), &SidsForwarder::retrying, this, [this] {
            if (justSaid_) sayingRetry_ = true;
            justSaid_ = false;
        });
        if (forwarder->start()) {
            forwarder_ = std::move(forwarder);
            lastCounts_ = forwarder_->counts();
            drawCounts();
            // Every data frame received live goes to it from the receiver's own forwarding.
            if (receiver) receiver->setForwarder(forwarder_.get());
        } else {
            // Settings written by hand, or a spool that cannot be opened: the dialog would
            // not have kept bad settings.
            say(QStringLiteral("Frames are not forwarded: %1")
                    .arg(forwarder->errorString().replace(QLatin1Char('\n'), QLatin1Char(' '))));
        }
    }
    forwardCapture_->setEnabled(isForwarding());
    status_->setVisible(settings.forwarding);
    fitStatus();
}

StationDialog* StationForwarding::stationDialog() const { return dialog_; }

StationDialog* StationForwarding::openStationDialog()
{
    // One at a time; a closed one is on its way out.
    if (dialog_ && dialog_->isVisible()) {
        dialog_->raise();
        dialog_->activateWindow();
        return dialog_;
    }
    dialog_ = new StationDialog(settings_, &window_);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog_, &StationDialog::saved, this, &StationForwarding::apply);
    dialog_->open();
    return dialog_;
}

void StationForwarding::forwardCaptures(const QStringList& paths)
{
    if (!forwarder_ || paths.isEmpty() || window_.isRunning()) return;
    std::vector<std::string> files;
    for (const QString& p : paths) files.push_back(QFile::encodeName(QFileInfo(p).absoluteFilePath()).toStdString());

    // As an Open run: the window answers all along, the status line says how far the file
    // is, and Esc or "Cancel" stops the run between two frames.
    RunProgress* progress = window_.runProgress();
    Session session;
    QElapsedTimer sinceAnswer;
    auto answer = [&] {
        QCoreApplication::processEvents();
        sinceAnswer.restart();
    };
    CaptureForwarding::Progress follow;
    follow.fileBegins = [&] {
        progress->nextFile();
        answer();
        return !progress->stopRequested() && !window_.closing();
    };
    follow.pieceRead = [&](std::int64_t done, std::int64_t size) {
        return progress->report(localPath(session.CurrentFile()), done, size, answer) && !window_.closing();
    };
    follow.between = [&] {
        if (sinceAnswer.elapsed() >= RunProgress::kIntervalMs) answer();
        return !progress->stopRequested() && !window_.closing();
    };
    CaptureForwarding capture([this](const SidsRecord& record) { return forwarder_->forward(record); }, follow);
    session.setLogEnabled(false);
    session.setHooks(&capture);
    window_.runBeside([&] {
        sinceAnswer.start();
        session.openFiles(std::move(files));
    });
    session.setHooks(nullptr);

    const CaptureForwardCounts& c = capture.counts();
    QString text =
        capture.stopped() ? progress->stoppedText(localPath(session.CurrentFile())) +
                                QStringLiteral(": %1 frames to forward").arg(c.spooled)
        : paths.size() == 1
            ? QStringLiteral("%1: %2 frames to forward").arg(QFileInfo(paths.front()).fileName()).arg(c.spooled)
            : QStringLiteral("%1 captures: %2 frames to forward").arg(paths.size()).arg(c.spooled);
    if (c.untimed > 0) text += QStringLiteral(", %1 without a readable timestamp not forwarded").arg(c.untimed);
    if (c.notData > 0) text += QStringLiteral(", %1 KISS commands or empty frames not forwarded").arg(c.notData);
    if (c.unspooled > 0) text += QStringLiteral(", %1 could not be spooled").arg(c.unspooled);
    for (const QString& e : capture.openErrors()) text += QStringLiteral("; cannot be opened: %1").arg(e);
    say(text);
}

}  // namespace corvane::ui
