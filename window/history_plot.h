#pragma once

// The plot of the history window: channels over UTC time, one graph a channel and satellite,
// an axis of their own for channels of another unit (left, right, left, right), a legend, and
// a text in the middle of the plot area when there is nothing to draw.
//
// The mouse: the wheel zooms the time axis (with Ctrl the value axes), dragging with the left
// button pans, a rectangle drawn with the right button zooms to it, and the pointer marks the
// nearest record of any graph with its time, satellite and value. Keys are seconds since 1970
// UTC, as QCPAxisTickerDateTime takes them.

#include <qcustomplot.h>

#include <QRubberBand>

#include <memory>
#include <vector>

#include "archive/history_series.h"
#include "decoding/satellite.h"
#include "window/history_choice.h"

namespace tarn {

// One channel of one satellite as drawn.
struct HistorySeries {
    int channel = 1;
    Satellite satellite = Satellite::A;
    // Points are columns of minimum and maximum, not records.
    bool reduced = false;
    std::vector<archive::DrawPoint> points;
};

class HistoryPlot : public QCustomPlot {
    Q_OBJECT

public:
    explicit HistoryPlot(QWidget* parent = nullptr);

    // Draws `series` in `style`. The axes are made anew when the channels differ from the last
    // drawing; with the same channels, the value ranges the user zoomed to stay.
    void draw(const std::vector<HistorySeries>& series, HistoryStyle style);
    // The time range shown, ms since 1970 UTC; setting it replots.
    std::pair<qint64, qint64> visibleMillis() const;
    void setVisibleMillis(qint64 from, qint64 to);
    // Every value axis to the range of its graphs' points in view, with a margin.
    void fitValueAxes();
    // The text in the middle of the plot area; empty: none.
    void setMessage(const QString& text);
    QString message() const;

    // Marks the record of any graph nearest to `pos` (in pixels) and returns its text:
    // "2026-03-14 09:12:05.250 UTC  TARN-6A  OBC Temp 23.00 C"; for a reduced series the
    // column's middle and " (min of 12 records)" or "max". Empty, with no mark, when no graph
    // has a point.
    QString traceAt(const QPointF& pos);
    QString tracerText() const { return tracerText_; }

    // The colour of the n-th channel shown.
    static QColor channelColour(std::size_t n);
    // The value axis of channel `channel` in the last drawing; nullptr when it is not shown.
    QCPAxis* valueAxisOf(int channel) const;

signals:
    // The user moved or zoomed the view (wheel, drag, rectangle): the time range changed.
    void viewChanged();
    // The text of the record under the pointer changed.
    void traced(const QString& text);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Drawn {
        int channel;
        Satellite satellite;
        bool reduced;
        QCPGraph* graph;
    };
    // What makes two channels share an axis: the unit, or the kind of value for switches,
    // modes and the unitless counters.
    static QString axisKey(int channel);
    void buildAxes(const std::vector<int>& channels);
    void adaptTimeLabels();
    std::vector<QCPAxis*> valueAxes() const;

    QSharedPointer<QCPAxisTickerDateTime> timeTicker_;
    std::vector<int> channels_;
    // Axis key to axis, in the order the axes were made.
    std::vector<std::pair<QString, QCPAxis*>> axes_;
    std::vector<Drawn> drawn_;
    QCPItemText* message_ = nullptr;
    QCPItemTracer* tracer_ = nullptr;
    QString tracerText_;
    std::unique_ptr<QRubberBand> band_;
    QPoint bandOrigin_;
};

}  // namespace tarn
