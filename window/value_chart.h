#pragma once

#include <qcustomplot.h>

#include <QSharedPointer>

#include "decoding/channel_table.h"
#include "decoding/record_table.h"

namespace tarn {

enum class ChartStyle { Bars, Line };

// Rows per category label above kAutomaticSpacingRows rows: rows / 40 rounded to the nearest
// whole number, halves to the even neighbour (100 rows give 2, 980 give 24). 0 for 40 rows or
// fewer, where the chart spaces its labels itself.
int fixedLabelStep(int rows);

// The value chart MSChart1: one category per stored record, in table order, labelled with the
// record's time of day; the values of one channel as bars or as a line. The value axis reads
// as the value boxes do: whole-number ticks for channels of whole numbers (counters, resets,
// modes), ON and OFF for switches. The record on display is marked: a band of the marker's
// colour behind its category, so that a value of 0 is marked too, and its bar in that colour
// or a disc on its point of the line.
class ValueChart : public QCustomPlot {
    Q_OBJECT

public:
    static constexpr int kAutomaticSpacingRows = 40;

    explicit ValueChart(QWidget* parent);

    // Rebuilds the whole chart from entries 1..recordCount() of `records` for channel 0..25
    // (any other channel charts zeros). The repaint is queued, so several drawings in one
    // event cost one repaint.
    void draw(const RecordTable& records, int channel, ChartStyle style);
    // No rows: empty axes, and no record marked.
    void clear();
    // Marks the record at position `record` (1-based) of the last drawing, and keeps it marked
    // through later drawings until another is marked; a position outside 1..rowCount() marks
    // nothing. The repaint is queued.
    void markRecord(int record);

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

    // The record (1-based) whose column of the plot holds `pos`, from the top of the plot down
    // to its axis; 0 outside the plot or without rows.
    int recordAt(const QPoint& pos) const;
    // The tool tip at `pos`: "graphical value", and over a record's column a second line with
    // its number, reception time and value with unit ("#3  2026-03-14 10:00:02  15.00 mA").
    QString toolTipAt(const QPoint& pos) const;

protected:
    bool event(QEvent* event) override;

signals:
    // The user clicked the bar or the point of record `record` (1-based).
    void recordClicked(int record);

private:
    // A click anywhere in a record's column chooses it, also below a bar too short to hit
    // and in the axis's own few pixels, which QCustomPlot gives to the axis.
    void mousePressed(QMouseEvent* event);
    // The label spacing and the bar width for the chart's width.
    void fitToWidth(const RecordTable& records);
    // The value axis's ticks and range for values shown by `rule`.
    void setValueAxis(DisplayRule rule, const QVector<double>& values);
    void showMark();

    QCPBars* bars_ = nullptr;
    QCPGraph* line_ = nullptr;
    // The record on display, over bars_ and line_.
    QCPBars* markedBar_ = nullptr;
    QCPGraph* markedPoint_ = nullptr;
    QCPItemRect* markedBand_ = nullptr;
    // Half the width of the band, in categories: half a category, or more where categories
    // are narrower than the narrowest mark.
    double markedHalfWidth_ = 0.5;
    QSharedPointer<QCPAxisTickerText> ticker_;
    QSharedPointer<QCPAxisTicker> numberTicks_;
    QSharedPointer<QCPAxisTickerFixed> wholeTicks_;
    QSharedPointer<QCPAxisTickerText> switchTicks_;
    int marked_ = 0;
    // The charted channel and the reception times of its rows, for the tool tip.
    int channel_ = 0;
    QStringList rxTimes_;
    ChartStyle style_ = ChartStyle::Bars;
    int rows_ = 0;
    int labelStep_ = 1;
    bool upright_ = false;
};

}  // namespace tarn
