// Where the window goes and how big it is, on screens of every size: worked numbers for a
// window of 702 x 785 (client area and menu bar) and 16-pixel scroll bars.

#include <QTest>

#include "ScreenFit.h"

using corvane::ui::fitWindow;
using corvane::ui::WindowFit;

class ScreenFitTest : public QObject {
    Q_OBJECT

private slots:
    void fit_data();
    void fit();
};

void ScreenFitTest::fit_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QMargins>("frame");  // left, top, right, bottom
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<bool>("scrolls");
    const QMargins none;
    const QMargins titleBar(4, 30, 4, 4);
    // clang-format off
    // Room to spare: the natural size, centred ((1920 - 702) / 2, (1080 - 785) / 2).
    QTest::newRow("1920x1080")           << QRect(0, 0, 1920, 1080) << none << QSize(702, 785) << QPoint(609, 147) << false;
    // The frame is centred: (1920 - 710) / 2 + 4, (1080 - 819) / 2 + 30.
    QTest::newRow("1920x1080 framed")    << QRect(0, 0, 1920, 1080) << titleBar << QSize(702, 785) << QPoint(609, 160) << false;
    QTest::newRow("800x790 just fits")   << QRect(0, 0, 800, 790) << none << QSize(702, 785) << QPoint(49, 2) << false;
    // Too low: the full height of the screen, a vertical scroll bar beside the full width.
    QTest::newRow("1366x768")            << QRect(0, 0, 1366, 768) << none << QSize(718, 768) << QPoint(324, 0) << true;
    // A 40-pixel panel at the bottom and a frame: 1364 x 703 inside it, the title bar on top.
    QTest::newRow("1366x768 panel")      << QRect(0, 0, 1366, 728) << QMargins(1, 24, 1, 1) << QSize(718, 703)
                                         << QPoint(324, 24) << true;
    QTest::newRow("1366x768 right of 1920") << QRect(1920, 0, 1366, 768) << none << QSize(718, 768)
                                            << QPoint(2244, 0) << true;
    // The vertical bar leaves too little width: both bars.
    QTest::newRow("710x600")             << QRect(0, 0, 710, 600) << none << QSize(710, 600) << QPoint(0, 0) << true;
    QTest::newRow("715x780")             << QRect(0, 0, 715, 780) << none << QSize(715, 780) << QPoint(0, 0) << true;
    // 1280 x 1024 at a scale of 2.
    QTest::newRow("640x512")             << QRect(0, 0, 640, 512) << none << QSize(640, 512) << QPoint(0, 0) << true;
    QTest::newRow("640x512 framed")      << QRect(0, 0, 640, 512) << titleBar << QSize(632, 478) << QPoint(4, 30) << true;
    QTest::newRow("100x50")              << QRect(0, 0, 100, 50) << none << QSize(100, 50) << QPoint(0, 0) << true;
    // clang-format on
}

void ScreenFitTest::fit()
{
    QFETCH(QRect, available);
    QFETCH(QMargins, frame);
    QFETCH(QSize, size);
    QFETCH(QPoint, position);
    QFETCH(bool, scrolls);
    const WindowFit fit = fitWindow(QSize(702, 785), available, frame, 16);
    QCOMPARE(fit.size, size);
    QCOMPARE(fit.position, position);
    QCOMPARE(fit.scrolls, scrolls);
    // The title bar and the menu bar are on the screen.
    QVERIFY(available.contains(QRect(fit.position, fit.size).marginsAdded(frame)));
}

QTEST_APPLESS_MAIN(ScreenFitTest)
#include "ScreenFitTest.moc"
