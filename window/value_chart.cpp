#include "window/value_chart.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "window/ui_font.h"
#include "window/window_colours.h"
#include "window/window_texts.h"

namespace tarn {

using namespace Qt::StringLiterals;

namespace {

const QColor kSeriesColour(38, 96, 176);
const QColor kMarkColour(232, 118, 0);
const QColor kMarkBandColour(232, 118, 0, 48);
// A marked bar stays this many pixels wide where the bars are narrower.
constexpr double kNarrowestMark = 3;

}  // namespace

int fixedLabelStep(int rows) {
    constexpr int kLabels = ValueChart::kAutomaticSpacingRows;
    if (rows <= kLabels) {
        return 0;
    }
    // Whole-number arithmetic, so that 2.5 and 24.5 are exact halves.
    const int whole = rows / kLabels;
    const int twiceRest = 2 * (rows % kLabels);
    if (twiceRest > kLabels || (twiceRest == kLabels && whole % 2 != 0)) {
        return whole + 1;
    }
    return whole;
}

ValueChart::ValueChart(QWidget* parent)
    : QCustomPlot(parent),
      ticker_(QSharedPointer<QCPAxisTickerText>::create()),
      numberTicks_(QSharedPointer<QCPAxisTicker>::create()),
      wholeTicks_(QSharedPointer<QCPAxisTickerFixed>::create()),
      switchTicks_(QSharedPointer<QCPAxisTickerText>::create()) {
    setObjectName(u"MSChart1"_s);
    setToolTip(u"graphical value"_s);
    setBackground(windowGrey());
    axisRect()->setBackground(Qt::white);
    // Room on the right for the style check box that lies over the chart's lower right corner.
    axisRect()->setMinimumMargins(QMargins(15, 15, 30, 15));
    QLocale numbers;
    numbers.setNumberOptions(QLocale::OmitGroupSeparator);
    setLocale(numbers);

    const QFont font = standardFont();
    for (QCPAxis* axis : {xAxis, yAxis}) {
        axis->setTickLabelFont(font);
        axis->setLabelFont(font);
    }
    ticker_->setSubTickCount(0);
    xAxis->setTicker(ticker_);
    xAxis->grid()->setVisible(false);
    yAxis->grid()->setPen(QPen(QColor(220, 220, 220), 0, Qt::DotLine));

    bars_ = new QCPBars(xAxis, yAxis);
    bars_->setWidth(0.8);
    bars_->setBrush(kSeriesColour);
    bars_->setPen(Qt::NoPen);
    line_ = new QCPGraph(xAxis, yAxis);
    line_->setPen(QPen(kSeriesColour, 1.5));
    line_->setVisible(false);
    // Made after the series, so drawn over them.
    markedBar_ = new QCPBars(xAxis, yAxis);
    markedBar_->setWidth(0.8);
    markedBar_->setBrush(kMarkColour);
    markedBar_->setPen(Qt::NoPen);
    markedPoint_ = new QCPGraph(xAxis, yAxis);
    markedPoint_->setLineStyle(QCPGraph::lsNone);
    markedPoint_->setScatterStyle(
        QCPScatterStyle(QCPScatterStyle::ssDisc, kMarkColour, kMarkColour, 8));
    markedPoint_->setVisible(false);
    // Behind everything but the plot's own ground: its x in categories, its y from the top of
    // the plot (0) to its bottom (1).
    markedBand_ = new QCPItemRect(this);
    markedBand_->setLayer(u"background"_s);
    markedBand_->setPen(Qt::NoPen);
    markedBand_->setBrush(kMarkBandColour);
    for (QCPItemPosition* corner : {markedBand_->topLeft, markedBand_->bottomRight}) {
        corner->setTypeY(QCPItemPosition::ptAxisRectRatio);
    }
    markedBand_->setVisible(false);

    // Whole numbers: ticks on whole multiples of 1 only, no marks between them.
    wholeTicks_->setTickStep(1);
    wholeTicks_->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
    // A switch's two values with the texts of its value box.
    switchTicks_->setSubTickCount(0);
    switchTicks_->addTick(0, u"ON"_s);
    switchTicks_->addTick(1, u"OFF"_s);

    connect(this, &QCustomPlot::mousePress, this, &ValueChart::mousePressed);
    clear();
}

void ValueChart::mousePressed(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (const int record = recordAt(event->position().toPoint()); record > 0) {
        emit recordClicked(record);
    }
}

int ValueChart::recordAt(const QPoint& pos) const {
    // The axis line itself lies on the plot's last row of pixels.
    if (rows_ <= 0 || !axisRect()->rect().adjusted(0, 0, 0, 1).contains(pos)) {
        return 0;
    }
    // A category's key is its record number; its column reaches half a category either side.
    const auto record = static_cast<int>(std::lround(xAxis->pixelToCoord(pos.x())));
    return record >= 1 && record <= rows_ ? record : 0;
}

QString ValueChart::toolTipAt(const QPoint& pos) const {
    QString text = u"graphical value"_s;
    const int record = recordAt(pos);
    if (record == 0) {
        return text;
    }
    const double value = style_ == ChartStyle::Bars ? bars_->data()->at(record - 1)->value
                                                    : line_->data()->at(record - 1)->value;
    const Channel& channel = channelAt(channel_);
    QString shown = valueText(channel.rule, value, QString(QLatin1Char(decimalSeparator())));
    if (const QString unit =
            QString::fromUtf8(channel.unit.data(), static_cast<qsizetype>(channel.unit.size()))
                .trimmed();
        !unit.isEmpty()) {
        shown += u' ' + unit;
    }
    return text + u"\n#"_s + QString::number(record) + u"  "_s + rxTimes_.value(record - 1) +
           u"  "_s + shown;
}

bool ValueChart::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), toolTipAt(help->pos()), this);
        return true;
    }
    return QCustomPlot::event(event);
}

void ValueChart::clear() {
    rows_ = 0;
    rxTimes_.clear();
    labelStep_ = 1;
    upright_ = false;
    marked_ = 0;
    bars_->data()->clear();
    line_->data()->clear();
    markedBar_->data()->clear();
    markedPoint_->data()->clear();
    markedBand_->setVisible(false);
    ticker_->clear();
    xAxis->setTickLabelRotation(0);
    xAxis->setRange(0, 1);
    yAxis->setTicker(numberTicks_);
    yAxis->setSubTicks(true);
    yAxis->setRange(0, 1);
    replot(rpQueuedReplot);
}

void ValueChart::markRecord(int record) {
    marked_ = record;
    showMark();
    replot(rpQueuedReplot);
}

void ValueChart::showMark() {
    markedBar_->data()->clear();
    markedPoint_->data()->clear();
    markedBar_->setVisible(style_ == ChartStyle::Bars);
    markedPoint_->setVisible(style_ == ChartStyle::Line);
    markedBand_->setVisible(marked_ >= 1 && marked_ <= rows_);
    if (!markedBand_->visible()) {
        return;
    }
    markedBand_->topLeft->setCoords(marked_ - markedHalfWidth_, 0);
    markedBand_->bottomRight->setCoords(marked_ + markedHalfWidth_, 1);
    const QVector<double> key{static_cast<double>(marked_)};
    if (style_ == ChartStyle::Bars && marked_ <= bars_->data()->size()) {
        markedBar_->setData(key, {bars_->data()->at(marked_ - 1)->value}, true);
    } else if (style_ == ChartStyle::Line && marked_ <= line_->data()->size()) {
        markedPoint_->setData(key, {line_->data()->at(marked_ - 1)->value}, true);
    }
}

void ValueChart::draw(const RecordTable& records, int channel, ChartStyle style) {
    style_ = style;
    rows_ = std::clamp(records.recordCount(), 0, RecordTable::kCapacity);
    const auto column = static_cast<std::size_t>(channel);
    const bool known = channel >= 0 && channel <= kChannelCount;

    QVector<double> keys(rows_);
    QVector<double> values(rows_);
    channel_ = known ? channel : 0;
    rxTimes_.clear();
    rxTimes_.reserve(rows_);
    for (int r = 1; r <= rows_; ++r) {
        keys[r - 1] = r;
        values[r - 1] = known ? records.entry(r).value[column] : 0.0;
        rxTimes_.append(latin1(records.entry(r).rxTime));
    }
    bars_->setVisible(style == ChartStyle::Bars);
    line_->setVisible(style == ChartStyle::Line);
    if (style == ChartStyle::Bars) {
        line_->data()->clear();
        bars_->setData(keys, values, true);
    } else {
        bars_->data()->clear();
        line_->setData(keys, values, true);
        // A point or two on their own draw no line: mark them while there is room.
        line_->setScatterStyle(rows_ <= kAutomaticSpacingRows
                                   ? QCPScatterStyle(QCPScatterStyle::ssDisc, 4)
                                   : QCPScatterStyle(QCPScatterStyle::ssNone));
    }
    xAxis->setRange(0.5, rows_ + 0.5);
    setValueAxis(channelAt(channel).rule, values);
    fitToWidth(records);
    showMark();
    replot(rpQueuedReplot);
}

void ValueChart::setValueAxis(DisplayRule rule, const QVector<double>& values) {
    switch (rule) {
    case DisplayRule::TwoDecimals:
        yAxis->setTicker(numberTicks_);
        yAxis->setSubTicks(true);
        break;
    case DisplayRule::WholeNumber:
    case DisplayRule::ModeText:
        yAxis->setTicker(wholeTicks_);
        yAxis->setSubTicks(false);
        break;
    case DisplayRule::SwitchText:
        yAxis->setTicker(switchTicks_);
        yAxis->setSubTicks(false);
        break;
    }
    if (values.isEmpty()) {
        yAxis->setRange(0, 1);
        return;
    }
    auto [low, high] = std::minmax_element(values.begin(), values.end());
    double lower = *low;
    double upper = *high;
    if (style_ == ChartStyle::Bars) {
        // Bars stand on zero.
        lower = std::min(lower, 0.0);
        upper = std::max(upper, 0.0);
    }
    if (rule == DisplayRule::SwitchText) {
        // Both labels, whichever values occur.
        lower = std::min(lower, 0.0);
        upper = std::max(upper, 1.0);
    }
    if (upper - lower < 1e-9) {
        // One value only: bars of zero stand under a whole unit of axis, a line in its middle.
        if (style_ == ChartStyle::Bars && lower == 0) {
            upper = 1;
        } else {
            lower -= 1;
            upper += 1;
        }
    }
    const double margin = (upper - lower) * 0.05;
    yAxis->setRange(lower - (style_ == ChartStyle::Bars && lower == 0 ? 0 : margin),
                    upper + margin);
}

void ValueChart::fitToWidth(const RecordTable& records) {
    ticker_->clear();
    xAxis->setTickLabelRotation(0);
    upright_ = false;
    labelStep_ = 1;
    if (rows_ == 0) {
        return;
    }
    // The width left for the categories depends on the value axis's labels: lay the chart out
    // once to learn it before the label spacing is chosen.
    setViewport(rect());
    updateLayout();
    const double perRow = std::max(1, axisRect()->width()) / static_cast<double>(rows_);
    // Bars narrower than a few pixels would leave a moire of gaps: they then touch, drawn
    // without smoothing, and read as one area.
    const bool roomy = perRow >= 4;
    bars_->setWidth(roomy ? 0.8 : 1.0);
    bars_->setAntialiased(roomy);
    // The marked bar covers its record's bar, and stays visible where bars are thin.
    markedBar_->setWidthType(roomy ? QCPBars::wtPlotCoords : QCPBars::wtAbsolute);
    markedBar_->setWidth(roomy ? 0.8 : std::max(kNarrowestMark, perRow));
    markedBar_->setAntialiased(roomy);
    markedHalfWidth_ = std::max(0.5, kNarrowestMark / 2 / perRow);
    const QFontMetrics metrics(xAxis->tickLabelFont());
    const int gap = 2 * metrics.horizontalAdvance(u' ');

    const int fixed = fixedLabelStep(rows_);
    int widest = 0;
    if (fixed == 0) {
        for (int r = 1; r <= rows_; ++r) {
            widest =
                std::max(widest, metrics.horizontalAdvance(chartLabel(records.entry(r).rxTime)));
        }
        labelStep_ = std::max(1, static_cast<int>(std::ceil((widest + gap) / perRow)));
    } else {
        labelStep_ = fixed;
        for (int r = 1; r <= rows_; r += labelStep_) {
            widest =
                std::max(widest, metrics.horizontalAdvance(chartLabel(records.entry(r).rxTime)));
        }
        upright_ = labelStep_ * perRow < widest + gap;
    }

    QVector<double> positions;
    QVector<QString> labels;
    positions.reserve(rows_ / labelStep_ + 1);
    labels.reserve(rows_ / labelStep_ + 1);
    for (int r = 1; r <= rows_; r += labelStep_) {
        positions.append(r);
        labels.append(chartLabel(records.entry(r).rxTime));
    }
    ticker_->setTicks(positions, labels);
    xAxis->setTickLabelRotation(upright_ ? -90 : 0);
}

const QMap<double, QString>& ValueChart::categoryLabels() const {
    return ticker_->ticks();
}

}  // namespace tarn
