// The value chart on its own: label spacing, labels, values, the value axis's ticks for each
// kind of channel, and the empty chart.

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "decoding/channel_table.h"
#include "window/value_chart.h"

using namespace Qt::StringLiterals;

namespace {

// `count` records; record r has the value r / 2 in channel 3 and the given reception time.
void fill(tarn::RecordTable& table, int count, const std::string& rxTime = "2018-08-12 10:11:12") {
    // Emptying the table first makes a later fill replace the earlier records instead of adding to
    // them, which the tests that fill twice rely on. A count of 0 leaves the table empty.
    table.resetCount();
    for (int r = 1; r <= count; ++r) {
        tarn::TlmRecord record;
        // Halves make every odd record fractional: record 3 holds 1.5 and record 4 holds 2.0, the
        // values the tool tip rows expect as "1.50 V" and "2.00 V".
        record.value[3] = r / 2.0;
        record.rxTime = rxTime;
        table.addRecord(record);
    }
}

}  // namespace

// Each test puts records into the table, has the chart draw one channel, and reads back labels,
// ticks, plotted data or the tool tip. Qt Test runs init() and cleanup() around every data row, so
// no row sees the table or chart of another.
class ValueChartTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        table_ = std::make_unique<tarn::RecordTable>();
        chart_ = std::make_unique<tarn::ValueChart>(nullptr);
        // A fixed size keeps the pixel positions, and so the room for labels, alike in all tests.
        // The chart has no parent widget, so chart_ alone owns it.
        chart_->resize(657, 249);
        chart_->show();
    }
    // The chart goes first, while the table it drew from still exists; the next init() replaces
    // the table.
    void cleanup() { chart_.reset(); }

    // "graphical value", and over a record's column its number, time and value with unit,
    // as bars and as a line; outside the plot the first line alone.
    void toolTipNamesTheRecordUnderTheCursor_data() {
        QTest::addColumn<int>("style");  // 0 bars, 1 line
        QTest::addColumn<int>("record");
        QTest::addColumn<QString>("second");
        QTest::newRow("bar") << 0 << 3 << u"#3  2018-08-12 10:11:12  1.50 V"_s;
        QTest::newRow("point") << 1 << 4 << u"#4  2018-08-12 10:11:12  2.00 V"_s;
        // Record 0 stands for no record, as records are numbered from 1.
        QTest::newRow("outside the plot") << 0 << 0 << QString();
    }
    void toolTipNamesTheRecordUnderTheCursor() {
        QFETCH(int, style);
        QFETCH(int, record);
        QFETCH(QString, second);
        // A default locale with a decimal comma could otherwise turn "1.50 V" into "1,50 V".
        QLocale::setDefault(QLocale::c());
        fill(*table_, 6);
        chart_->draw(*table_, 3, style == 0 ? tarn::ChartStyle::Bars : tarn::ChartStyle::Line);
        // The replot lays out the axis rectangle, from which the cursor position below is
        // computed.
        chart_->replot(QCustomPlot::rpImmediateRefresh);
        // Either the top left corner, outside the plot, or the middle of the record's column just
        // above the plot's bottom edge. In the line style that is well below the drawn point, so
        // the column alone has to decide which record is named.
        const QPoint at = record == 0 ? QPoint(2, 2)
                                      : QPoint(qRound(chart_->xAxis->coordToPixel(record)),
                                               chart_->axisRect()->bottom() - 2);
        // The event is sent directly, so the tip is already set when sendEvent returns and the
        // test needs no hovering mouse.
        QHelpEvent help(QEvent::ToolTip, at, chart_->mapToGlobal(at));
        QApplication::sendEvent(chart_.get(), &help);
        const QString expected =
            second.isEmpty() ? u"graphical value"_s : u"graphical value\n"_s + second;
        QCOMPARE(QToolTip::text(), expected);
        QToolTip::hideText();
    }

    // The steps are the row count divided by 40, rounded to the nearest whole number with halves
    // going to the even one: 60 / 40 = 1.5 gives 2, 100 / 40 = 2.5 also gives 2, and 101 / 40 =
    // 2.525 gives 3.
    void fixedSpacing_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("step");
        QTest::newRow("41") << 41 << 1;
        QTest::newRow("59") << 59 << 1;
        QTest::newRow("60: 1.5 goes to 2") << 60 << 2;
        QTest::newRow("100: 2.5 goes to 2") << 100 << 2;
        QTest::newRow("101") << 101 << 3;
        QTest::newRow("140: 3.5 goes to 4") << 140 << 4;
        QTest::newRow("980: 24.5 goes to 24") << 980 << 24;
        QTest::newRow("981") << 981 << 25;
        QTest::newRow("1000") << 1000 << 25;
    }
    void fixedSpacing() {
        QFETCH(int, rows);
        QFETCH(int, step);
        QCOMPARE(tarn::fixedLabelStep(rows), step);
        fill(*table_, rows);
        chart_->draw(*table_, 3, tarn::ChartStyle::Bars);
        QCOMPARE(chart_->labelStep(), step);
        // One label and one tick on rows 1, 1 + k, 1 + 2k ...
        const QList<double> positions = chart_->categoryLabels().keys();
        // The division rounds up, because the first row is labelled even when the last group is
        // incomplete: 101 rows with step 3 give 103 / 3 = 34 labels, on rows 1 to 100.
        QCOMPARE(positions.size(), (rows + step - 1) / step);
        for (qsizetype i = 0; i < positions.size(); ++i) {
            QCOMPARE(positions[i], 1.0 + static_cast<double>(i * step));
        }
        // QCustomPlot fills the axis's tick vector during a replot, so it is read only afterwards.
        chart_->replot();
        QCOMPARE(chart_->xAxis->tickVector().size(), positions.size());
    }

    void automaticSpacingNeverOverlaps_data() {
        QTest::addColumn<int>("rows");
        for (const int rows : {1, 2, 10, 25, 40}) {
            QTest::addRow("%d", rows) << rows;
        }
    }
    void automaticSpacingNeverOverlaps() {
        QFETCH(int, rows);
        // A step of 0 means that no fixed spacing applies; 40 rows is the largest such count
        // tested, and 41 begins the fixed rows above.
        QCOMPARE(tarn::fixedLabelStep(rows), 0);
        fill(*table_, rows);
        chart_->draw(*table_, 3, tarn::ChartStyle::Line);
        QVERIFY(!chart_->labelsUpright());
        const QFontMetrics metrics(chart_->xAxis->tickLabelFont());
        const QMap<double, QString>& labels = chart_->categoryLabels();
        QVERIFY(!labels.isEmpty());
        QCOMPARE(labels.firstKey(), 1.0);
        // Starts far to the left of any pixel, so the first label passes. The map is sorted by
        // position, so comparing each label with the one before it covers all pairs.
        double previousRight = -1e9;
        for (auto it = labels.cbegin(); it != labels.cend(); ++it) {
            const double centre = chart_->xAxis->coordToPixel(it.key());
            // Labels are taken as centred on their tick, half the text width reaching to each
            // side.
            const double half = metrics.horizontalAdvance(it.value()) / 2.0;
            QVERIFY2(centre - half > previousRight, qPrintable(it.value()));
            previousRight = centre + half;
        }
    }

    // The label is whatever follows the first eleven characters, a ten-character date and a space,
    // in either date order. A short time is kept as it is, and nothing after the space gives an
    // empty label.
    void labelIsTheTimeOfDay_data() {
        QTest::addColumn<QByteArray>("rxTime");
        QTest::addColumn<QString>("label");
        QTest::newRow("date and time") << QByteArray("2018-08-12 10:11:12") << u"10:11:12"_s;
        QTest::newRow("day first") << QByteArray("12.08.2018 23:59:58") << u"23:59:58"_s;
        QTest::newRow("short") << QByteArray("2018-08-12 10:1") << u"10:1"_s;
        QTest::newRow("eleven characters") << QByteArray("2018-08-12 ") << QString();
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void labelIsTheTimeOfDay() {
        QFETCH(QByteArray, rxTime);
        QFETCH(QString, label);
        fill(*table_, 1, rxTime.toStdString());
        chart_->draw(*table_, 3, tarn::ChartStyle::Bars);
        // The fallback "(none)" tells a missing label from an empty one: the last two rows need a
        // label that is there but empty.
        QCOMPARE(chart_->categoryLabels().value(1.0, u"(none)"_s), label);
    }

    void oneCategoryPerRecordInTableOrder() {
        table_->resetCount();
        for (int r = 1; r <= 7; ++r) {
            tarn::TlmRecord record;
            // One negative value amid rising ones shows that records are neither sorted by value
            // nor dropped, and that the axis reaches from -64 up to 3.5, the value of record 7.
            record.value[3] = r == 4 ? -64 : r / 2.0;
            table_->addRecord(record);
        }
        chart_->draw(*table_, 3, tarn::ChartStyle::Line);
        const auto data = chart_->line()->data();
        QCOMPARE(data->size(), 7);
        for (int r = 1; r <= 7; ++r) {
            // The plotted data counts from 0 and the records from 1, so at(0) carries key 1.
            QCOMPARE(data->at(r - 1)->key, double(r));
            QCOMPARE(data->at(r - 1)->value, table_->entry(r).value[3]);
        }
        QVERIFY(chart_->yAxis->range().contains(-64));
        QVERIFY(chart_->yAxis->range().contains(3.5));
    }

    void manyLabelsStandUpright() {
        fill(*table_, 1000);
        chart_->draw(*table_, 3, tarn::ChartStyle::Bars);
        QVERIFY(chart_->labelsUpright());
        QCOMPARE(chart_->xAxis->tickLabelRotation(), -90.0);
        // The same chart is drawn again with few rows, so the rotation has to be taken back, not
        // merely left unset.
        fill(*table_, 12);
        chart_->draw(*table_, 3, tarn::ChartStyle::Bars);
        QVERIFY(!chart_->labelsUpright());
        QCOMPARE(chart_->xAxis->tickLabelRotation(), 0.0);
    }

    void valueTicksReadLikeTheValueBoxes_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<bool>("bars");
        QTest::addColumn<QStringList>("labels");  // empty: whole numbers, or (for channels of
                                                  // two decimals) some of them not whole
        const QList<double> small{0.25, 0.5, 0.75, 1.0};
        QTest::newRow("two decimals: DC/DC Voltage") << 3 << small << true << QStringList();
        QTest::newRow("counter: OBC Resets")
            << 11 << QList<double>{0, 1, 2, 1} << true << QStringList();
        // Equal values span no range of their own, yet the axis still has to show at least two
        // ticks.
        QTest::newRow("counter, one value: TLM Packet Cnt")
            << 12 << QList<double>{3, 3, 3} << false << QStringList();
        QTest::newRow("counter, all zero: CPU WD Resets")
            << 25 << QList<double>{0, 0, 0} << true << QStringList();
        QTest::newRow("counter, large: OBC Resets")
            << 11 << QList<double>{0, 97, 255, 130} << false << QStringList();
        QTest::newRow("mode: curr OP Mode")
            << 14 << QList<double>{4, 4, 5, 3} << false << QStringList();
        // The labels belong to the ticks 0 and 1 in that order, so 0 reads ON and 1 reads OFF. The
        // two rows below hold only one of the states and still expect both labels.
        QTest::newRow("switch: CPU WD Switch")
            << 24 << QList<double>{0, 1, 1, 0} << true << QStringList{u"ON"_s, u"OFF"_s};
        QTest::newRow("switch, all ON, as a line")
            << 16 << QList<double>{0, 0, 0} << false << QStringList{u"ON"_s, u"OFF"_s};
        QTest::newRow("switch, all OFF")
            << 20 << QList<double>{1, 1} << true << QStringList{u"ON"_s, u"OFF"_s};
    }
    void valueTicksReadLikeTheValueBoxes() {
        QFETCH(int, channel);
        QFETCH(QList<double>, values);
        QFETCH(bool, bars);
        QFETCH(QStringList, labels);
        table_->resetCount();
        for (const double value : values) {
            tarn::TlmRecord record;
            record.value[static_cast<std::size_t>(channel)] = value;
            table_->addRecord(record);
        }
        chart_->draw(*table_, channel, bars ? tarn::ChartStyle::Bars : tarn::ChartStyle::Line);
        chart_->replot();
        const QVector<double> ticks = chart_->yAxis->tickVector();
        const QVector<QString> texts = chart_->yAxis->tickVectorLabels();
        // This also keeps the loop over the ticks from passing on an empty list.
        QVERIFY(ticks.size() >= 2);
        const bool twoDecimals = tarn::channelAt(channel).rule == tarn::DisplayRule::TwoDecimals;
        if (!labels.isEmpty()) {
            QCOMPARE(ticks, (QVector<double>{0, 1}));
            QCOMPARE(QStringList(texts.begin(), texts.end()), labels);
        } else if (twoDecimals) {
            QVERIFY(std::any_of(ticks.begin(), ticks.end(),
                                [](double tick) { return tick != std::round(tick); }));
        } else {
            for (qsizetype i = 0; i < ticks.size(); ++i) {
                // A counter or mode must not get ticks such as 0.5, and its labels carry no
                // decimals.
                QCOMPARE(ticks[i], std::round(ticks[i]));
                QCOMPARE(texts[i], QString::number(std::lround(ticks[i])));
            }
        }
        // Every value lies on the axis.
        for (const double value : values) {
            QVERIFY(chart_->yAxis->range().contains(value));
        }
    }

    void zeroRows() {
        // Five rows are drawn first so that the empty draw has old bars and labels to clear; a
        // fresh chart would pass without clearing anything.
        fill(*table_, 5);
        chart_->draw(*table_, 3, tarn::ChartStyle::Bars);
        fill(*table_, 0);
        chart_->draw(*table_, 3, tarn::ChartStyle::Bars);
        QCOMPARE(chart_->rowCount(), 0);
        QVERIFY(chart_->bars()->data()->isEmpty());
        QVERIFY(chart_->categoryLabels().isEmpty());
    }

private:
    // Declared before the chart, so it is destroyed after it.
    std::unique_ptr<tarn::RecordTable> table_;
    std::unique_ptr<tarn::ValueChart> chart_;
};

// Supplies main() with the application object that widgets need. The include after it brings in
// the moc output, required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(ValueChartTest)
#include "value_chart_test.moc"
