#pragma once

#include <qcustomplot.h>
#include <QStringList>
#include <vector>

namespace corvane::ui {

// MSChart1: the whole history of one channel, one category per sample, bars or a line.
class ChartView : public QCustomPlot {
    Q_OBJECT
public:
    struct Rows {
        std::vector<double> values;
        QStringList labels;  // time of day of each sample
        QStringList stamps;  // the whole receive time, for the hover text
        bool autoScale = true;
        int spacing = 1;
        QStringList valueTexts;  // each sample as the value box would show it
    };

    explicit ChartView(QWidget* parent = nullptr);

    void draw(Rows rows, bool bars);

    int rowCount() const { return static_cast<int>(rows_.values.size()); }
    bool showsBars() const { return bars_; }
    bool autoScale() const { return rows_.autoScale; }
    // Rows between two labels (and two ticks) on the category axis.
    int labelSpacing() const { return rows_.autoScale ? 1 : rows_.spacing; }
    // The category-axis labels as spaced: row number to text, one every labelSpacing() rows.
    QMap<double, QString> axisLabels() const;
    // Those of them drawn: where the spaced labels would touch (the chart is narrow for its
    // rows) only every second, third... of them, so that each can be read.
    QMap<double, QString> drawnLabels() const;
    // Where sample r (from 1) stands on the widget, or a null point without that row.
    QPoint rowPosition(int row) const;
    // Record number, time and value of the bar or point under pos; empty elsewhere.
    QString hoverText(QPoint pos) const;

protected:
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int rowAt(QPoint pos) const;

    Rows rows_;
    bool bars_ = true;
    QCPBars* barSeries_ = nullptr;
    QCPGraph* lineSeries_ = nullptr;
    class SpacedTicker;
    QSharedPointer<SpacedTicker> ticker_;
};

}  // namespace corvane::ui
