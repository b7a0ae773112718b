#pragma once

#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PanelBuilder.h"
#include "Seams.h"
#include "Session.h"
#include "Settings.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QScrollBar;
class QTabWidget;

namespace corvane::ui {

class AboutBox;
class ChartView;
class LiveController;
struct ReceiveRequest;
class RunProgress;
class FrameLogModel;
class LogView;
class TrendFollower;
class TrendWindow;

// Form1: every channel on three tabs, the frame log on the fourth, the chart of the
// selected channel and the record scroller. All work happens on this one thread; a run of
// the Open command lets the window breathe once before each capture file.
class MainWindow : public QMainWindow, private SessionHooks {
    Q_OBJECT
public:
    struct Options {
        QString programDir;  // where conf.ini is looked for, and the default ImagePath
        Seams seams = Seams::platform();
        std::string locale;  // of the value texts, by name ("sv_SE"); empty for the user's own
    };

    explicit MainWindow(Options options);
    ~MainWindow() override;

    // --- the commands, as menus and buttons run them
    void MenuFileOpen_Click();
    // A confirmed selection without the dialog: files named on the command line or dropped.
    void openCaptureFiles(const QStringList& paths);
    // The same with the paths as the file system names them: a name that is not valid UTF-8
    // has no QString that leads back to it.
    void openCaptureFiles(const QList<QByteArray>& localPaths);
    void MenuFileExit_Click();
    void WriteCSVFile_Click();
    void WriteTLMFile_Click();
    void MnuInfo_Click();
    // "View > Trends...": the trend window, made on first use, kept with the run.
    void MnuTrends_Click();
    // "TLM File > Export time series...": the series of the channels ticked in the open trend
    // window, or of every channel, into a file the user names.
    void ExportSeries_Click();
    void Command1_Click();
    void Check1_Click();
    bool isRunning() const { return running_; }
    // Work of its own run beside the window's (forwarding captures): meanwhile no Open run,
    // drop or screenshot starts, and runProgress() has its Esc and "Cancel" for it to heed.
    void runBeside(const std::function<void()>& work);
    // The window was closed during a run: the run should end.
    bool closing() const { return quitRequested_; }
    RunProgress* runProgress() const { return progress_; }
    // Live reception: "File > Receive from TNC..." asks where from, receiveFrom() starts a
    // fresh run recording into the capture, "Stop receiving" ends it.
    void MenuFileReceive_Click();
    bool receiveFrom(const ReceiveRequest& request);
    void stopReceiving();
    LiveController* live() const { return live_.get(); }

    // --- what the window shows
    const Session& session() const { return session_; }
    const ImageSettings& imageSettings() const { return settings_; }
    QWidget* clientArea() const { return client_; }
    // Holds the client area: scrolls it where the screen is too small for the window.
    QScrollArea* clientScroller() const { return clientScroller_; }
    QRadioButton* Option1(int channel) const;
    QLineEdit* Text1(int channel) const;
    QLabel* Label2(int channel) const;
    QTabWidget* SSTab1() const { return SSTab1_; }
    QLabel* Label1() const { return controls_.Label1; }
    QLabel* Label4() const { return Label4_; }
    QGroupBox* Frame1() const { return Frame1_; }
    ChartView* MSChart1() const { return MSChart1_; }
    QCheckBox* Check1() const { return Check1_; }
    QPushButton* Command1() const { return Command1_; }
    QLineEdit* Text4() const { return Text4_; }
    QLineEdit* Text2() const { return Text2_; }
    QScrollBar* HScroll1() const { return HScroll1_; }
    LogView* List2() const { return List2_; }
    LogView* Text3() const { return Text3_; }
    AboutBox* Info() const;
    TrendWindow* Trends() const;
    QAction* MenuFileOpen() const { return MenuFileOpen_; }
    QAction* MnuOpenServerlog() const { return MnuOpenServerlog_; }
    QAction* MenuFileExit() const { return MenuFileExit_; }
    QAction* MenuFileReceive() const { return MenuFileReceive_; }
    QAction* MenuFileStopReceiving() const { return MenuFileStopReceiving_; }
    QAction* WriteCSVFile() const { return WriteCSVFile_; }
    QAction* WriteTLMFile() const { return WriteTLMFile_; }
    QAction* MnuInfo() const { return MnuInfo_; }
    QAction* MnuTrends() const { return MnuTrends_; }
    QAction* ExportSeries() const { return ExportSeries_; }

    // The dialog's whole answer must fit in this many characters.
    static constexpr int kMaxSelectionText = 2048;
    // Folder, then each name, separated by one character, as the dialog hands them over.
    static int selectionTextLength(const QStringList& paths);

signals:
    void runFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // SessionHooks
    bool yieldToEvents() override;
    bool readProgress(std::int64_t done, std::int64_t size) override;
    void setBusy(bool busy) override;
    void statusChanged() override;
    void openError(const std::string& path, int code, const std::string& reason) override;
    void amradChanged() override;
    void selectionChanged() override;
    void recordShown() override;
    void drawChart(int channel) override;

    void buildClientArea();
    void buildMenus();
    // The window's size on its screen, and its place there when `place`.
    void fitToScreen(bool place);
    void buildTrendMenus(QMenu* reports);
    void readConf();
    void showTab(int tab);
    void runSelection();
    void openLocalPaths(std::vector<std::string> paths);
    // The dialog's choice as the session's selection; nothing, after saying so, when too long.
    std::optional<std::vector<std::string>> chosenSelection(const FileChoice& choice);
    // While receiving, a command that would end the live run asks first: true to go on.
    bool confirmEndingLiveRun(const QString& command, const QString& acceptText);
    void openChosenWhileReceiving();
    void openDropped(const QList<QByteArray>& paths);
    void catchUpLog();
    void showLiveTotals();
    void syncScroller();
    void setSelectorChecked(QRadioButton* selector, bool checked);
    void setStatus(const QString& text);
    void message(MessageIcon icon, const QString& title, const QString& text);
    static QList<QByteArray> capturePaths(const QList<QUrl>& urls);

    Options options_;
    Session session_;
    ImageSettings settings_;

    QWidget* client_ = nullptr;
    QScrollArea* clientScroller_ = nullptr;
    QTabWidget* SSTab1_ = nullptr;
    ChannelControls controls_;
    std::array<std::vector<QWidget*>, 4> tabContents_;
    std::array<unsigned, kChannelCount> boxColour_{};
    QLabel* Label5_ = nullptr;
    QLabel* Label4_ = nullptr;
    QGroupBox* Frame1_ = nullptr;
    ChartView* MSChart1_ = nullptr;
    QCheckBox* Check1_ = nullptr;
    QPushButton* Command1_ = nullptr;
    QLineEdit* Text4_ = nullptr;
    QLineEdit* Text2_ = nullptr;
    QScrollBar* HScroll1_ = nullptr;
    LogView* List2_ = nullptr;
    LogView* Text3_ = nullptr;
    FrameLogModel* summaryModel_ = nullptr;
    FrameLogModel* hexModel_ = nullptr;
    QPointer<AboutBox> Info_;
    RunProgress* progress_ = nullptr;

    QAction* MenuFileOpen_ = nullptr;
    QAction* MnuOpenServerlog_ = nullptr;
    QAction* MenuFileExit_ = nullptr;
    QAction* MenuFileReceive_ = nullptr;
    QAction* MenuFileStopReceiving_ = nullptr;
    QAction* WriteCSVFile_ = nullptr;
    QAction* WriteTLMFile_ = nullptr;
    QAction* MnuInfo_ = nullptr;
    QAction* MnuTrends_ = nullptr;
    QAction* ExportSeries_ = nullptr;
    QPointer<TrendWindow> Trends_;
    TrendFollower* trendFollower_ = nullptr;

    bool running_ = false;
    bool quitRequested_ = false;
    bool syncingScroller_ = false;
    bool placed_ = false;
    QMargins fittedFrame_;
    int busyDepth_ = 0;

    // Declared after the session it feeds, so that it goes first.
    std::unique_ptr<LiveController> live_;
    bool amradPending_ = false;  // a live run shows the AMRAD text with the chart, not per frame
    int chartChannel_ = -1;      // the chart's channel, so that it is drawn again only when it or its rows changed
};

}  // namespace corvane::ui
