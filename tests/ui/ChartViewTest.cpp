// MSChart1 on its own: rows in, bars or a line, the category axis's labels and the hover
// text out.

#include <QTest>

#include "ChartView.h"

using namespace corvane::ui;

namespace {

// n rows whose labels and stamps name them, spaced as the session spaces a chart's labels.
ChartView::Rows rowsOf(int n, bool autoScale, int spacing)
{
    ChartView::Rows rows;
    for (int r = 1; r <= n; ++r) {
        rows.values.push_back(r % 7);
        rows.labels << QStringLiteral("L%1").arg(r);
        rows.stamps << QStringLiteral("2017-06-26 S%1").arg(r);
        rows.valueTexts << QStringLiteral("V%1").arg(r);
    }
    rows.autoScale = autoScale;
    rows.spacing = spacing;
    return rows;
}

}  // namespace

class ChartViewTest : public QObject {
    Q_OBJECT

private slots:
    void labelsEverySpacingRows_data();
    void labelsEverySpacingRows();
    void barsOrALine();
    void hoverShowsTheRowsOwnTexts();
};

void ChartViewTest::labelsEverySpacingRows_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("autoScale");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<int>("labels");
    // clang-format off
    QTest::newRow("no rows") << 0 << true << 1 << 0;
    QTest::newRow("40 rows: all labelled") << 40 << true << 1 << 40;
    QTest::newRow("41 rows: spacing 1") << 41 << false << 1 << 41;
    QTest::newRow("100 rows: spacing 2") << 100 << false << 2 << 50;
    QTest::newRow("1000 rows: spacing 25") << 1000 << false << 25 << 40;
    // clang-format on
}

void ChartViewTest::labelsEverySpacingRows()
{
    QFETCH(int, rows);
    QFETCH(bool, autoScale);
    QFETCH(int, spacing);
    QFETCH(int, labels);
    ChartView chart;
    chart.resize(673, 249);
    chart.draw(rowsOf(rows, autoScale, spacing), true);
    QCOMPARE(chart.rowCount(), rows);
    QCOMPARE(chart.autoScale(), autoScale);
    QCOMPARE(chart.labelSpacing(), spacing);
    const QMap<double, QString> shown = chart.axisLabels();
    QCOMPARE(shown.size(), labels);
    if (labels == 0) return;
    // Row 1 and every spacing-th row after it, each with its own label.
    for (int r : {1, 1 + spacing, 1 + (labels - 1) * spacing}) QCOMPARE(shown.value(r), QStringLiteral("L%1").arg(r));
}

void ChartViewTest::barsOrALine()
{
    ChartView chart;
    chart.resize(673, 249);
    chart.draw(rowsOf(10, true, 1), true);
    QVERIFY(chart.showsBars());
    chart.draw(rowsOf(10, true, 1), false);
    QVERIFY(!chart.showsBars());
    QCOMPARE(chart.rowCount(), 10);
}

void ChartViewTest::hoverShowsTheRowsOwnTexts()
{
    ChartView chart;
    chart.resize(673, 249);
    chart.draw(rowsOf(5, true, 1), false);
    QCOMPARE(chart.hoverText(chart.rowPosition(3)), QStringLiteral("Record 3\n2017-06-26 S3\nV3"));
    QCOMPARE(chart.hoverText(QPoint(2, 2)), QString());
}

QTEST_MAIN(ChartViewTest)
#include "ChartViewTest.moc"
