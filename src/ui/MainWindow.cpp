#include "MainWindow.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <filesystem>
#include <limits>
#include <optional>
#include <utility>

#include "AboutBox.h"
#include "Artwork.h"
#include "BoxTexts.h"
#include "ChartView.h"
#include "Fonts.h"
#include "FrameLogModel.h"
#include "LiveController.h"
#include "LocalText.h"
#include "ReceiveDialog.h"
#include "RecordScroller.h"
#include "RunProgress.h"
#include "ScreenFit.h"
#include "ScreenshotNames.h"
#include "TrendFollower.h"
#include "TrendWindow.h"
#include "Twips.h"
#include "reports/ReportFile.h"
#include "store/Catalogue.h"

namespace corvane::ui {

namespace {

const QString kTitle = QStringLiteral("Corvane Telemetry Decoder (QX0ZZ)");
const QString kApplicationTitle = QStringLiteral("Corvane Telemetry Decoder");
constexpr int kStatisticsTab = 3;
constexpr unsigned kCurrentBgr = 0xC0FFFF;
constexpr unsigned kOtherBgr = 0xFFFFFF;

// Value texts come from the locale and are UTF-8.
QString utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

void setColour(QWidget* w, QPalette::ColorRole role, QColor colour)
{
    QPalette pal = w->palette();
    pal.setColor(role, colour);
    w->setPalette(pal);
}

// The frame the window manager put around a window; none is known before it is shown.
QMargins frameMarginsOf(const QWidget* w)
{
    const QRect outer = w->frameGeometry(), inner = w->geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

// Tabs of equal width over the whole control and of the height the panels were placed
// under, whatever the style would make of them.
class TabStrip : public QTabBar {
public:
    explicit TabStrip(int fullWidth, QWidget* parent) : QTabBar(parent), fullWidth_(fullWidth) {}

protected:
    QSize tabSizeHint(int index) const override
    {
        const QSize natural = QTabBar::tabSizeHint(index);
        return {count() > 0 ? fullWidth_ / count() - 1 : natural.width(), px(300)};
    }
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
    // A tab on a framed pane is drawn in the pane's lighter colour; these are drawn in the
    // window's, as the pane is.
    void initStyleOption(QStyleOptionTab* option, int index) const override
    {
        QTabBar::initStyleOption(option, index);
        option->features &= ~QStyleOptionTab::HasFrame;
    }

private:
    int fullWidth_;
};

class TabControl : public QTabWidget {
public:
    explicit TabControl(int width, QWidget* parent) : QTabWidget(parent) { setTabBar(new TabStrip(width, this)); }

protected:
    // The style fills the pane a shade lighter than the window (#FBFBFB on #F0F0F0). Inside
    // its outline the pane is painted as the window, which the panels stand on, with the
    // style's faint inner highlight drawn again over that.
    void paintEvent(QPaintEvent* event) override
    {
        QTabWidget::paintEvent(event);
        QStyleOptionTabWidgetFrame option;
        initStyleOption(&option);
        const QRect pane = style()->subElementRect(QStyle::SE_TabWidgetTabPane, &option, this);
        QPainter painter(this);
        painter.fillRect(pane.adjusted(1, 1, -1, -2), palette().window());
        painter.setPen(QColor(255, 255, 255, 30));
        painter.drawRect(pane.adjusted(1, 1, -2, -3));
    }
};

}  // namespace

MainWindow::MainWindow(Options options) : options_(std::move(options)), session_(options_.locale)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kTitle);
    setWindowIcon(appIcon());
    // A fixed single border: it can be minimised but neither resized nor maximised.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setColour(this, QPalette::Window, QColor(rgbFromBgr(kWindowBgr)));
    setFont(uiFont(8.25));
    setAcceptDrops(true);

    buildClientArea();
    buildMenus();
    // Sized before the platform's window exists, which then gets its size limits at once.
    fitToScreen(false);

    // Start-up: the session begins with a clean store; then the settings file beside the program.
    session_.setHooks(this);
    session_.setSeriesEnabled(true);  // for the trend window and the series export
    readConf();

    live_ = std::make_unique<LiveController>(session_);
    live_->setAsk(&ReceiveDialog::ask);
    connect(live_.get(), &LiveController::totalsDue, this, &MainWindow::showLiveTotals);
    connect(live_.get(), &LiveController::receivingChanged, MenuFileStopReceiving_, &QAction::setEnabled);
}

MainWindow::~MainWindow()
{
    live_->stop();
    session_.setHooks(nullptr);
    // The trend window reads the session's series: it goes while the session is still there.
    delete Trends_.data();
    // The controls go first, while everything their signals reach is still there.
    delete client_;
}

// ---------------------------------------------------------------- building

void MainWindow::buildClientArea()
{
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("ClientArea"));
    client_->setFixedSize(px(10530), px(11505));
    client_->setAutoFillBackground(true);
    // The layout stays as drawn; on a screen too small for it the window shows it scrolled.
    clientScroller_ = new QScrollArea(this);
    clientScroller_->setObjectName(QStringLiteral("ClientScroller"));
    clientScroller_->setFrameShape(QFrame::NoFrame);
    clientScroller_->viewport()->setBackgroundRole(QPalette::Window);
    clientScroller_->setWidget(client_);
    setCentralWidget(clientScroller_);
    const QFont normal = uiFont(8.25);

    const QRect tabArea = twipRect(120, 0, 10335, 6375);
    SSTab1_ = new TabControl(tabArea.width(), client_);
    SSTab1_->setObjectName(QStringLiteral("SSTab1"));
    SSTab1_->setGeometry(tabArea);
    for (std::string_view caption : kTabCaptions) SSTab1_->addTab(new QWidget, latin1(caption));

    // The panels stand on the tab control itself, measured from its top edge as the layout
    // gives them; switching tabs shows the panels of the chosen one.
    controls_ = buildChannelPanels(SSTab1_);
    for (std::size_t i = 0; i < controls_.panels.size(); ++i)
        tabContents_[static_cast<std::size_t>(ChannelCatalogue::panels()[i].tab)].push_back(controls_.panels[i]);
    for (const ChannelInfo& c : ChannelCatalogue::displaySlots())
        boxColour_[static_cast<std::size_t>(c.channel)] = kWindowBgr;

    summaryModel_ = new FrameLogModel(session_.log(), FrameLogModel::Lines::Summary, this);
    hexModel_ = new FrameLogModel(session_.log(), FrameLogModel::Lines::Hex, this);
    List2_ = new LogView(SSTab1_);
    List2_->setObjectName(QStringLiteral("List2"));
    List2_->setGeometry(twipRect(120, 480, 10095, 3210));
    List2_->setFont(fixedFont(8.25));
    List2_->setLogModel(summaryModel_);
    Text3_ = new LogView(SSTab1_);
    Text3_->setObjectName(QStringLiteral("Text3"));
    Text3_->setGeometry(twipRect(120, 3840, 10095, 2415));
    Text3_->setFont(fixedFont(8.25));
    Text3_->setLogModel(hexModel_);
    tabContents_[kStatisticsTab] = {List2_, Text3_};
    connect(SSTab1_, &QTabWidget::currentChanged, this, &MainWindow::showTab);
    showTab(0);

    for (int c = 0; c < kChannelCount; ++c) {
        if (QRadioButton* selector = controls_.Option1[static_cast<std::size_t>(c)])
            connect(selector, &QRadioButton::clicked, this, [this, c] { session_.Option1_Click(c); });
    }

    Label5_ = new QLabel(QStringLiteral("AMRAD Message:"), client_);
    Label5_->setObjectName(QStringLiteral("Label5"));
    Label5_->setGeometry(twipRect(240, 6480, 1575, 255));
    Label4_ = new QLabel(client_);
    Label4_->setObjectName(QStringLiteral("Label4"));
    Label4_->setGeometry(twipRect(2040, 6480, 6855, 255));
    Label4_->setFont(uiFont(8.25, true));
    Label4_->setTextFormat(Qt::PlainText);
    setColour(Label4_, QPalette::WindowText, QColor(rgbFromBgr(0x800080)));

    Frame1_ = new QGroupBox(client_);
    Frame1_->setObjectName(QStringLiteral("Frame1"));
    Frame1_->setGeometry(twipRect(120, 6840, 10335, 4095));
    Frame1_->setFont(uiFont(9.75, true));
    MSChart1_ = new ChartView(Frame1_);
    MSChart1_->setObjectName(QStringLiteral("MSChart1"));
    MSChart1_->setGeometry(twipRect(120, 240, 10095, 3735));
    MSChart1_->setFont(normal);
    Check1_ = new QCheckBox(QStringLiteral("B"), Frame1_);
    Check1_->setObjectName(QStringLiteral("Check1"));
    Check1_->setGeometry(twipRect(9840, 3720, 375, 255));
    Check1_->setFont(normal);
    Check1_->setChecked(true);
    // The box and its letter have to fit the narrow place the layout gives them.
    Check1_->setStyleSheet(QStringLiteral("QCheckBox { spacing: 2px; }"));
    Check1_->raise();  // it stands over the chart's corner
    connect(Check1_, &QCheckBox::clicked, this, &MainWindow::Check1_Click);

    Command1_ = new QPushButton(QStringLiteral("S"), client_);
    Command1_->setObjectName(QStringLiteral("Command1"));
    Command1_->setGeometry(twipRect(120, 11040, 495, 315));
    connect(Command1_, &QPushButton::clicked, this, &MainWindow::Command1_Click);

    auto plainBox = [this](const QString& name, QRect where) {
        auto* box = new QLineEdit(client_);
        box->setObjectName(name);
        box->setGeometry(where);
        box->setFrame(false);
        box->setReadOnly(true);
        box->setFocusPolicy(Qt::ClickFocus);
        setColour(box, QPalette::Base, Qt::white);
        return box;
    };
    Text4_ = plainBox(QStringLiteral("Text4"), twipRect(720, 11040, 7095, 285));
    setColour(Text4_, QPalette::Text, QColor(rgbFromBgr(0x808080)));
    // The counter's box was measured for a narrow bitmap font; its widest text, "#1000 / 1000"
    // at a full channel, would lose its "#" in the fonts here. It grows to the left, into the
    // gap before the status line, which keeps its place.
    QRect counter = twipRect(8040, 11040, 975, 285);
    const int widest = QFontMetrics(font()).horizontalAdvance(QStringLiteral("#1000 / 1000")) + 6;
    if (widest > counter.width())
        counter.setLeft(std::max(Text4_->geometry().right() + 3, counter.right() + 1 - widest));
    Text2_ = plainBox(QStringLiteral("Text2"), counter);
    Text2_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    HScroll1_ = new RecordScroller(client_);
    HScroll1_->setObjectName(QStringLiteral("HScroll1"));
    HScroll1_->setGeometry(twipRect(9120, 11040, 1335, 375));
    HScroll1_->setRange(1, 1);
    HScroll1_->setValue(1);
    HScroll1_->setSingleStep(1);
    HScroll1_->setPageStep(10);
    // Tab or a click gives it the keys: arrows, Page Up/Down, Home and End.
    HScroll1_->setFocusPolicy(Qt::StrongFocus);
    connect(HScroll1_, &QScrollBar::valueChanged, this, [this](int position) {
        if (!syncingScroller_) session_.moveScroller(position);
    });
    progress_ = new RunProgress(this, Text4_);
}

void MainWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("MnuFile"));
    MenuFileOpen_ = file->addAction(QStringLiteral("&Open Kissfile"), this, &MainWindow::MenuFileOpen_Click);
    MenuFileOpen_->setObjectName(QStringLiteral("MenuFileOpen"));
    MenuFileOpen_->setShortcut(Qt::CTRL | Qt::Key_O);
    // Present and enabled; server logs are not read yet.
    MnuOpenServerlog_ = file->addAction(QStringLiteral("Open &Serverlog"));
    MnuOpenServerlog_->setObjectName(QStringLiteral("MnuOpenServerlog"));
    MenuFileReceive_ =
        file->addAction(QStringLiteral("&Receive from TNC..."), this, &MainWindow::MenuFileReceive_Click);
    MenuFileReceive_->setObjectName(QStringLiteral("MenuFileReceive"));
    MenuFileStopReceiving_ = file->addAction(QStringLiteral("S&top receiving"), this, &MainWindow::stopReceiving);
    MenuFileStopReceiving_->setObjectName(QStringLiteral("MenuFileStopReceiving"));
    MenuFileStopReceiving_->setEnabled(false);
    MenuFileExit_ = file->addAction(QStringLiteral("E&xit"), this, &MainWindow::MenuFileExit_Click);
    MenuFileExit_->setObjectName(QStringLiteral("MenuFileExit"));
    MenuFileExit_->setShortcut(Qt::CTRL | Qt::Key_Q);

    QMenu* reports = menuBar()->addMenu(QStringLiteral("&TLM File"));
    reports->setObjectName(QStringLiteral("MnuSettings"));
    WriteCSVFile_ = reports->addAction(QStringLiteral("Write &CSV File"), this, &MainWindow::WriteCSVFile_Click);
    WriteCSVFile_->setObjectName(QStringLiteral("WriteCSVFile"));
    WriteTLMFile_ = reports->addAction(QStringLiteral("Write &TLM File"), this, &MainWindow::WriteTLMFile_Click);
    WriteTLMFile_->setObjectName(QStringLiteral("WriteTLMFile"));
    buildTrendMenus(reports);

    // A menu-bar item that acts at once, without a menu of its own.
    MnuInfo_ = menuBar()->addAction(QStringLiteral("&Info"), this, &MainWindow::MnuInfo_Click);
    MnuInfo_->setObjectName(QStringLiteral("MnuInfo"));
    MnuInfo_->setShortcut(Qt::Key_F1);

    // F10 opens the first menu, as in other desktop programs; the arrows go on from there.
    auto* f10 = new QShortcut(Qt::Key_F10, this);
    connect(f10, &QShortcut::activated, this, [this] { menuBar()->setActiveAction(menuBar()->actions().value(0)); });
}

void MainWindow::readConf()
{
    ImageSettings defaults;
    defaults.imagePath = options_.programDir + QLatin1Char('/');
    QFile conf(QDir(options_.programDir).filePath(QStringLiteral("conf.ini")));
    // No file, or one that cannot be read, leaves the defaults.
    settings_ = conf.open(QIODevice::ReadOnly) ? parseConf(conf.readAll(), defaults) : defaults;
    Command1_->setVisible(settings_.screenshotButton);
}

void MainWindow::showTab(int tab)
{
    for (std::size_t t = 0; t < tabContents_.size(); ++t)
        for (QWidget* w : tabContents_[t]) w->setVisible(static_cast<int>(t) == tab);
}

QRadioButton* MainWindow::Option1(int channel) const
{
    return ChannelStore::isChannel(channel) ? controls_.Option1[static_cast<std::size_t>(channel)] : nullptr;
}

QLineEdit* MainWindow::Text1(int channel) const
{
    return ChannelStore::isChannel(channel) ? controls_.Text1[static_cast<std::size_t>(channel)] : nullptr;
}

QLabel* MainWindow::Label2(int channel) const
{
    return ChannelStore::isChannel(channel) ? controls_.Label2[static_cast<std::size_t>(channel)] : nullptr;
}

// ---------------------------------------------------------------- window events

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (placed_) return;
    placed_ = true;
    fitToScreen(true);
    if (QWindow* w = windowHandle()) connect(w, &QWindow::screenChanged, this, [this] { fitToScreen(false); });
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    // A window manager tells the size of its frame only once the window is shown: placed
    // again with it, the title bar stays on the screen.
    if (placed_ && isVisible() && frameMarginsOf(this) != fittedFrame_) fitToScreen(true);
}

void MainWindow::fitToScreen(bool place)
{
    const QScreen* s = screen();
    if (!s) return;
    fittedFrame_ = frameMarginsOf(this);
    const QSize natural(client_->width(), client_->height() + menuBar()->sizeHint().height());
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, clientScroller_);
    const WindowFit fit = fitWindow(natural, s->availableGeometry(), fittedFrame_, scrollBar);
    if (minimumSize() != fit.size || maximumSize() != fit.size) setFixedSize(fit.size);
    // A window's position is that of its frame.
    if (place) move(fit.position - QPoint(fittedFrame_.left(), fittedFrame_.top()));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closed while a run yields: the run stops where it stands instead of reading on unseen.
    if (running_) quitRequested_ = true;
    if (Info_) Info_->close();
    if (Trends_) Trends_->close();
    event->accept();
}

QList<QByteArray> MainWindow::capturePaths(const QList<QUrl>& urls)
{
    // The bytes of the path as the URL carries them: toLocalFile() reads them as UTF-8 and
    // loses a name that is not.
    QList<QByteArray> paths;
    for (const QUrl& url : urls)
        if (url.isLocalFile()) paths << QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return paths;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!running_ && event->mimeData()->hasUrls() && !capturePaths(event->mimeData()->urls()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QList<QByteArray> paths = capturePaths(event->mimeData()->urls());
    if (running_ || paths.isEmpty()) return;
    event->acceptProposedAction();
    // After the drop has been answered: the dragging program should not wait for the run,
    // nor for the question whether to end a live one.
    QTimer::singleShot(0, this, [this, paths] { openDropped(paths); });
}

// ---------------------------------------------------------------- Open Kissfile

int MainWindow::selectionTextLength(const QStringList& paths)
{
    if (paths.size() == 1) return static_cast<int>(paths.front().size());
    const QString folder = QFileInfo(paths.front()).absolutePath();
    qsizetype length = folder.size();
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // Files of other folders can only be given whole.
        length += 1 + (info.absolutePath() == folder ? info.fileName().size() : path.size());
    }
    return static_cast<int>(std::min<qsizetype>(length, std::numeric_limits<int>::max()));
}

std::optional<std::vector<std::string>> MainWindow::chosenSelection(const FileChoice& choice)
{
    if (selectionTextLength(choice.paths) > kMaxSelectionText) {
        message(MessageIcon::None, kApplicationTitle, QStringLiteral("Es wurden zu viele Dateien ausgewählt!"));
        return std::nullopt;
    }
    std::vector<std::string> paths;
    for (const QString& p : choice.paths) paths.push_back(localBytes(p));
    if (choice.localPaths.size() == choice.paths.size())
        for (std::size_t i = 0; i < paths.size(); ++i)
            paths[i] = choice.localPaths[static_cast<qsizetype>(i)].toStdString();
    return paths;
}

void MainWindow::MenuFileOpen_Click()
{
    if (running_) return;
    if (live_->isReceiving()) return openChosenWhileReceiving();
    session_.beginOpenCommand();
    const FileChoice choice = options_.seams.chooseCaptureFiles(this);
    switch (choice.outcome) {
    case FileChoice::Outcome::Failed: return;
    case FileChoice::Outcome::Cancelled: break;  // the previous selection is read again
    case FileChoice::Outcome::Chosen: {
        std::optional<std::vector<std::string>> paths = chosenSelection(choice);
        if (!paths) return;
        session_.setSelection(std::move(*paths));
        break;
    }
    }
    runSelection();
}

void MainWindow::openCaptureFiles(const QStringList& files)
{
    std::vector<std::string> paths;
    for (const QString& p : files) paths.push_back(localBytes(p));
    openLocalPaths(std::move(paths));
}

void MainWindow::openCaptureFiles(const QList<QByteArray>& files)
{
    std::vector<std::string> paths;
    for (const QByteArray& p : files) paths.push_back(p.toStdString());
    openLocalPaths(std::move(paths));
}

void MainWindow::openLocalPaths(std::vector<std::string> paths)
{
    if (running_ || paths.empty()) return;
    stopReceiving();
    for (std::string& p : paths) {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(p, ec);
        if (!ec) p = absolute.lexically_normal().string();
    }
    session_.beginOpenCommand();
    session_.setSelection(std::move(paths));
    runSelection();
}

void MainWindow::runSelection()
{
    // Another run started from the yield would reset the store under this one.
    running_ = true;
    MenuFileOpen_->setEnabled(false);
    // "S" would name its picture after the file being read while the window still shows the
    // one before.
    Command1_->setEnabled(false);
    progress_->begin();
    session_.readSelection();
    while (busyDepth_ > 0) setBusy(false);
    catchUpLog();
    if (progress_->stopRequested())
        setStatus(progress_->stoppedText(localPath(session_.CurrentFile())));
    else
        statusChanged();  // the status line showed how far the last file was
    progress_->end();
    trendFollower_->followRun();
    running_ = false;
    MenuFileOpen_->setEnabled(true);
    Command1_->setEnabled(true);
    emit runFinished();
}

void MainWindow::runBeside(const std::function<void()>& work)
{
    if (running_) return;
    running_ = true;
    MenuFileOpen_->setEnabled(false);
    Command1_->setEnabled(false);
    progress_->begin();
    work();
    progress_->end();
    statusChanged();  // the status line showed how far the run was
    running_ = false;
    MenuFileOpen_->setEnabled(true);
    Command1_->setEnabled(true);
}

void MainWindow::catchUpLog()
{
    summaryModel_->catchUp();
    hexModel_->catchUp();
}

bool MainWindow::yieldToEvents()
{
    catchUpLog();
    progress_->nextFile();
    QCoreApplication::processEvents();
    // A window closed meanwhile ends the run: nothing after it would be seen.
    return !quitRequested_ && !progress_->stopRequested();
}

bool MainWindow::readProgress(std::int64_t done, std::int64_t size)
{
    const bool readOn = progress_->report(localPath(session_.CurrentFile()), done, size, [this] {
        catchUpLog();
        QCoreApplication::processEvents();
    });
    return readOn && !quitRequested_;
}

void MainWindow::setBusy(bool busy)
{
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++busyDepth_;
    } else if (busyDepth_ > 0) {
        QApplication::restoreOverrideCursor();
        --busyDepth_;
    }
}

void MainWindow::openError(const std::string& path, int code, const std::string& reason)
{
    message(MessageIcon::Critical, QStringLiteral("Open Error"),
            QStringLiteral("The following error with ") + localPath(path) + QStringLiteral(" occured: ") +
                QStringLiteral("\r\n") + QStringLiteral("Error # ") + QString::number(code) + QStringLiteral("\r\n") +
                QString::fromLocal8Bit(reason.data(), static_cast<qsizetype>(reason.size())));
}

void MainWindow::message(MessageIcon icon, const QString& title, const QString& text)
{
    if (options_.seams.message) options_.seams.message(this, icon, title, text);
}

// ---------------------------------------------------------------- record view

void MainWindow::statusChanged() { showBoxText(Text4_, localPath(session_.StatusText())); }

void MainWindow::setStatus(const QString& text) { session_.setStatus(localBytes(text)); }

void MainWindow::amradChanged()
{
    if (live_ && live_->isReceiving()) {
        amradPending_ = true;
        return;
    }
    Label4_->setText(messageLineText(session_.AmradText()));
}

void MainWindow::setSelectorChecked(QRadioButton* selector, bool checked)
{
    if (selector->isChecked() == checked) return;
    // A radio button of a group will not switch itself off; the selection does it.
    const bool exclusive = selector->autoExclusive();
    selector->setAutoExclusive(false);
    selector->setChecked(checked);
    selector->setAutoExclusive(exclusive);
}

void MainWindow::selectionChanged()
{
    const RecordView& view = session_.view();
    Frame1_->setTitle(latin1(view.FrameTitle));
    for (const ChannelInfo& c : ChannelCatalogue::displaySlots()) {
        const auto i = static_cast<std::size_t>(c.channel);
        const bool current = c.channel == view.CurrentChannel;
        const unsigned colour = !view.anySelected ? kWindowBgr : current ? kCurrentBgr : kOtherBgr;
        if (boxColour_[i] != colour) {
            boxColour_[i] = colour;
            setColour(controls_.Text1[i], QPalette::Base, QColor(rgbFromBgr(colour)));
        }
        setSelectorChecked(controls_.Option1[i], current);
    }
}

void MainWindow::syncScroller()
{
    const Scroller& s = session_.view().scroller;
    syncingScroller_ = true;
    HScroll1_->setRange(s.lowest(), s.highest());
    HScroll1_->setValue(s.value);
    syncingScroller_ = false;
}

void MainWindow::recordShown()
{
    const RecordView& view = session_.view();
    syncScroller();
    Text2_->setText(latin1(view.Text2));
    for (const ChannelInfo& c : ChannelCatalogue::displaySlots()) {
        const auto i = static_cast<std::size_t>(c.channel);
        showBoxText(controls_.Text1[i], utf8(view.Text1[i]));
    }
    controls_.Label1->setText(latin1(view.Label1));
}

void MainWindow::drawChart(int channel)
{
    ChartData data = session_.DrawChart(channel);
    ChartView::Rows rows;
    rows.values = std::move(data.values);
    rows.autoScale = data.autoScale;
    rows.spacing = data.spacing;
    auto toList = [](const std::vector<std::string>& texts, QString (*convert)(std::string_view)) {
        QStringList list;
        list.reserve(static_cast<qsizetype>(texts.size()));
        for (const std::string& t : texts) list << convert(t);
        return list;
    };
    // The stamps are the capture's own bytes; the value texts the locale's.
    rows.labels = toList(data.labels, latin1);
    rows.stamps = toList(data.stamps, latin1);
    rows.valueTexts = toList(data.valueTexts, utf8);
    chartChannel_ = channel;
    MSChart1_->draw(std::move(rows), Check1_->isChecked());
}

void MainWindow::Check1_Click() { drawChart(session_.view().CurrentChannel); }

// ---------------------------------------------------------------- other commands

void MainWindow::MenuFileExit_Click() { close(); }

void MainWindow::WriteCSVFile_Click()
{
    session_.WriteCSVFile();
    // Said once per export: what it lacks for full channels, and where every value is.
    const std::string lacking = notKeptText(session_.notKept());
    if (!session_.lastWriteFailed() && !lacking.empty())
        session_.setStatus(session_.StatusText() + "; " + lacking +
                           "; the time-series export has every value: TLM File > Export time series...");
}

void MainWindow::WriteTLMFile_Click() { session_.WriteTLMFile(); }

AboutBox* MainWindow::Info() const { return Info_.data(); }

void MainWindow::MnuInfo_Click()
{
    if (!Info_) {
        Info_ = new AboutBox(this);
        // Its frame is not known before it is shown; the main window's is a good guess.
        const QMargins frame = frameMarginsOf(this);
        if (const QScreen* s = screen())
            Info_->move(centredPosition(Info_->size(), s->availableGeometry(), frame) -
                        QPoint(frame.left(), frame.top()));
    }
    Info_->show();
    Info_->raise();
    Info_->activateWindow();
}

void MainWindow::Command1_Click()
{
    if (running_) return;
    const ScreenshotFiles files =
        screenshotFiles(QFile::encodeName(settings_.imagePath), QByteArray::fromStdString(session_.CurrentFile()));
    const ScreenshotNames names{QFile::decodeName(files.bmp), QFile::decodeName(files.png)};
    if (files.bmp.isEmpty()) {
        setStatus(QStringLiteral("no input file"));
        return;
    }
    const bool buttonShown = Command1_->isVisible();
    const bool boxShown = Check1_->isVisible();
    auto showAgain = [&] {
        Check1_->setVisible(boxShown);
        Command1_->setVisible(buttonShown);
    };
    Check1_->hide();
    Command1_->hide();
    QCoreApplication::processEvents();

    const QImage shot = client_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    WriteOutcome out;
    out.path = files.bmp.toStdString();
    if (QImageWriter(&buffer, "bmp").write(shot)) {
        // As the reports are: never over a capture of the run, never through a link.
        out = writeBytesSafely(out.path, bmp, session_.runCaptures());
    } else {
        out.status = out.path + " could not be written: the picture could not be encoded";
    }
    if (!out.ok) {
        session_.setStatus(out.status);
        showAgain();
        return;
    }
    setStatus(names.bmp + QStringLiteral(" saved"));
    showAgain();
    if (QProcess::startDetached(kConverterProgram, converterArguments(names.bmp)))
        setStatus(names.png + QStringLiteral(" converted and saved"));
    else
        message(MessageIcon::Information, QStringLiteral("Error"), QStringLiteral("nconvert.exe not found"));
}

}  // namespace corvane::ui
