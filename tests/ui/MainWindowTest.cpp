// The window driven as its user drives it: menus, selectors, the scroller and "B", with the
// file dialog and the message boxes answered by a script.

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <cmath>

#include "AboutBox.h"
#include "ChartView.h"
#include "FrameLogModel.h"
#include "UiTestSupport.h"
#include "store/Catalogue.h"

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::ui::testing;

namespace {

constexpr int kBattery = 888;
const QColor kUnselected(0xF0, 0xF0, 0xF0);
const QColor kCurrent(0xFF, 0xFF, 0xC0);
const QColor kOther(0xFF, 0xFF, 0xFF);

// The first and the last column of an image that hold ink: a pixel darker than mid-grey.
std::pair<int, int> inkColumns(const QImage& image)
{
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 128) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

// How wide the text's ink is, drawn in the font with room all around.
int inkWidthOf(const QString& text, const QFont& font)
{
    QImage image(2000, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(100, 100, text);
    painter.end();
    const auto [first, last] = inkColumns(image);
    return last - first + 1;
}

QColor boxColour(const MainWindow& w, int channel) { return w.Text1(channel)->palette().color(QPalette::Base); }

QString stampOf(const MainWindow& w, int channel, int n)
{
    return QString::fromLatin1(QByteArray::fromStdString(w.session().store()[channel].stamp(n).str()));
}

// A capture of one frame of each kind that gives the chosen values, each after a timestamp.
QString captureOf(const QString& path, const std::vector<Frame>& dataFrames)
{
    std::vector<Frame> frames;
    for (const Frame& f : dataFrames) {
        frames.push_back(timestampFrame("2017-06-26 17:04:00"));
        frames.push_back(f);
    }
    return writeCapture(path, frames);
}

// The ADCS rate estimates X, Y and Z (channels 300 to 302).
Frame rates(float x, float y, float z)
{
    std::vector<std::uint8_t> fields;
    for (float v : {x, y, z})
        for (std::uint8_t b : singleBytes(v)) fields.push_back(b);
    return dataFrame(77, 146, fields);
}

// The OBC status with the on-board clock (892) at `unixTime`.
Frame obcClock(std::uint32_t unixTime)
{
    std::vector<std::uint8_t> fields(17, 0);
    for (int i = 0; i < 4; ++i)
        fields[static_cast<std::size_t>(11 + i)] = static_cast<std::uint8_t>(unixTime >> (8 * i));
    return dataFrame(5, 1, fields);
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsEmptyInTheWindowColour();
    void cellsWiderThanTheirColumn();
    void openShowsBatteryOfTheLastFile();
    void valueBoxesFollowTheScroller();
    void selectionCrossesPanels();
    void uncheckingBDrawsALine();
    void emptyChannelLetsTheScrollerReachZero();
    void chartRowsAndLabelSpacing_data();
    void chartRowsAndLabelSpacing();
    void chartTimeLabelsStandApartAndInside_data();
    void chartTimeLabelsStandApartAndInside();
    void counterShowsItsWholeText();
    void hoverNamesRecordTimeAndValue();
    void frameLogListsEveryFrameOfEveryRun();
    void cancelReadsThePreviousSelectionAgain();
    void firstCancelReadsNothing();
    void selectionTextLimit_data();
    void selectionTextLimit();
    void openErrorNamesTheFileAndTheRunGoesOn();
    void runBlocksASecondOpenDuringItsYield();
    void closingDuringTheYieldStopsTheRun();
    void droppedFilesStartARun();
    void tlmReportEqualsTheCommandLineDecoders();
    void reportsBeforeAnyCapture();
    void confIni_data();
    void confIni();
    void aboutBoxIsOneAndLeavesTheWindowUsable();
    void longValuesShowTheirStart_data();
    void longValuesShowTheirStart();
    void valueTextsInTheirLocale_data();
    void valueTextsInTheirLocale();
    void messageLineShowsNoControlCharacters_data();
    void messageLineShowsNoControlCharacters();
    void valuesNotKeptAreSaidAfterTheCsvExport();
    void menuKeys_data();
    void menuKeys();
    void scrollerKeys_data();
    void scrollerKeys();
    void tabPagesInTheWindowColour();

private:
    QTemporaryDir dir_;
    QString passA_, passB_, emptyCapture_;
    QMap<int, QString> chartCaptures_;  // samples of 888 -> capture
    ScriptedUser user_;
    std::unique_ptr<MainWindow> w_;
};

void MainWindowTest::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(dir_.isValid());
    QDir(dir_.path()).mkpath(QStringLiteral("pass"));
    // Two files of one pass, chosen in the wrong order by the script below.
    passA_ = generateCapture(
        dir_.filePath(QStringLiteral("pass/a.kss")),
        {QStringLiteral("--seed"), QStringLiteral("1"), QStringLiteral("--frames"), QStringLiteral("150")});
    passB_ = generateCapture(dir_.filePath(QStringLiteral("pass/b.kss")),
                             {QStringLiteral("--seed"), QStringLiteral("2"), QStringLiteral("--frames"),
                              QStringLiteral("150"), QStringLiteral("--start"), QStringLiteral("2017-06-26 18:00:00")});

    emptyCapture_ = dir_.filePath(QStringLiteral("empty.kss"));
    QFile empty(emptyCapture_);
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();

    // Captures with exactly k samples of 888: the generator writes the same frames for the
    // same seed whatever their number, so the first frames up to the k-th OBC status frame
    // make one.
    const QString big = generateCapture(
        dir_.filePath(QStringLiteral("big.kss")),
        {QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--frames"), QStringLiteral("8000")});
    QList<int> statusFrames;
    for (const QByteArray& line : runDecoder({QStringLiteral("--log"), big}).split('\n'))
        if (line.contains("| application ID: 5   | message ID: 1  ")) statusFrames << line.split(' ').front().toInt();
    QVERIFY(statusFrames.size() > 1000);
    for (int k : {40, 50})
        chartCaptures_[k] = generateCapture(dir_.filePath(QStringLiteral("rows%1.kss").arg(k)),
                                            {QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--frames"),
                                             QString::number(statusFrames[k - 1])});
    chartCaptures_[1000] = big;
}

void MainWindowTest::init()
{
    user_ = ScriptedUser();
    w_ = makeWindow(user_, dir_.path());
}

void MainWindowTest::cleanup() { w_.reset(); }

void MainWindowTest::startsEmptyInTheWindowColour()
{
    int slotCount = 0;
    for (const ChannelInfo& c : ChannelCatalogue::displaySlots()) {
        ++slotCount;
        QVERIFY(w_->Option1(c.channel));
        QCOMPARE(w_->Option1(c.channel)->text(), QString::fromLatin1(c.caption.data(), c.caption.size()));
        QVERIFY(!w_->Option1(c.channel)->isChecked());
        QCOMPARE(w_->Text1(c.channel)->text(), QString());
        QCOMPARE(boxColour(*w_, c.channel), kUnselected);
        QCOMPARE(w_->Label2(c.channel) != nullptr, c.hasUnitLabel);
    }
    QCOMPARE(slotCount, 121);
    // Numbers that receive samples but have no slot have no controls.
    for (int c : {109, 110, 168, 0, 967 + 1}) QVERIFY(!w_->Option1(c) && !w_->Text1(c) && !w_->Label2(c));
    QCOMPARE(w_->clientArea()->size(), QSize(702, 767));
    QCOMPARE(w_->Frame1()->title(), QString());
    QCOMPARE(w_->Text2()->text(), QString());
    QCOMPARE(w_->HScroll1()->value(), 1);
    QVERIFY(w_->Check1()->isChecked());
    QCOMPARE(w_->MSChart1()->rowCount(), 0);
}

// The layout gives sizes in twips, 15 to a pixel at 96 dpi.
void MainWindowTest::cellsWiderThanTheirColumn()
{
    QCOMPARE(w_->Option1(888)->width(), 1815 / 15);
    QCOMPARE(w_->Text1(888)->width(), 735 / 15);
    QCOMPARE(w_->Option1(140)->width(), 1935 / 15);  // a long caption
    QCOMPARE(w_->Text1(887)->width(), 1695 / 15);    // reaching over the absent unit label
    QCOMPARE(w_->Text1(892)->width(), 1695 / 15);
    QCOMPARE(w_->Text1(966)->width(), 1095 / 15);
    QCOMPARE(w_->Text1(967)->width(), 1095 / 15);
    // Row 3, column 2 of the OBC panel: 360 + 2 * 240 twips down, 3480 across.
    QCOMPARE(w_->Option1(887)->pos(), QPoint(3480 / 15, (360 + 2 * 240) / 15));
    QCOMPARE(w_->Text1(887)->pos(), QPoint(5400 / 15, (360 + 2 * 240) / 15));
}

void MainWindowTest::openShowsBatteryOfTheLastFile()
{
    user_.choose({passB_, passA_});
    w_->MenuFileOpen()->trigger();

    QCOMPARE(user_.dialogsShown, 1);
    QCOMPARE(user_.messages.size(), 0);
    const Session& s = w_->session();
    QCOMPARE(s.List3(), (std::vector<std::string>{passA_.toStdString(), passB_.toStdString()}));
    QCOMPARE(QString::fromStdString(s.CurrentFile()), passB_);
    QCOMPARE(w_->Text4()->text(), passB_);

    // 888 chosen, highlighted and charted; every other box white and every other selector off.
    QVERIFY(w_->Option1(kBattery)->isChecked());
    for (const ChannelInfo& c : ChannelCatalogue::displaySlots()) {
        if (c.channel == kBattery) continue;
        QVERIFY2(!w_->Option1(c.channel)->isChecked(), qPrintable(QString::number(c.channel)));
        QCOMPARE(boxColour(*w_, c.channel), kOther);
    }
    QCOMPARE(boxColour(*w_, kBattery), kCurrent);
    QCOMPARE(w_->Frame1()->title(), QStringLiteral("EPS Battery"));

    const int count = s.store()[kBattery].Count;
    QVERIFY(count > 1);
    QCOMPARE(w_->Text2()->text(), QStringLiteral("#1 / %1").arg(count));
    QCOMPARE(w_->HScroll1()->minimum(), 1);
    QCOMPARE(w_->HScroll1()->maximum(), count);
    QCOMPARE(w_->Label1()->text(), stampOf(*w_, kBattery, 1));
    QCOMPARE(w_->MSChart1()->rowCount(), count);
    QVERIFY(w_->MSChart1()->showsBars());
    QVERIFY(!w_->Label4()->text().isEmpty());  // the generator sends AMRAD texts
}

// The texts themselves are the session's (tested with worked numbers in the core); the
// window shows every one of them, at whatever record the scroller stands.
void MainWindowTest::valueBoxesFollowTheScroller()
{
    w_->openCaptureFiles({passA_, passB_});
    const Session& s = w_->session();
    QList<QStringList> shownAt;
    for (int n : {1, 3}) {
        if (n != 1) {
            w_->HScroll1()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            w_->HScroll1()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        }
        QCOMPARE(w_->Text2()->text(), QStringLiteral("#%1 / %2").arg(n).arg(s.store()[kBattery].Count));
        QCOMPARE(w_->Label1()->text(), stampOf(*w_, kBattery, n));
        QStringList shown;
        for (const ChannelInfo& c : ChannelCatalogue::displaySlots()) {
            const std::string& text = s.view().Text1[static_cast<std::size_t>(c.channel)];
            QCOMPARE(w_->Text1(c.channel)->text(), QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
            shown << w_->Text1(c.channel)->text();
        }
        shownAt << shown;
    }
    QVERIFY2(shownAt[0] != shownAt[1], "records 1 and 3 of a pass differ somewhere");
    // Moving the scroller never redraws the chart or moves the selection.
    QCOMPARE(w_->MSChart1()->rowCount(), s.store()[kBattery].Count);
    QCOMPARE(boxColour(*w_, kBattery), kCurrent);
}

void MainWindowTest::selectionCrossesPanels()
{
    w_->openCaptureFiles({passA_});
    // 959 stands in TRXVU, 888 in OBC: nothing but the selection switches 888 off.
    QTest::mouseClick(w_->Option1(959), Qt::LeftButton);
    QCOMPARE(w_->session().view().CurrentChannel, 959);
    QVERIFY(w_->Option1(959)->isChecked());
    QVERIFY(!w_->Option1(kBattery)->isChecked());
    QCOMPARE(boxColour(*w_, 959), kCurrent);
    QCOMPARE(boxColour(*w_, kBattery), kOther);
    QCOMPARE(w_->Frame1()->title(), QStringLiteral("TX Supply Curr (mA)"));
    QCOMPARE(w_->MSChart1()->rowCount(), w_->session().store()[959].Count);
    QCOMPARE(w_->HScroll1()->maximum(), w_->session().store()[959].Count);

    // Within one panel as well, and a channel without unit label titles with its caption.
    QTest::mouseClick(w_->Option1(200), Qt::LeftButton);
    QTest::mouseClick(w_->Option1(201), Qt::LeftButton);
    QVERIFY(!w_->Option1(200)->isChecked() && w_->Option1(201)->isChecked() && !w_->Option1(959)->isChecked());
    QCOMPARE(w_->Frame1()->title(), QStringLiteral("Deploy active 4"));
}

void MainWindowTest::uncheckingBDrawsALine()
{
    w_->openCaptureFiles({passA_});
    w_->HScroll1()->setValue(2);
    const QString counter = w_->Text2()->text();
    QTest::mouseClick(w_->Check1(), Qt::LeftButton);
    QVERIFY(!w_->Check1()->isChecked());
    QVERIFY(!w_->MSChart1()->showsBars());
    QCOMPARE(w_->MSChart1()->rowCount(), w_->session().store()[kBattery].Count);
    QCOMPARE(w_->session().view().CurrentChannel, kBattery);
    QCOMPARE(w_->Text2()->text(), counter);
    QTest::mouseClick(w_->Check1(), Qt::LeftButton);
    QVERIFY(w_->MSChart1()->showsBars());
}

void MainWindowTest::emptyChannelLetsTheScrollerReachZero()
{
    w_->openCaptureFiles({passA_});
    w_->HScroll1()->setValue(2);
    // A capture without frames: 888 is selected all the same, with no samples.
    w_->openCaptureFiles({emptyCapture_});
    QCOMPARE(w_->session().view().CurrentChannel, kBattery);
    QCOMPARE(w_->HScroll1()->minimum(), 0);
    QCOMPARE(w_->HScroll1()->maximum(), 1);
    QCOMPARE(w_->HScroll1()->value(), 1);
    QCOMPARE(w_->Text2()->text(), QStringLiteral("#1 / 0"));
    QCOMPARE(w_->Text1(kBattery)->text(), QStringLiteral("0"));
    QCOMPARE(w_->Text1(200)->text(), QStringLiteral("False"));
    QCOMPARE(w_->Text1(887)->text(), QStringLiteral("0d 00:00:00"));
    QCOMPARE(w_->MSChart1()->rowCount(), 0);

    w_->HScroll1()->setValue(0);
    QCOMPARE(w_->Text2()->text(), QStringLiteral("#0 / 0"));
    QCOMPARE(w_->Text1(kBattery)->text(), QStringLiteral("0"));
}

void MainWindowTest::chartRowsAndLabelSpacing_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("autoScale");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<int>("labels");
    // The spacing itself is the session's and the labels' placing the chart's; this is the
    // two of them together on a full channel.
    QTest::newRow("1000 rows: spacing 25") << 1000 << false << 25 << 40;
}

void MainWindowTest::chartRowsAndLabelSpacing()
{
    QFETCH(int, rows);
    QFETCH(bool, autoScale);
    QFETCH(int, spacing);
    QFETCH(int, labels);
    w_->openCaptureFiles({chartCaptures_.value(rows)});
    const ChartView* chart = w_->MSChart1();
    QCOMPARE(chart->rowCount(), rows);
    QCOMPARE(chart->autoScale(), autoScale);
    QCOMPARE(chart->labelSpacing(), spacing);
    const QMap<double, QString> shown = chart->axisLabels();
    QCOMPARE(shown.size(), labels);
    // Each label is the time of day of its sample.
    for (int r : {1, 1 + spacing, 1 + (labels - 1) * spacing})
        QCOMPARE(shown.value(r), stampOf(*w_, kBattery, r).mid(11, 8));
}

// The chart's time labels (turned upright, one every spacing rows) stand apart from each
// other and inside the chart, the last one included: 50 rows are labelled at spacing 1, a
// full channel at spacing 25.
void MainWindowTest::chartTimeLabelsStandApartAndInside_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("50 rows") << 50;
    QTest::newRow("1000 rows") << 1000;
}

void MainWindowTest::chartTimeLabelsStandApartAndInside()
{
    QFETCH(int, rows);
    w_->openCaptureFiles({chartCaptures_.value(rows)});
    ChartView* chart = w_->MSChart1();
    QCOMPARE(chart->rowCount(), rows);
    const QFontMetrics metrics(chart->xAxis->tickLabelFont());
    QList<int> xs;
    const QMap<double, QString> drawn = chart->drawnLabels();
    for (auto it = drawn.cbegin(); it != drawn.cend(); ++it) {
        QVERIFY(!it.value().isEmpty());
        xs << qRound(chart->xAxis->coordToPixel(it.key()));
    }
    QVERIFY(xs.size() >= 15);
    for (int i = 1; i < xs.size(); ++i)
        QVERIFY2(xs[i] - xs[i - 1] >= metrics.height() + 2,
                 qPrintable(QStringLiteral("labels at %1 and %2 px").arg(xs[i - 1]).arg(xs[i])));
    QVERIFY(xs.front() - metrics.height() / 2 >= 0);
    QVERIFY2(xs.back() + (metrics.height() + 1) / 2 <= chart->width(),
             qPrintable(QStringLiteral("the last label at %1 px of %2").arg(xs.back()).arg(chart->width())));
    // And the bottom of the widest label is above the chart's bottom edge.
    const int widest = metrics.horizontalAdvance(QStringLiteral("00:00:00"));
    QVERIFY(chart->xAxis->axisRect()->bottom() + chart->xAxis->tickLabelPadding() + widest <= chart->height());
}

// "#1000 / 1000" at the end of a full channel: the counter shows all of it, "#" included.
void MainWindowTest::counterShowsItsWholeText()
{
    w_->openCaptureFiles({chartCaptures_.value(1000)});
    w_->HScroll1()->setValue(1000);
    QCOMPARE(w_->Text2()->text(), QStringLiteral("#1000 / 1000"));
    QCoreApplication::processEvents();
    const QImage shown = w_->Text2()->grab().toImage();
    const auto [first, last] = inkColumns(shown);
    QVERIFY(first > 0);  // clear of the left edge
    QCOMPARE(last - first + 1, inkWidthOf(w_->Text2()->text(), w_->Text2()->font()));
}

void MainWindowTest::hoverNamesRecordTimeAndValue()
{
    w_->openCaptureFiles({chartCaptures_.value(40)});
    ChartView* chart = w_->MSChart1();
    const QString first = w_->Text1(kBattery)->text();  // record 1, as the box shows it
    // Half-way up the bar of record 1.
    const QPoint top = chart->rowPosition(1);
    const QPoint base(top.x(), qRound(chart->yAxis->coordToPixel(0)));
    QCOMPARE(chart->hoverText((top + base) / 2),
             QStringLiteral("Record 1\n%1\n%2").arg(stampOf(*w_, kBattery, 1), first));
    QCOMPARE(chart->hoverText(QPoint(2, 2)), QString());

    QTest::mouseClick(w_->Check1(), Qt::LeftButton);
    const QPoint point = chart->rowPosition(7);
    QVERIFY(
        chart->hoverText(point + QPoint(2, 2)).startsWith(QStringLiteral("Record 7\n") + stampOf(*w_, kBattery, 7)));
    // Straight above or below the point, well away from every point of the line.
    const QRect plot = chart->axisRect()->rect();
    for (int y = plot.top() + 1; y < plot.bottom(); ++y) {
        bool clear = true;
        for (int r = 5; r <= 9; ++r)
            clear = clear && std::hypot(chart->rowPosition(r).x() - point.x(), chart->rowPosition(r).y() - y) > 20;
        if (clear) {
            QCOMPARE(chart->hoverText(QPoint(point.x(), y)), QString());
            return;
        }
    }
    QFAIL("no empty place above or below the point");
}

void MainWindowTest::frameLogListsEveryFrameOfEveryRun()
{
    const QStringList summary =
        QString::fromLatin1(runDecoder({QStringLiteral("--log"), passA_})).split('\n', Qt::SkipEmptyParts);
    const QStringList hex =
        QString::fromLatin1(runDecoder({QStringLiteral("--hex"), passA_})).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(summary.size(), 150);

    w_->openCaptureFiles({passA_});
    QCOMPARE(rowsOf(w_->List2()->model()), summary);
    QCOMPARE(rowsOf(w_->Text3()->model()), hex);

    // A second run adds its lines after the first run's; frame numbers start again at 1.
    w_->openCaptureFiles({passA_});
    QCOMPARE(w_->List2()->model()->rowCount(), 300);
    QCOMPARE(w_->Text3()->model()->rowCount(), 300);
    QCOMPARE(w_->List2()->model()->index(150, 0).data().toString(), summary.front());

    // Lines can be copied as text.
    w_->List2()->selectionModel()->select(w_->List2()->model()->index(1, 0), QItemSelectionModel::Select);
    QCOMPARE(w_->List2()->selectedText(), summary.at(1));
}

void MainWindowTest::cancelReadsThePreviousSelectionAgain()
{
    user_.choose({passA_, passB_});
    w_->MenuFileOpen()->trigger();
    w_->HScroll1()->setValue(4);
    std::array<QString, kChannelCount> before;
    for (const ChannelInfo& c : ChannelCatalogue::displaySlots())
        before[static_cast<std::size_t>(c.channel)] = w_->Text1(c.channel)->text();
    const int frames = w_->session().frame().FrameCount;

    user_.cancel();
    w_->MenuFileOpen()->trigger();
    QCOMPARE(user_.dialogsShown, 2);
    QCOMPARE(w_->session().frame().FrameCount, frames);
    QCOMPARE(QString::fromStdString(w_->session().CurrentFile()), passB_);
    QCOMPARE(w_->Text2()->text(), QStringLiteral("#4 / %1").arg(w_->session().store()[kBattery].Count));
    for (const ChannelInfo& c : ChannelCatalogue::displaySlots())
        QCOMPARE(w_->Text1(c.channel)->text(), before[static_cast<std::size_t>(c.channel)]);
    QCOMPARE(w_->List2()->model()->rowCount(), 2 * frames);
}

void MainWindowTest::firstCancelReadsNothing()
{
    user_.cancel();
    w_->MenuFileOpen()->trigger();
    QCOMPARE(user_.dialogsShown, 1);
    QCOMPARE(w_->session().frame().FrameCount, 0);
    QVERIFY(w_->session().CurrentFile().empty());
    QVERIFY(!w_->Option1(kBattery)->isChecked());
    QCOMPARE(boxColour(*w_, kBattery), kUnselected);
    QCOMPARE(w_->List2()->model()->rowCount(), 0);
}

void MainWindowTest::selectionTextLimit_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<bool>("refused");
    const QString folder = dir_.filePath(QStringLiteral("missing"));
    auto longPath = [&](int length) {
        return folder + QLatin1Char('/') + QString(length - folder.size() - 1, QLatin1Char('x'));
    };
    // Several names: the folder once, then each name after a separator.
    auto names = [&](int length) {
        QStringList paths;
        int total = static_cast<int>(folder.size());
        while (total + 2 * 11 < length) {
            paths << folder + QStringLiteral("/%1").arg(paths.size(), 10, 10, QLatin1Char('0'));
            total += 11;
        }
        paths << folder + QLatin1Char('/') + QString(length - total - 1, QLatin1Char('z'));
        return paths;
    };
    // clang-format off
    QTest::newRow("one file, 2048 characters") << QStringList{longPath(2048)} << false;
    QTest::newRow("one file, 2049 characters") << QStringList{longPath(2049)} << true;
    QTest::newRow("many files, 2048 characters") << names(2048) << false;
    QTest::newRow("many files, 2049 characters") << names(2049) << true;
    // clang-format on
}

void MainWindowTest::selectionTextLimit()
{
    QFETCH(QStringList, paths);
    QFETCH(bool, refused);
    QCOMPARE(MainWindow::selectionTextLength(paths), refused ? 2049 : 2048);
    w_->openCaptureFiles({passA_});
    user_.choose(paths);
    w_->MenuFileOpen()->trigger();
    QVERIFY(!user_.messages.isEmpty());
    if (refused) {
        QCOMPARE(user_.messages.size(), 1);
        QCOMPARE(user_.messages.front().text, QStringLiteral("Es wurden zu viele Dateien ausgewählt!"));
        QCOMPARE(user_.messages.front().icon, MessageIcon::None);
        QCOMPARE(user_.messages.front().title, QStringLiteral("Corvane Telemetry Decoder"));
        // Nothing read: the store stays reset, the boxes empty, the old selection kept.
        QCOMPARE(w_->session().frame().FrameCount, 0);
        QCOMPARE(w_->Text1(kBattery)->text(), QString());
        QCOMPARE(w_->session().List3().size(), std::size_t{1});
    } else {
        // Accepted: the files are tried (and are missing).
        QCOMPARE(user_.messages.size(), paths.size());
        QCOMPARE(user_.messages.front().title, QStringLiteral("Open Error"));
    }
}

void MainWindowTest::openErrorNamesTheFileAndTheRunGoesOn()
{
    const QString missing = dir_.filePath(QStringLiteral("pass/a2 deleted.kss"));
    const int framesA = static_cast<int>(runDecoder({QStringLiteral("--log"), passA_}).count('\n'));
    user_.choose({passA_, missing, passB_});
    w_->MenuFileOpen()->trigger();

    QCOMPARE(user_.messages.size(), 1);
    const ScriptedUser::Message& m = user_.messages.front();
    QCOMPARE(m.title, QStringLiteral("Open Error"));
    QCOMPARE(m.icon, MessageIcon::Critical);
    QCOMPARE(m.text, QStringLiteral("The following error with ") + missing +
                         QStringLiteral(" occured: \r\nError # 2\r\nNo such file or directory"));
    // b.kss, after the missing one, was read and 888 selected after it.
    QCOMPARE(QString::fromStdString(w_->session().CurrentFile()), passB_);
    QVERIFY(w_->session().frame().FrameCount > framesA);
    QVERIFY(w_->Option1(kBattery)->isChecked());
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void MainWindowTest::runBlocksASecondOpenDuringItsYield()
{
    bool openEnabledDuringYield = true;
    // In the yield before the first file the user tries to open again, by the menu and as
    // a drop does, and picks another channel.
    QTimer::singleShot(0, w_.get(), [&] {
        openEnabledDuringYield = w_->MenuFileOpen()->isEnabled();
        w_->MenuFileOpen()->trigger();
        w_->openCaptureFiles({passB_});
        QTest::mouseClick(w_->Option1(959), Qt::LeftButton);
    });
    w_->openCaptureFiles({passA_});
    QVERIFY(!openEnabledDuringYield);
    QCOMPARE(user_.dialogsShown, 0);
    QCOMPARE(QString::fromStdString(w_->session().CurrentFile()), passA_);
    QCOMPARE(w_->session().List3(), std::vector<std::string>{passA_.toStdString()});
    // The run selected 888 after its file, over the user's choice.
    QCOMPARE(w_->session().view().CurrentChannel, kBattery);
    QVERIFY(!w_->Option1(959)->isChecked());
    QVERIFY(w_->MenuFileOpen()->isEnabled());
    QVERIFY(!w_->isRunning());
}

void MainWindowTest::closingDuringTheYieldStopsTheRun()
{
    QTimer::singleShot(0, w_.get(), [&] { w_->MenuFileExit()->trigger(); });
    w_->openCaptureFiles({passA_, passB_});
    // The window closed in the yield before the first file: nothing more was read.
    QVERIFY(!w_->isVisible());
    QCOMPARE(w_->session().frame().FrameCount, 0);
    QVERIFY(!w_->isRunning());
}

void MainWindowTest::droppedFilesStartARun()
{
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(passB_), QUrl::fromLocalFile(passA_)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w_.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w_.get(), &drop);
    QTRY_COMPARE(QString::fromStdString(w_->session().CurrentFile()), passB_);
    QTRY_VERIFY(!w_->isRunning());
    QCOMPARE(w_->session().List3().front(), passA_.toStdString());
    QVERIFY(w_->Option1(kBattery)->isChecked());
    delete mime;
}

void MainWindowTest::tlmReportEqualsTheCommandLineDecoders()
{
    // The same captures in a second folder for corvane-decode, which writes beside them.
    const QString other = dir_.filePath(QStringLiteral("cli"));
    QDir().mkpath(other);
    QStringList copies;
    for (const QString& p : {passA_, passB_}) {
        const QString copy = other + QLatin1Char('/') + QFileInfo(p).fileName();
        QFile::remove(copy);
        QVERIFY(QFile::copy(p, copy));
        copies << copy;
    }
    const int record = 5;

    user_.choose({passA_, passB_});
    w_->MenuFileOpen()->trigger();
    w_->HScroll1()->setValue(record);
    w_->WriteTLMFile()->trigger();
    const QString tlm = dir_.filePath(QStringLiteral("pass/b.tlm"));
    QCOMPARE(w_->Text4()->text(), tlm + QStringLiteral(" has been written"));

    runDecoder(QStringList{QStringLiteral("--tlm"), QStringLiteral("--record"), QString::number(record)} + copies);
    const QByteArray expected = readAll(other + QStringLiteral("/b.tlm"));
    QVERIFY(expected.size() > 100);
    QCOMPARE(readAll(tlm), expected);

    w_->WriteCSVFile()->trigger();
    QCOMPARE(w_->Text4()->text(), dir_.filePath(QStringLiteral("pass/b.csv")) + QStringLiteral(" has been written"));
    QVERIFY(QFileInfo::exists(dir_.filePath(QStringLiteral("pass/b.csv"))));
}

void MainWindowTest::reportsBeforeAnyCapture()
{
    for (QAction* command : {w_->WriteTLMFile(), w_->WriteCSVFile()}) {
        w_->Text4()->clear();
        command->trigger();
        QCOMPARE(w_->Text4()->text(), QStringLiteral("no input file"));
    }
    // Present, enabled, and nothing happens.
    QVERIFY(w_->MnuOpenServerlog()->isEnabled());
    w_->MnuOpenServerlog()->trigger();
    QCOMPARE(user_.dialogsShown, 0);
}

void MainWindowTest::confIni_data()
{
    QTest::addColumn<QByteArray>("conf");
    QTest::addColumn<bool>("button");
    QTest::addColumn<QString>("imagePath");  // %1: the program's folder
    // How each line is read is the parser's (SettingsTest); here, that the file beside the
    // program is found and applied, and what applies without it.
    // clang-format off
    QTest::newRow("no conf.ini") << QByteArray() << true << QStringLiteral("%1/");
    QTest::newRow("both keys") << QByteArray("# shots\nimage_path = /srv/Shots/\r\nSCREENSHOT = NO\r\n") << false
                               << QStringLiteral("/srv/Shots/");
    // clang-format on
}

void MainWindowTest::confIni()
{
    QFETCH(QByteArray, conf);
    QFETCH(bool, button);
    QFETCH(QString, imagePath);
    QTemporaryDir program;
    if (!conf.isEmpty()) {
        QFile f(program.filePath(QStringLiteral("conf.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(conf);
    }
    ScriptedUser user;
    auto w = makeWindow(user, program.path());
    QCOMPARE(w->Command1()->isVisible(), button);
    QCOMPARE(w->imageSettings().imagePath,
             imagePath.contains(QLatin1String("%1")) ? imagePath.arg(program.path()) : imagePath);
}

void MainWindowTest::aboutBoxIsOneAndLeavesTheWindowUsable()
{
    w_->openCaptureFiles({passA_});
    w_->MnuInfo()->trigger();
    QVERIFY(w_->Info());
    QVERIFY(QTest::qWaitForWindowExposed(w_->Info()));
    AboutBox* first = w_->Info();
    w_->MnuInfo()->trigger();
    QCOMPARE(w_->Info(), first);
    QCOMPARE(w_->findChildren<AboutBox*>().size(), 1);
    QCOMPARE(first->shownVersion(), QStringLiteral("Version 0.2    (26 June 2017)"));
    QCOMPARE(first->windowTitle(), QStringLiteral("Info"));
    QVERIFY(!first->isModal());

    // The scroller still works with the box open.
    w_->HScroll1()->setValue(2);
    QVERIFY(w_->Text2()->text().startsWith(QStringLiteral("#2 / ")));

    // Closed and opened again: a new box, loaded afresh.
    first->close();
    QTRY_VERIFY(!w_->Info());
    w_->MnuInfo()->trigger();
    QVERIFY(w_->Info());
    QCOMPARE(w_->Info()->shownVersion(), QStringLiteral("Version 0.2    (26 June 2017)"));
}

// A text wider than its box: the box shows the start, as it had been given the start alone,
// and the whole text is its tooltip; a text that fits has none.
void MainWindowTest::longValuesShowTheirStart_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fits");
    // clang-format off
    QTest::newRow("ADCS rate -12345.678") << 300 << QStringLiteral("-12345.68") << false;
    QTest::newRow("ADCS rate -99999")     << 301 << QStringLiteral("-99999.00") << false;
    QTest::newRow("ADCS rate -1234567")   << 302 << QStringLiteral("-1234567.00") << false;
    // 56256 * 13.352 - 22300
    QTest::newRow("RX Doppler 728830.11") << 960 << QStringLiteral("728830.11") << false;
    QTest::newRow("RX uptime of 255s")    << 966 << QStringLiteral("255d 255:255:255") << false;
    QTest::newRow("reboot count 12")      << 895 << QStringLiteral("12") << true;
    // clang-format on
}

void MainWindowTest::longValuesShowTheirStart()
{
    QFETCH(int, channel);
    QFETCH(QString, text);
    QFETCH(bool, fits);
    std::vector<std::uint8_t> trxvu(14, 0);
    trxvu[2] = 0xC0;  // 960: 0xDBC0 = 56256
    trxvu[3] = 0xDB;
    const QString capture = captureOf(dir_.filePath(QStringLiteral("long.kss")),
                                      {rates(-12345.678f, -99999.0f, -1234567.0f), dataFrame(38, 26, trxvu),
                                       dataFrame(38, 64, {255, 255, 255, 255}), dataFrame(5, 204, {12, 0})});
    ScriptedUser user;
    auto w = makeWindow(user, dir_.path(), "C");
    w->openCaptureFiles({capture});
    QLineEdit* box = w->Text1(channel);
    QCOMPARE(box->text(), text);
    QCOMPARE(box->toolTip(), fits ? QString() : text);

    // What it shows, against a box of the same make given only the characters that fit.
    QLineEdit reference;
    reference.setFont(box->font());
    reference.setPalette(box->palette());
    reference.setTextMargins(box->textMargins());
    reference.setReadOnly(true);
    reference.resize(box->size());
    const QFontMetrics metrics(box->font());
    QString start;
    while (start.size() < text.size() && metrics.horizontalAdvance(text.left(start.size() + 1)) < box->width() - 12)
        start = text.left(start.size() + 1);
    QVERIFY(start.size() >= std::min<qsizetype>(4, text.size()));
    reference.setText(start);
    reference.setCursorPosition(0);
    const QImage shown = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage expected = reference.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Inside the frame, up to where the next character would begin.
    const QRect startArea(2, 2, metrics.horizontalAdvance(start), box->height() - 4);
    QCOMPARE(shown.copy(startArea), expected.copy(startArea));
    // The whole of it can still be selected and copied.
    box->selectAll();
    QCOMPARE(box->selectedText(), text);
}

// The value texts in the window are Unicode: the locale's separator after a plain "-", and
// dates with the locale's own characters.
void MainWindowTest::valueTextsInTheirLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::newRow("sv_SE -2,16")    << QStringLiteral("sv_SE") << 300 << QStringLiteral("-2,16");
    QTest::newRow("ar_EG -2.16")    << QStringLiteral("ar_EG") << 300 << QStringLiteral("-2\u066B16");
    QTest::newRow("de_DE date")     << QStringLiteral("de_DE") << 892 << QStringLiteral("26.06.17 17:04:00");
    QTest::newRow("ja_JP date")     << QStringLiteral("ja_JP") << 892 << QStringLiteral("2017/06/26 17\u664204\u520600\u79D2");
    QTest::newRow("ko_KR date")     << QStringLiteral("ko_KR") << 892
                                    << QStringLiteral("17. 6. 26. \uC624\uD6C4 5\uC2DC 4\uBD84 0\uCD08");
    // clang-format on
}

void MainWindowTest::valueTextsInTheirLocale()
{
    QFETCH(QString, locale);
    QFETCH(int, channel);
    QFETCH(QString, text);
    const QString capture =
        captureOf(dir_.filePath(QStringLiteral("locale.kss")), {rates(-2.16f, 0, 0), obcClock(1498496640)});
    ScriptedUser user;
    auto w = makeWindow(user, dir_.path(), locale.toStdString());
    w->openCaptureFiles({capture});
    QCOMPARE(w->Text1(channel)->text(), text);
}

void MainWindowTest::messageLineShowsNoControlCharacters_data()
{
    QTest::addColumn<QByteArray>("message");  // as received, its last byte never shown
    QTest::addColumn<QString>("shown");
    // clang-format off
    QTest::newRow("a NUL at the end")   << QByteArray("Hello from orbit!\0X", 19) << QStringLiteral("Hello from orbit!");
    QTest::newRow("tab and line break") << QByteArray("73\tde\r\nQX0ZZ.") << QStringLiteral("73 de  QX0ZZ");
    QTest::newRow("a bell and escape")  << QByteArray("\a\x1b[1mCQ.") << QStringLiteral("[1mCQ");
    // clang-format on
}

void MainWindowTest::messageLineShowsNoControlCharacters()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, shown);
    const QString capture = captureOf(dir_.filePath(QStringLiteral("amrad.kss")),
                                      {dataFrame(5, 176, std::vector<std::uint8_t>(message.begin(), message.end()))});
    w_->openCaptureFiles({capture});
    QCOMPARE(w_->Label4()->text(), shown);
    // The message as received, all but its last byte, is what the session keeps.
    QCOMPARE(QByteArray::fromStdString(w_->session().AmradText()), message.left(message.size() - 1));
}

// A CSV export of a run in which 895 went past 1000 samples says, in the status line, how
// many values it lacks, of which channels, and where every value is.
void MainWindowTest::valuesNotKeptAreSaidAfterTheCsvExport()
{
    std::vector<Frame> frames(1003, dataFrame(5, 204, {7, 0}));
    const QString full = writeCapture(dir_.filePath(QStringLiteral("full.kss")), frames);
    w_->openCaptureFiles({full});
    w_->WriteCSVFile()->trigger();
    const QString status = dir_.filePath(QStringLiteral("full.csv")) +
                           QStringLiteral(
                               " has been written; 3 values of channel 895 were not kept (a channel "
                               "keeps 1000 samples); the time-series export has every value: TLM File > "
                               "Export time series...");
    QCOMPARE(w_->Text4()->text(), status);
    QCOMPARE(w_->Text4()->toolTip(), status);
    QCOMPARE(w_->Text4()->cursorPosition(), 0);

    frames.resize(1000);
    w_->openCaptureFiles({writeCapture(dir_.filePath(QStringLiteral("kept.kss")), frames)});
    w_->WriteCSVFile()->trigger();
    QCOMPARE(w_->Text4()->text(), dir_.filePath(QStringLiteral("kept.csv")) + QStringLiteral(" has been written"));
}

void MainWindowTest::menuKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("opens");  // the menu shown, or what the command did
    // clang-format off
    QTest::newRow("Alt+F")  << int(Qt::Key_F) << int(Qt::AltModifier) << QStringLiteral("MnuFile");
    QTest::newRow("Alt+T")  << int(Qt::Key_T) << int(Qt::AltModifier) << QStringLiteral("MnuSettings");
    QTest::newRow("Alt+V")  << int(Qt::Key_V) << int(Qt::AltModifier) << QStringLiteral("MnuView");
    QTest::newRow("F10")    << int(Qt::Key_F10) << int(Qt::NoModifier) << QStringLiteral("MnuFile");
    QTest::newRow("Ctrl+O") << int(Qt::Key_O) << int(Qt::ControlModifier) << QStringLiteral("file dialog");
    QTest::newRow("F1")     << int(Qt::Key_F1) << int(Qt::NoModifier) << QStringLiteral("about box");
    QTest::newRow("Alt+I")  << int(Qt::Key_I) << int(Qt::AltModifier) << QStringLiteral("about box");
    QTest::newRow("Ctrl+Q") << int(Qt::Key_Q) << int(Qt::ControlModifier) << QStringLiteral("closed");
    // clang-format on
}

void MainWindowTest::menuKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, opens);
    w_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w_.get()));
    QTest::keyClick(w_.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (opens == QLatin1String("file dialog")) {
        QCOMPARE(user_.dialogsShown, 1);
    } else if (opens == QLatin1String("about box")) {
        QVERIFY(w_->Info());
        w_->Info()->close();
    } else if (opens == QLatin1String("closed")) {
        QVERIFY(!w_->isVisible());
    } else {
        QTRY_VERIFY(QApplication::activePopupWidget());
        QCOMPARE(QApplication::activePopupWidget()->objectName(), opens);
        QApplication::activePopupWidget()->close();
    }
}

// With the keys, the scroller moves as with the mouse, and the records follow.
void MainWindowTest::scrollerKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("record");  // from record 5 of 40, a page being 10
    // clang-format off
    QTest::newRow("Right")     << int(Qt::Key_Right) << 6;
    QTest::newRow("Left")      << int(Qt::Key_Left) << 4;
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 15;
    QTest::newRow("Page Up")   << int(Qt::Key_PageUp) << 1;
    QTest::newRow("End")       << int(Qt::Key_End) << 40;
    QTest::newRow("Home")      << int(Qt::Key_Home) << 1;
    // clang-format on
}

void MainWindowTest::scrollerKeys()
{
    QFETCH(int, key);
    QFETCH(int, record);
    w_->openCaptureFiles({chartCaptures_.value(40)});
    w_->HScroll1()->setValue(5);
    QVERIFY(w_->HScroll1()->focusPolicy() & Qt::TabFocus);
    w_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w_.get()));
    w_->HScroll1()->setFocus(Qt::TabFocusReason);
    QVERIFY(w_->HScroll1()->hasFocus());
    QTest::keyClick(w_->HScroll1(), Qt::Key(key));
    QCOMPARE(w_->HScroll1()->value(), record);
    QCOMPARE(w_->Text2()->text(), QStringLiteral("#%1 / 40").arg(record));
    QCOMPARE(w_->Label1()->text(), stampOf(*w_, kBattery, record));
}

// Every tab's page, and the chosen tab, in the window's own colour where nothing stands on
// them: beside and below the panels and the log.
void MainWindowTest::tabPagesInTheWindowColour()
{
    QTabWidget* tabs = w_->SSTab1();
    for (int t = 0; t < tabs->count(); ++t) {
        tabs->setCurrentIndex(t);
        const QImage image = tabs->grab().toImage();
        const int w = image.width(), h = image.height();
        const QRect tab = tabs->tabBar()->tabRect(t).translated(tabs->tabBar()->pos());
        const QPoint free[] = {{4, h - 5}, {w - 5, 40}, {w / 2, h - 5}, {tab.left() + 4, tab.bottom()}};
        for (const QPoint& p : free)
            QVERIFY2(image.pixelColor(p) == kUnselected, qPrintable(QStringLiteral("tab %1 at %2,%3: %4")
                                                                        .arg(t)
                                                                        .arg(p.x())
                                                                        .arg(p.y())
                                                                        .arg(image.pixelColor(p).name())));
    }
}

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
