/*
 * Draws channel histories over one UTC time axis, with a value axis for each kind of display rule
 * and unit, and answers the mouse. draw() replaces the graphs but rebuilds and fits the value axes
 * only when the channel list changes; axes_ and drawn_ keep the result for fitting, tracing and
 * zooming. Times come in as milliseconds and are seconds on the axis. The time range should be set
 * before new channels are drawn, because fitting looks only at the points in view. Mouse and wheel
 * handlers change the ranges and emit viewChanged(), while plain pointer moves go to traceAt().
 */
#include "window/history_plot.h"

#include <QDateTime>
#include <QTimeZone>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "decoding/channel_table.h"
#include "decoding/display_text.h"
#include "window/window_texts.h"

namespace tarn {

using namespace Qt::StringLiterals;

namespace {

constexpr double kDaySeconds = 86400;
// A rectangle narrower than this is a click, not a zoom.
constexpr int kSmallestBand = 5;
// How far from the pointer a record may be to be marked.
constexpr double kTraceReach = 40;
// Characters of a mode's name on its axis; the tracer's text has all of it.
constexpr int kModeLabelChars = 26;

// Trimmed, so that padding in the channel table neither splits an axis key nor counts as a unit in
// the tracer's text.
QString unitOf(int channel) {
    const Channel& c = channelAt(channel);
    return QString::fromLatin1(c.unit.data(), static_cast<qsizetype>(c.unit.size())).trimmed();
}

// Switches and modes hold a state until the next record; a sloping line between two of them would
// pass through values that mean nothing.
bool drawnAsSteps(int channel) {
    const DisplayRule rule = channelAt(channel).rule;
    return rule == DisplayRule::SwitchText || rule == DisplayRule::ModeText;
}

}  // namespace

HistoryPlot::HistoryPlot(QWidget* parent)
    : QCustomPlot(parent), timeTicker_(QSharedPointer<QCPAxisTickerDateTime>::create()) {
    setObjectName(u"historyPlot"_s);
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // A reduced series zigzags from each column's minimum to the next one's maximum: drawn as
    // one wide polyline its joins cost seconds, as separate segments milliseconds.
    setPlottingHint(QCP::phFastPolylines, true);
    // Without tracking, Qt sends move events only while a button is down, and the tracer would not
    // follow the pointer.
    setMouseTracking(true);
    // The C locale gives the axis numbers a decimal point, and the option leaves out thousands
    // separators.
    QLocale numbers(QLocale::C);
    numbers.setNumberOptions(QLocale::OmitGroupSeparator);
    setLocale(numbers);

    timeTicker_->setTimeZone(QTimeZone::utc());
    timeTicker_->setTickCount(7);
    xAxis->setTicker(timeTicker_);
    xAxis->setLabel(u"UTC"_s);
    yAxis2->setVisible(false);
    for (QCPAxis* axis : {xAxis, yAxis}) {
        axis->grid()->setPen(QPen(QColor(225, 225, 225), 0, Qt::DotLine));
    }
    connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            &HistoryPlot::adaptTimeLabels);

    legend->setVisible(true);
    legend->setBrush(QColor(255, 255, 255, 215));
    axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);

    // The plot owns its items. The position is a ratio of the axis rectangle, so the message stays
    // in place when the axes are dragged or zoomed.
    message_ = new QCPItemText(this);
    message_->setClipToAxisRect(false);
    message_->position->setType(QCPItemPosition::ptAxisRectRatio);
    message_->position->setCoords(0.5, 0.5);
    message_->setPositionAlignment(Qt::AlignCenter);
    message_->setTextAlignment(Qt::AlignCenter);
    message_->setPadding(QMargins(12, 8, 12, 8));
    message_->setBrush(QColor(255, 255, 240));
    message_->setPen(QPen(QColor(160, 160, 160)));
    message_->setVisible(false);

    tracer_ = new QCPItemTracer(this);
    tracer_->setStyle(QCPItemTracer::tsCircle);
    tracer_->setSize(9);
    tracer_->setPen(QPen(Qt::black, 1.5));
    // The tracer snaps to a data point and does not stop at a value worked out between two.
    tracer_->setInterpolating(false);
    tracer_->setVisible(false);
}

// The colours repeat from the fifth channel on; a choice holds at most four, so its channels all
// differ.
QColor HistoryPlot::channelColour(std::size_t n) {
    static constexpr QRgb kColours[] = {0x1f5fb4, 0xc62828, 0x2e7d32, 0x8e44ad};
    return QColor(kColours[n % std::size(kColours)]);
}

// Channels with the same key share a value axis. The first word keeps whole numbers apart from
// two-decimal values of the same unit, and fitValueAxes() reads it to choose range and margin.
QString HistoryPlot::axisKey(int channel) {
    switch (channelAt(channel).rule) {
    case DisplayRule::SwitchText:
        return u"switch"_s;
    case DisplayRule::ModeText:
        return u"mode"_s;
    case DisplayRule::WholeNumber:
        return u"count "_s + unitOf(channel);
    case DisplayRule::TwoDecimals:
        break;
    }
    return u"unit "_s + unitOf(channel);
}

void HistoryPlot::buildAxes(const std::vector<int>& channels) {
    // yAxis and yAxis2 are the plot's own and are used again; only axes added for earlier channels
    // are removed. draw() clears the graphs first, so none still refers to an axis that goes away
    // here.
    for (const auto& [key, axis] : axes_) {
        if (axis != yAxis && axis != yAxis2) {
            axisRect()->removeAxis(axis);
        }
    }
    axes_.clear();
    yAxis2->setVisible(false);
    for (std::size_t n = 0; n < channels.size(); ++n) {
        const int channel = channels[n];
        const QString key = axisKey(channel);
        auto found = std::find_if(axes_.begin(), axes_.end(),
                                  [&key](const auto& entry) { return entry.first == key; });
        QCPAxis* axis = nullptr;
        if (found != axes_.end()) {
            axis = found->second;
            // The ticker set for the first channel stays, since an equal key means an equal
            // display rule. Black replaces that channel's colour because the axis now serves
            // several.
            axis->setLabel(axis->label() + u", "_s + channelCaption(channel));
            axis->setLabelColor(Qt::black);
            axis->setTickLabelColor(Qt::black);
            continue;
        }
        // Left, right, left, right: each side of the plot holds at most two axes.
        switch (axes_.size()) {
        case 0:
            axis = yAxis;
            break;
        case 1:
            axis = yAxis2;
            break;
        default:
            // The new axis is not yet in axes_: with two present the third goes to the left, with
            // three the fourth goes to the right.
            axis = axisRect()->addAxis(axes_.size() % 2 == 0 ? QCPAxis::atLeft : QCPAxis::atRight);
            break;
        }
        axis->setVisible(true);
        axis->setLabel(channelCaption(channel));
        axis->setLabelColor(channelColour(n));
        axis->setTickLabelColor(channelColour(n));
        // One grid only; the grids of several axes would lie over each other at different steps.
        axis->grid()->setVisible(axis == yAxis);
        switch (channelAt(channel).rule) {
        case DisplayRule::SwitchText: {
            auto ticks = QSharedPointer<QCPAxisTickerText>::create();
            ticks->addTick(0, u"ON"_s);
            ticks->addTick(1, u"OFF"_s);
            axis->setTicker(ticks);
            break;
        }
        case DisplayRule::ModeText: {
            auto ticks = QSharedPointer<QCPAxisTickerText>::create();
            for (int mode = 1; mode <= 7; ++mode) {
                const QString name = QString::fromStdString(modeText(mode));
                // The ellipsis counts towards the limit: a name of 30 characters is cut to 25 plus
                // the ellipsis, 26 in all.
                ticks->addTick(mode, name.size() > kModeLabelChars
                                         ? name.left(kModeLabelChars - 1) + QChar(0x2026)
                                         : name);
            }
            axis->setTicker(ticks);
            break;
        }
        case DisplayRule::WholeNumber: {
            auto ticks = QSharedPointer<QCPAxisTickerFixed>::create();
            ticks->setTickStep(1);
            // Wide ranges use multiples of the step 1, so the labels thin out but never fall on
            // fractions.
            ticks->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
            axis->setTicker(ticks);
            break;
        }
        case DisplayRule::TwoDecimals:
            axis->setTicker(QSharedPointer<QCPAxisTicker>::create());
            break;
        }
        axes_.emplace_back(key, axis);
    }
    channels_ = channels;
}

QCPAxis* HistoryPlot::valueAxisOf(int channel) const {
    // The key alone is not enough: a channel that is not drawn may share its key with one that is.
    if (std::find(channels_.begin(), channels_.end(), channel) == channels_.end()) {
        return nullptr;
    }
    const QString key = axisKey(channel);
    for (const auto& [k, axis] : axes_) {
        if (k == key) {
            return axis;
        }
    }
    return nullptr;
}

std::vector<QCPAxis*> HistoryPlot::valueAxes() const {
    std::vector<QCPAxis*> list;
    for (const auto& entry : axes_) {
        list.push_back(entry.second);
    }
    return list;
}

void HistoryPlot::draw(const std::vector<HistorySeries>& series, HistoryStyle style) {
    std::vector<int> channels;
    for (const HistorySeries& s : series) {
        // Two satellites give two series of one channel; the channel is listed once, in order of
        // first appearance.
        if (std::find(channels.begin(), channels.end(), s.channel) == channels.end()) {
            channels.push_back(s.channel);
        }
    }
    // The tracer must let go of its graph before clearGraphs() deletes it, and drawn_ must be
    // emptied as well, since it holds pointers to the same graphs.
    tracer_->setGraph(nullptr);
    tracer_->setVisible(false);
    clearGraphs();
    drawn_.clear();
    // With the same channels in the same order the axes stay, and so do the value ranges the user
    // has zoomed to when new data arrives.
    const bool fresh = channels != channels_;
    if (fresh) {
        buildAxes(channels);
    }
    for (const HistorySeries& s : series) {
        // The same index gave the axis its colour in buildAxes(), so a graph matches the labels of
        // an axis it has to itself.
        const auto n = static_cast<std::size_t>(
            std::find(channels.begin(), channels.end(), s.channel) - channels.begin());
        QCPGraph* graph = addGraph(xAxis, valueAxisOf(s.channel));
        const bool second = s.satellite == Satellite::B;
        // TARN-6B in a lighter shade of the channel's colour, with crosses for points: a dashed
        // pen costs seconds over the tall columns of a reduced series.
        const QColor colour = second ? channelColour(n).lighter(160) : channelColour(n);
        QPen pen(colour, s.reduced ? 1.0 : 1.4);
        graph->setPen(pen);
        graph->setName(channelCaption(s.channel) + u"  "_s + satelliteText(s.satellite));
        if (style == HistoryStyle::Points) {
            graph->setLineStyle(QCPGraph::lsNone);
        } else {
            // lsStepLeft holds each value until the time of the next point.
            graph->setLineStyle(drawnAsSteps(s.channel) ? QCPGraph::lsStepLeft : QCPGraph::lsLine);
        }
        if (style != HistoryStyle::Lines) {
            graph->setScatterStyle(QCPScatterStyle(
                second ? QCPScatterStyle::ssCross : QCPScatterStyle::ssDisc, colour, colour, 4));
        }
        QVector<QCPGraphData> data;
        data.reserve(static_cast<qsizetype>(s.points.size()));
        for (const archive::DrawPoint& point : s.points) {
            // The time axis counts in seconds since 1970, as its date ticker expects: 1500 ms
            // becomes 1.5.
            data.append(QCPGraphData(point.millis / 1000.0, point.value));
        }
        // True tells the container that the points are already sorted, so it does not sort them:
        // each series must come in ascending time.
        graph->data()->set(data, true);
        drawn_.push_back({s.channel, s.satellite, s.reduced, graph});
    }
    // Only after the loop, because fitting reads the values of the finished graphs.
    if (fresh) {
        fitValueAxes();
    }
    // Queued, so that several changes in one pass of the event loop cost a single redraw.
    replot(rpQueuedReplot);
}

// Rounded and not cut off, since seconds held as a double may lie just below the whole
// millisecond.
std::pair<qint64, qint64> HistoryPlot::visibleMillis() const {
    const QCPRange range = xAxis->range();
    return {std::llround(range.lower * 1000), std::llround(range.upper * 1000)};
}

// Emits no viewChanged(), unlike the mouse handlers, so a caller that answers that signal by
// setting the range is not called again.
void HistoryPlot::setVisibleMillis(qint64 from, qint64 to) {
    xAxis->setRange(static_cast<double>(from) / 1000, static_cast<double>(to) / 1000);
    replot(rpQueuedReplot);
}

// Fits each value axis to the points within the visible time, over all graphs that share the axis.
void HistoryPlot::fitValueAxes() {
    const QCPRange keys = xAxis->range();
    for (const auto& [key, axis] : axes_) {
        bool any = false;
        QCPRange range;
        for (const Drawn& d : drawn_) {
            if (d.graph->valueAxis() != axis) {
                continue;
            }
            bool found = false;
            const QCPRange r = d.graph->getValueRange(found, QCP::sdBoth, keys);
            // Not found means that the graph has no value in view; it must not pull the range
            // towards 0.
            if (found) {
                range =
                    any ? QCPRange(std::min(range.lower, r.lower), std::max(range.upper, r.upper))
                        : r;
                any = true;
            }
        }
        // A switch axis shows both states even when only one occurs in view; an axis without any
        // value gets the same 0 to 1.
        if (key == u"switch"_s) {
            range = QCPRange(0, 1);
        } else if (!any) {
            range = QCPRange(0, 1);
        }
        // A flat line in the middle, every point clear of the frame.
        const double margin = std::max(range.size() * 0.06, key.startsWith(u"unit"_s) ? 0.05 : 0.3);
        // Values from 7 to 9 on a "unit" axis get a margin of 0.12 and show 6.88 to 9.12; a flat
        // 7.5 gets the least margin and shows 7.45 to 7.55. A switch axis runs from -0.3 to 1.3.
        axis->setRange(range.lower - margin, range.upper + margin);
    }
    replot(rpQueuedReplot);
}

// An empty text hides the box. The place is worked out from the graphs present at the call, so a
// later draw() does not move the message.
void HistoryPlot::setMessage(const QString& text) {
    // In the middle of an empty plot; at the top, clear of the lines, over one with graphs.
    const bool drawn = std::any_of(drawn_.begin(), drawn_.end(),
                                   [](const Drawn& d) { return !d.graph->data()->isEmpty(); });
    message_->position->setCoords(0.5, drawn ? 0.02 : 0.5);
    message_->setPositionAlignment(drawn ? Qt::AlignTop | Qt::AlignHCenter : Qt::AlignCenter);
    message_->setText(text);
    message_->setVisible(!text.isEmpty());
    replot(rpQueuedReplot);
}

QString HistoryPlot::message() const {
    return message_->visible() ? message_->text() : QString();
}

// Runs on every change of the time range, by program or by mouse, and fits the tick format to the
// span: dates from three days up, time over date from two, below that the time alone.
void HistoryPlot::adaptTimeLabels() {
    const QCPRange range = xAxis->range();
    const double span = range.size();
    if (span >= 3 * kDaySeconds) {
        timeTicker_->setDateTimeFormat(u"yyyy-MM-dd"_s);
        xAxis->setLabel(u"UTC"_s);
        return;
    }
    if (span >= 2 * kDaySeconds) {
        timeTicker_->setDateTimeFormat(u"hh:mm\nMM-dd"_s);
        xAxis->setLabel(u"UTC"_s);
        return;
    }
    // Within a day or two the dates go into the axis's label, once.
    timeTicker_->setDateTimeFormat(span >= 600 ? u"hh:mm"_s : u"hh:mm:ss"_s);
    const auto date = [](double seconds) {
        return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000), QTimeZone::utc())
            .toString(u"yyyy-MM-dd"_s);
    };
    const QString first = date(range.lower);
    const QString last = date(range.upper);
    // One date when both ends fall on the same UTC day, otherwise the first and the last.
    xAxis->setLabel(u"UTC  "_s + first + (first == last ? QString() : u" to "_s + last));
}

// Finds the record nearest to the pointer over all graphs, marks it and returns its description,
// or hides the mark and returns an empty text when none is within reach.
QString HistoryPlot::traceAt(const QPointF& pos) {
    const Drawn* best = nullptr;
    QCPGraphData bestPoint;
    double bestDistance = kTraceReach;
    const double key = xAxis->pixelToCoord(pos.x());
    for (const Drawn& d : drawn_) {
        const auto& data = *d.graph->data();
        if (data.isEmpty()) {
            continue;
        }
        // The points on either side of the pointer's time, a few each way, since a column
        // has its minimum and maximum at one time and a break point may lie between.
        auto it = data.findBegin(key, false);
        // `it` is the first point at or after the pointer's time. The limits keep the window
        // inside the data: with `it` at index 2 of 5 points, it covers indexes 0 to 4.
        const auto first = it - std::min<qsizetype>(4, it - data.constBegin());
        const auto last = it + std::min<qsizetype>(4, data.constEnd() - it);
        for (auto p = first; p != last; ++p) {
            // A NaN is a break in the line, not a record, and has no place on the screen.
            if (std::isnan(p->value)) {
                continue;
            }
            const double dx = xAxis->coordToPixel(p->key) - pos.x();
            // Measured in pixels on the graph's own value axis, so that graphs of different units
            // can be compared.
            const double dy = d.graph->valueAxis()->coordToPixel(p->value) - pos.y();
            const double distance = std::hypot(dx, dy);
            // The first limit is kTraceReach, so a point must be nearer than 40 pixels; at equal
            // distance the earlier one stays.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = &d;
                bestPoint = *p;
            }
        }
    }
    QString text;
    if (best == nullptr) {
        tracer_->setVisible(false);
    } else {
        tracer_->setGraph(best->graph);
        tracer_->setGraphKey(bestPoint.key);
        tracer_->setPen(QPen(best->graph->pen().color(), 1.5));
        tracer_->setVisible(true);
        const Channel& channel = channelAt(best->channel);
        const QString time =
            QDateTime::fromMSecsSinceEpoch(std::llround(bestPoint.key * 1000), QTimeZone::utc())
                .toString(u"yyyy-MM-dd hh:mm:ss.zzz"_s);
        const QString unit = unitOf(best->channel);
        text = time + u" UTC  "_s + satelliteText(best->satellite) + u"  "_s +
               QString::fromLatin1(channel.caption.data(),
                                   static_cast<qsizetype>(channel.caption.size())) +
               u" "_s +
               valueText(channel.rule, bestPoint.value, QString(QLatin1Char(decimalSeparator()))) +
               (unit.isEmpty() ? QString() : u" "_s + unit) +
               (best->reduced ? u"  (lowest or highest of its pixel column)"_s : QString());
    }
    // Emitted only when the text changes: moving about near one record stays silent, and leaving
    // its reach sends one empty text.
    if (text != tracerText_) {
        tracerText_ = text;
        emit traced(text);
    }
    replot(rpQueuedReplot);
    return text;
}

// Ctrl turns the wheel from the time axis to all value axes. The axes must be set before the base
// class handles the event, because it zooms those it finds set; a zoom of values alone leaves the
// visible time as it was and emits nothing.
void HistoryPlot::wheelEvent(QWheelEvent* event) {
    const bool values = event->modifiers().testFlag(Qt::ControlModifier);
    QList<QCPAxis*> horizontal;
    QList<QCPAxis*> vertical;
    if (values) {
        for (QCPAxis* axis : valueAxes()) {
            vertical.append(axis);
        }
    } else {
        horizontal.append(xAxis);
    }
    axisRect()->setRangeZoomAxes(horizontal, vertical);
    QCustomPlot::wheelEvent(event);
    if (!values) {
        emit viewChanged();
    }
}

void HistoryPlot::mousePressEvent(QMouseEvent* event) {
    // A right press inside the axes starts the zoom rectangle and is kept from QCustomPlot, so
    // that it does not begin a drag as well.
    if (event->button() == Qt::RightButton && axisRect()->rect().contains(event->pos())) {
        bandOrigin_ = event->pos();
        if (!band_) {
            band_ = std::make_unique<QRubberBand>(QRubberBand::Rectangle, this);
        }
        band_->setGeometry(QRect(bandOrigin_, QSize()));
        band_->show();
        return;
    }
    QList<QCPAxis*> vertical;
    for (QCPAxis* axis : valueAxes()) {
        vertical.append(axis);
    }
    // Set anew at each press, since buildAxes() may have removed or added value axes since the
    // last one.
    axisRect()->setRangeDragAxes(QList<QCPAxis*>{xAxis}, vertical);
    QCustomPlot::mousePressEvent(event);
}

void HistoryPlot::mouseMoveEvent(QMouseEvent* event) {
    // While the rectangle is open, moves only resize it; they neither drag the plot nor trace
    // records.
    if (band_ && band_->isVisible()) {
        band_->setGeometry(QRect(bandOrigin_, event->pos()).normalized());
        return;
    }
    QCustomPlot::mouseMoveEvent(event);
    if (event->buttons().testFlag(Qt::LeftButton)) {
        emit viewChanged();
    } else if (event->buttons() == Qt::NoButton) {
        traceAt(event->position());
    }
}

void HistoryPlot::mouseReleaseEvent(QMouseEvent* event) {
    if (band_ && band_->isVisible() && event->button() == Qt::RightButton) {
        band_->hide();
        const QRect r = QRect(bandOrigin_, event->pos()).normalized();
        // The width decides whether to zoom at all, the height whether the values follow: 100 x 3
        // pixels zooms the time only, 3 x 100 does nothing.
        if (r.width() >= kSmallestBand) {
            xAxis->setRange(xAxis->pixelToCoord(r.left()), xAxis->pixelToCoord(r.right()));
            if (r.height() >= kSmallestBand) {
                for (QCPAxis* axis : valueAxes()) {
                    // Pixels count downwards, so the rectangle's bottom edge gives the lower
                    // value.
                    axis->setRange(axis->pixelToCoord(r.bottom()), axis->pixelToCoord(r.top()));
                }
            }
            replot();
            emit viewChanged();
        }
        return;
    }
    QCustomPlot::mouseReleaseEvent(event);
}

void HistoryPlot::leaveEvent(QEvent* event) {
    QCustomPlot::leaveEvent(event);
    // Once the pointer is outside, no move event comes to hide the circle.
    tracer_->setVisible(false);
    replot(rpQueuedReplot);
}

}  // namespace tarn
