#pragma once

#include <qcustomplot.h>

#include <QSharedPointer>

#include "decoding/record_table.h"

namespace tarn {

enum class ChartStyle { Bars, Line };

// Rows per category label above kAutomaticSpacingRows rows: rows / 40 rounded to the nearest
// whole number, halves to the even neighbour (100 rows give 2, 980 give 24). 0 for 40 rows or
// fewer, where the chart spaces its labels itself.
int fixedLabelStep(int rows);

// The value chart MSChart1: one category per stored record, in table order, labelled with the
// record's time of day; the values of one channel as bars or as a line.
class ValueChart : public QCustomPlot {
    Q_OBJECT

public:
    static constexpr int kAutomaticSpacingRows = 40;

    explicit ValueChart(QWidget* parent);

    // Rebuilds the whole chart from entries 1..recordCount() of `records` for channel 0..25
    // (any other channel charts zeros). The repaint is queued, so several drawings in one
    // event cost one repaint.
    void draw(const RecordTable& records, int channel, ChartStyle style);
    // No rows: empty axes.
    void clear();

    int rowCount() const { return rows_; }
    ChartStyle style() const { return style_; }
    // Rows from one category label (and tick) to the next in the last drawing.
    int labelStep() const { return labelStep_; }
    // Whether the labels stand upright because they would not fit side by side.
    bool labelsUpright() const { return upright_; }
    QCPBars* bars() const { return bars_; }
    QCPGraph* line() const { return line_; }
    // Category position (row number) to label, one entry per labelled row.
    const QMap<double, QString>& categoryLabels() const;

signals:
    // The user clicked the bar or the point of record `record` (1-based).
    void recordClicked(int record);

private:
    void plottableClicked(QCPAbstractPlottable* plottable, int dataIndex);
    // The label spacing and the bar width for the chart's width.
    void fitToWidth(const RecordTable& records);
    void setValueRange(const QVector<double>& values);

    QCPBars* bars_ = nullptr;
    QCPGraph* line_ = nullptr;
    QSharedPointer<QCPAxisTickerText> ticker_;
    ChartStyle style_ = ChartStyle::Bars;
    int rows_ = 0;
    int labelStep_ = 1;
    bool upright_ = false;
};

}  // namespace tarn
